// The block layout of dumps, the dump file header and the name rules.

#include "fz/DumpFileHeader.h"
#include "fz/DumpLayout.h"
#include "fz/Names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvadel::fz {
namespace {

// Checks the arithmetic that turns a dump's type and counts into block positions, the 16-byte
// header that carries those counts in a file, and the rules for names. Names go both ways:
// DumpNameOf takes them out of received dump bytes, with the same replacements as SetDumpName,
// while VoiceNameToSave cuts an answer to the twelve bytes that PutName then writes. The header
// tests write and parse the same bytes.
struct LayoutCase {
    const char* name;
    std::uint8_t type;
    int bankCount, voiceCount, waveSize;
    int k;
    std::size_t secondBank, firstVoice, sixthVoice, waves;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

// The total is asked for in two ways, from the layout and from DumpSizeK, and both must agree.
// Offsets are plain arithmetic: voice 5 and bank 1 are asked for even where the counts hold no
// such voice or bank.
TEST_P(Layout, BlocksFollowTheCountsAndType) {
    const LayoutCase& c = GetParam();
    DumpLayout layout = LayoutOf(c.type, c.bankCount, c.voiceCount, c.waveSize);
    EXPECT_EQ(layout.Blocks(), c.k);
    EXPECT_EQ(DumpSizeK(c.type, c.bankCount, c.voiceCount, c.waveSize), c.k);
    EXPECT_EQ(layout.BankOffset(1), c.secondBank);
    EXPECT_EQ(layout.VoiceOffset(0), c.firstVoice);
    EXPECT_EQ(layout.VoiceOffset(5), c.sixthVoice);
    EXPECT_EQ(layout.WaveOffset(), c.waves);
}

// A voice lies at the first voice block plus 1024 for each four before it and 256 for each one
// left over, so voice 5 is at +1280. Voice blocks round up: 255 voices take 64 blocks, and with
// 255 banks and 65,535 waves the total passes 16 bits. An effect has its one block though its
// counts are zero.
INSTANTIATE_TEST_SUITE_P(
    Dumps, Layout,
    ::testing::Values(
        // Two banks, then voice blocks of four 256-byte slots: voice 5 is slot 1 of block 3.
        LayoutCase{"Full", kDumpFull, 2, 5, 10, 14, 1024, 2048, 3 * 1024 + 256, 4096},
        // One bank, two voices in one block, ten wave blocks: 12 blocks in all.
        LayoutCase{"FullOneBank", kDumpFull, 1, 2, 10, 12, 1024, 1024, 2 * 1024 + 256, 2048},
        LayoutCase{"FullNoBank", kDumpFull, 0, 4, 1, 2, 1024, 0, 1024 + 256, 1024},
        // A bank dump has one bank block whatever its bank count says.
        LayoutCase{"Bank", kDumpBank, 3, 5, 10, 13, 1024, 1024, 2 * 1024 + 256, 3072},
        LayoutCase{"Voice", kDumpVoice, 0, 1, 3, 4, 1024, 0, 1024 + 256, 1024},
        LayoutCase{"EffectNoWaves", kDumpEffect, 0, 0, 0, 1, 1024, 0, 1024 + 256, 1024},
        LayoutCase{"LargestFields", kDumpFull, 255, 255, 65535, 65535 + 64 + 255, 1024, 255 * 1024,
                   256 * 1024 + 256, (255 + 64) * 1024}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileHeader, SixteenBytesAtTheirOffsets) {
    std::vector<std::uint8_t> bytes(16, 0xEE);
    // The 0xEE filling shows that the writer sets the zero bytes too. Two-byte numbers go low byte
    // first: the size 9 at 10 and the wave size 8 at 12.
    WriteFileHeader(bytes.data(), DumpFileHeader{kDumpVoice, 0, 1, 9, 8});
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x68, 0x90, 0x67, 0x1C, 0x01, 0x00, 0x01, 0x00, 0x01,
                                                0x00, 0x09, 0x00, 0x08, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(HasDumpMagic(bytes.data()));
    auto header = ParseFileHeader(bytes.data());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->dumpSize, 9);
    EXPECT_EQ(header->waveSize, 8);
    bytes[0] = 0x69;
    EXPECT_FALSE(HasDumpMagic(bytes.data()));
    EXPECT_FALSE(ParseFileHeader(bytes.data()));
}

TEST(FileHeader, Limits) {
    // K is read back as a signed 16-bit number, and a voice file's K is W + 1.
    DumpFileHeader header{kDumpVoice, 0, 1, static_cast<std::int16_t>(kMaxDumpSize),
                          static_cast<std::uint16_t>(kMaxVoiceWaveSize)};
    std::vector<std::uint8_t> bytes(16);
    WriteFileHeader(bytes.data(), header);
    // One block more, 32,768, would come back negative, so the largest voice has 32,766 wave
    // blocks beside its voice block.
    EXPECT_EQ(ParseFileHeader(bytes.data())->dumpSize, 32767);
    EXPECT_EQ(DumpSizeK(kDumpVoice, 0, 1, kMaxVoiceWaveSize), kMaxDumpSize);
    EXPECT_EQ(kMaxVoices, 64);
    EXPECT_EQ(kMaxBanks, 8);
}

struct ReceivedNameCase {
    const char* name;
    std::uint8_t type;
    std::size_t at;        // where the test lays the bytes in the dump image
    std::string bytes;
    std::optional<std::string> dumpName;
};

std::ostream& operator<<(std::ostream& os, const ReceivedNameCase& c) { return os << c.name; }

class ReceivedName : public ::testing::TestWithParam<ReceivedNameCase> {};

TEST_P(ReceivedName, TakenFromTheDumpBytes) {
    const ReceivedNameCase& c = GetParam();
    // Q passes the name rules unchanged, so a read before or past the right bytes would show up in
    // the result.
    std::vector<std::uint8_t> dump(2048, 'Q');
    std::copy(c.bytes.begin(), c.bytes.end(), dump.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_EQ(DumpNameOf(c.type, dump.data(), dump.size()), c.dumpName);
}

// The explicit length 15 keeps the zeros in the literals, which fill bytes 177 to 191.
// BankLeadingBlanks starts one byte early, with Z at 641, to show that 642 is the first byte read.
// In VoiceBytesAfterTheName the blanks before XY stay, since they are no longer at the end.
INSTANTIATE_TEST_SUITE_P(
    Dumps, ReceivedName,
    ::testing::Values(
        // A voice's name is read from its rate code at 177 up to the two bytes after the name.
        ReceivedNameCase{"VoiceRateCodeDropped", kDumpVoice, 177, std::string("\x02PIANO 1     \0\0", 15), "PIANO 1"},
        ReceivedNameCase{"VoiceRateCodeZero", kDumpVoice, 177, std::string("\0A/B.C       \0\0", 15), "AZBoC"},
        ReceivedNameCase{"VoiceBytesAfterTheName", kDumpVoice, 177, std::string("\x01KICK        XY", 15), "KICK        XY"},
        ReceivedNameCase{"VoiceBlank", kDumpVoice, 177, std::string("\x01            \0\0", 15), ""},
        // A bank's name is its 12 characters at 642; the bytes after them do not count.
        ReceivedNameCase{"Bank", kDumpBank, 642, "BANK#1 <A>  XY", "BANKH1 xAx"},
        ReceivedNameCase{"BankLeadingBlanks", kDumpBank, 641, "Z  STR:NGS   ", "STR_NGS"},
        ReceivedNameCase{"Full", kDumpFull, 177, "PIANO", std::nullopt},
        ReceivedNameCase{"Effect", kDumpEffect, 642, "BANK", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceivedName, ImageTooShortForTheName) {
    std::vector<std::uint8_t> dump(191, ' ');
    EXPECT_EQ(DumpNameOf(kDumpVoice, dump.data(), dump.size()), std::nullopt);
    // The last byte read is 177 + 14 = 191, so 192 bytes are the least; blanks then give an empty
    // name, not a missing one.
    dump.resize(192, ' ');
    EXPECT_EQ(DumpNameOf(kDumpVoice, dump.data(), dump.size()), "");
}

struct SetDumpNameCase {
    std::string bytes, name;
};

class SetDumpNameRule : public ::testing::TestWithParam<SetDumpNameCase> {};

TEST_P(SetDumpNameRule, ReplacesSkipsAndTrims) {
    EXPECT_EQ(SetDumpName(GetParam().bytes), GetParam().name);
}

// Zero bytes vanish and the ends are trimmed, of the 0x1F as well as of blanks, while a control
// byte inside, such as 0x1B, becomes _.
INSTANTIATE_TEST_SUITE_P(
    Characters, SetDumpNameRule,
    ::testing::Values(SetDumpNameCase{"#", "H"}, SetDumpNameCase{"*+<>", "xxxx"},
                      SetDumpNameCase{"-:|", "___"}, SetDumpNameCase{".", "o"},
                      SetDumpNameCase{"/?\\", "ZZZ"},
                      SetDumpNameCase{std::string("A\0B", 3), "AB"},
                      SetDumpNameCase{"\x1f A B \x20", "A B"},
                      // Not printable ASCII: "_", so that no file name or terminal gets it.
                      SetDumpNameCase{"\x7f\xc3\xa4", "___"}, SetDumpNameCase{"A\x1b[2JB\nC", "A_[2JB_C"},
                      SetDumpNameCase{"", ""}));

struct VoiceNameCase {
    std::string answer, stored, field;
};

class VoiceNameToSaveRule : public ::testing::TestWithParam<VoiceNameCase> {};

TEST_P(VoiceNameToSaveRule, TwelveBytesPaddedWithBlanks) {
    const VoiceNameCase& c = GetParam();
    std::string stored = VoiceNameToSave(c.answer);
    EXPECT_EQ(stored, c.stored);
    std::string field(14, '\0');
    PutName(reinterpret_cast<std::uint8_t*>(field.data()), stored);
    EXPECT_EQ(field, c.field + std::string(2, '\0'));
}

// Eleven letters and a two-byte character make 13 bytes; a cut at 12 would keep half of it, so 11
// are stored and the field gets one blank. Seven two-byte characters keep six, exactly 12 bytes.
INSTANTIATE_TEST_SUITE_P(
    Answers, VoiceNameToSaveRule,
    ::testing::Values(VoiceNameCase{"SNARE", "SNARE", "SNARE       "},
                      VoiceNameCase{"FZ voice", "FZ voice", "FZ voice    "},
                      VoiceNameCase{"TWELVE CHARS", "TWELVE CHARS", "TWELVE CHARS"},
                      VoiceNameCase{"FIFTEEN CHARSXX", "FIFTEEN CHAR", "FIFTEEN CHAR"},
                      // A two-byte character across the twelfth byte goes whole.
                      VoiceNameCase{"ABCDEFGHIJK\xc3\xa4", "ABCDEFGHIJK", "ABCDEFGHIJK "},
                      VoiceNameCase{"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4",
                                    "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4",
                                    "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"},
                      VoiceNameCase{"", "", "            "}));

} // namespace
} // namespace morvadel::fz
