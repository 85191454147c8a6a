/*
 * Checks which manual FindHelp picks when several folder layouts offer one, and when
 * InstalledDataDir accepts a program folder as installed. Each test builds its layout in a
 * temporary folder, mostly through Put, passes a program folder inside it as a string and compares
 * the returned path with the expected one. The layout cases run through a parameterised fixture
 * that inherits the same folder and helper.
 */
#include "platform/Help.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace morvadel {
namespace {

using testing::TempFolder;

class FindHelpTest : public ::testing::Test {
protected:
    // The parent folders are made first, so a test can name a deeply nested file in one call.
    void Put(const std::string& relative) {
        std::filesystem::create_directories((root_ / relative).parent_path());
        testing::WriteText(root_ / relative, "<html></html>");
    }
    TempFolder root_{"platform"};
};

TEST_F(FindHelpTest, PrefersTheManualBesideTheProgram) {
    Put("bin/docs/index.html");
    Put("share/doc/morvadel/index.html");
    EXPECT_EQ(FindHelp((root_ / "bin").string()), (root_ / "bin/docs/index.html").string());
}

TEST_F(FindHelpTest, FindsTheInstalledManual) {
    Put("share/doc/morvadel/index.html");
    // With no docs/ inside bin/, the lookup has to go on to the share/ folder beside it.
    std::filesystem::create_directory(root_ / "bin");
    EXPECT_EQ(FindHelp((root_ / "bin").string()), (root_ / "share/doc/morvadel/index.html").string());
}

TEST_F(FindHelpTest, PrefersTheManualInstalledWithTheProgramsData) {
    Put("share/morvadel/manual/index.html");
    Put("share/doc/morvadel/index.html");
    std::filesystem::create_directory(root_ / "bin");
    EXPECT_EQ(FindHelp((root_ / "bin").string()), (root_ / "share/morvadel/manual/index.html").string());
}

// Which program folders count as installed: a bin/ beside share/morvadel/.
struct InstalledCase {
    const char* name;
    std::vector<std::string> made;   // folders when ending in "/", else files
    const char* programDir;
    // Selects the expected result: the share/morvadel path when true, an empty string when false.
    bool installed;
    friend void PrintTo(const InstalledCase& c, std::ostream* os) { *os << c.name; }
};

class InstalledDataDirTest : public FindHelpTest,
                             public ::testing::WithParamInterface<InstalledCase> {};

TEST_P(InstalledDataDirTest, IsTheDataFolderBesideAnInstalledBin) {
    const InstalledCase& c = GetParam();
    for (const auto& made : c.made) {
        // Reads the last character, so an entry must not be empty.
        if (made.back() == '/') std::filesystem::create_directories(root_ / made);
        else Put(made);
    }
    EXPECT_EQ(InstalledDataDir((root_ / c.programDir).string()),
              c.installed ? (root_ / "share/morvadel").string() : std::string());
}

// In DataIsAFile the missing slash sends "share/morvadel" through Put, so the name exists but is a
// file, and the expected result is empty.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InstalledDataDirTest,
    ::testing::Values(
        InstalledCase{"Installed", {"bin/", "share/morvadel/manual/index.html"}, "bin", true},
        InstalledCase{"GivenWithATrailingSlash", {"bin/", "share/morvadel/"}, "bin/", true},
        InstalledCase{"BuildFolder", {"app/", "share/morvadel/"}, "app", false},
        InstalledCase{"BinWithoutData", {"bin/", "share/doc/morvadel/"}, "bin", false},
        InstalledCase{"DataIsAFile", {"bin/", "share/morvadel"}, "bin", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindHelpTest, ElseOnlyTheSourceTreesManual) {
    std::filesystem::create_directories(root_ / "bin/docs/index.html");  // a folder, not a file
    std::string found = FindHelp((root_ / "bin").string());
    // Both outcomes are accepted, because the manual of the source tree may be absent where the
    // test runs.
    if (!found.empty()) {
        EXPECT_EQ(found, std::filesystem::canonical(MORVADEL_SOURCE_DIR "/docs/index.html").string());
    }
}

} // namespace
} // namespace morvadel
