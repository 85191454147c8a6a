// The mount table (/proc/self/mountinfo's form) that the drive list is read from. Checks:
// no crash (the sanitizers); every drive has a name and an absolute mount point, no mount
// point twice, and the drive holding any path is one of them or "/".

#include "platform/posix/MountTable.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

using namespace morvadel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string table(reinterpret_cast<const char*>(data), size);
    std::vector<Drive> drives = DrivesFromMountInfo(table);
    std::set<std::string> roots;
    for (const Drive& drive : drives) {
        if (drive.Name.empty() || drive.Root.empty() || drive.Root[0] != '/') std::abort();
        if (!roots.insert(drive.Root).second) std::abort();
    }
    for (const char* path : {"/", "/home/user/sounds", "/media/usb/a b/c", "relative/path", ""}) {
        Drive holding = DriveHolding(drives, path);
        if (holding.Root != "/" && !roots.count(holding.Root)) std::abort();
    }
    return 0;
}
