// The associate-files logic against a temporary store found through
// MORVADEL_REGISTRY_DIR, with a recording host and desktop.

#include "shell/regfiles.h"

#include "ShellTestSupport.h"
#include "platform/posix/FileRegistry.h"
#include "platform/testing/RecordingHost.h"
#include "shell/MyReg.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace morvadel {
namespace {

// Exercises registering, unregistering, cancelling and complete removal by their effects on a real
// file-backed store. Ok() presses OK on a new dialog with just the given ticks, while Started()
// runs FormCreate so that the ticks come from the saved EXTENSIONS list. Both use the store in the
// test's own temporary folder, so what one dialog writes the next one reads, as between two
// program runs. The failure tests wrap that store in a RefusingRegistry and inspect the result
// through the unwrapped one.
constexpr RegRoot kClasses = RegRoot::HKEY_CLASSES_ROOT;
constexpr RegRoot kMachine = RegRoot::HKEY_LOCAL_MACHINE;
// The space in the path matters: it shows that the command line is written with quotes around the
// program, while the icon value is written without them.
const std::string kProgram = "/opt/My Programs/morvadel";
// Complete list in table order, with each row's extensions kept together as one group text. A row
// counts as ticked only if its whole group is found in the list.
const std::string kAll = ".fzv.fzb.fzf.fze.wav.txw.w00.a00.aif.aiff";

class RegFilesTest : public ::testing::Test {
protected:
    // The folder is a fixture member and exists before SetUp runs. Each test gets a new one, so no
    // keys carry over.
    void SetUp() override { ::setenv("MORVADEL_REGISTRY_DIR", folder.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("MORVADEL_REGISTRY_DIR"); }

    // Asks SystemRegistry() again on each call instead of keeping a reference, because one test
    // changes the variable halfway and expects the next call to follow it.
    Registry& store() { return SystemRegistry(); }
    // The empty value name selects the key's default value, which holds the file type for an
    // extension and the description for a file type.
    std::string Classes(const std::string& key) { return ReadRegString(store(), kClasses, key, ""); }
    std::string Extensions() { return ReadRegString(store(), kMachine, kSettingsKey, "EXTENSIONS"); }
    void SetExtensions(const std::string& list) {
        ASSERT_TRUE(WriteRegString(store(), kMachine, kSettingsKey, "EXTENSIONS", list));
    }

    //! A dialog as created at program start.
    RegFiles Started(Registry* registry = nullptr) {
        RegFiles dialog(registry ? *registry : store(), host, desktop, kProgram);
        // FormCreate is the step that turns the saved list into ticks; without it the dialog would
        // not reflect the store.
        dialog.FormCreate();
        return dialog;
    }
    // Walks the table, so the result is in table order whatever order the boxes were ticked in.
    // Expected vectors have to be written in that order.
    std::vector<AssocBox> Ticked(const RegFiles& dialog) {
        std::vector<AssocBox> ticked;
        for (const auto& row : AssociationTable())
            if (dialog.Checked(row.Box)) ticked.push_back(row.Box);
        return ticked;
    }
    bool Ok(std::initializer_list<AssocBox> boxes, bool unregister = false, Registry* registry = nullptr) {
        // FormCreate is left out on purpose of the helper: only the boxes passed in are ticked,
        // and the saved list adds none.
        RegFiles dialog(registry ? *registry : store(), host, desktop, kProgram);
        for (AssocBox box : boxes) dialog.SetChecked(box, true);
        dialog.UReg = unregister;
        return dialog.BitBtn1Click();
    }

    testing::TempFolder folder;
    testing::RecordingHost host;
    testing::RecordingDesktop desktop;
};

TEST_F(RegFilesTest, FirstStartTicksNothing) {
    RegFiles dialog = Started();
    EXPECT_TRUE(Ticked(dialog).empty());
    EXPECT_FALSE(dialog.UReg);
}

TEST_F(RegFilesTest, TicksFollowTheGroupTexts) {
    // The list holds ".aif" without ".aiff" and ".txw.w00" without ".a00", so neither group text
    // is found and only FZV is ticked.
    SetExtensions(".fzv.aif.txw.w00");   // AIF needs ".aif.aiff", TXW ".txw.w00.a00"
    EXPECT_EQ(Ticked(Started()), (std::vector<AssocBox>{AssocBox::FZV}));
    SetExtensions(kAll);
    EXPECT_EQ(Ticked(Started()).size(), AssociationTable().size());
}

TEST_F(RegFilesTest, RegisteringTwoBoxesAndTheNextStart) {
    EXPECT_TRUE(Ok({AssocBox::FZV, AssocBox::WAV}));
    EXPECT_EQ(Classes(".fzv"), "Morvadelfzvfile");
    EXPECT_EQ(Classes(".wav"), "Morvadelwavfile");
    EXPECT_EQ(Classes("Morvadelwavfile"), "Microsoft Wave file");
    EXPECT_EQ(Classes("Morvadelfzvfile\\DefaultIcon"), kProgram + ",0");
    EXPECT_EQ(Classes("Morvadelfzvfile\\shell"), "Play");
    EXPECT_EQ(Classes("Morvadelfzvfile\\shell\\Send to FZ\\command"), "\"" + kProgram + "\" /S \"%1\"");
    EXPECT_FALSE(store().KeyExists(kClasses, ".fzb"));
    EXPECT_EQ(Extensions(), ".fzv.wav");
    EXPECT_EQ(Ticked(Started()), (std::vector<AssocBox>{AssocBox::FZV, AssocBox::WAV}));
    EXPECT_EQ(desktop.calls, 1);
    // The desktop is handed the whole table, not just the two rows that were ticked.
    EXPECT_EQ(desktop.lastTypes.size(), AssociationTable().size());
    EXPECT_TRUE(host.messages.empty());

    // Registering again with WAV alone replaces the list; the FZV association stays.
    EXPECT_TRUE(Ok({AssocBox::WAV}));
    // The list is rebuilt from the ticked rows and not merged with the old one. FZV therefore
    // starts unticked next time, although its class key still points to the program.
    EXPECT_EQ(Extensions(), ".wav");
    EXPECT_EQ(Classes(".fzv"), "Morvadelfzvfile");
    EXPECT_EQ(Ticked(Started()), (std::vector<AssocBox>{AssocBox::WAV}));
}

TEST_F(RegFilesTest, AllSevenInTableOrder) {
    // The boxes are passed in almost reversed order to show that the saved list follows the table
    // and not the order of ticking.
    EXPECT_TRUE(Ok({AssocBox::AIF, AssocBox::TXW, AssocBox::WAV, AssocBox::FZE, AssocBox::FZF,
                    AssocBox::FZB, AssocBox::FZV}));
    EXPECT_EQ(Extensions(), kAll);
}

TEST_F(RegFilesTest, TxwRowSharesOneTypeAndItsLastDescription) {
    EXPECT_TRUE(Ok({AssocBox::TXW}));
    // The row's three extensions write to the same type key, so a later description replaces an
    // earlier one and the last remains.
    EXPECT_EQ(Classes("Morvadeltxwfile"), "Yamaha TX16W file (Typhoon)");
    EXPECT_EQ(Classes("Morvadeltxwfile\\shell"), "Play");
    for (const char* extension : {".txw", ".w00", ".a00"}) EXPECT_EQ(Classes(extension), "Morvadeltxwfile");
    EXPECT_EQ(store().SubKeys(kClasses, "Morvadeltxwfile\\shell"),
              (std::vector<std::string>{"Convert", "Play", "Send to FZ"}));
}

TEST_F(RegFilesTest, DumpRowsOfferOnlySendToFz) {
    EXPECT_TRUE(Ok({AssocBox::FZB, AssocBox::FZF, AssocBox::FZE}));
    for (const char* type : {"Morvadelfzbfile", "Morvadelfzffile", "Morvadelfzefile"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(store().SubKeys(kClasses, std::string(type) + "\\shell"),
                  (std::vector<std::string>{"Send to FZ"}));
        // The default value of the shell key names the action for opening a file. These rows have
        // no Play action, so it has to be the one they do have.
        EXPECT_EQ(Classes(std::string(type) + "\\shell"), "Send to FZ");
    }
    EXPECT_EQ(Classes("Morvadelfzefile"), "Casio FZ Effects file");
}

TEST_F(RegFilesTest, UnregisteringCutsTheGroupsOutOfTheList) {
    ASSERT_TRUE(Ok({AssocBox::FZV, AssocBox::TXW, AssocBox::AIF}));
    ASSERT_EQ(Extensions(), ".fzv.txw.w00.a00.aif.aiff");
    EXPECT_TRUE(Ok({AssocBox::TXW}, true));
    for (const char* extension : {".txw", ".w00", ".a00"}) EXPECT_FALSE(store().KeyExists(kClasses, extension));
    // Cutting ".txw.w00.a00" out of ".fzv.txw.w00.a00.aif.aiff" joins the two remaining parts
    // without a gap or separator.
    EXPECT_EQ(Extensions(), ".fzv.aif.aiff");
    EXPECT_TRUE(store().KeyExists(kClasses, "Morvadeltxwfile"));   // type keys are never removed

    // AIF takes .aiff and .aif, not .a00 (which TXW owns).
    ASSERT_TRUE(Ok({AssocBox::TXW, AssocBox::AIF, AssocBox::FZV}));
    // The list before this call is ".fzv.txw.w00.a00.aif.aiff"; removing the AIF group takes off
    // its end.
    EXPECT_TRUE(Ok({AssocBox::AIF}, true));
    EXPECT_FALSE(store().KeyExists(kClasses, ".aif"));
    EXPECT_FALSE(store().KeyExists(kClasses, ".aiff"));
    EXPECT_EQ(Classes(".a00"), "Morvadeltxwfile");
    EXPECT_EQ(Extensions(), ".fzv.txw.w00.a00");
}

TEST_F(RegFilesTest, UnregisteringARowMissingFromTheListStillRemovesOurKeys) {
    ASSERT_TRUE(Ok({AssocBox::FZV, AssocBox::WAV}));
    // Makes the list disagree with the class keys. Unregistering has to go by the key's own type,
    // and cutting a group that is not in the list leaves the list as it was.
    SetExtensions(".wav");
    EXPECT_TRUE(Ok({AssocBox::FZV}, true));
    EXPECT_FALSE(store().KeyExists(kClasses, ".fzv"));
    EXPECT_EQ(Extensions(), ".wav");
}

TEST_F(RegFilesTest, UnregisteringLeavesOtherProgramsExtensions) {
    // .wav belongs to another program; .aif is ours but carries another program's subkey.
    ASSERT_TRUE(WriteRegString(store(), kClasses, ".wav", "", "OtherPlayer.wav"));
    ASSERT_TRUE(WriteRegString(store(), kClasses, ".aif", "", "Morvadelaiffile"));
    ASSERT_TRUE(WriteRegString(store(), kClasses, ".aif\\ShellNew", "NullFile", ""));
    // Both rows count as success: an extension owned by another program is left alone without an
    // error, and .aiff, which was never written, is no failure either.
    EXPECT_TRUE(Ok({AssocBox::WAV, AssocBox::AIF}, true));
    EXPECT_EQ(Classes(".wav"), "OtherPlayer.wav");
    EXPECT_TRUE(store().KeyExists(kClasses, ".aif\\ShellNew"));
    // The foreign subkey keeps the .aif key alive, so only its default value, the link to our file
    // type, is cleared.
    EXPECT_EQ(Classes(".aif"), "");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(RegFilesTest, CancelWritesNothingAndKeepsTheTicks) {
    ASSERT_TRUE(Ok({AssocBox::FZV}));
    // A second view of the same folder, used to find the store's files so that their raw text can
    // be compared before and after Cancel.
    FileRegistry files(folder.path());
    std::string classes = testing::ReadText(files.StorePath(kClasses));
    std::string machine = testing::ReadText(files.StorePath(kMachine));
    RegFiles dialog = Started();
    dialog.SetChecked(AssocBox::FZV, false);
    dialog.SetChecked(AssocBox::WAV, true);
    dialog.UReg = true;
    dialog.BitBtn2Click();
    EXPECT_EQ(testing::ReadText(files.StorePath(kClasses)), classes);
    EXPECT_EQ(testing::ReadText(files.StorePath(kMachine)), machine);
    // The one call comes from the Ok() at the start of the test; Cancel adds none.
    EXPECT_EQ(desktop.calls, 1);
    EXPECT_EQ(Ticked(dialog), (std::vector<AssocBox>{AssocBox::WAV}));
    EXPECT_TRUE(dialog.UReg);
}

TEST_F(RegFilesTest, RemoveRegistryEntriesOnSavedSettings) {
    ASSERT_TRUE(Ok({AssocBox::FZV, AssocBox::WAV, AssocBox::TXW}));
    // Adds values besides the list, one in the settings key and one in the product key, so that
    // the check on the vendor key covers more than EXTENSIONS.
    ASSERT_TRUE(WriteRegString(store(), kMachine, kSettingsKey, "MIDIIN", "0"));
    ASSERT_TRUE(WriteRegString(store(), kMachine, kProductKey, "CurrentVersion", "1.0"));
    RegFiles dialog = Started();
    EXPECT_TRUE(dialog.RemoveButtClick());
    EXPECT_EQ(host.messages, (std::vector<std::string>{"OK"}));
    EXPECT_FALSE(store().KeyExists(kMachine, kVendorKey));
    for (const auto& row : AssociationTable())
        for (const std::string& extension : row.RemovedExtensions)
            EXPECT_FALSE(store().KeyExists(kClasses, std::string(".") + extension)) << extension;
    // The file types go too: nothing of the program stays in the class store.
    for (const auto& row : AssociationTable()) EXPECT_FALSE(store().KeyExists(kClasses, row.FileType)) << row.FileType;
    // Removal leaves each box and UReg ticked, whatever was ticked before; here only three rows
    // were.
    EXPECT_EQ(Ticked(dialog).size(), AssociationTable().size());
    EXPECT_TRUE(dialog.UReg);
}

TEST_F(RegFilesTest, RemoveRegistryEntriesKeepsOtherProductsOfTheVendor) {
    ASSERT_TRUE(WriteRegString(store(), kMachine, kSettingsKey, "MIDIIN", "0"));
    // A sibling product under the same vendor key. Removal may take the vendor key only when
    // nothing else is left in it, so here it has to stop at the product key.
    ASSERT_TRUE(WriteRegString(store(), kMachine, "Software\\Pellacor\\Othello\\2.0", "X", "1"));
    EXPECT_TRUE(Started().RemoveButtClick());
    EXPECT_EQ(host.messages, (std::vector<std::string>{"OK"}));
    EXPECT_FALSE(store().KeyExists(kMachine, kProductKey));
    EXPECT_EQ(ReadRegString(store(), kMachine, "Software\\Pellacor\\Othello\\2.0", "X"), "1");
}

TEST_F(RegFilesTest, RemoveRegistryEntriesWithoutAnyKeysIsOk) {
    // Keys that are already absent count as removed, and the attempt must not create the vendor
    // key as a side effect.
    EXPECT_TRUE(Started().RemoveButtClick());
    EXPECT_EQ(host.messages, (std::vector<std::string>{"OK"}));
    EXPECT_FALSE(store().KeyExists(kMachine, kVendorKey));
}

// ------------------------------------------------------------ a store that refuses

TEST_F(RegFilesTest, UnwritableStoreNamesTheTypesAndSavesNoList) {
    // A plain file where a parent folder is needed: no folder can be created below it, so writes
    // to the store fail whatever rights the user has.
    testing::WriteText(folder / "file", "not a folder");
    ::setenv("MORVADEL_REGISTRY_DIR", (folder / "file/registry").c_str(), 1);
    EXPECT_FALSE(Ok({AssocBox::FZV, AssocBox::AIF}));
    // The failures of one OK are gathered in a single message: a heading, the rows concerned, then
    // the list.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "Error during registry editing.\n"
              "These file types could not be associated: FZV, AIF.\n"
              "The list of associated file types could not be saved.");
}

TEST_F(RegFilesTest, ListHoldsOnlyRowsWhoseRegistrationsAllSucceeded) {
    // Matches only the "Send to FZ" keys of the TXW type. The other writes for that row go
    // through, yet one failure is enough to keep its whole group out of the list.
    testing::RefusingRegistry refusing(store(), "Morvadeltxwfile\\shell\\Send");
    EXPECT_FALSE(Ok({AssocBox::FZV, AssocBox::TXW, AssocBox::AIF}, false, &refusing));
    EXPECT_EQ(Extensions(), ".fzv.aif.aiff");
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "Error during registry editing.\n"
                                 "These file types could not be associated: TXW."}));
    // The rest of the row was still registered.
    EXPECT_EQ(Classes(".a00"), "Morvadeltxwfile");
}

TEST_F(RegFilesTest, FailedUnregistrationKeepsTheGroupInTheList) {
    ASSERT_TRUE(Ok({AssocBox::FZV, AssocBox::WAV}));
    // Matches the class key ".wav" but not "Morvadelwavfile", which has no dot before "wav". The
    // settings key does not match either, so the shortened list can still be saved: ".fzv" leaves
    // it and ".wav" stays.
    testing::RefusingRegistry refusing(store(), ".wav");
    EXPECT_FALSE(Ok({AssocBox::FZV, AssocBox::WAV}, true, &refusing));
    EXPECT_EQ(Extensions(), ".wav");
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "Error during registry editing.\n"
                                 "These file types could not be unregistered: WAV."}));
}

TEST_F(RegFilesTest, DesktopProblemIsShown) {
    // The desktop is told after the registry work, so the list is saved even though OK reports
    // failure. The text is put into a sentence, which adds the final full stop.
    desktop.problem = "cannot write /x/morvadel-play.desktop: Permission denied";
    EXPECT_FALSE(Ok({AssocBox::FZV}));
    EXPECT_EQ(Extensions(), ".fzv");
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "The desktop's file associations could not be updated: "
                                 "cannot write /x/morvadel-play.desktop: Permission denied."}));
}

TEST_F(RegFilesTest, RemoveRegistryEntriesReportsWhatStayed) {
    ASSERT_TRUE(Ok({AssocBox::FZV}));
    ASSERT_TRUE(WriteRegString(store(), kMachine, kProductKey, "CurrentVersion", "1.0"));
    // Matches the settings key, so both saving the list and deleting the settings fail. Class keys
    // do not contain this text, so the associations are still removed.
    testing::RefusingRegistry refusing(store(), "Pellacor\\Morvadel\\1.0");
    // Reads pass through the wrapper, so FormCreate still finds the saved FZV tick.
    RegFiles dialog = Started(&refusing);
    EXPECT_FALSE(dialog.RemoveButtClick());
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "NOK\n"
                                 "Error during registry editing.\n"
                                 "The list of associated file types could not be saved.\n"
                                 "The settings could not be removed."}));
    EXPECT_FALSE(store().KeyExists(kClasses, ".fzv"));
    EXPECT_TRUE(store().KeyExists(kMachine, kProductKey));
}

} // namespace
} // namespace morvadel
