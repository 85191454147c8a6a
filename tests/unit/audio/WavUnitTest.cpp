// The WAV handler: the header it writes, the chunk search of its loader, and the
// limits it keeps on files whose fields promise more than they hold.

#include "AudioTestSupport.h"

#include "audio/HandlerFiles.h"
#include "audio/WavUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace morvadel::testing {
namespace {

// Builds WAV files in memory from small pieces, writes them to a scratch folder and checks what
// LoadWave makes of them; other tests run SaveWave and read the header bytes or load the result.
// The Put functions append little-endian values, Chunk puts a tag and size before a body, and Wave
// wraps the chunks in a RIFF chunk. A size field can be given apart from the body, which is how a
// test makes a file promise more data than it has. The loads of a WavUnit test share info_ and
// samples_, so checks after several loads see the last one.
void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, which with Put16's low byte first gives little-endian order for all four bytes.
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Reads exactly four characters and writes no terminator, so shorter names need their trailing
// space, as in "fmt ".
void PutTag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The size is written as given and need not match the body. An odd body gets no pad byte, which
// lets a test place the next tag at an odd offset.
Bytes Chunk(const char* id, const Bytes& body, std::uint32_t size) {
    Bytes b;
    PutTag(b, id);
    Put32(b, size);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
Bytes Chunk(const char* id, const Bytes& body) {
    return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// The 16-byte body of a plain format chunk. Bits are rounded up to whole bytes: 12 bits count as 2
// bytes and 4 bits as 1, so 44100 Hz stereo at 16 bits gives 176400 bytes a second and frames of
// 4.
Bytes FmtBody(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * ((bits + 7) / 8));
    Put16(b, channels * ((bits + 7) / 8));
    Put16(b, bits);
    return b;
}

// The RIFF size covers "WAVE" and the chunks, not its own 8-byte header, so it is the file size
// minus 8.
Bytes Wave(std::initializer_list<Bytes> chunks) {
    Bytes body;
    PutTag(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return Chunk("RIFF", body);
}

// Steps of 3 modulo 256 visit every byte value before repeating, so data read from a slightly
// wrong offset does not compare equal.
Bytes Ramp(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return b;
}

class WavUnit : public ::testing::Test {
protected:
    std::string Write(const Bytes& bytes, const std::string& name = "x.wav") {
        const std::string path = dir_.File(name);
        WriteBytes(path, bytes);
        return path;
    }
    HandlerResult Load(const Bytes& bytes) { return LoadWave(Write(bytes), info_, samples_); }

    ScratchDir dir_;
    RecordingHost host_;
    TAudioInfo info_;
    SampleBuffer samples_;
};

// The count of 1000 covers both channels: 1000 samples of 2 bytes are 2000 bytes of data. With 44
// bytes of header the file is 2044 long, and the RIFF size is 8 less, 2036.
TEST_F(WavUnit, WritesTheCanonicalHeader) {
    const Bytes samples = Ramp(2000);
    const Bytes file = SaveToBytes(SaveWave, {1, 2, 44100, 16, 0, 1000, "", ""}, samples.data(), "wav");
    ASSERT_EQ(file.size(), 2044u);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(ReadLE32(&file[4]), 2036u);
    EXPECT_EQ(std::memcmp(&file[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(ReadLE32(&file[16]), 16u);
    EXPECT_EQ(ReadLE16(&file[20]), 1u);
    EXPECT_EQ(ReadLE16(&file[22]), 2u);
    EXPECT_EQ(ReadLE32(&file[24]), 44100u);
    EXPECT_EQ(ReadLE32(&file[28]), 176400u);
    EXPECT_EQ(ReadLE16(&file[32]), 4u);
    EXPECT_EQ(ReadLE16(&file[34]), 16u);
    EXPECT_EQ(std::memcmp(&file[36], "data", 4), 0);
    EXPECT_EQ(ReadLE32(&file[40]), 2000u);
    EXPECT_EQ(std::memcmp(&file[44], samples.data(), 2000), 0);
}

TEST_F(WavUnit, ShortFileItWroteItselfLoadsBack) {
    // 8-bit mono, 3 samples: 47 bytes and no pad byte.
    const Bytes samples = {0, 128, 255};
    const std::string name = dir_.File("short.wav");
    ASSERT_TRUE(SaveWave(name, {1, 1, 8000, 8, 0, 3, "", ""}, samples.data(), host_));
    EXPECT_EQ(std::filesystem::file_size(name), 47u);
    ASSERT_TRUE(LoadWave(name, info_, samples_));
    EXPECT_EQ(info_.SampleCount, 3);
    EXPECT_EQ(info_.BitsPerSample, 8);
    EXPECT_EQ(info_.DataOffset, 44);
    EXPECT_EQ(std::memcmp(samples_.get(), samples.data(), 3), 0);
}

// One file and what loading should leave behind. A dataOffset of 0 means the offset is not
// checked, and -1 is what the loader leaves when it finds no data tag. Declined files can still
// have an offset: without a format chunk the data is found at 12 + 8 = 20.
struct HeaderCase {
    const char* name;
    Bytes file;
    bool loads;
    std::int32_t dataOffset;
    std::int32_t sampleCount;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// Offsets add up from 12 bytes of RIFF header, 24 of format chunk and 8 of data header, which
// makes 44. A chunk in between adds its body and 8 more: 26 bytes of LIST move the data to 78.
// Cases that load use 16-bit mono at 22050 Hz, as WavHeaders checks these values for each of them.
std::vector<HeaderCase> HeaderCases() {
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 1, 22050, 16));
    const Bytes data = Chunk("data", Ramp(100));
    // 36 + 8 + 100 puts the next tag at 144, so its size field would end at 152, past the first
    // 150 bytes.
    Bytes longList(100, 'x');
    return {
        {"Canonical", Wave({fmt, data}), true, 44, 50},
        {"ListChunkBetween", Wave({fmt, Chunk("LIST", Bytes(26, 'i')), data}), true, 78, 50},
        {"MixedCaseTags", Wave({Chunk("FmT ", FmtBody(1, 1, 22050, 16)), Chunk("DaTa", Ramp(100))}),
         true, 44, 50},
        {"UpperCaseTags", Wave({Chunk("FMT ", FmtBody(1, 1, 22050, 16)), Chunk("DATA", Ramp(100))}),
         true, 44, 50},
        // A three-byte chunk puts the data tag at an odd offset, where the search never looks.
        {"OddOffsetDataTag", Wave({fmt, Chunk("junk", Bytes(3, 0)), data}), false, -1, 0},
        // The last tag whose size field still fits in the first 150 bytes starts at 142.
        {"DataTagAt142", Wave({fmt, Chunk("LIST", Bytes(98, 'i')), data}), true, 150, 50},
        // Further on the chain finds it, however far.
        {"DataTagAt144", Wave({fmt, Chunk("LIST", longList), data}), true, 152, 50},
        {"NoFmtChunk", Wave({data}), false, 20, 0},
        {"NoDataChunk", Wave({fmt, Chunk("junk", Ramp(100))}), false, -1, 0},
        // A data size beyond the end of the file loads the whole frames that are there.
        {"DataSizeBeyondEnd", Wave({fmt, Chunk("data", Ramp(101), 100000)}), true, 44, 50},
        {"StreamingDataSize", Wave({fmt, Chunk("data", Ramp(100), 0xFFFFFFFF)}), true, 44, 50},
        {"DataSizeOdd", Wave({fmt, Chunk("data", Ramp(101))}), true, 44, 50},
        {"EmptyData", Wave({fmt, Chunk("data", {})}), true, 44, 0},
        // Below 8 bits (4-bit ADPCM) a sample has no byte width.
        {"FourBitSamples", Wave({Chunk("fmt ", FmtBody(17, 1, 22050, 4)), data}), false, 44, 0},
        {"NotRiff", [&] { Bytes b = Wave({fmt, data}); b[0] = 'X'; return b; }(), false, 0, 0},
    };
}

class WavHeaders : public WavUnit, public ::testing::WithParamInterface<HeaderCase> {};

// Runs each case through the same checks. The offset is compared even for a declined file, because
// the loader fills it in before it gives up; the other fields count only after a successful load.
TEST_P(WavHeaders, FindsTheChunksOrDeclines) {
    const HeaderCase& c = GetParam();
    const bool loaded = Load(c.file).IsDone();
    ASSERT_EQ(loaded, c.loads);
    if (c.dataOffset != 0) {
        EXPECT_EQ(info_.DataOffset, c.dataOffset);
    }
    if (!loaded) {
        EXPECT_FALSE(samples_);
        return;
    }
    EXPECT_EQ(info_.SampleCount, c.sampleCount);
    EXPECT_EQ(info_.SampleRate, 22050);
    EXPECT_EQ(info_.Channels, 1);
    const Bytes file = c.file;
    // Compares with the file at the offset the loader reported, so a right count with wrongly
    // placed data still fails.
    EXPECT_EQ(std::memcmp(samples_.get(), file.data() + info_.DataOffset, DataSize(info_)), 0);
}

// GoogleTest builds the test names from these, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WavHeaders, ::testing::ValuesIn(HeaderCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(WavUnit, StereoFileCutShortKeepsWholeFrames) {
    Bytes file = Wave({Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", Ramp(4000))});
    // The size field still says 4000, but only 1003 bytes remain. The last 3 do not fill a frame
    // and are dropped, where counting whole samples alone would have given 501.
    file.resize(44 + 1003);
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(info_.SampleCount, 500);  // 250 frames of 4 bytes
}

// The loader accepts tags other than PCM when a sample has at least 8 bits, and leaves the data as
// it is. The tag and name checked after the loop are those of the last file, tag 2.
TEST_F(WavUnit, FormatTagsAndTheirNames) {
    for (unsigned tag : {17u, 3u, 2u})
        ASSERT_TRUE(Load(Wave({Chunk("fmt ", FmtBody(tag, 1, 8000, 16)), Chunk("data", Ramp(10))})));
    EXPECT_EQ(info_.FormatTag, 2);
    EXPECT_EQ(info_.FormatName, "ADPCM, Microsoft Corporation");
    EXPECT_EQ(FormatTagName(17), "IMA/DVI ADPCM, Intel Corporation");
    EXPECT_EQ(FormatTagName(3), "");
    EXPECT_EQ(FormatTagName(0), "Unknown, Microsoft Corporation");
    EXPECT_EQ(FormatTagName(38), FormatTagName(36));
    EXPECT_EQ(FormatTagName(0x1004), "OPR, Ing C. Olivetti & C., S.p.A.");
    // A value above 16 bits is not cut down to its low half, which would look up tag 4; it has no
    // name, and neither has a negative one.
    EXPECT_EQ(FormatTagName(0x10004), "");
    EXPECT_EQ(FormatTagName(-1), "");
}

// Twelve bits occupy two bytes in the file, so 10 data bytes are 5 samples, and the reported width
// is that of the container.
TEST_F(WavUnit, TwelveBitSamplesLoadAsSixteen) {
    ASSERT_TRUE(Load(Wave({Chunk("fmt ", FmtBody(1, 1, 8000, 12)), Chunk("data", Ramp(10))})));
    EXPECT_EQ(info_.BitsPerSample, 16);
    EXPECT_EQ(info_.SampleCount, 5);
}

// The tag 0xFFFE only says that the real one sits in the sub-format field, so the loader has to
// report that inner tag and its name, not the outer one.
TEST_F(WavUnit, ExtensiblePcmLoadsAsPcm) {
    Bytes fmt = FmtBody(0xFFFE, 2, 48000, 16);
    Put16(fmt, 22);        // extra bytes
    Put16(fmt, 16);        // valid bits
    Put32(fmt, 3);         // channel mask
    Put16(fmt, 1);         // sub-format: PCM
    // Fills the sub-format to its 16 bytes after the two of the tag, for a format body of 40
    // bytes.
    const std::uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), tail, tail + 14);
    ASSERT_TRUE(Load(Wave({Chunk("fmt ", fmt), Chunk("data", Ramp(40))})));
    EXPECT_EQ(info_.FormatTag, 1);
    EXPECT_EQ(info_.FormatName, "PCM, Microsoft Corporation");
    EXPECT_EQ(info_.SampleCount, 20);
}

TEST_F(WavUnit, IsWaveFileLooksForRiffBeforeTheFirstZero) {
    EXPECT_FALSE(IsWaveFile(dir_.File("missing.wav")));
    EXPECT_TRUE(IsWaveFile(Write(Wave({Chunk("data", {})}))));
    // The leading zero ends the text before RIFF is reached. An empty file and a missing one give
    // false as well, without an exception.
    EXPECT_FALSE(IsWaveFile(Write({0, 'R', 'I', 'F', 'F', 'W', 'A', 'V', 'E'})));
    EXPECT_FALSE(IsWaveFile(Write({})));
    EXPECT_FALSE(LoadWave(dir_.File("missing.wav"), info_, samples_));
}

TEST_F(WavUnit, RoundTripKeepsEveryField) {
    const Bytes samples = Ramp(3000);
    const std::string name = dir_.File("round.wav");
    // The offset 7 and the two names are not stored in a WAV file. After loading, the offset is
    // where the data really starts, and the file name is the path that was opened.
    const TAudioInfo saved{1, 2, 32000, 8, 7, 3000, "ignored", "ignored"};
    ASSERT_TRUE(SaveWave(name, saved, samples.data(), host_));
    ASSERT_TRUE(LoadWave(name, info_, samples_));
    EXPECT_EQ(info_.FormatTag, 1);
    EXPECT_EQ(info_.Channels, 2);
    EXPECT_EQ(info_.SampleRate, 32000);
    EXPECT_EQ(info_.BitsPerSample, 8);
    EXPECT_EQ(info_.SampleCount, 3000);
    EXPECT_EQ(info_.DataOffset, 44);
    EXPECT_EQ(info_.FileName, name);
    EXPECT_EQ(std::memcmp(samples_.get(), samples.data(), 3000), 0);
    EXPECT_TRUE(host_.messages.empty());
}

// Both planted tags lie at even offsets, 64 and 104, within the first 150 bytes, where a search
// that did not stop at the real data chunk would find them. The mixed case matters, since tags are
// matched without regard to case.
TEST_F(WavUnit, SampleBytesAreNeverTakenForATag) {
    Bytes samples = Ramp(200);
    std::memcpy(&samples[60], "DaTa", 4);    // at file offset 104
    std::memcpy(&samples[20], "fmt ", 4);
    const std::string name = dir_.File("tags.wav");
    ASSERT_TRUE(SaveWave(name, {1, 1, 8000, 16, 0, 100, "", ""}, samples.data(), host_));
    ASSERT_TRUE(LoadWave(name, info_, samples_));
    EXPECT_EQ(info_.DataOffset, 44);
    EXPECT_EQ(info_.SampleCount, 100);
    EXPECT_EQ(info_.SampleRate, 8000);
}

// Both refusals come back as failed results with their text; nothing is thrown and nothing is sent
// to the host, so showing the message is up to the caller. A compressed source is turned down
// before a file is created.
TEST_F(WavUnit, SaverRefusals) {
    const Bytes samples = Ramp(10);
    const std::string compressed = dir_.File("adpcm.wav");
    const HandlerResult adpcm = SaveWave(compressed, {2, 1, 8000, 16, 0, 5, "", ""}, samples.data(), host_);
    EXPECT_FALSE(std::filesystem::exists(compressed));
    const HandlerResult noFolder = SaveWave(dir_.File("no/such/dir.wav"), {1, 1, 8000, 16, 0, 5, "", ""},
                                            samples.data(), host_);
    EXPECT_TRUE(adpcm.IsFailed() && noFolder.IsFailed());
    EXPECT_EQ((std::vector<std::string>{adpcm.message, noFolder.message}),
              (std::vector<std::string>{"Compressed file formats are not supported yet :(",
                                        "Could not create file."}));
    EXPECT_TRUE(host_.messages.empty());
}

// The earlier file is longer than the new one, so the size of 44 + 10 = 54 shows that no old tail
// remains. The folder must then hold a single entry, which rules out a temporary or backup file
// left beside it.
TEST_F(WavUnit, SavingReplacesAnEarlierFileAndLeavesNothingElse) {
    const std::string name = Write(Bytes(5000, 0xEE), "over.wav");
    const Bytes samples = Ramp(10);
    ASSERT_TRUE(SaveWave(name, {1, 1, 8000, 16, 0, 5, "", ""}, samples.data(), host_));
    EXPECT_EQ(std::filesystem::file_size(name), 54u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
} // namespace morvadel::testing
