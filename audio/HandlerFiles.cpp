#include "audio/HandlerFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(MORVADEL_POSIX_FILES)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvadel {

namespace fs = std::filesystem;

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
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return name + "." + std::to_string(stamp % 1000000007) + "-" + std::to_string(counter++) + ".part";
}

constexpr std::size_t kLine = 64;
constexpr std::size_t kRealignSlice = std::size_t{1} << 18;

// Copies with vector moves, never with the string move that memcpy may choose for large
// blocks, whose slow case is what the copy is there to avoid.
void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= size; i += 64)
        for (std::size_t k = i; k < i + 64; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
#endif
    std::memcpy(to + i, from + i, size - i);
}

} // namespace

#if defined(MORVADEL_POSIX_FILES)

InputFile::InputFile(const std::string& name) : name_(name) {
    do fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw std::runtime_error(FileErrorText("Could not open file", name, errno));
    struct stat status {};
    int error = ::fstat(fd_, &status) != 0 ? errno : 0;
    if (error == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd_);
        throw std::runtime_error(FileErrorText("Could not open file", name, EISDIR));
    }
    const off_t end = error == 0 ? ::lseek(fd_, 0, SEEK_END) : -1;
    if (end < 0) {
        if (error == 0) error = errno;
        ::close(fd_);
        throw std::runtime_error(FileErrorText("Could not read file", name, error));
    }
    size_ = static_cast<std::uint64_t>(end);
}

InputFile::~InputFile() { ::close(fd_); }

std::size_t InputFile::ReadAt(std::uint64_t offset, void* dest, std::size_t size) {
    if (size == 0 || offset >= size_) return 0;
    auto* out = static_cast<char*>(dest);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd_, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(FileErrorText("Could not read file", name_, errno));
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
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error_ = errno;
        tempName_.clear();
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
}

bool OutputFile::Put(const std::uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            failed_ = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    position_ += size;
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0 || failed_) return false;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        error_ = errno;
        failed_ = true;
        return false;
    }
    struct stat old {};
    if (::stat(name_.c_str(), &old) == 0) ::chmod(tempName_.c_str(), old.st_mode & 07777);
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
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(static_cast<char*>(dest), static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(stream_.gcount());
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

bool OutputFile::Put(const std::uint8_t* data, std::size_t size) {
    errno = 0;
    stream_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!stream_) {
        error_ = errno;
        return false;
    }
    position_ += size;
    return true;
}

bool OutputFile::Commit() {
    if (!stream_.is_open() || !stream_) return false;
    errno = 0;
    stream_.flush();
    stream_.close();
    if (stream_.fail()) {
        error_ = errno;
        return false;
    }
    std::error_code ec;
    const fs::file_status old = fs::status(name_, ec);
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

std::size_t InputFile::ReadBlock(std::uint64_t offset, std::uint8_t* dest, std::size_t size,
                                 std::size_t grain, const SliceProc& each) {
    // Slices small enough to stay in the cache while `each` works on them.
    constexpr std::size_t kSlice = std::size_t{1} << 18;
    grain = std::max<std::size_t>(grain, 1);
    const std::size_t slice = each ? std::max<std::size_t>(kSlice / grain, 1) * grain : size;
    // Reads [begin, end) of the block slice by slice; returns where the file ended.
    const auto readPart = [&](std::size_t begin, std::size_t end) {
        std::size_t at = begin;
        while (at < end) {
            const std::size_t want = std::min(slice, end - at);
            const std::size_t got = ReadAt(offset + at, dest + at, want);
            if (each && got > 0) each(dest + at, got);
            at += got;
            if (got < want) break;
        }
        return at;
    };

    std::size_t parts = 1;
#if defined(MORVADEL_POSIX_FILES)
    // Filling fresh memory costs the system more than copying into it: cores that share
    // the work of a large block each take the cost of the pages they touch.
    constexpr std::size_t kMinPart = std::size_t{8} << 20;
    constexpr std::size_t kMaxParts = 4;
    parts = std::min(kMaxParts, size / kMinPart);
    if (parts > 1) parts = std::min<std::size_t>(parts, std::max(std::thread::hardware_concurrency(), 1u));
#endif
    if (parts < 2) return readPart(0, size);

    const std::size_t part = ((size + parts - 1) / parts + grain - 1) / grain * grain;
    const auto partEnd = [&](std::size_t p) {
        return p + 1 == parts ? size : std::min(size, (p + 1) * part);
    };
    std::vector<std::size_t> reached(parts);
    std::vector<std::exception_ptr> errors(parts);
    const auto work = [&](std::size_t p) {
        try {
            reached[p] = readPart(std::min(size, p * part), partEnd(p));
        } catch (...) {
            errors[p] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    for (std::size_t p = 1; p < parts; ++p) {
        try {
            helpers.emplace_back(work, p);
        } catch (...) {
            work(p);  // no thread to spare: this one reads the part
        }
    }
    work(0);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    for (std::size_t p = 0; p < parts; ++p)
        if (reached[p] < partEnd(p)) return reached[p];
    return size;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (!IsOpen()) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The system copies a large block into the file slowly when the file position is inside
    // a 64-byte line and the block starts elsewhere in its line, as with samples after a
    // 44-byte header: such a block goes through a buffer placed the way the file is.
    const auto shift = [&](const std::uint8_t* p) {
        return (position_ - reinterpret_cast<std::uintptr_t>(p)) % kLine;
    };
    if (size < kRealignSlice || position_ % kLine == 0 || shift(bytes) == 0) return Put(bytes, size);
    if (!line_) line_.reset(new (std::nothrow) std::uint8_t[kRealignSlice + kLine]);
    if (!line_) return Put(bytes, size);
    std::uint8_t* placed = line_.get() + shift(line_.get());
    for (std::size_t at = 0; at < size; at += kRealignSlice) {
        const std::size_t n = std::min(kRealignSlice, size - at);
        CopyBytes(placed, bytes + at, n);
        if (!Put(placed, n)) return false;
    }
    return true;
}

std::string OutputFile::Error() const { return error_ != 0 ? std::strerror(error_) : std::string(); }

void AdviseLargeBlock(void* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = 2u << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
#if defined(MADV_POPULATE_WRITE)
    // A smaller block gets all its pages in one call rather than one fault at a time.
    constexpr std::uintptr_t kPage = 4096;
    if (size >= 16 * kPage && size < 4 * kHugePage) {
        const std::uintptr_t from = (begin + kPage - 1) & ~(kPage - 1);
        const std::uintptr_t to = (begin + size) & ~(kPage - 1);
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        return;
    }
#endif
    if (size < 4 * kHugePage) return;
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

} // namespace morvadel
