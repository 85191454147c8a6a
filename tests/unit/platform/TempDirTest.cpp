/*
 * Checks that PrivateTempDir() gives a folder only its user can enter, and the same one again
 * while that folder stays private. The fixture points TMPDIR at a fresh base folder, so a test can
 * work out the usual path and plant something there first. ExpectPrivate() then asks the file
 * system for type, mode and owner. The remaining tests cover an unusable TMPDIR and a folder whose
 * mode is widened between two calls.
 */
#include "platform/TempDir.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace morvadel {
namespace {

using testing::TempFolder;

class PrivateTempDirTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("TMPDIR", base_.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("TMPDIR"); }

    std::string Usual() const { return (base_ / ("morvadel-" + std::to_string(::geteuid()))).string(); }

    static void ExpectPrivate(const std::string& dir) {
        // ASSERT_EQ leaves only this helper, so a failed lstat skips the checks on the unfilled st
        // while the calling test goes on.
        struct stat st {};
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0) << dir;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask keeps the setuid, setgid and sticky bits as well, so the mode must be exactly
        // 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }

    TempFolder base_{"platform"};
};

TEST_F(PrivateTempDirTest, CreatesAPrivateFolderOnceAndKeepsIt) {
    // With a zero umask the mode comes from PrivateTempDir() alone; a umask of 077 would turn even
    // a 0777 request into 0700 and hide the difference.
    mode_t old = ::umask(0);
    std::string dir = PrivateTempDir();
    ::umask(old);
    EXPECT_EQ(dir, Usual() + "/");
    // Usual() has no trailing slash, so lstat sees the entry itself and a link would fail the
    // directory check.
    ExpectPrivate(Usual());
    EXPECT_EQ(PrivateTempDir(), dir);
}

TEST_F(PrivateTempDirTest, FallsBackToTmpWithoutAUsableTmpdir) {
    for (const char* tmpdir : {"", "relative", "/nonexistent/folder"}) {
        ::setenv("TMPDIR", tmpdir, 1);
        std::string dir = PrivateTempDir();
        // Searching from position 0 only makes this a prefix test, so a name with more after the
        // user id passes too.
        EXPECT_EQ(dir.rfind("/tmp/morvadel-" + std::to_string(::geteuid()), 0), 0u) << tmpdir;
        ExpectPrivate(dir);
    }
}

enum class Plant { SymlinkToOwnFolder, DanglingSymlink, WidePermissions, ForeignOwner, File };

class PlantedTempDir : public PrivateTempDirTest, public ::testing::WithParamInterface<Plant> {};

// What stands at the usual place is refused; a fresh private folder is used instead
// and whatever was planted stays untouched.
TEST_P(PlantedTempDir, IsRefused) {
    std::string usual = Usual();
    std::string target = (base_ / "target").string();
    switch (GetParam()) {
    case Plant::SymlinkToOwnFolder:
        ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
        ASSERT_EQ(::symlink(target.c_str(), usual.c_str()), 0);
        break;
    case Plant::DanglingSymlink:
        ASSERT_EQ(::symlink(target.c_str(), usual.c_str()), 0);
        break;
    case Plant::WidePermissions:
        ASSERT_EQ(::mkdir(usual.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask; chmod sets 0755 whatever the umask is.
        ASSERT_EQ(::chmod(usual.c_str(), 0755), 0);
        break;
    case Plant::ForeignOwner:
        if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder for another user";
        ASSERT_EQ(::mkdir(usual.c_str(), 0700), 0);
        ASSERT_EQ(::chown(usual.c_str(), 65534, 65534), 0);
        break;
    case Plant::File:
        testing::WriteText(usual, "planted");
        break;
    }
    struct stat before {};
    // lstat records a planted link itself, which also works when its target does not exist.
    ASSERT_EQ(::lstat(usual.c_str(), &before), 0);

    std::string dir = PrivateTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(dir.back(), '/');
    EXPECT_NE(dir, usual + "/");
    EXPECT_EQ(dir.rfind(base_.Path().string() + "/", 0), 0u);
    ExpectPrivate(dir);
    EXPECT_EQ(PrivateTempDir(), dir) << "the fresh folder is kept for the run";

    struct stat after {};
    ASSERT_EQ(::lstat(usual.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (GetParam() == Plant::SymlinkToOwnFolder) {
        EXPECT_TRUE(std::filesystem::is_empty(target));
    }
    if (GetParam() == Plant::DanglingSymlink) {
        // A folder created through the link would show up here.
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedTempDir,
                         ::testing::Values(Plant::SymlinkToOwnFolder, Plant::DanglingSymlink,
                                           Plant::WidePermissions, Plant::ForeignOwner,
                                           Plant::File));

// A folder that loses its privacy during the run is not used again.
TEST_F(PrivateTempDirTest, RechecksTheFolderOnEveryCall) {
    std::string first = PrivateTempDir();
    ASSERT_EQ(::chmod(Usual().c_str(), 0777), 0);
    std::string second = PrivateTempDir();
    EXPECT_NE(second, first);
    ExpectPrivate(second);
}

} // namespace
} // namespace morvadel
