#include "platform/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvadel {

namespace {

std::string SystemTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) dir = "/tmp";
    return dir;
}

// A real directory (not a symlink) owned by this user that nobody else may enter.
bool IsPrivate(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
              (st.st_mode & 07777) == 0700;
    ::close(fd);
    return ok;
}

} // namespace

std::string PrivateTempDir() {
    static std::mutex mutex;
    static std::string cachedBase, cachedDir;
    std::lock_guard lock(mutex);

    std::string base = SystemTempDir();
    if (base == cachedBase && !cachedDir.empty() && IsPrivate(cachedDir)) return cachedDir + "/";

    std::string dir = base + (base == "/" ? "" : "/") + "morvadel-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) == 0) ::chmod(dir.c_str(), 0700);  // whatever the umask
    if (!IsPrivate(dir)) {
        // Someone else's folder, a planted link or loose permissions: use a fresh one.
        std::string pattern = dir + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return {};
        dir = pattern;
        if (!IsPrivate(dir)) return {};
    }
    cachedBase = base;
    cachedDir = dir;
    return dir + "/";
}

} // namespace morvadel
