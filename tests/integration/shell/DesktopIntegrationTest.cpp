// morvadel-cli associate against the real freedesktop tools: the MIME database,
// xdg-mime, desktop-file-validate and gio launching our entries. Each test has its own
// store, data and config folders, and a stand-in desktop program that records the
// parameters it was started with. Skips without the tools, unless CI=true.

#include "ShellTestSupport.h"
#include "tests/support/Process.h"
#include "tests/support/Skip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace morvadel {
namespace {

namespace fs = std::filesystem;

// Single quotes make the shell take blanks, $ and ; literally. A quote inside the text closes the
// string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Result {
    int status = -1;
    std::string output;   // stdout and stderr
};

// The appended 2>&1 binds to the last simple command of the line only, so a caller who passes
// several commands must redirect the others itself. The status is likewise that of the last
// command.
Result Shell(const std::string& command) {
    const testing::ProcessResult run = testing::RunProcess({"/bin/sh", "-c", command + " 2>&1"});
    return {.status = run.status, .output = run.out};
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class DesktopIntegrationTest : public ::testing::Test {
protected:
    // The settings are kept as text to put in front of a command, so only that command sees them
    // and the test process keeps its own environment. In a line of several commands, each one that
    // needs them must carry the prefix itself.
    void SetUp() override {
        for (const char* tool : {"update-mime-database", "update-desktop-database", "xdg-mime",
                                 "desktop-file-validate", "gio"}) {
            MORVADEL_REQUIRE(Shell(std::string("command -v ") + tool).status == 0,
                             tool << " is not installed");
        }
        // The trailing blank separates the last assignment from the command that follows. The
        // system data folders stay readable, while everything written for the user goes into the
        // test's own folder.
        environment_ = "MORVADEL_REGISTRY_DIR=" + Quoted(folder / "registry") +
                       " XDG_DATA_HOME=" + Quoted(folder / "data") +
                       " XDG_CONFIG_HOME=" + Quoted(folder / "config") +
                       " XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CURRENT_DESKTOP=GNOME ";
    }

    //! A copy of morvadel-cli in programDir with a stand-in "morvadel" beside it that
    //! writes its parameter count and parameters to programDir/args.
    void InstallPrograms(const std::string& programDir) {
        // Must run before Cli(), which uses the path set here. The program is copied because it
        // looks for morvadel beside itself, so each test decides what it finds there. Copying
        // fails if the target exists, so call this once for each folder.
        fs::create_directories(programDir);
        cli_ = programDir + "/morvadel-cli";
        fs::copy_file(MORVADEL_CLI, cli_);
        // The list is written under another name and then moved, so Launch, which waits for args
        // to appear, cannot read half of it. The count comes first and each parameter has its own
        // line: a file name split at a blank would show as 3, not 2.
        testing::WriteText(programDir + "/morvadel",
                           "#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")/args\"\n"
                           "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.new\"\n"
                           "mv \"$out.new\" \"$out\"\n");
        fs::permissions(programDir + "/morvadel", fs::perms::owner_all);
    }
    // The arguments are pasted in unquoted, so the shell splits "associate fzv" into two words; a
    // path with blanks must go through Quoted first.
    Result Cli(const std::string& arguments) { return Shell(environment_ + Quoted(cli_) + " " + arguments); }
    Result Tool(const std::string& command) { return Shell(environment_ + command); }

    //! Launches an entry the way the desktop does and returns what the program got.
    std::string Launch(const std::string& entry, const std::string& file, const std::string& programDir) {
        Result launched = Tool("gio launch " + Quoted(folder / ("data/applications/" + entry)) + " " + Quoted(file));
        EXPECT_EQ(launched.status, 0) << launched.output;
        // gio may return before the program has written its file, so this waits up to 500 times 20
        // ms, which is 10 seconds. An args file from an earlier launch would end the wait at once,
        // so a program folder serves for one launch.
        for (int i = 0; i < 500 && !fs::exists(programDir + "/args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return testing::ReadText(programDir + "/args");
    }

    // Throws when the applications folder does not exist, so call it only after a successful
    // associate. The iterator promises no order; sorting makes the result comparable with a fixed
    // list.
    std::vector<std::string> Entries() {
        std::vector<std::string> entries;
        for (const auto& item : fs::directory_iterator(folder / "data/applications"))
            if (item.path().extension() == ".desktop") entries.push_back(item.path().filename().string());
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    //! Every file under data and config that is named after us or mentions our types.
    std::vector<std::string> TracesOfUs() {
        std::vector<std::string> traces;
        for (const char* top : {"data", "config"}) {
            // Iterating over a folder that does not exist would throw, and a folder that is not
            // there holds no traces.
            if (!fs::exists(folder / top)) continue;
            for (const auto& item : fs::recursive_directory_iterator(folder / top)) {
                std::string path = item.path().string();
                // The temporary folder's own path is cut off first; if it contained the word,
                // every file below it would count as a trace.
                if (path.substr(folder.path().size()).find("morvadel") != std::string::npos)
                    traces.push_back(path);
                else if (item.is_regular_file()) {
                    // Files with neutral names, such as the caches of the desktop tools, can still
                    // mention our entries or types, so their text is searched too. The search is
                    // case-sensitive.
                    std::string text = testing::ReadText(path);
                    if (text.find("morvadel") != std::string::npos || text.find("casio") != std::string::npos ||
                        text.find("fzv") != std::string::npos)
                        traces.push_back(path);
                }
            }
        }
        return traces;
    }

    testing::TempFolder folder;
    std::string environment_;
    std::string cli_;
};

TEST_F(DesktopIntegrationTest, VoiceFilesOpenWithOurPlayEntryUntilRemoved) {
    const std::string programDir = folder / "bin";
    InstallPrograms(programDir);
    Result associated = Cli("associate fzv");
    ASSERT_EQ(associated.status, 0) << associated.output;

    testing::WriteText(folder / "Voice.FZV", "not empty: GLib calls empty files text/plain");
    // The upper-case ending also checks that the file pattern matches without regard to case.
    EXPECT_EQ(Trimmed(Tool("xdg-mime query filetype " + Quoted(folder / "Voice.FZV")).output),
              "audio/x-casio-fz-voice");
    EXPECT_EQ(Trimmed(Tool("xdg-mime query default audio/x-casio-fz-voice").output), "morvadel-play.desktop");

    EXPECT_EQ(Entries(), (std::vector<std::string>{"morvadel-convert.desktop", "morvadel-play.desktop",
                                                   "morvadel-send-to-fz.desktop"}));
    for (const auto& entry : Entries()) {
        Result valid = Tool("desktop-file-validate " + Quoted(folder / ("data/applications/" + entry)));
        EXPECT_EQ(valid.status, 0) << entry << ": " << valid.output;
        // The validator can print warnings or hints and still end with 0, so its output must be
        // empty as well.
        EXPECT_EQ(valid.output, "") << entry;
    }
    EXPECT_EQ(Launch("morvadel-play.desktop", folder / "Voice.FZV", programDir),
              "2\n/P\n" + (folder / "Voice.FZV") + "\n");

    Result removed = Cli("associate --remove-all");
    EXPECT_EQ(removed.status, 0) << removed.output;
    // The output includes stderr, so a warning beside the OK would fail here too.
    EXPECT_EQ(removed.output, "OK\n");
    EXPECT_EQ(TracesOfUs(), std::vector<std::string>{});
    // The type the file falls back to depends on the system's MIME database, so the test asks only
    // that it is no longer ours.
    EXPECT_NE(Trimmed(Tool("xdg-mime query filetype " + Quoted(folder / "Voice.FZV")).output),
              "audio/x-casio-fz-voice");
}

// Associate runs at the same time take turns: afterwards every default names an entry
// that exists, and --remove-all leaves nothing of ours, in the files or the store.
TEST_F(DesktopIntegrationTest, ConcurrentAssociateRunsLeaveNothingAfterRemoveAll) {
    const std::string programDir = folder / "bin";
    InstallPrograms(programDir);
    const std::string cli = environment_ + Quoted(cli_);
    for (int round = 0; round < 4; ++round) {
        // Each run sits in a background subshell with its own redirection, and wait holds the
        // shell until all three have ended. A plain wait returns 0 whatever they returned, so the
        // outcome is judged by the files below. Later rounds start from the state that earlier
        // ones left.
        Result both = Shell("(" + cli + " associate fzv wav aif >/dev/null 2>&1) & (" + cli +
                            " associate txw fzb >/dev/null 2>&1) & (" + cli +
                            " associate --unregister wav >/dev/null 2>&1) & wait");
        ASSERT_EQ(both.status, 0) << both.output;
        std::string mimeApps = testing::ReadText(folder / "config/mimeapps.list");
        // In "audio/x-wav=morvadel-play.desktop" the = is at 11 and the line end at 33, so the id
        // is the 33 - 11 - 1 = 21 characters after the =. On a last line without a line end,
        // substr stops at the end of the text.
        for (std::size_t at = 0; (at = mimeApps.find("=morvadel-", at)) != std::string::npos; ++at) {
            std::string id = mimeApps.substr(at + 1, mimeApps.find('\n', at) - at - 1);
            while (!id.empty() && id.back() == ';') id.pop_back();
            EXPECT_TRUE(fs::exists(folder / ("data/applications/" + id))) << id << " in\n" << mimeApps;
        }
    }
    Result removed = Cli("associate --remove-all");
    EXPECT_EQ(removed.status, 0) << removed.output;
    std::vector<std::string> traces = TracesOfUs();
    traces.erase(std::remove_if(traces.begin(), traces.end(),
                                [](const std::string& path) {
                                    // The MIME database the tool rebuilt from nothing of ours.
                                    return path.find("/data/mime/") != std::string::npos &&
                                           path.find("morvadel") == std::string::npos;
                                }),
                 traces.end());
    EXPECT_EQ(traces, std::vector<std::string>{});
    // The store's files may stay behind, but their contents must no longer name the program.
    for (const auto& item : fs::directory_iterator(folder / "registry"))
        EXPECT_EQ(testing::ReadText(item.path()).find("Morvadel"), std::string::npos) << item.path();
}

TEST_F(DesktopIntegrationTest, ProgramPathWithBlanksStillGivesTwoParameters) {
    const std::string programDir = folder / "My Programs/Morvadel 1.0";
    InstallPrograms(programDir);
    Result associated = Cli("associate wav txw");
    ASSERT_EQ(associated.status, 0) << associated.output;
    for (const auto& entry : Entries()) {
        Result valid = Tool("desktop-file-validate " + Quoted(folder / ("data/applications/" + entry)));
        EXPECT_EQ(valid.status, 0) << entry << ": " << valid.output;
    }
    // A shell anywhere between gio and the program would cut this name at the semicolon, drop the
    // quotes or expand $HOME; the program must get it unchanged as a single parameter.
    const std::string file = folder / "two words; and 'quotes' $HOME.w00";
    testing::WriteText(file, "TX16W stand-in");
    EXPECT_EQ(Launch("morvadel-send-to-fz.desktop", file, programDir), "2\n/S\n" + file + "\n");
    EXPECT_EQ(Trimmed(Tool("xdg-mime query filetype " + Quoted(file)).output), "audio/x-yamaha-tx16w");

    // Unregistering one group keeps the other's entries and defaults.
    Result unregistered = Cli("associate --unregister txw");
    ASSERT_EQ(unregistered.status, 0) << unregistered.output;
    std::string play = testing::ReadText(folder / "data/applications/morvadel-play.desktop");
    // The line end belongs to the searched text, so a second type left on the MimeType line would
    // make this fail.
    EXPECT_NE(play.find("MimeType=audio/x-wav;\n"), std::string::npos) << play;
    // Comparing the whole file also catches a default for the removed group that was left behind.
    EXPECT_EQ(testing::ReadText(folder / "config/mimeapps.list"),
              "[Default Applications]\naudio/x-wav=morvadel-play.desktop\n");
}

TEST_F(DesktopIntegrationTest, UsageErrorsChangeNothing) {
    InstallPrograms(folder / "bin");
    for (const char* arguments : {"", "bogus", "--remove-all fzv", "--unregister --remove-all", "--force fzv"}) {
        Result result = Cli(std::string("associate ") + arguments);
        // Status 2 stands for a wrong command line, while a correct one that cannot be carried out
        // ends with 1, as in the next test.
        EXPECT_EQ(result.status, 2) << arguments << ": " << result.output;
    }
    // Neither the store nor the data folder may have been created, so the arguments have to be
    // checked before anything is written.
    EXPECT_FALSE(fs::exists(folder / "registry/HKEY_CLASSES_ROOT.reg"));
    EXPECT_FALSE(fs::exists(folder / "data"));
}

TEST_F(DesktopIntegrationTest, MissingDesktopProgramIsRefused) {
    InstallPrograms(folder / "bin");
    fs::remove(folder / "bin/morvadel");
    Result result = Cli("associate fzv");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "The desktop program 'morvadel' was not found beside morvadel-cli\n");
    // The refusal has to come before the first write; otherwise the store would hold an
    // association with a program that is not there.
    EXPECT_FALSE(fs::exists(folder / "registry/HKEY_CLASSES_ROOT.reg"));
}

} // namespace
} // namespace morvadel
