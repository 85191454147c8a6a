// The freedesktop files written from the store's associations (without running the
// database tools), and the command-line forms that carry the program path to them.

#include "platform/Desktop.h"

#include "ShellTestSupport.h"
#include "platform/posix/FileRegistry.h"
#include "platform/testing/RecordingHost.h"
#include "shell/MyReg.h"
#include "shell/regfiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace morvadel {
namespace {

constexpr RegRoot kClasses = RegRoot::HKEY_CLASSES_ROOT;
// Holds no blank or reserved character, so the Exec lines expected below carry it unquoted.
const std::string kProgram = "/usr/bin/morvadel";

// ------------------------------------------------------------ command lines

class PathRoundTrip : public ::testing::TestWithParam<std::string> {};

// The blanks around /P must be trimmed and the path quoted so that splitting gives back exactly
// three arguments, whatever the path contains.
TEST_P(PathRoundTrip, StoredCommandLineSplitsIntoPathSwitchAndFile) {
    const std::string& path = GetParam();
    EXPECT_EQ(SplitCommandLine(BuildCommandLine(" /P ", path)),
              (std::vector<std::string>{path, "/P", "%1"}));
}

// The hard cases are quotes and backslashes. A path ending in one backslash needs it doubled, or
// it would escape the closing quote. Two backslashes before a quote must be written as five: each
// doubled, plus one for the quote itself.
INSTANTIATE_TEST_SUITE_P(Paths, PathRoundTrip,
                         ::testing::Values("/usr/bin/morvadel", "/opt/My Programs/morvadel",
                                           "C:\\Program Files\\Morvadel\\morvadel.exe",
                                           "/tmp/a\"b/morvadel", "/tmp/tail\\", "/tmp/x\\\\\"y",
                                           "/tmp/\t tab", "/tmp/caf\xc3\xa9/m"));

TEST(SplitCommandLine, FollowsTheWindowsRules) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitCommandLine(""), V{});
    EXPECT_EQ(SplitCommandLine("  a   b\t\"c d\"  "), (V{"a", "b", "c d"}));
    // An empty pair of quotes is an argument of its own and must not vanish like plain blanks.
    EXPECT_EQ(SplitCommandLine("\"\" x"), (V{"", "x"}));
    // Backslashes count as escapes only before a quote: a\\b keeps both, and \" gives a literal
    // quote. The four before the last opening quote halve to two and leave the quote active, so "d
    // e" joins the same argument and its blank does not split it.
    EXPECT_EQ(SplitCommandLine("a\\\\b \\\"q\\\" c\\\\\\\\\"d e\""), (V{"a\\\\b", "\"q\"", "c\\\\d e"}));
}

struct ExecCase {
    const char* name;
    std::vector<std::string> argv;
    std::string exec;
};

// The placeholder %1 turns into %f, while a percent sign in the path is doubled: /opt/100% becomes
// /opt/100%% and needs no quotes. Inside quotes the dollar sign, backquote, double quote and
// backslash each get a backslash. An empty result stands for refusal, be it for a control
// character, a byte that is not UTF-8 or an empty argument list.
const ExecCase kExecCases[] = {
    {"PlainPath", {"/usr/bin/morvadel", "/P", "%1"}, "/usr/bin/morvadel /P %f"},
    {"BlankQuoted", {"/opt/My Programs/morvadel", "/S", "%1"}, "\"/opt/My Programs/morvadel\" /S %f"},
    {"SpecialsEscapedInQuotes", {"/a$b`c\"d\\e", "/C", "%1"}, "\"/a\\$b\\`c\\\"d\\\\e\" /C %f"},
    {"PercentDoubled", {"/opt/100%/m", "/P", "%1"}, "/opt/100%%/m /P %f"},
    {"ReservedCharactersQuoted", {"/opt/a;b&c(d)", "%1"}, "\"/opt/a;b&c(d)\" %f"},
    {"ControlCharacterRefused", {"/opt/a\nb", "%1"}, ""},
    {"NotUtf8Refused", {"/opt/\xff", "%1"}, ""},
    {"Empty", {}, ""},
};

class ExecTable : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecTable, QuotesTheWayTheDesktopSplits) {
    EXPECT_EQ(DesktopExecValue(GetParam().argv), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExecTable, ::testing::ValuesIn(kExecCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the files

class DesktopFilesTest : public ::testing::Test {
protected:
    // The data and config folders lie inside the temporary folder, which keeps the tests away from
    // the user's own settings. The backend is made only after dirs is filled in.
    DesktopFilesTest() {
        dirs.DataHome = folder / "data";
        dirs.ConfigHome = folder / "config";
        dirs.RunTools = false;
        desktop = MakeFreedesktopDesktop(dirs);
    }

    //! The dialog's OK with these boxes, the desktop backend under test.
    void Ok(std::initializer_list<AssocBox> boxes, bool unregister = false,
            const std::string& program = kProgram) {
        // Each call builds a new dialog, so what one call leaves for the next lies in the store,
        // the files and the shared host and backend, not in dialog state.
        RegFiles dialog(store, host, *desktop, program);
        for (AssocBox box : boxes) dialog.SetChecked(box, true);
        dialog.UReg = unregister;
        EXPECT_TRUE(dialog.BitBtn1Click()) << (host.messages.empty() ? "" : host.messages.back());
    }
    std::string Data(const std::string& relative) { return testing::ReadText(folder / ("data/" + relative)); }
    bool DataExists(const std::string& relative) {
        return std::filesystem::exists(folder / ("data/" + relative));
    }
    std::string MimeApps() { return testing::ReadText(folder / "config/mimeapps.list"); }
    //! Every file under the data and config folders.
    std::vector<std::string> AllFiles() {
        // Paths are relative to the temporary folder: size() + 1 also cuts the slash after it.
        // Directory order is unspecified, so compare the result directly only when at most one
        // file is expected, or sort it first.
        std::vector<std::string> files;
        for (const char* top : {"data", "config"}) {
            // recursive_directory_iterator throws on a missing folder, and a missing folder is a
            // valid outcome after removal.
            if (!std::filesystem::exists(folder / top)) continue;
            for (const auto& item : std::filesystem::recursive_directory_iterator(folder / top))
                if (!item.is_directory()) files.push_back(item.path().string().substr(folder.path().size() + 1));
        }
        return files;
    }

    // Must stay ahead of store, whose initializer uses its path. Members are destroyed in reverse
    // order, so the folder also outlives the store and the backend.
    testing::TempFolder folder;
    FileRegistry store{folder / "registry"};
    testing::RecordingHost host;
    FreedesktopDirs dirs;
    std::unique_ptr<Desktop> desktop;
};

// Two types share one desktop entry for each verb, so both appear in a single MimeType line. The
// package declares only the FZ voice type; audio/x-wav is used in the entries and defaults without
// being declared there.
TEST_F(DesktopFilesTest, VoiceAndWaveGiveOneEntryPerVerb) {
    Ok({AssocBox::FZV, AssocBox::WAV});
    EXPECT_EQ(Data("mime/packages/morvadel.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- Morvadel's file types, rewritten from its file associations on every change. -->\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"audio/x-casio-fz-voice\">\n"
              "    <comment>Casio FZ Voice file</comment>\n"
              "    <glob pattern=\"*.fzv\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    EXPECT_EQ(Data("applications/morvadel-play.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=Play\n"
              "Comment=Morvadel\n"
              "Exec=/usr/bin/morvadel /P %f\n"
              "NoDisplay=true\n"
              "Terminal=false\n"
              "MimeType=audio/x-casio-fz-voice;audio/x-wav;\n");
    EXPECT_NE(Data("applications/morvadel-convert.desktop").find("Exec=/usr/bin/morvadel /C %f\n"),
              std::string::npos);
    EXPECT_NE(Data("applications/morvadel-send-to-fz.desktop").find("Exec=/usr/bin/morvadel /S %f\n"),
              std::string::npos);
    EXPECT_EQ(MimeApps(),
              "[Default Applications]\n"
              "audio/x-casio-fz-voice=morvadel-play.desktop\n"
              "audio/x-wav=morvadel-play.desktop\n");
}

TEST_F(DesktopFilesTest, DumpTypesDefaultToSendAndShareTheTxwType) {
    // The single TXW box brings three patterns, *.txw, *.w00 and *.a00, under one MIME type. Both
    // types are listed in the send entry, but only the bank has it as its default; the TX16W type
    // defaults to play.
    Ok({AssocBox::FZB, AssocBox::TXW});
    EXPECT_NE(Data("applications/morvadel-send-to-fz.desktop")
                  .find("MimeType=application/x-casio-fz-bank;audio/x-yamaha-tx16w;\n"),
              std::string::npos);
    std::string xml = Data("mime/packages/morvadel.xml");
    EXPECT_NE(xml.find("<comment>Yamaha TX16W file (Typhoon)</comment>\n"
                       "    <glob pattern=\"*.txw\"/>\n"
                       "    <glob pattern=\"*.w00\"/>\n"
                       "    <glob pattern=\"*.a00\"/>\n"),
              std::string::npos);
    EXPECT_NE(MimeApps().find("application/x-casio-fz-bank=morvadel-send-to-fz.desktop\n"), std::string::npos);
    EXPECT_NE(MimeApps().find("audio/x-yamaha-tx16w=morvadel-play.desktop\n"), std::string::npos);
}

TEST_F(DesktopFilesTest, RemovingEverythingLeavesNothingOfOurs) {
    Ok({AssocBox::FZV, AssocBox::FZB, AssocBox::FZF, AssocBox::FZE, AssocBox::WAV, AssocBox::TXW,
        AssocBox::AIF});
    // Shows that the record of written files was there, so that its absence after the removal
    // means something.
    EXPECT_TRUE(DataExists("morvadel/desktop-files"));
    RegFiles dialog(store, host, *desktop, kProgram);
    EXPECT_TRUE(dialog.RemoveButtClick());
    EXPECT_EQ(AllFiles(), std::vector<std::string>{});
    // AllFiles() lists no directories, so an empty folder left behind would only be noticed here.
    EXPECT_FALSE(DataExists("morvadel"));
    for (const auto& row : AssociationTable()) EXPECT_FALSE(store.KeyExists(kClasses, row.FileType)) << row.FileType;
}

// A file of our name that we did not write (the user's own entry) is neither written over
// nor removed, and no default points to it; the refusal names it.
TEST_F(DesktopFilesTest, AFileWeDidNotWriteIsRefusedAndKept) {
    const std::string users = "[Desktop Entry]\nType=Application\nName=Mine\nExec=myplayer %f\n";
    testing::WriteText(folder / "data/applications/morvadel-play.desktop", users);
    RegFiles dialog(store, host, *desktop, kProgram);
    dialog.SetChecked(AssocBox::FZV, true);
    // The click reports failure although the other entries are written: one refused file does not
    // stop the rest, as the convert entry below shows.
    EXPECT_FALSE(dialog.BitBtn1Click());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find(folder / "data/applications/morvadel-play.desktop" +
                                    " is not Morvadel's file and was left as it is"),
              std::string::npos)
        << host.messages[0];
    EXPECT_EQ(Data("applications/morvadel-play.desktop"), users);
    EXPECT_TRUE(DataExists("applications/morvadel-convert.desktop"));
    EXPECT_EQ(MimeApps().find("morvadel-play.desktop"), std::string::npos);

    RegFiles remover(store, host, *desktop, kProgram);
    remover.RemoveButtClick();
    // The user's entry must be the only file left, so the other entries, the MIME package, the
    // record of written files and mimeapps.list must all be gone.
    EXPECT_EQ(AllFiles(), std::vector<std::string>{"data/applications/morvadel-play.desktop"});
    EXPECT_EQ(Data("applications/morvadel-play.desktop"), users);
}

// A default naming an entry of ours that is gone (a run stopped half way) is removed;
// the other lines stay.
TEST_F(DesktopFilesTest, ADefaultForAnEntryOfOursThatIsGoneIsRemoved) {
    // No earlier run has left a record of written files in this folder, so the stale lines must be
    // recognised without one. The last line covers a numbered entry name and a trailing semicolon.
    testing::WriteText(folder / "config/mimeapps.list",
                       "[Default Applications]\n"
                       "text/plain=gedit.desktop\n"
                       "audio/x-wav=morvadel-play.desktop\n"
                       "audio/x-casio-fz-voice=morvadel-send-to-fz-2.desktop;\n");
    RegFiles dialog(store, host, *desktop, kProgram);
    EXPECT_TRUE(dialog.RemoveButtClick());
    EXPECT_EQ(MimeApps(), "[Default Applications]\ntext/plain=gedit.desktop\n");
}

TEST_F(DesktopFilesTest, OnlyOurLinesOfMimeAppsChangeAndComeBack) {
    // The wave type has a default already and the voice type has none, which covers both replacing
    // a line and adding one. The other two sections must pass through unchanged, although one of
    // them also names audio/x-wav.
    const std::string before =
        "[Added Associations]\n"
        "audio/x-wav=vlc.desktop;\n"
        "\n"
        "[Default Applications]\n"
        "text/plain=gedit.desktop\n"
        "audio/x-wav=vlc.desktop\n"
        "\n"
        "[Removed Associations]\n"
        "image/png=gimp.desktop;\n";
    testing::WriteText(folder / "config/mimeapps.list", before);
    Ok({AssocBox::WAV, AssocBox::FZV});
    // The wave default is replaced where it stood, and the voice line goes at the end of its
    // section, ahead of the blank line.
    EXPECT_EQ(MimeApps(),
              "[Added Associations]\n"
              "audio/x-wav=vlc.desktop;\n"
              "\n"
              "[Default Applications]\n"
              "text/plain=gedit.desktop\n"
              "audio/x-wav=morvadel-play.desktop\n"
              "audio/x-casio-fz-voice=morvadel-play.desktop\n"
              "\n"
              "[Removed Associations]\n"
              "image/png=gimp.desktop;\n");
    Ok({AssocBox::WAV, AssocBox::FZV}, true);
    // Compares the whole text: the vlc default must return to its old place, and the added voice
    // line must go.
    EXPECT_EQ(MimeApps(), before);
}

TEST_F(DesktopFilesTest, ADefaultTheUserChangedStaysTheUsers) {
    Ok({AssocBox::WAV, AssocBox::FZV});
    std::string text = MimeApps();
    // 33 is the length of the searched text: 12 characters for "audio/x-wav=" and 21 for
    // "morvadel-play.desktop".
    text.replace(text.find("audio/x-wav=morvadel-play.desktop"), 33, "audio/x-wav=audacity.desktop");
    testing::WriteText(folder / "config/mimeapps.list", text);
    Ok({AssocBox::WAV});   // regenerates every association of the store
    EXPECT_NE(MimeApps().find("audio/x-wav=audacity.desktop\n"), std::string::npos);
    Ok({AssocBox::WAV, AssocBox::FZV}, true);
    // Unregistering takes away only the voice default; the wave line no longer names an entry of
    // ours, so it stays.
    EXPECT_EQ(MimeApps(), "[Default Applications]\naudio/x-wav=audacity.desktop\n");
}

TEST_F(DesktopFilesTest, ExtensionsTakenByOtherProgramsAreNotExported) {
    Ok({AssocBox::FZV, AssocBox::WAV});
    // Writes straight to the store, as another program taking over .wav would. No dialog runs
    // after that, so the backend has to be called directly; its empty result means there was no
    // problem to report.
    ASSERT_TRUE(store.WriteValue(kClasses, ".wav", "", "OtherPlayer.wav"));
    EXPECT_EQ(desktop->AssociationsChanged(store, DesktopFileTypes()), "");
    EXPECT_EQ(Data("applications/morvadel-play.desktop").find("audio/x-wav"), std::string::npos);
    // The wave default written by the first export must be withdrawn too, not merely left out of
    // the entry.
    EXPECT_EQ(MimeApps(), "[Default Applications]\naudio/x-casio-fz-voice=morvadel-play.desktop\n");
}

// The voice type keeps its commands with the first program while the wave type gets the second.
// Their play commands differ, so they cannot share an entry: the second gets the suffix -2 and a
// quoted Exec path because of the blank, and the wave default must name that numbered entry.
TEST_F(DesktopFilesTest, DifferentProgramPathsGetTheirOwnEntries) {
    Ok({AssocBox::FZV});
    Ok({AssocBox::WAV}, false, "/opt/My Programs/morvadel");
    EXPECT_NE(Data("applications/morvadel-play.desktop").find("Exec=/usr/bin/morvadel /P %f\n"),
              std::string::npos);
    EXPECT_NE(Data("applications/morvadel-play-2.desktop").find("Exec=\"/opt/My Programs/morvadel\" /P %f\n"),
              std::string::npos);
    EXPECT_NE(MimeApps().find("audio/x-wav=morvadel-play-2.desktop\n"), std::string::npos);
}

TEST_F(DesktopFilesTest, AChangedManifestCannotRemoveOtherFiles) {
    testing::WriteText(folder / "data/applications/other.desktop", "[Desktop Entry]\n");
    testing::WriteText(folder / "keep.txt", "x");
    // The store is empty, so no listed file is needed for an association when the backend runs.
    // The lines name a file without our prefix, a path that leaves the data folder, and a path
    // that starts with morvadel- and ends in .desktop but has slashes and a parent step between.
    // Checking only the two ends of a name would accept the last one.
    testing::WriteText(folder / "data/morvadel/desktop-files",
                       "morvadel-desktop 1\n"
                       "file applications/other.desktop\n"
                       "file ../keep.txt\n"
                       "file applications/morvadel-../../keep.txt.desktop\n");
    EXPECT_EQ(desktop->AssociationsChanged(store, DesktopFileTypes()), "");
    EXPECT_TRUE(DataExists("applications/other.desktop"));
    EXPECT_TRUE(std::filesystem::exists(folder / "keep.txt"));
}

TEST_F(DesktopFilesTest, UnwritableFolderIsReported) {
    // A plain file in the folder's place makes creating anything below it fail even for root, whom
    // a missing write permission would not stop.
    testing::WriteText(folder / "data", "a file where the folder should be");
    RegFiles dialog(store, host, *desktop, kProgram);
    dialog.SetChecked(AssocBox::FZV, true);
    EXPECT_FALSE(dialog.BitBtn1Click());
    ASSERT_EQ(host.messages.size(), 1u);
    // Only the start of the message is fixed; what follows "cannot" is left open.
    EXPECT_EQ(host.messages[0].rfind("The desktop's file associations could not be updated: cannot", 0), 0u)
        << host.messages[0];
    // With no entries written, a default would point to nothing, so the list must not even be
    // created.
    EXPECT_FALSE(std::filesystem::exists(folder / "config/mimeapps.list"));
}

TEST_F(DesktopFilesTest, DescriptionIsEscapedForXml) {
    Ok({AssocBox::FZV});
    // Besides the markup characters, the text ends in a control byte and a byte that is not valid
    // UTF-8. In the expected comment they come out as a blank and a question mark.
    ASSERT_TRUE(WriteRegString(store, kClasses, "Morvadelfzvfile", "", "<Voice> & \"more\"\x01\xff"));
    EXPECT_EQ(desktop->AssociationsChanged(store, DesktopFileTypes()), "");
    EXPECT_NE(Data("mime/packages/morvadel.xml").find("<comment>&lt;Voice&gt; &amp; &quot;more&quot; ?</comment>"),
              std::string::npos);
}

TEST_F(DesktopFilesTest, AToolThatHangsIsStoppedAndReported) {
    // exec replaces the shell with sleep, so stopping the started process stops the sleep itself
    // and leaves no child running.
    testing::WriteText(folder / "bin/update-mime-database", "#!/bin/sh\nexec sleep 30\n");
    testing::WriteText(folder / "bin/update-desktop-database", "#!/bin/sh\nexit 3\n");
    for (const char* tool : {"update-mime-database", "update-desktop-database"})
        std::filesystem::permissions(folder / ("bin/" + std::string(tool)), std::filesystem::perms::owner_all);
    // Copied into a string because setenv may invalidate what getenv returned. The scripts' folder
    // goes in front, so they are found first while sleep is still found in the old path.
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (folder / "bin:" + path).c_str(), 1);
    dirs.RunTools = true;
    dirs.ToolTimeout = std::chrono::milliseconds(300);
    // The fixture's backend was made with the tools switched off, so a new one is made from the
    // changed settings.
    desktop = MakeFreedesktopDesktop(dirs);
    ASSERT_TRUE(RegisterFileType(store, {kProgram, "fzv", "Morvadelfzvfile", "Casio FZ Voice file", true,
                                         "Play", "/P", "Play", ""}));
    auto start = std::chrono::steady_clock::now();
    std::string problem = desktop->AssociationsChanged(store, DesktopFileTypes());
    auto took = std::chrono::steady_clock::now() - start;
    ::setenv("PATH", path.c_str(), 1);
    // Both problems appear in one text, so the second tool must still be run after the first was
    // stopped.
    EXPECT_EQ(problem, "update-mime-database did not finish and was stopped; update-desktop-database failed");
    // The script sleeps for 30 seconds and the limit is 300 ms; finishing within five seconds
    // shows that the wait was cut short, with room for a slow machine.
    EXPECT_LT(took, std::chrono::seconds(5));
    // The entries are written whether or not the tools succeed.
    EXPECT_TRUE(DataExists("applications/morvadel-play.desktop"));
}

} // namespace
} // namespace morvadel
