// The format tables: registration, lookup by extension and the dialog filters.

#include "AudioTestSupport.h"

#include <gtest/gtest.h>

namespace morvadel::testing {
namespace {

bool NoLoad(const std::string&, TAudioInfo&, SampleBuffer&, Host&) { return false; }
bool OtherLoad(const std::string&, TAudioInfo&, SampleBuffer&, Host&) { return false; }

class Tables : public ::testing::Test {
protected:
    void SetUp() override {
        LoadFormats.clear();
        SaveFormats.clear();
    }
    SavedTables saved_;
};

class ProgramTables : public Tables {
protected:
    void SetUp() override {
        Tables::SetUp();
        RegisterSoundFormats();
    }
};

TEST_F(ProgramTables, HoldTheEntriesInRegistrationOrder) {
    std::vector<std::string> load, save;
    for (const auto& e : LoadFormats) load.push_back(e.Extension + "/" + e.Description);
    for (const auto& e : SaveFormats) save.push_back(e.Extension + "/" + e.Description);
    EXPECT_EQ(load, (std::vector<std::string>{
                        "AIF/AIFF Sound File", "AIFF/AIFF Sound File", "A0?/AIFF Sound File",
                        "FZV/Casio FZ Voice File", "W0?/TX16W Wave File", "TXW/TX16W Wave File",
                        "WAV/Microsoft Wave file"}));
    EXPECT_EQ(save, (std::vector<std::string>{"FZV/Casio FZ Voice File", "W00/TX16W Wave File",
                                              "TXW/TX16W Wave File", "WAV/microsoft Wave file"}));
    EXPECT_EQ(LoadFormats[0].Handler, LoadFormats[2].Handler);
    EXPECT_EQ(SaveFormats[1].Handler, SaveFormats[2].Handler);
}

struct Lookup {
    const char* extension;
    int load;
    int save;
};

class ProgramLookup : public ProgramTables, public ::testing::WithParamInterface<Lookup> {};

TEST_P(ProgramLookup, FindsTheFirstEqualEntry) {
    EXPECT_EQ(FindLoadFormat(GetParam().extension), GetParam().load);
    EXPECT_EQ(FindSaveFormat(GetParam().extension), GetParam().save);
}

// "?" is an ordinary character for lookup: only "A0?" and "W0?" themselves match.
INSTANTIATE_TEST_SUITE_P(Extensions, ProgramLookup,
                         ::testing::Values(Lookup{"wav", 6, 3}, Lookup{"Wav", 6, 3}, Lookup{"WAV", 6, 3},
                                           Lookup{"aif", 0, -1}, Lookup{"aiff", 1, -1},
                                           Lookup{"A0?", 2, -1}, Lookup{"a0?", 2, -1},
                                           Lookup{"a01", -1, -1}, Lookup{"w01", -1, -1},
                                           Lookup{"W0?", 4, -1}, Lookup{"w00", -1, 1},
                                           Lookup{"txw", 5, 2}, Lookup{"fzv", 3, 0},
                                           Lookup{"", -1, -1}, Lookup{".wav", -1, -1}));

TEST_F(ProgramTables, BuildTheDialogFilters) {
    EXPECT_EQ(BuildLoadFilter(),
              "All files (*.AIF, *.AIFF, *.A0?, *.FZV, *.W0?, *.TXW, *.WAV)|"
              "*.AIF;*.AIFF;*.A0?;*.FZV;*.W0?;*.TXW;*.WAV|"
              "AIFF Sound File (*.AIF)|*.AIF|AIFF Sound File (*.AIFF)|*.AIFF|"
              "AIFF Sound File (*.A0?)|*.A0?|Casio FZ Voice File (*.FZV)|*.FZV|"
              "TX16W Wave File (*.W0?)|*.W0?|TX16W Wave File (*.TXW)|*.TXW|"
              "Microsoft Wave file (*.WAV)|*.WAV");
    EXPECT_EQ(BuildSaveFilter(),
              "Casio FZ Voice File (*.FZV)|*.FZV|TX16W Wave File (*.W00)|*.W00|"
              "TX16W Wave File (*.TXW)|*.TXW|microsoft Wave file (*.WAV)|*.WAV");
}

TEST_F(Tables, EmptyTablesFindNothingAndBuildBareFilters) {
    EXPECT_EQ(FindLoadFormat("wav"), -1);
    EXPECT_EQ(FindSaveFormat("wav"), -1);
    EXPECT_EQ(BuildLoadFilter(), "All files ()||");
    EXPECT_EQ(BuildSaveFilter(), "");
}

TEST_F(Tables, SingleEntryIsStoredUpperCasedAndFilteredAlone) {
    RegisterLoadFormat("aif", "AIFF Sound File", NoLoad);
    RegisterSaveFormat("fzv", "Casio FZ Voice File", nullptr);
    EXPECT_EQ(LoadFormats[0].Extension, "AIF");
    EXPECT_EQ(BuildLoadFilter(), "All files (*.AIF)|*.AIF|AIFF Sound File (*.AIF)|*.AIF");
    EXPECT_EQ(BuildSaveFilter(), "Casio FZ Voice File (*.FZV)|*.FZV");
    EXPECT_EQ(FindLoadFormat("Aif"), 0);
}

TEST_F(Tables, DuplicatesStayAndTheFirstWins) {
    RegisterLoadFormat("raw", "First", NoLoad);
    RegisterLoadFormat("RAW", "Second", OtherLoad);
    ASSERT_EQ(LoadFormats.size(), 2u);
    EXPECT_EQ(FindLoadFormat("raw"), 0);
    EXPECT_EQ(LoadFormats[1].Handler, OtherLoad);
}

} // namespace
} // namespace morvadel::testing
