/*
 * Keeps one dump file on disk as a stdio stream, together with the device and inode numbers of the
 * file it created. A new file can go through CreateNew, any number of Append and WriteAt calls,
 * Close with a reason, and then RenameNew or Remove. Those last two ask StillAtPath first, which
 * tells the created file from another one that has taken its name. Opening a file closes the one
 * open before.
 */
#include "transfer/TransferFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvadel {

std::string ErrnoText(int error) {
    return error != 0 ? std::string(std::strerror(error)) : std::string("unknown error");
}

TransferFile::~TransferFile() { Close(); }

bool TransferFile::CreateNew(const std::string& folder, const std::string& name, std::string& reason) {
    Close();
    created_ = false;
    std::string stem = name, extension;
    // A dot at the very start begins no extension, so ".fzv" is all stem. For "PIANO.fzv" the
    // second try is "PIANO 2.fzv".
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // O_EXCL fails on any existing name, a link included, so nothing is followed.
    for (int n = 1; n <= 10000; ++n) {
        std::string path = base + (n == 1 ? name : stem + " " + std::to_string(n) + extension);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a taken name is worth another number; a missing folder would fail the same way
            // for every one.
            if (errno == EEXIST) continue;
            reason = ErrnoText(errno);
            path_ = path;
            return false;
        }
        struct stat info {};
        file_ = ::fstat(fd, &info) == 0 ? ::fdopen(fd, "w+b") : nullptr;
        if (!file_) {
            // The reason is taken before close and unlink, which may change errno. Without a
            // stream nothing else owns fd, so it has to be closed here.
            reason = ErrnoText(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        device_ = info.st_dev;
        inode_ = info.st_ino;
        created_ = true;
        path_ = path;
        return true;
    }
    reason = ErrnoText(EEXIST);
    return false;
}

bool TransferFile::OpenRead(const std::string& path, std::string& reason) {
    Close();
    created_ = false;
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        reason = ErrnoText(errno);
        return false;
    }
    path_ = path;
    return true;
}

bool TransferFile::StillAtPath() const {
    struct stat info {};
    // lstat looks at a link itself, not at its destination, so a link in the file's place fails
    // the S_ISREG test. After OpenRead created_ is false and so is the answer.
    return created_ && ::lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == device_ && info.st_ino == inode_;
}

bool TransferFile::Append(const std::uint8_t* data, std::size_t size, std::string& reason) {
    if (!file_) {
        reason = ErrnoText(EBADF);
        return false;
    }
    errno = 0;
    // The seek puts the bytes at the end even when WriteAt or Read has moved the position. With
    // errno cleared beforehand, a failure that sets none gives "unknown error" instead of a stale
    // reason.
    if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(data, 1, size, file_) != size ||
        std::fflush(file_) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    return true;
}

bool TransferFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size,
                           std::string& reason) {
    if (!file_) {
        reason = ErrnoText(EBADF);
        return false;
    }
    errno = 0;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(data, 1, size, file_) != size || std::fflush(file_) != 0) {
        reason = ErrnoText(errno);
        return false;
    }
    return true;
}

std::size_t TransferFile::Read(std::uint8_t* data, std::size_t size) {
    return file_ ? std::fread(data, 1, size, file_) : 0;
}

bool TransferFile::Rewind() {
    return file_ && std::fseek(file_, 0, SEEK_SET) == 0;
}

bool TransferFile::Close(std::string& reason) {
    if (!file_) return true;
    errno = 0;
    // A file written here reaches the disk before it can get its final name.
    bool ok = std::fflush(file_) == 0 && (!created_ || ::fsync(::fileno(file_)) == 0);
    if (!ok) reason = ErrnoText(errno);
    errno = 0;
    // fclose runs even after a failed flush, since it releases the stream either way; the reason
    // of the first failure is the one kept.
    if (std::fclose(file_) != 0 && ok) {
        reason = ErrnoText(errno);
        ok = false;
    }
    file_ = nullptr;
    return ok;
}

void TransferFile::Close() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
}

bool TransferFile::RenameNew(const std::string& target, bool& taken, std::string& reason) {
    taken = false;
    if (!StillAtPath()) {
        reason = "the file is no longer there";
        return false;
    }
    // renameat2 refuses to replace; where the file system cannot do that, a hard link
    // (which never replaces either) and the removal of the old name do the same.
    int result = ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        result = ::link(path_.c_str(), target.c_str());
        if (result == 0) ::unlink(path_.c_str());
    }
    if (result != 0) {
        // errno comes from renameat2 or, after the fallback, from link; both report an existing
        // target as EEXIST.
        taken = errno == EEXIST;
        reason = ErrnoText(errno);
        return false;
    }
    // The inode stays the same under the new name, so StillAtPath and Remove go on working with
    // the new path.
    path_ = target;
    return true;
}

// A file opened with OpenRead was not created here, so it is closed but left on disk, and the
// result is true.
bool TransferFile::Remove() {
    Close();
    if (!StillAtPath()) return true;   // gone already, or another file stands there now
    return ::unlink(path_.c_str()) == 0;
}

} // namespace morvadel
