/*
 * Checks how a Linux mount table becomes a list of drives and how a path is matched to one of
 * them. The parsing tests hand fixed text to DrivesFromMountInfo, so their results do not depend
 * on the machine, and the holding tests pass the resulting list on to DriveHolding. The last tests
 * ask the running system and assert relations between its answers instead of fixed lists.
 */
#include "platform/Drives.h"
#include "platform/posix/MountTable.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace morvadel {

// Both functions stand in the namespace of Drive, outside the unnamed one, so that
// argument-dependent lookup finds them when GoogleTest compares and prints drives inside vectors.
static bool operator==(const Drive& a, const Drive& b) { return a.Name == b.Name && a.Root == b.Root; }
static void PrintTo(const Drive& d, std::ostream* os) { *os << "{" << d.Name << ", " << d.Root << "}"; }

namespace {

// A desktop's table with the usual pseudo file systems, taken apart line by line.
const char* kMountInfo =
    "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
    "27 32 0:25 / /sys rw,relatime - sysfs sysfs rw\n"
    "28 32 0:9 / /dev rw,relatime - devtmpfs devtmpfs rw,size=12330296k,mode=755\n"
    "30 28 0:27 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "31 28 0:28 / /dev/pts rw,relatime - devpts devpts rw,mode=600\n"
    "32 2 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
    "50 32 8:2 / /home rw,relatime shared:5 master:1 - ext4 /dev/sda2 rw\n"
    "51 32 0:50 / /run rw,nosuid - tmpfs tmpfs rw,mode=755\n"
    "52 51 0:51 / /run/user/1000 rw,nosuid - tmpfs tmpfs rw,mode=700\n"
    "53 32 0:52 / /tmp rw - tmpfs tmpfs rw\n"
    "54 32 8:17 / /media/my\\040disk rw - vfat /dev/sdb1 rw\n"
    "55 32 7:1 / /snap/core/123 ro - squashfs /dev/loop1 ro\n"
    "56 32 0:60 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "57 32 0:61 / /mnt/nas rw - nfs4 server:/export rw\n"
    "58 32 8:33 / /mnt/usb rw - ext4 /dev/sdc1 rw\n"
    "59 58 8:34 / /mnt/usb rw - ext4 /dev/sdd1 rw\n"
    "60 32 0:62 / /mnt/hidden rw - ext4 /dev/sde1 rw\n"
    "61 60 0:63 / /mnt/hidden rw - autofs systemd-1 rw\n"
    "62 51 0:64 / /run/media/me/STICK rw - vfat /dev/mapper/stick rw\n"
    "garbage line\n"
    "63 32 0:65 / relative rw - ext4 /dev/x rw\n";

// The result is sorted by mount point, and \040 is decoded to a space. A source under /dev adds
// its last part to the name; others, such as server:/export, add nothing. A later mount on the
// same point hides the earlier one: sdd1 replaces sdc1, and autofs makes /mnt/hidden disappear.
// Malformed lines and relative mount points are skipped.
TEST(MountTable, KeepsVolumesWorthBrowsing) {
    EXPECT_EQ(DrivesFromMountInfo(kMountInfo),
              (std::vector<Drive>{{"/ (vda)", "/"},
                                  {"/home (sda2)", "/home"},
                                  {"/media/my disk (sdb1)", "/media/my disk"},
                                  {"/mnt/nas", "/mnt/nas"},
                                  {"/mnt/usb (sdd1)", "/mnt/usb"},
                                  {"/run/media/me/STICK (stick)", "/run/media/me/STICK"},
                                  {"/tmp", "/tmp"}}));
}

TEST(MountTable, OverlayCountsOnlyAsTheRoot) {
    EXPECT_EQ(DrivesFromMountInfo("1 0 0:1 / / rw - overlay overlay rw\n"
                                  "2 1 0:2 / /data rw - overlay overlay rw\n"),
              (std::vector<Drive>{{"/", "/"}}));
}

struct Holding { const char* path; const char* root; };

class DriveHoldingTest : public ::testing::TestWithParam<Holding> {};

TEST_P(DriveHoldingTest, IsTheLongestMountPointAbove) {
    auto drives = DrivesFromMountInfo(kMountInfo);
    EXPECT_EQ(DriveHolding(drives, GetParam().path).Root, GetParam().root);
}

// Matching goes by whole path components, so /homework belongs to "/" and not to /home. ".." is
// resolved first, and paths on a mount left out of the list, such as /proc, fall to the volume
// above.
INSTANTIATE_TEST_SUITE_P(
    Paths, DriveHoldingTest,
    ::testing::Values(Holding{"/", "/"}, Holding{"/home", "/home"}, Holding{"/home/", "/home"},
                      Holding{"/home/me/x.fzv", "/home"}, Holding{"/homework", "/"},
                      Holding{"/media/my disk/a", "/media/my disk"},
                      Holding{"/media/my", "/"}, Holding{"/mnt/usb/../nas/f", "/mnt/nas"},
                      Holding{"/proc/self/status", "/"}, Holding{"/run/user/1000/x", "/"},
                      Holding{"", "/"}));

TEST(DriveHoldingTest, WithoutVolumesIsTheRoot) {
    EXPECT_EQ(DriveHolding({}, "/home/me"), (Drive{"/", "/"}));
}

TEST(Drives, OfThisMachine) {
    auto drives = ListDrives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().Root, "/");
    EXPECT_EQ(SystemDrive(), drives.front());
    EXPECT_EQ(DriveOf("/proc/self/status"), SystemDrive());
    Drive temp = DriveOf(std::filesystem::temp_directory_path().string());
    // rfind with position 0 finds a match just at the start, so this tests that the root is a
    // prefix of the path.
    EXPECT_EQ(std::filesystem::temp_directory_path().string().rfind(temp.Root, 0), 0u);
    EXPECT_TRUE(DriveAccessible(SystemDrive()));
    for (const Drive& drive : drives) {
        EXPECT_TRUE(std::filesystem::is_directory(drive.Root)) << drive.Root;
        EXPECT_FALSE(drive.Name.empty());
    }
}

// /proc is an existing folder, so existence alone is not enough to pass as accessible.
TEST(Drives, AccessibleOnlyWithASize) {
    EXPECT_FALSE(DriveAccessible(Drive{"gone", "/nonexistent/volume"}));
    EXPECT_FALSE(DriveAccessible(Drive{"proc", "/proc"}));
    EXPECT_FALSE(DriveAccessible(Drive{"", ""}));
}

} // namespace
} // namespace morvadel
