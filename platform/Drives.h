#pragma once
// Drives as the file browser sees them. On Windows drive letters; elsewhere the
// mounted volumes: a path's drive is the volume that holds it, and the fallback
// drive "c" is the volume that holds the system root.

#include <string>
#include <vector>

namespace morvadel {

struct Drive {
    std::string Name;       // what the drive box shows
    std::string Root;       // the volume's mount point (or "C:\")
};

//! The mounted volumes worth browsing, the system root's first.
std::vector<Drive> ListDrives();
//! The drive that holds path.
Drive DriveOf(const std::string& path);
//! The fallback drive: the volume of the system root.
Drive SystemDrive();
//! True when the volume answers a size query.
bool DriveAccessible(const Drive& drive);

} // namespace morvadel
