// The FZ messages, the dump size, the checksum, the file header and dump names.

#include "cli/TerminalText.h"
#include "transfer/DumpFile.h"
#include "transfer/FzProtocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace morvadel {
namespace {

// Pins the byte layouts and arithmetic of the FZ transfer code to literal values. Most message
// tests build a message, compare its bytes and parse it back, then hand the parser a shortened or
// foreign buffer that it has to refuse. Cases that differ only in their numbers are rows of a
// struct fed to one parameterised test body. File headers are checked in memory and then from
// disk, and the last tests cover the cleaning of names for files and for terminal output.
struct SizeCase {
    std::uint8_t type, bankCount, voiceCount;
    std::uint16_t waveSize;
    int k;
};

class DumpSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DumpSize, FollowsTheHeaderAndType) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(DumpSizeK(c.type, c.bankCount, c.voiceCount, c.waveSize), c.k);
}

// Voice and effect dumps add 1 to the wave size. Bank and full dumps add the bank count and a
// quarter of the voice count, rounded up: 2000 + 8 + 64/4 = 2024. The last row gives 65854, which
// no longer fits in 16 bits, so the sum has to be made in a wider type than the header fields.
INSTANTIATE_TEST_SUITE_P(
    WorkedCases, DumpSize,
    ::testing::Values(SizeCase{kDumpVoice, 0, 1, 3, 4},         // 64 blocks
                      SizeCase{kDumpBank, 1, 5, 10, 13},        // 10 + 1 + ceil(5/4)
                      SizeCase{kDumpFull, 2, 5, 10, 14},        // no extra kilobyte
                      SizeCase{kDumpEffect, 0, 0, 0, 1},        // W = 0 is normal: 16 blocks
                      SizeCase{kDumpVoice, 0, 1, 0, 1},
                      SizeCase{kDumpBank, 1, 4, 0, 2},          // ceil(4/4) = 1
                      SizeCase{kDumpBank, 1, 0, 2, 3},
                      SizeCase{kDumpFull, 8, 64, 2000, 2024},
                      SizeCase{kDumpFull, 255, 255, 65535, 65535 + 64 + 255}));

// Builds the 136 bytes by hand (6 + 128 + 1 + 1) instead of with BuildDataBlock, so that a test
// can choose a wrong checksum or nibbles above 15. Missing nibbles become 0 and those past 128 are
// ignored.
Bytes BlockWithNibbles(const std::vector<std::uint8_t>& nibbles, std::uint8_t checksum) {
    Bytes message = {0xF0, 0x44, 0x02, 0x00, 0x70, kCmdDataBlock};
    for (std::size_t i = 0; i < 128; ++i) message.push_back(i < nibbles.size() ? nibbles[i] : 0);
    message.push_back(checksum);
    message.push_back(0xF7);
    return message;
}

TEST(DataBlock, ChecksumOfZeroAndOneNibbleSum) {
    std::uint8_t zeros[64] = {};
    Bytes block = BuildDataBlock(0, zeros);
    ASSERT_EQ(block.size(), kDataBlockLength);
    // The checksum follows the 6 leading bytes and 128 nibbles. A sum of 0 has to give 0 and not
    // 128, which would not be a valid MIDI data byte.
    EXPECT_EQ(block[134], 0x00);
    EXPECT_EQ(block[135], 0xF7);

    std::uint8_t one[64] = {0x01};
    // The byte 0x01 is sent as the nibbles 1 and 0, so the sum is 1 and the checksum 128 - 1 =
    // 0x7F.
    block = BuildDataBlock(0, one);
    EXPECT_EQ(block[6], 0x01);
    EXPECT_EQ(block[7], 0x00);
    EXPECT_EQ(block[134], 0x7F);
}

TEST(DataBlock, OnlyTheLowSevenBitsOfTheSumCount) {
    // Nibble sum 200 (13 x 15 + 5) with checksum 56: 256 AND 0x7F = 0.
    std::vector<std::uint8_t> nibbles(13, 15);
    nibbles.push_back(5);
    auto good = DecodeDataBlock(BlockWithNibbles(nibbles, 56));
    ASSERT_TRUE(good);
    EXPECT_TRUE(good->checksumGood);
    // A wrong checksum does not stop decoding: the block is still returned and only its flag is
    // false, so the caller has to test both.
    auto bad = DecodeDataBlock(BlockWithNibbles(nibbles, 57));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->checksumGood);
    // 200 AND 0x7F is 72, and 128 - 72 = 56.
    EXPECT_EQ(BlockChecksum(200), 56);
}

TEST(DataBlock, RoundTripsEveryByteValueLowNibbleFirst) {
    // Four blocks of 64 consecutive values cover 0 to 255.
    for (int start = 0; start < 256; start += 64) {
        std::uint8_t data[64];
        for (int i = 0; i < 64; ++i) data[i] = static_cast<std::uint8_t>(start + i);
        Bytes block = BuildDataBlock(15, data);
        // The channel is added to 0x70, so 15 gives 0x7F, the highest value a data byte can have.
        EXPECT_EQ(block[4], 0x7F);
        // The last data byte's nibbles are at 132 and 133. In the first block it is 63, or 0x3F,
        // so 0x0F comes first and 3 second.
        EXPECT_EQ(block[6 + 2 * 63], (start + 63) & 0x0F);
        EXPECT_EQ(block[7 + 2 * 63], (start + 63) >> 4);
        auto decoded = DecodeDataBlock(block);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->checksumGood);
        EXPECT_TRUE(std::equal(decoded->data.begin(), decoded->data.end(), data));
    }
}

TEST(DataBlock, OutOfRangeNibblesAreKeptToEightBits) {
    auto decoded = DecodeDataBlock(BlockWithNibbles({0x7F, 0x7F}, 0x02));
    ASSERT_TRUE(decoded);
    // 127 + 16 x 127 = 2159, of which the low eight bits, 0x6F, are kept. The checksum counts the
    // nibbles as received, not as cut.
    EXPECT_EQ(decoded->data[0], static_cast<std::uint8_t>(0x7F + 16 * 0x7F));
    EXPECT_TRUE(decoded->checksumGood);   // 254 + 2 = 256
}

TEST(DataBlock, TooShortOrForeignIsNotDecoded) {
    Bytes block = BlockWithNibbles({}, 0);
    // The shortest length the decoder accepts; one byte fewer is refused.
    EXPECT_TRUE(DecodeDataBlock(block.data(), kDataBlockReadLength));
    EXPECT_FALSE(DecodeDataBlock(block.data(), kDataBlockReadLength - 1));
    // Changes only the command byte, so the refusal comes from the kind of message and not from
    // its length.
    block[5] = kCmdAcknowledge;
    EXPECT_FALSE(DecodeDataBlock(block));
}

TEST(Messages, ShortMessagesAndClassifier) {
    EXPECT_EQ(BuildAcknowledge(0), (Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7}));
    EXPECT_EQ(BuildError(3), (Bytes{0xF0, 0x44, 0x02, 0x00, 0x73, 0x73, 0xF7}));
    EXPECT_EQ(BuildEnd(15), (Bytes{0xF0, 0x44, 0x02, 0x00, 0x7F, 0x71, 0xF7}));
    // Four bytes are enough to recognise an FZ message, but not to name its command: that is the
    // sixth byte, so the five-byte message below gives -1.
    EXPECT_TRUE(IsFzMessage(Bytes{0xF0, 0x44, 0x02, 0x00}));
    EXPECT_FALSE(IsFzMessage(Bytes{0xF0, 0x44, 0x02}));
    EXPECT_FALSE(IsFzMessage(Bytes{0xF0, 0x43, 0x02, 0x00, 0x70, 0x72, 0xF7}));
    EXPECT_EQ(FzCommand(Bytes{0xF0, 0x44, 0x02, 0x00, 0x75}), -1);
    EXPECT_EQ(FzCommand(BuildEnd(0)), kCmdEnd);
}

struct RequestCase {
    std::uint8_t type, number, direction;
    Bytes bytes5to9;
};

class Request : public ::testing::TestWithParam<RequestCase> {};

TEST_P(Request, BuildsTheFormOfItsTypeAndParsesBack) {
    const RequestCase& c = GetParam();
    Bytes message = BuildTransferRequest(2, RequestFor(c.type, c.number, c.direction));
    ASSERT_EQ(message.size(), kTransferRequestLength);
    EXPECT_EQ(message[4], 0x72);
    // Only the bytes that depend on the request are compared with the case; the channel byte and
    // the end byte are checked on their own.
    EXPECT_EQ(Bytes(message.begin() + 5, message.begin() + 10), c.bytes5to9);
    EXPECT_EQ(message.back(), 0xF7);
    auto parsed = ParseTransferRequest(message);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dumpType, c.type);
    EXPECT_EQ(parsed->direction, c.direction);
    // The direction is the byte at index 9, so nine bytes end just before it.
    EXPECT_FALSE(ParseTransferRequest(message.data(), 9));
}

// The five bytes are a fixed 0x7F, the bank number, the voice number, the dump type and the
// direction. A number the type does not use is sent as 0x7F: the 5 given for a full dump and the 3
// for an effect dump do not appear, while voice 4 lands in the third byte and bank 1 in the
// second.
INSTANTIATE_TEST_SUITE_P(
    Forms, Request,
    ::testing::Values(RequestCase{kDumpFull, 5, kDirectionFromFz, {0x7F, 0x7F, 0x7F, 0x00, 0x00}},
                      RequestCase{kDumpFull, 0x7F, kDirectionMerge, {0x7F, 0x7F, 0x7F, 0x00, 0x02}},
                      RequestCase{kDumpVoice, 0x7F, kDirectionFromFz, {0x7F, 0x7F, 0x7F, 0x01, 0x00}},
                      RequestCase{kDumpVoice, 4, kDirectionLoad, {0x7F, 0x7F, 0x04, 0x01, 0x01}},
                      RequestCase{kDumpBank, 1, kDirectionLoad, {0x7F, 0x01, 0x7F, 0x02, 0x01}},
                      RequestCase{kDumpEffect, 3, kDirectionFromFz, {0x7F, 0x7F, 0x7F, 0x03, 0x00}}));

TEST(DumpHeaderMessage, WaveSizeGoesAsFourNibblesLeastSignificantFirst) {
    DumpHeader header;
    header.dumpType = kDumpVoice;
    header.voiceCount = 1;
    header.waveSize = 0x1234;
    // The dump type decides where the number goes, so it has to be set first. For a voice dump the
    // 4 becomes the voice number and the bank is set to 0x7F; for the bank dump below it is the
    // other way round.
    SetHeaderNumbers(header, 4);
    Bytes message = BuildDumpHeader(0, header);
    EXPECT_EQ(message, (Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x70, 0x01, 0x00, 0x01, 0x04, 0x03, 0x02,
                              0x01, 0x7F, 0x04, 0xF7}));
    auto parsed = ParseDumpHeader(message);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->waveSize, 0x1234);
    EXPECT_EQ(parsed->voice, 4);
    EXPECT_EQ(parsed->bank, 0x7F);

    header.dumpType = kDumpBank;
    SetHeaderNumbers(header, 1);
    message = BuildDumpHeader(0, header);
    EXPECT_EQ(message[13], 0x01);
    EXPECT_EQ(message[14], 0x7F);

    EXPECT_TRUE(ParseDumpHeader(message.data(), kDumpHeaderReadLength));
    EXPECT_FALSE(ParseDumpHeader(message.data(), kDumpHeaderReadLength - 1));
}

TEST(FileHeader, ReceiverWritesSeventeenBytesFrom999) {
    // The fields are type, bank count, voice count, dump size and wave size. Both sizes are stored
    // low byte first, so 13 becomes 0D 00 and 0x0A0B becomes 0B 0A.
    DumpFileHeader h{kDumpBank, 1, 5, 13, 0x0A0B};
    auto bytes = FileHeaderBytes(h);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 17>{0x00, 0x68, 0x90, 0x67, 0x1C, 0x01, 0x00, 0x02,
                                                   0x01, 0x05, 0x00, 0x0D, 0x00, 0x0B, 0x0A, 0x00,
                                                   0x00}));
    std::vector<std::uint8_t> file(1024, 0xAA);
    PutFileHeader(file, h);
    // The first of the 17 bytes is a zero placed before the magic, which starts at 1000. The last
    // is at 999 + 16 = 1015, so the neighbours at 998 and 1016 must keep their fill value.
    EXPECT_EQ(file[998], 0xAA);
    EXPECT_EQ(file[999], 0x00);
    EXPECT_EQ(file[1000], 0x68);
    EXPECT_EQ(file[1016], 0xAA);
    // The parser takes a pointer to the magic, not to the zero byte in front of it.
    auto parsed = ParseFileHeader(file.data() + kFileHeaderOffset);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dumpType, kDumpBank);
    EXPECT_EQ(parsed->bankCount, 1);
    EXPECT_EQ(parsed->voiceCount, 5);
    EXPECT_EQ(parsed->dumpSize, 13);
    EXPECT_EQ(parsed->waveSize, 0x0A0B);
}

TEST(FileHeader, SenderReadsKSignedAndIgnoresUnusedBytes) {
    // Ends exactly where the header does, at byte 1015. The 0xEE fill stays in the bytes that are
    // not set below, and these must not make the parser refuse.
    std::vector<std::uint8_t> file(1016, 0xEE);
    std::copy(kDumpMagic.begin(), kDumpMagic.end(), file.begin() + 1000);
    file[1006] = 1;
    file[1010] = 0xFF;
    file[1011] = 0xFF;
    auto parsed = ParseFileHeader(file.data() + 1000);
    ASSERT_TRUE(parsed);
    // FF FF is read as a signed 16-bit number, so a caller can get a negative size and has to
    // allow for it.
    EXPECT_EQ(parsed->dumpSize, -1);
    // Changing one byte of the magic is enough for a refusal.
    file[1003] = 0x1D;
    EXPECT_FALSE(ParseFileHeader(file.data() + 1000));
}

TEST(FileHeader, ReadFromDisk) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto dir = std::filesystem::path(::testing::TempDir()) /
               ("fileheader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is returned.
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    };
    std::vector<std::uint8_t> good(2048, 0);
    PutFileHeader(good, DumpFileHeader{kDumpVoice, 0, 1, 2, 1});
    auto read = ReadFileHeader(write("good.fzv", good));
    EXPECT_EQ(read.result, FileHeaderRead::kOk);
    EXPECT_EQ(read.header.dumpSize, 2);
    EXPECT_EQ(read.fileSize, 2048u);
    // One byte less than the 1016 needed to hold the whole header.
    good.resize(1015);
    EXPECT_EQ(ReadFileHeader(write("short.fzv", good)).result, FileHeaderRead::kTooShort);
    // Long enough for a header but filled with ones, so it passes the length check and fails on
    // the magic.
    EXPECT_EQ(ReadFileHeader(write("plain.fzv", std::vector<std::uint8_t>(1100, 1))).result,
              FileHeaderRead::kNoMagic);
    EXPECT_EQ(ReadFileHeader((dir / "missing.fzv").string()).result, FileHeaderRead::kCannotOpen);
    std::filesystem::remove_all(dir);
}

TEST(FileHeader, ExtensionsByType) {
    EXPECT_EQ(DumpExtensionFor(kDumpFull), ".fzf");
    EXPECT_EQ(DumpExtensionFor(kDumpVoice), ".fzv");
    EXPECT_EQ(DumpExtensionFor(kDumpBank), ".fzb");
    EXPECT_EQ(DumpExtensionFor(kDumpEffect), ".fze");
    // A type outside the four known ones gives an empty extension, not an error.
    EXPECT_EQ(DumpExtensionFor(4), "");
}

TEST(DumpName, ArrivesInOneDataBlock) {
    // A voice's rate code and name are data bytes 49..63 of the third block (file bytes
    // 177..191); a bank's name is bytes 2..13 of the eleventh (642..653).
    auto voice = ReceivedNameBlock(kDumpVoice);
    ASSERT_TRUE(voice);
    // Blocks count from 0 and hold 64 bytes: 2 x 64 + 49 = 177. The 15 bytes end exactly at the
    // block's edge (49 + 15 = 64), so one block is enough.
    EXPECT_EQ(voice->block, 2);
    EXPECT_EQ(voice->first, 49u);
    EXPECT_EQ(voice->size, 15u);
    auto bank = ReceivedNameBlock(kDumpBank);
    ASSERT_TRUE(bank);
    // 10 x 64 + 2 = 642, and 12 bytes from there end at 653.
    EXPECT_EQ(bank->block, 10);
    EXPECT_EQ(bank->first, 2u);
    EXPECT_EQ(bank->size, 12u);
    EXPECT_FALSE(ReceivedNameBlock(kDumpFull));
    EXPECT_FALSE(ReceivedNameBlock(kDumpEffect));
}

struct NameCase {
    std::string bytes, name;
};

class DumpName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DumpName, ReplacesAndTrims) {
    EXPECT_EQ(SetDumpName(GetParam().bytes), GetParam().name);
}

// The rows with an explicit length need it: without one, a string built from a literal ends at its
// first zero byte. Zero bytes are dropped, also inside a name, while other control bytes are
// dropped at the start and become "_" further in. Each byte of a UTF-8 character is replaced
// separately, so "\xc3\xa9" gives two underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, DumpName,
    ::testing::Values(NameCase{"A/B.C", "AZBoC"},
                      NameCase{"            ", ""},
                      NameCase{std::string("\x01PIANO 1     ", 13), "PIANO 1"},
                      NameCase{std::string("\0\0X\0Y", 5), "XY"},
                      NameCase{"#*+<>-:|./?\\", "Hxxxx___oZZZ"},
                      // Bytes outside printable ASCII left inside become "_".
                      NameCase{"\t a b \x7f", "a b _"},
                      NameCase{"\x1b[31m\nX\xc3\xa9", "[31m_X__"},
                      NameCase{"\"Q\"", "\"Q\""}));

// What morvadel-cli prints of a name or path: nothing that moves the cursor or splits
// the line, valid UTF-8 as it is.
TEST(TerminalSafe, EscapesControlsAndBrokenUtf8) {
    using cli::TerminalSafe;
    struct Row {
        std::string in, out;
    };
    // Each offending byte is written as "\x" and two hex digits. The bytes c2 9b are well-formed
    // UTF-8 but encode a control character, so they are escaped too; a lone c3 is an unfinished
    // sequence, and c0 af is an overlong form of "/", which UTF-8 forbids.
    for (const Row& row : {Row{"PIANO 1.fzv", "PIANO 1.fzv"}, Row{"a\x1b[2Jb", "a\\x1b[2Jb"},
                           Row{"two\nlines\r", "two\\x0alines\\x0d"}, Row{"del\x7f", "del\\x7f"},
                           Row{"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
                           Row{"c1 \xc2\x9b", "c1 \\xc2\\x9b"}, Row{"cut \xc3", "cut \\xc3"},
                           Row{"over \xc0\xaf", "over \\xc0\\xaf"}})
        EXPECT_EQ(TerminalSafe(row.in), row.out) << row.in;
    // With true as the second argument, line breaks are kept for text that is meant to span
    // several lines.
    EXPECT_EQ(TerminalSafe("line 1\nline 2", true), "line 1\nline 2");
}

} // namespace
} // namespace morvadel
