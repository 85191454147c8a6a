#include "platform/Drives.h"
#include "platform/posix/MountTable.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <sys/statvfs.h>

namespace morvadel {

namespace {

// Kernel and service file systems that hold no user files.
const std::set<std::string> kPseudo = {
    "proc",      "sysfs",      "cgroup",    "cgroup2",    "devpts",   "devtmpfs",
    "mqueue",    "securityfs", "debugfs",   "tracefs",    "pstore",   "bpf",
    "configfs",  "fusectl",    "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs",
    "rpc_pipefs", "nsfs",      "selinuxfs", "binder",     "ramfs",    "fuse.gvfsd-fuse",
    "fuse.portal", "fuse.lxcfs"};

bool Under(const std::string& path, const std::string& dir) {
    if (dir == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, dir.size(), dir) == 0 &&
           (path.size() == dir.size() || path[dir.size()] == '/');
}

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string oct = field.substr(i + 1, 3);
            if (oct.size() == 3 && std::all_of(oct.begin(), oct.end(),
                                               [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool Browsable(const std::string& mountPoint, const std::string& type) {
    if (kPseudo.count(type)) return false;
    for (const char* system : {"/proc", "/sys", "/dev"})
        if (Under(mountPoint, system)) return false;
    if (type == "tmpfs" && Under(mountPoint, "/run")) return false;
    if (type == "overlay") return mountPoint == "/";
    if (type == "squashfs" && Under(mountPoint, "/snap")) return false;
    return true;
}

std::string NameOf(const std::string& mountPoint, const std::string& source) {
    if (source.rfind("/dev/", 0) != 0) return mountPoint;
    return mountPoint + " (" + source.substr(source.find_last_of('/') + 1) + ")";
}

std::vector<Drive> SystemDrives() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return DrivesFromMountInfo(text.str());
}

} // namespace

std::vector<Drive> DrivesFromMountInfo(const std::string& mountInfo) {
    std::map<std::string, Drive> byMountPoint;
    std::istringstream lines(mountInfo);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;) f.push_back(field);
        auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 3 || dash - f.begin() < 6) continue;
        std::string mountPoint = Unescape(f[4]);
        std::string type = *(dash + 1);
        std::string source = Unescape(*(dash + 2));
        if (mountPoint.empty() || mountPoint[0] != '/') continue;
        if (!Browsable(mountPoint, type)) {
            byMountPoint.erase(mountPoint);  // a pseudo file system hides what was there
            continue;
        }
        byMountPoint[mountPoint] = Drive{NameOf(mountPoint, source), mountPoint};
    }
    std::vector<Drive> drives;
    for (auto& [mountPoint, drive] : byMountPoint) drives.push_back(std::move(drive));
    return drives;  // "/" sorts first
}

Drive DriveHolding(const std::vector<Drive>& drives, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path absolute = fs::absolute(path.empty() ? "/" : path, ec);
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) resolved = absolute.lexically_normal();
    std::string where = resolved.string();
    while (where.size() > 1 && where.back() == '/') where.pop_back();

    const Drive* best = nullptr;
    for (const Drive& drive : drives)
        if (Under(where, drive.Root) && (!best || drive.Root.size() > best->Root.size()))
            best = &drive;
    return best ? *best : Drive{"/", "/"};
}

std::vector<Drive> ListDrives() {
    std::vector<Drive> drives = SystemDrives();
    if (drives.empty() || drives.front().Root != "/") drives.insert(drives.begin(), Drive{"/", "/"});
    return drives;
}

Drive DriveOf(const std::string& path) { return DriveHolding(ListDrives(), path); }

Drive SystemDrive() { return DriveOf("/"); }

bool DriveAccessible(const Drive& drive) {
    struct statvfs st {};
    return !drive.Root.empty() && ::statvfs(drive.Root.c_str(), &st) == 0 && st.f_blocks > 0;
}

} // namespace morvadel
