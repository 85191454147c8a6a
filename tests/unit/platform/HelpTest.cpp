#include "platform/Help.h"
#include "tests/unit/platform/TestDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace morvadel {
namespace {

using testing::TestDir;

class FindHelpTest : public ::testing::Test {
protected:
    void Put(const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(root_ / relative).parent_path());
        testing::WriteAll(root_ / relative, "<html></html>");
    }
    TestDir root_;
};

TEST_F(FindHelpTest, PrefersTheManualBesideTheProgram) {
    Put("bin/docs/index.html");
    Put("share/doc/morvadel/index.html");
    EXPECT_EQ(FindHelp(root_ / "bin"), root_ / "bin/docs/index.html");
}

TEST_F(FindHelpTest, FindsTheInstalledManual) {
    Put("share/doc/morvadel/index.html");
    std::filesystem::create_directory(root_ / "bin");
    EXPECT_EQ(FindHelp(root_ / "bin"), root_ / "share/doc/morvadel/index.html");
}

TEST_F(FindHelpTest, ElseOnlyTheSourceTreesManual) {
    std::filesystem::create_directories(root_ / "bin/docs/index.html");  // a folder, not a file
    std::string found = FindHelp(root_ / "bin");
    if (!found.empty()) {
        EXPECT_EQ(found, std::filesystem::canonical(MORVADEL_SOURCE_DIR "/docs/index.html").string());
    }
}

} // namespace
} // namespace morvadel
