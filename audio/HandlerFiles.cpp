/*
 * Reads files at given offsets and replaces files only once their new content is complete. An
 * OutputFile writes to a temporary file beside its target; Commit closes that and renames it over
 * the target, and without a successful Commit the destructor removes it. InputFile throws when it
 * cannot open or read, whereas OutputFile records an error for the caller to query. Both classes
 * have a POSIX version on descriptors and a portable one on standard streams, and CopyFrom joins
 * the two classes.
 */
#include "audio/HandlerFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#if defined(MORVADEL_POSIX_FILES)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvadel {

namespace fs = std::filesystem;

// Doubles single quotes inside the name, so it's.wav appears as 'it''s.wav'. An error of 0 means
// no known cause and adds no system text.
std::string FileErrorText(const std::string& what, const std::string& name, int error) {
    std::string quoted;
    for (char c : name) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    std::string text = what + " '" + quoted + "'";
    if (error != 0) text += std::string(": ") + std::strerror(error);
    return text;
}

namespace {

// A name beside the target for the temporary file of a save.
std::string TemporaryName(const std::string& name) {
    // Shared by all threads, so saves running at once in this process take different numbers even
    // with the same time stamp.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Keeping the target's full path as the prefix puts the file in the same folder, where a
    // rename needs no copying between file systems.
    return name + "." + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++) + ".part";
}

} // namespace

#if defined(MORVADEL_POSIX_FILES)

InputFile::InputFile(const std::string& name) : name_(name) {
    do fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw std::runtime_error(FileErrorText("Could not open file", name, errno));
    // Opening a directory for reading succeeds on POSIX, so it has to be refused here.
    struct stat status {};
    int error = ::fstat(fd_, &status) != 0 ? errno : 0;
    if (error == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd_);
        throw std::runtime_error(FileErrorText("Could not open file", name, EISDIR));
    }
    // The size is taken once, at opening. Something that cannot seek, such as a pipe, fails here.
    const off_t end = error == 0 ? ::lseek(fd_, 0, SEEK_END) : -1;
    if (end < 0) {
        // errno is saved before close, which may change it. The close is needed because a
        // constructor that throws gets no destructor call.
        if (error == 0) error = errno;
        ::close(fd_);
        throw std::runtime_error(FileErrorText("Could not read file", name, error));
    }
    size_ = static_cast<std::uint64_t>(end);
}

InputFile::~InputFile() { ::close(fd_); }

// Returns fewer bytes than asked only at the end of the file, and 0 from there on. pread leaves
// the descriptor's position alone, so calls do not depend on each other.
std::size_t InputFile::ReadAt(std::uint64_t offset, void* dest, std::size_t size) {
    if (size == 0 || offset >= size_) return 0;
    auto* out = static_cast<char*>(dest);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd_, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(FileErrorText("Could not read file", name_, errno));
        // The file has become shorter since its size was taken.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

OutputFile::OutputFile(const std::string& name) : name_(name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0) {
        // An existing target that could not be overwritten in place is not replaced either.
        const int probe = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // The probe neither creates nor truncates, so the target keeps its content whether or not
        // it opens.
        if (probe < 0) {
            error_ = errno;
            return;
        }
        ::close(probe);
    }
    // A name no other file has: an existing one is never opened, let alone truncated.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName_ = TemporaryName(name);
        fd_ = ::open(tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt; other errors would come back.
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error_ = errno;
        // After a run of taken names this one belongs to somebody else, and the destructor must
        // not delete it.
        tempName_.clear();
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
}

// One write call may take only part of the bytes, so it loops until all are out. After a failure,
// further writes and Commit are refused, which keeps a partial file from replacing the target.
bool OutputFile::Write(const void* bytes, std::size_t size) {
    if (fd_ < 0 || failed_) return false;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes counts as an input/output error; otherwise the loop might not
            // end.
            error_ = n < 0 ? errno : EIO;
            failed_ = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0 || failed_) return false;
    // Closed before the rename because close can still report a failed write. fd_ is reset
    // whatever the result, so the destructor does not close the number a second time.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        error_ = errno;
        failed_ = true;
        return false;
    }
    struct stat old {};
    // The new file takes over the old one's permissions before it gets the name. The mask drops
    // the file type bits from st_mode.
    if (::stat(name_.c_str(), &old) == 0) ::chmod(tempName_.c_str(), old.st_mode & 07777);
    // rename swaps the file in one step, so others opening the target find the old content or the
    // new.
    if (::rename(tempName_.c_str(), name_.c_str()) != 0) {
        error_ = errno;
        failed_ = true;
        return false;
    }
    committed_ = true;
    return true;
}

#else

InputFile::InputFile(const std::string& name) : name_(name) {
    // Streams give no error code of their own; errno is cleared so that a value found later does
    // not stem from an earlier call.
    errno = 0;
    stream_.open(name, std::ios::binary);
    std::error_code ec;
    if (!stream_.is_open() || fs::is_directory(name, ec)) {
        const int error = errno != 0 ? errno : (fs::is_directory(name, ec) ? EISDIR : 0);
        throw std::runtime_error(FileErrorText("Could not open file", name, error));
    }
    stream_.seekg(0, std::ios::end);
    const std::streamoff end = stream_.tellg();
    if (!stream_ || end < 0) throw std::runtime_error(FileErrorText("Could not read file", name, errno));
    size_ = static_cast<std::uint64_t>(end);
}

InputFile::~InputFile() = default;

std::size_t InputFile::ReadAt(std::uint64_t offset, void* dest, std::size_t size) {
    if (size == 0 || offset >= size_) return 0;
    // A read that met the end leaves the stream's fail bit set, and without clearing it the next
    // seek and read would fail.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(static_cast<char*>(dest), static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(stream_.gcount());
    // Meeting the end early sets the fail bit but not the bad bit, so a short read is returned and
    // not thrown.
    if (stream_.bad()) throw std::runtime_error(FileErrorText("Could not read file", name_, errno));
    return got;
}

OutputFile::OutputFile(const std::string& name) : name_(name) {
    std::error_code ec;
    if (fs::exists(name, ec)) {
        // An existing target that could not be overwritten in place is not replaced either.
        errno = 0;
        std::ofstream probe(name, std::ios::binary | std::ios::app);
        if (!probe.is_open() || fs::is_directory(name, ec)) {
            error_ = errno != 0 ? errno : EISDIR;
            return;
        }
    }
    do tempName_ = TemporaryName(name);
    while (fs::exists(tempName_, ec));
    errno = 0;
    stream_.open(tempName_, std::ios::binary | std::ios::trunc);
    if (!stream_.is_open()) error_ = errno;
}

OutputFile::~OutputFile() {
    if (committed_ || tempName_.empty()) return;
    if (stream_.is_open()) stream_.close();
    std::error_code ec;
    fs::remove(tempName_, ec);
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (!stream_.is_open() || !stream_) return false;
    errno = 0;
    stream_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!stream_) {
        error_ = errno;
        return false;
    }
    return true;
}

bool OutputFile::Commit() {
    if (!stream_.is_open() || !stream_) return false;
    errno = 0;
    stream_.flush();
    // The stream is closed before the rename, since Windows may refuse to rename an open file.
    stream_.close();
    if (stream_.fail()) {
        error_ = errno;
        return false;
    }
    std::error_code ec;
    const fs::file_status old = fs::status(name_, ec);
    // A failure to copy the permissions does not stop the save: rename sets ec afresh.
    if (!ec && fs::exists(old)) fs::permissions(tempName_, old.permissions(), ec);
    fs::rename(tempName_, name_, ec);
    if (ec) {
        error_ = ec.value();
        return false;
    }
    committed_ = true;
    return true;
}

#endif

// Appends at the current write position and returns the bytes copied. Less than size means that
// from ended or that reading or writing stopped.
std::uint64_t OutputFile::CopyFrom(InputFile& from, std::uint64_t offset, std::uint64_t size) {
    std::uint64_t done = 0;
#if defined(__linux__)
    // The system copies from page cache to page cache, as cp does.
    while (IsOpen() && !failed_ && done < size) {
        loff_t at = static_cast<loff_t>(offset + done);
        const ssize_t n = ::copy_file_range(from.fd_, &at, fd_, nullptr,
                                            static_cast<std::size_t>(std::min<std::uint64_t>(size - done, 1u << 30)), 0);
        if (n < 0 && errno == EINTR) continue;
        // Falling back is possible only while nothing has been copied; a later error counts as a
        // failed write.
        if (n < 0 && done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break;  // not between these files: copied below
        if (n < 0) {
            error_ = errno;
            failed_ = true;
            return done;
        }
        if (n == 0) return done;  // where from ends
        done += static_cast<std::uint64_t>(n);
    }
    // Reached with done at 0 when the system could not copy between these files, or when this file
    // is not open, in which case Write refuses below.
    if (done > 0 || size == 0) return done;
#endif
    // Slices of at most 1 MiB bound the memory used: 2.5 MiB goes over as 1, 1 and 0.5.
    std::vector<std::uint8_t> slice(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 20)));
    while (done < size) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, slice.size()));
        const std::size_t got = from.ReadAt(offset + done, slice.data(), want);
        // A slice whose Write failed is not counted, though part of it may be in the temporary
        // file.
        if (got == 0 || !Write(slice.data(), got)) break;
        done += got;
        if (got < want) break;
    }
    return done;
}

std::string OutputFile::Error() const { return error_ != 0 ? std::strerror(error_) : std::string(); }

} // namespace morvadel
