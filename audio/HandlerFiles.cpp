#include "audio/HandlerFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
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

std::size_t InputFile::ReadAt(std::uint64_t offset, void* dest, std::size_t size) {
    if (size == 0 || offset >= size_) return 0;
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(static_cast<char*>(dest), static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(stream_.gcount());
    if (stream_.bad()) throw std::runtime_error(FileErrorText("Could not read file", name_, errno));
    return got;
}

namespace {

// A name beside the target that no other save picks at the same moment.
std::string TemporaryName(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        std::string candidate = name + "." + std::to_string(stamp % 1000000007) + "-" +
                                std::to_string(counter++) + ".part";
        std::error_code ec;
        if (!fs::exists(candidate, ec)) return candidate;
    }
}

} // namespace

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
    tempName_ = TemporaryName(name);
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
    if (!stream_.is_open()) return false;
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

void AdviseLargeBlock(void* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = 2u << 20;
    if (size < 4 * kHugePage) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

std::string OutputFile::Error() const { return error_ != 0 ? std::strerror(error_) : std::string(); }

} // namespace morvadel
