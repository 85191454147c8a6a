// The format table: the load and save entries in registration order, lookup by
// extension, the dialog filters, and what the browser derives from it.

#include "AudioTestSupport.h"

#include <gtest/gtest.h>

namespace morvadel::testing {
namespace {

// Examines the program's own format table and small tables that a test fills for itself. Load and
// save entries give the lookups and the dialog filters, while the file mask and the playable test
// follow the list patterns, so an extension can be loadable and yet not listed, as AIFF is. The
// lookup cases name entries by position, so adding or moving a registration means updating them
// along with the order test. The loaders defined here are never run; they only serve as handlers
// to store and compare.
HandlerResult NoLoad(const std::string&, TAudioInfo&, SampleBuffer&) { return HandlerResult::Declined(); }
// Does the same as NoLoad, but is a separate function, so that comparing handlers can tell which
// of two entries was stored.
HandlerResult OtherLoad(const std::string&, TAudioInfo&, SampleBuffer&) { return HandlerResult::Declined(); }

// Handed out as const: tests of the program's table can only read it, and those that register
// formats build a TFormatTable of their own.
const TFormatTable& Program() { return SoundFormats(); }

const std::string kSndFile = "FLAC, Ogg, CAF, W64 or MP3 Sound File";

// Order is part of the behaviour: it fixes the positions that lookup returns and the order of the
// dialog filters. The texts are compared exactly, including the lower-case "microsoft" that only
// the save entry has.
TEST(ProgramTables, HoldTheEntriesInRegistrationOrder) {
    std::vector<std::string> load, save;
    for (const auto& e : Program().LoadFormats()) load.push_back(e.Extension + "/" + e.Description);
    for (const auto& e : Program().SaveFormats()) save.push_back(e.Extension + "/" + e.Description);
    EXPECT_EQ(load, (std::vector<std::string>{
                        "AIF/AIFF Sound File", "AIFF/AIFF Sound File", "A0?/AIFF Sound File",
                        "FZV/Casio FZ Voice File", "W0?/TX16W Wave File", "TXW/TX16W Wave File",
                        "WAV/Microsoft Wave file",
                        // Last: what libsndfile reads.
                        "FLAC/" + kSndFile, "OGG/" + kSndFile, "OGA/" + kSndFile, "OPUS/" + kSndFile,
                        "CAF/" + kSndFile, "W64/" + kSndFile, "MP3/" + kSndFile}));
    EXPECT_EQ(save, (std::vector<std::string>{"FZV/Casio FZ Voice File", "W00/TX16W Wave File",
                                              "TXW/TX16W Wave File", "WAV/microsoft Wave file"}));
    // Several extensions of one format are separate entries that share a handler: AIF with A0? on
    // the load side, W00 with TXW on the save side.
    EXPECT_EQ(Program().LoadFormats()[0].Handler, Program().LoadFormats()[2].Handler);
    EXPECT_EQ(Program().SaveFormats()[1].Handler, Program().SaveFormats()[2].Handler);
}

// The expected positions in the load and save lists, counted from 0, with -1 for no entry. One
// extension can have different answers: "w00" can be saved at 1 but has no load entry of that
// exact name.
struct Lookup {
    const char* extension;
    int load;
    int save;
};

class ProgramLookup : public ::testing::TestWithParam<Lookup> {};

// The comparison ignores case but takes the whole text without a dot, so "Wav" is found while
// ".wav" and the empty string are not.
TEST_P(ProgramLookup, FindsTheFirstEqualEntry) {
    EXPECT_EQ(Program().FindLoadFormat(GetParam().extension), GetParam().load);
    EXPECT_EQ(Program().FindSaveFormat(GetParam().extension), GetParam().save);
}

// "?" is an ordinary character for lookup: only "A0?" and "W0?" themselves match.
INSTANTIATE_TEST_SUITE_P(Extensions, ProgramLookup,
                         ::testing::Values(Lookup{"wav", 6, 3}, Lookup{"Wav", 6, 3}, Lookup{"WAV", 6, 3},
                                           Lookup{"aif", 0, -1}, Lookup{"aiff", 1, -1},
                                           Lookup{"A0?", 2, -1}, Lookup{"a0?", 2, -1},
                                           Lookup{"a01", -1, -1}, Lookup{"w01", -1, -1},
                                           Lookup{"W0?", 4, -1}, Lookup{"w00", -1, 1},
                                           Lookup{"txw", 5, 2}, Lookup{"fzv", 3, 0},
                                           Lookup{"fzb", -1, -1}, Lookup{"", -1, -1},
                                           Lookup{".wav", -1, -1}));

// The load list starts with one filter that joins the patterns of all its entries, followed by one
// filter per entry. The save list has no joined filter, so a position in it is also a position
// among the save entries.
TEST(ProgramTables, BuildTheDialogFilters) {
    EXPECT_EQ(Program().LoadFilters(),
              (std::vector<TFileFilter>{
                  {"All files (*.AIF, *.AIFF, *.A0?, *.FZV, *.W0?, *.TXW, *.WAV, *.FLAC, *.OGG, *.OGA, "
                   "*.OPUS, *.CAF, *.W64, *.MP3)",
                   {"*.AIF", "*.AIFF", "*.A0?", "*.FZV", "*.W0?", "*.TXW", "*.WAV", "*.FLAC", "*.OGG", "*.OGA",
                    "*.OPUS", "*.CAF", "*.W64", "*.MP3"}},
                  {"AIFF Sound File (*.AIF)", {"*.AIF"}},
                  {"AIFF Sound File (*.AIFF)", {"*.AIFF"}},
                  {"AIFF Sound File (*.A0?)", {"*.A0?"}},
                  {"Casio FZ Voice File (*.FZV)", {"*.FZV"}},
                  {"TX16W Wave File (*.W0?)", {"*.W0?"}},
                  {"TX16W Wave File (*.TXW)", {"*.TXW"}},
                  {"Microsoft Wave file (*.WAV)", {"*.WAV"}},
                  {kSndFile + " (*.FLAC)", {"*.FLAC"}},
                  {kSndFile + " (*.OGG)", {"*.OGG"}},
                  {kSndFile + " (*.OGA)", {"*.OGA"}},
                  {kSndFile + " (*.OPUS)", {"*.OPUS"}},
                  {kSndFile + " (*.CAF)", {"*.CAF"}},
                  {kSndFile + " (*.W64)", {"*.W64"}},
                  {kSndFile + " (*.MP3)", {"*.MP3"}}}));
    EXPECT_EQ(Program().SaveFilters(),
              (std::vector<TFileFilter>{{"Casio FZ Voice File (*.FZV)", {"*.FZV"}},
                                        {"TX16W Wave File (*.W00)", {"*.W00"}},
                                        {"TX16W Wave File (*.TXW)", {"*.TXW"}},
                                        {"microsoft Wave file (*.WAV)", {"*.WAV"}}}));
    // SaveExtension takes such a position and returns the extension in lower case. Positions
    // outside 0 to 3 give an empty string, so a caller may pass on the -1 of a failed lookup.
    EXPECT_EQ(Program().SaveExtension(-1), "");
    EXPECT_EQ(Program().SaveExtension(0), "fzv");
    EXPECT_EQ(Program().SaveExtension(1), "w00");
    EXPECT_EQ(Program().SaveExtension(3), "wav");
    EXPECT_EQ(Program().SaveExtension(4), "");
}

// The file list shows every dump and the sounds it plays; .AIFF is loaded but not listed.
// The files libsndfile reads come last.
TEST(ProgramTables, FileMaskListsTheSameFilesAsEver) {
    // The mask is not built from the load entries: it has *.FZ? where loading knows only FZV, and
    // that pattern comes after *.WAV here although FZV is registered before it.
    EXPECT_EQ(Program().FileMask(), "*.AIF;*.A0?;*.W0?;*.TXW;*.WAV;*.FZ?;*.FLAC;*.OGG;*.OGA;*.OPUS;*.CAF;*.W64;*.MP3");
}

// What the browser should conclude from a name alone. Both flags can be false, but no case here
// has both true.
struct BrowserCase {
    const char* file;
    bool playable;
    bool transferOnly;
};

class ProgramBrowserTypes : public ::testing::TestWithParam<BrowserCase> {};

// Unlike in lookup, "?" is a wildcard here and stands for exactly one character: a.a07 is
// playable, while a.a0 and a.a001 are not. Only the last extension of the file name counts, so
// a.wav.txt and a dot in a folder name give nothing. a.fzx is neither kind, even though the mask
// *.FZ? would show it.
TEST_P(ProgramBrowserTypes, ComeFromTheListPatterns) {
    EXPECT_EQ(Program().IsPlayable(GetParam().file), GetParam().playable);
    EXPECT_EQ(Program().IsTransferOnly(GetParam().file), GetParam().transferOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramBrowserTypes,
    ::testing::Values(BrowserCase{"/d/a.fzv", true, false}, BrowserCase{"/d/a.WAV", true, false},
                      BrowserCase{"a.aif", true, false}, BrowserCase{"a.txw", true, false},
                      BrowserCase{"a.a07", true, false}, BrowserCase{"a.w0x", true, false},
                      BrowserCase{"a.aiff", false, false}, BrowserCase{"a.a0", false, false},
                      BrowserCase{"a.a001", false, false}, BrowserCase{"a.fzb", false, true},
                      BrowserCase{"a.FZF", false, true}, BrowserCase{"a.fze", false, true},
                      BrowserCase{"a.fzx", false, false}, BrowserCase{"a.wav.txt", false, false},
                      BrowserCase{"d.wav/a", false, false}, BrowserCase{"a.", false, false},
                      BrowserCase{"", false, false}));

// One row per associated format, not per extension: TXW brings three extensions along. FZB, FZF
// and FZE have rows too, although they have no load entries.
TEST(ProgramTables, AssociationRowsInTheOrderOKHandlesThem) {
    std::vector<std::string> rows;
    for (const TFileFormat* format : Program().AssociatedFormats())
        rows.push_back(format->Association.Name + GroupText(format->Association));
    EXPECT_EQ(rows, (std::vector<std::string>{"FZV.fzv", "FZB.fzb", "FZF.fzf", "FZE.fze", "WAV.wav",
                                              "TXW.txw.w00.a00", "AIF.aif.aiff"}));
}

// The joined load filter is there even with nothing to join, so the load list is never empty,
// while the save list is.
TEST(Tables, EmptyTableFindsNothingAndBuildsBareFilters) {
    const TFormatTable table;
    EXPECT_EQ(table.FindLoadFormat("wav"), -1);
    EXPECT_EQ(table.FindSaveFormat("wav"), -1);
    EXPECT_EQ(table.LoadFilters(), (std::vector<TFileFilter>{{"All files ()", {}}}));
    EXPECT_TRUE(table.SaveFilters().empty());
    EXPECT_EQ(table.FileMask(), "");
}

TEST(Tables, SingleEntryIsStoredUpperCasedAndFilteredAlone) {
    TFormatTable table;
    table.RegisterLoadFormat("aif", "AIFF Sound File", NoLoad);
    // A null handler is accepted, since registering, looking up and building filters do not call
    // it.
    table.RegisterSaveFormat("fzv", "Casio FZ Voice File", nullptr);
    EXPECT_EQ(table.LoadFormats()[0].Extension, "AIF");
    EXPECT_EQ(table.LoadFilters(), (std::vector<TFileFilter>{{"All files (*.AIF)", {"*.AIF"}},
                                                             {"AIFF Sound File (*.AIF)", {"*.AIF"}}}));
    EXPECT_EQ(table.SaveFilters(), (std::vector<TFileFilter>{{"Casio FZ Voice File (*.FZV)", {"*.FZV"}}}));
    EXPECT_EQ(table.FindLoadFormat("Aif"), 0);
}

// Registering does not replace or reject an equal extension. "raw" and "RAW" are stored as the
// same text, and the search stops at the first, so the second can be reached only by position.
TEST(Tables, DuplicatesStayAndTheFirstWins) {
    TFormatTable table;
    table.RegisterLoadFormat("raw", "First", NoLoad);
    table.RegisterLoadFormat("RAW", "Second", OtherLoad);
    ASSERT_EQ(table.LoadFormats().size(), 2u);
    EXPECT_EQ(table.FindLoadFormat("raw"), 0);
    EXPECT_EQ(table.LoadFormats()[1].Handler, OtherLoad);
}

// Adding a format is one description: its entries, filters and list pattern follow.
TEST(Tables, OneDescriptionGivesEveryDerivedEntry) {
    // Two load extensions, one save extension and one list pattern, so each derived list has a
    // different source. "r0?" becomes load entry 1 but is missing from ListPatterns, which is why
    // the mask leaves it out and x.r01 is not playable.
    TFileFormat raw;
    raw.Description = raw.SaveDescription = "Raw";
    raw.LoadExtensions = {"raw", "r0?"};
    raw.Loader = NoLoad;
    raw.SaveExtensions = {"raw"};
    raw.ListPatterns = {"raw"};
    TFormatTable table;
    table.Add(raw);
    EXPECT_EQ(table.FindLoadFormat("R0?"), 1);
    EXPECT_EQ(table.FindSaveFormat("RAW"), 0);
    EXPECT_EQ(table.LoadFilters().front().Patterns, (std::vector<std::string>{"*.RAW", "*.R0?"}));
    EXPECT_EQ(table.FileMask(), "*.RAW");
    EXPECT_TRUE(table.IsPlayable("x.Raw"));
    EXPECT_FALSE(table.IsPlayable("x.r01"));
}

} // namespace
} // namespace morvadel::testing
