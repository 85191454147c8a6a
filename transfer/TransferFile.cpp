#include "transfer/TransferFile.h"

#include <cerrno>
#include <cstring>

namespace morvadel {

std::string ErrnoText(int error) {
    return error != 0 ? std::string(std::strerror(error)) : std::string("unknown error");
}

TransferFile::~TransferFile() { Close(); }

bool TransferFile::Create(const std::string& path, std::string& reason) {
    Close();
    errno = 0;
    file_ = std::fopen(path.c_str(), "w+b");
    if (!file_) {
        reason = ErrnoText(errno);
        return false;
    }
    path_ = path;
    return true;
}

bool TransferFile::OpenRead(const std::string& path, std::string& reason) {
    Close();
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        reason = ErrnoText(errno);
        return false;
    }
    path_ = path;
    return true;
}

bool TransferFile::Append(const std::uint8_t* data, std::size_t size, std::string& reason) {
    if (!file_) {
        reason = ErrnoText(EBADF);
        return false;
    }
    errno = 0;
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
    bool ok = std::fclose(file_) == 0;
    if (!ok) reason = ErrnoText(errno);
    file_ = nullptr;
    return ok;
}

void TransferFile::Close() {
    std::string ignored;
    Close(ignored);
}

} // namespace morvadel
