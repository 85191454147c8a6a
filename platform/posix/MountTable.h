#pragma once
// The mounted volumes worth browsing, read from a mount table in the form of
// /proc/self/mountinfo. Apart from Drives.cpp so that tests can hand in a table.

#include "platform/Drives.h"

#include <string>
#include <vector>

namespace morvadel {

//! Volumes of the table without pseudo file systems, one per mount point (the one
//! mounted last), the one at "/" first and the others by mount point. Each Name is
//! the mount point, followed by the device's name in brackets for a /dev device.
std::vector<Drive> DrivesFromMountInfo(const std::string& mountInfo);

//! The drive among drives whose mount point is the longest leading part of the
//! absolute, normalised path; "/" when none is.
Drive DriveHolding(const std::vector<Drive>& drives, const std::string& path);

} // namespace morvadel
