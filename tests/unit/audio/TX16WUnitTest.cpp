// The TX16W handler: the packed 12-bit layout, the rate codes, the size limit, and
// files of every length around a group of three bytes.

#include "AudioTestSupport.h"

#include "audio/WavUnit.h"
#include "audio/aifunit.h"
#include "audio/tx16unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace morvadel::testing {
namespace {

// Saves small PCM buffers through SaveTX16W, compares the bytes on disk with hand-worked ones, and
// reads them back through LoadTX16W. Samples that come back are compared after RoundTrip, because
// twelve stored bits cannot hold a 16-bit value. The Save, Load and File helpers of TX16WUnit
// share one scratch folder and one default file name, so a test saves first, then loads into info_
// and samples_ and checks those before the next load replaces them. WriteRaw and PutLoopFields set
// header bytes directly, for tests that need fields chosen one by one.
Bytes Samples16(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) {
        b.push_back(static_cast<std::uint8_t>(v & 0xFF));
        b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return b;
}

// What a 16-bit sample becomes once saved and loaded again.
int RoundTrip(int s) { return s * 4095 / 65535 * 16; }

// A rising ramp from -32768 in steps of 327. The last value is 199 x 327 - 32768 = 32305, so
// nothing wraps at 16 bits, and CheckTX16W can recompute each sample from its index alone. The two
// functions must keep the same formula and count.
Bytes TX16WFixture() {
    Bytes samples;
    for (int i = 0; i < 200; ++i) {
        const int v = i * 327 - 32768;
        samples.push_back(static_cast<std::uint8_t>(v & 0xFF));
        samples.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return SaveToBytes(SaveTX16W, {1, 1, 44100, 16, 0, 200, "", ""}, samples.data(), "txw");
}

void CheckTX16W(const TAudioInfo& info, const std::uint8_t* samples) {
    EXPECT_EQ(info.Channels, 1);
    EXPECT_EQ(info.BitsPerSample, 16);
    // The header stores a rate class and not the rate, so the 44100 the fixture saved comes back
    // as 50000.
    EXPECT_EQ(info.SampleRate, 50000);
    EXPECT_EQ(info.SampleCount, 200);
    EXPECT_EQ(info.DataOffset, 32);
    EXPECT_EQ(info.FormatName, "Yamaha TX16W Wave File");
    for (int i = 0; i < 200; ++i) {
        const auto s = static_cast<std::int16_t>(samples[2 * i] | (samples[2 * i + 1] << 8));
        // ASSERT and not EXPECT: a wrong unpacking would otherwise report up to 200 failures.
        ASSERT_EQ(s, RoundTrip(i * 327 - 32768)) << "sample " << i;
    }
}

MORVADEL_LOADER_CASE({"TX16W", "txw", LoadTX16W, TX16WFixture, CheckTX16W});

class TX16WUnit : public ::testing::Test {
protected:
    HandlerResult Save(const TAudioInfo& info, const Bytes& samples, const std::string& name = "x.txw") {
        const HandlerResult result = SaveTX16W(dir_.File(name), info, samples.data(), host_);
        // Only a failed result carries a text worth keeping, so tests of successful saves can end
        // by checking that this list is empty.
        if (result.IsFailed()) refusals_.push_back(result.message);
        return result;
    }
    HandlerResult Load(const std::string& name = "x.txw") {
        return LoadTX16W(dir_.File(name), info_, samples_);
    }
    Bytes File(const std::string& name = "x.txw") const { return ReadBytes(dir_.File(name)); }
    int Sample(int i) const {
        return static_cast<std::int16_t>(samples_[2 * i] | (samples_[2 * i + 1] << 8));
    }
    // A file of the signature, zeros, the rate code at 23 and marker at 26, then data.
    void WriteRaw(const Bytes& data, std::uint8_t code = 2, std::uint8_t marker = 0x10,
                  const std::string& name = "x.txw") {
        Bytes file = {'L', 'M', '8', '9', '5', '3'};
        // The header is 32 bytes and the samples start right behind it. The length fields stay
        // zero here, which still loads, since the sample count comes from the bytes that follow.
        file.resize(32, 0);
        file[23] = code;
        file[26] = marker;
        file.insert(file.end(), data.begin(), data.end());
        WriteBytes(dir_.File(name), file);
    }

    ScratchDir dir_;
    RecordingHost host_;
    std::vector<std::string> refusals_;   // the texts the saver failed with
    TAudioInfo info_;
    SampleBuffer samples_;
};

// Pins the packing byte by byte. 1000 becomes 62 = 0x03E and -1000 becomes -62 = 0xFC2 in twelve
// bits. The outer bytes hold the upper eight bits of each sample (0x03, 0xFC), and the middle byte
// holds the low nibbles, the first sample's on top (0xE2). The second pair, 0x7FF and 0x801, gives
// 0x7F, 0xF1, 0x80 the same way.
TEST_F(TX16WUnit, FourSamplesMakeTheThirtyEightByteFile) {
    ASSERT_TRUE(Save({1, 1, 44100, 16, 0, 4, "", ""}, Samples16({1000, -1000, 32767, -32768})));
    const Bytes expected = {'L', 'M', '8', '9', '5', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xC9, 2, 4, 0, 0x10, 0, 0, 0, 0, 0,
                            0x03, 0xE2, 0xFC, 0x7F, 0xF1, 0x80};
    EXPECT_EQ(File(), expected);

    ASSERT_TRUE(Load());
    EXPECT_EQ(info_.SampleCount, 4);
    EXPECT_EQ(info_.SampleRate, 50000);
    EXPECT_EQ(info_.Channels, 1);
    EXPECT_EQ(info_.BitsPerSample, 16);
    // 1000 x 4095 / 65535 truncates to 62, and 62 x 16 is 992. Truncation goes toward zero, so
    // -1000 gives -992, and the lowest input comes back as -32752, the mirror of the highest.
    EXPECT_EQ(Sample(0), 992);
    EXPECT_EQ(Sample(1), -992);
    EXPECT_EQ(Sample(2), 32752);
    EXPECT_EQ(Sample(3), -32752);
}

struct RateCase {
    std::int32_t saved;
    std::uint8_t code, firstMarker, secondMarker;
    std::int32_t loaded;
};

// GoogleTest calls this when it prints the parameter; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.saved; }

class TX16WRates : public TX16WUnit, public ::testing::WithParamInterface<RateCase> {};

// The rate is stored three times over: as the code at 23 and as markers at 26 and 29. Two samples
// are enough here, as their lengths stay far below bit 16 and leave the low bit of both markers
// alone.
TEST_P(TX16WRates, CodeAndMarkersFollowTheRateClass) {
    const RateCase& c = GetParam();
    ASSERT_TRUE(Save({1, 1, c.saved, 16, 0, 2, "", ""}, Samples16({1, 2})));
    const Bytes file = File();
    EXPECT_EQ(file[23], c.code);
    EXPECT_EQ(file[26], c.firstMarker);
    EXPECT_EQ(file[29], c.secondMarker);
    ASSERT_TRUE(Load());
    EXPECT_EQ(info_.SampleRate, c.loaded);
}

// Each pair holds the two ends of a class: below 24000, from there to 39999, and from 40000 up. A
// rate is not rounded to the nearest class: 39999 loads as 33000.
INSTANTIATE_TEST_SUITE_P(Boundaries, TX16WRates, ::testing::Values(
    RateCase{0, 3, 0xF6, 0x52, 16000}, RateCase{23999, 3, 0xF6, 0x52, 16000},
    RateCase{24000, 1, 0x06, 0x52, 33000}, RateCase{39999, 1, 0x06, 0x52, 33000},
    RateCase{40000, 2, 0x10, 0x00, 50000}, RateCase{96000, 2, 0x10, 0x00, 50000}));

// Code 0 leaves the decision to the first marker. Other codes outside 1 to 3 do not fall back on
// it: code 4 beside marker 0x10 stays unknown, though that marker means 50000 under code 0.
TEST_F(TX16WUnit, RateFromCodeZeroAndUnknownCodes) {
    const struct { std::uint8_t code, marker; std::int32_t rate; } cases[] = {
        {0, 0x10, 50000}, {0, 0x06, 33000}, {0, 0xF6, 16000},
        // A first marker that carries length bit 16 still names its rate.
        {0, 0x11, 50000}, {0, 0xF7, 16000},
        {0, 0x42, kTX16WUnknownRate}, {4, 0x10, kTX16WUnknownRate}, {0xFF, 0, kTX16WUnknownRate},
    };
    for (const auto& c : cases) {
        WriteRaw({1, 2, 3}, c.code, c.marker);
        // An impossible rate first, so that a loader that left the field untouched could not pass
        // on the value of the previous case.
        info_.SampleRate = -5;
        ASSERT_TRUE(Load());
        EXPECT_EQ(info_.SampleRate, c.rate) << "code " << int(c.code) << " marker " << int(c.marker);
    }
}

// Each whole group of three bytes gives two samples, and a rest of one or two bytes gives one
// more. Seven bytes are two groups and a rest: 2 x 2 + 1 = 5.
TEST_F(TX16WUnit, SampleCountFollowsTheDataBytes) {
    // 0, 1, 2, 3, 7 data bytes: 0, 1, 1, 2 and 5 samples.
    const struct { std::size_t bytes; std::int32_t samples; } cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {7, 5}};
    for (const auto& c : cases) {
        Bytes data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
        data.resize(c.bytes);
        WriteRaw(data);
        ASSERT_TRUE(Load()) << c.bytes;
        EXPECT_EQ(info_.SampleCount, c.samples) << c.bytes;
        // Holds for zero data bytes too: an empty wave loads with a buffer and a count of 0, which
        // sets it apart from a declined file.
        EXPECT_TRUE(samples_);
    }
    // The seven bytes: two whole groups, then one sample from the last byte alone.
    EXPECT_EQ(Sample(0), 0x1230);
    // The second sample of a group takes its upper eight bits from the third byte and its low
    // nibble from the middle one: 0x56 and the 4 of 0x34 make 0x564, moved up four bits.
    EXPECT_EQ(Sample(1), 0x5640);
    EXPECT_EQ(Sample(2), 0x7890);
    EXPECT_EQ(Sample(3), static_cast<std::int16_t>(0xBCA0));
    EXPECT_EQ(Sample(4), static_cast<std::int16_t>(0xDE00));
}

// With one byte left, the missing low nibble reads as zero. With two, the upper nibble of the
// second is used and the lower one, 0xD here, is dropped, as it belongs to a sample whose upper
// byte is absent.
TEST_F(TX16WUnit, LastSampleFromOneOrTwoBytes) {
    WriteRaw({0xAB});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Sample(0), static_cast<std::int16_t>(0xAB00));
    WriteRaw({0xAB, 0xCD});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Sample(0), static_cast<std::int16_t>(0xABC0));
}

// The signature is compared with case, and a file one byte short of the 32-byte header is declined
// even with the right signature. Neither leaves a sample buffer behind. A file that cannot be
// opened is a different matter: the loader throws, where LoadWave only returns a result.
TEST_F(TX16WUnit, DeclinesWhatIsNotItsFormat) {
    Bytes lower = {'l', 'm', '8', '9', '5', '3'};
    lower.resize(100, 0);
    WriteBytes(dir_.File("lower.txw"), lower);
    EXPECT_FALSE(Load("lower.txw"));
    Bytes cut = {'L', 'M', '8', '9', '5', '3'};
    cut.resize(31, 0);
    WriteBytes(dir_.File("cut.txw"), cut);
    EXPECT_FALSE(Load("cut.txw"));
    EXPECT_FALSE(samples_);
    EXPECT_THROW(Load("missing.txw"), std::runtime_error);
}

TEST_F(TX16WUnit, ShortFileIsNotStoppedByTheOtherLoaders) {
    // 300 bytes, under the AIFF loader's 301-byte header window and the WAV probe.
    WriteRaw(Bytes(268, 0x11), 1, 0x06, "x.w05");
    ASSERT_EQ(std::filesystem::file_size(dir_.File("x.w05")), 300u);
    EXPECT_FALSE(LoadAiff(dir_.File("x.w05"), info_, samples_));
    EXPECT_FALSE(LoadWave(dir_.File("x.w05"), info_, samples_));
    ASSERT_TRUE(Load("x.w05"));
    // 268 data bytes are 89 groups and one byte over: 178 + 1 samples.
    EXPECT_EQ(info_.SampleCount, 179);
    EXPECT_EQ(info_.SampleRate, 33000);
}

// A header's format byte (0x49 looped, 0xC9 one-shot) and its two 17-bit lengths.
void PutLoopFields(Bytes& file, std::uint8_t format, std::uint32_t attack, std::uint32_t loop) {
    // Each length is spread over three bytes: bits 0 to 7, bits 8 to 15, and bit 16 in the lowest
    // bit of a rate marker. The marker's other seven bits must survive, hence the 0xFE masks.
    file[22] = format;
    file[24] = static_cast<std::uint8_t>(attack);
    file[25] = static_cast<std::uint8_t>(attack >> 8);
    file[26] = static_cast<std::uint8_t>((file[26] & 0xFE) | ((attack >> 16) & 1));
    file[27] = static_cast<std::uint8_t>(loop);
    file[28] = static_cast<std::uint8_t>(loop >> 8);
    file[29] = static_cast<std::uint8_t>((file[29] & 0xFE) | ((loop >> 16) & 1));
}

// The header gives the samples before the loop and the loop's own length, while TSampleLoop holds
// an inclusive first and last index. Attack 100 and loop 50 therefore become 100 to 100 + 50 - 1 =
// 149.
TEST_F(TX16WUnit, ALoopedWaveLoadsItsLoopAsTheSustainLoop) {
    struct Row {
        const char* label;
        std::uint8_t format;
        std::uint32_t attack, loop;
        std::size_t dataBytes;   // three for two samples
        std::optional<TSampleLoop> expected;
    };
    // 450 data bytes make 300 samples, so 250 + 50 just fits and 260 + 50 does not. The row for
    // bit 16 has 0x20002 samples, and its loop ends on the last one, 0x20001. A loop of a single
    // sample is not taken as a loop.
    const Row rows[] = {
        {"Looped", 0x49, 100, 50, 450, TSampleLoop{100, 149}},
        {"LoopUpToTheLastSample", 0x49, 250, 50, 450, TSampleLoop{250, 299}},
        {"BitSixteenOfBothLengths", 0x49, 0x10000, 0x10002, 3 * 0x10001, TSampleLoop{0x10000, 0x20001}},
        // One-shots carry lengths too (attack and loop add up to the wave), but play once.
        {"OneShot", 0xC9, 236, 64, 450, std::nullopt},
        {"PastTheSamples", 0x49, 260, 50, 450, std::nullopt},
        {"OneSampleLoop", 0x49, 100, 1, 450, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        WriteRaw(Bytes(row.dataBytes, 0x21));
        Bytes file = File();
        PutLoopFields(file, row.format, row.attack, row.loop);
        WriteBytes(dir_.File("x.txw"), file);
        // A leftover loop, so the rows that expect none prove that the loader clears the field.
        info_.Loop = TSampleLoop{1, 2};
        ASSERT_TRUE(Load());
        EXPECT_EQ(info_.SampleCount, static_cast<std::int32_t>(row.dataBytes / 3 * 2));
        EXPECT_EQ(info_.SampleRate, 50000) << "the marker keeps its rate beside the length bit";
        EXPECT_EQ(info_.Loop, row.expected);
    }
}

// The reverse of the loading test: the start becomes the attack and end - start + 1 the loop
// length. Each row is saved with and without its loop, and the two files are compared, which shows
// what the loop changes in the header.
TEST_F(TX16WUnit, ASustainLoopIsSavedAsAttackAndLoopWhereTheHeaderHasRoomForIt) {
    struct Row {
        const char* label;
        std::int32_t channels, frames, rate;
        TSampleLoop loop;
        bool looped;
        Bytes lengths24to29;   // when looped
    };
    // Loop points count frames: the stereo row's loop of 300 is 0x12C, stored as 44 and 1,
    // although the source has 600 samples. In the third row start and length are both 0x10000, so
    // both low bytes are zero and each marker gains its low bit, 0xF6 to 0xF7 and 0x52 to 0x53. A
    // start of 0x20000 needs bit 17, and end 300 is one past the last of 300 frames.
    const Row rows[] = {
        {"Mono", 1, 300, 44100, {100, 149}, true, {100, 0, 0x10, 50, 0, 0x00}},
        {"StereoCountsFrames", 2, 300, 32000, {0, 299}, true, {0, 0, 0x06, 44, 1, 0x52}},
        {"BitSixteen", 1, 140000, 16000, {0x10000, 0x1FFFF}, true, {0, 0, 0xF7, 0, 0, 0x53}},
        // A loop start or length of 17 bits or more has no room: a one-shot as without it.
        {"StartTooFar", 1, 140000, 44100, {0x20000, 0x20100}, false, {}},
        {"EndPastTheSamples", 1, 300, 44100, {100, 300}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Bytes data(static_cast<std::size_t>(row.frames * row.channels) * 2);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
        TAudioInfo info{1, row.channels, row.rate, 16, 0, row.frames * row.channels, "", ""};
        ASSERT_TRUE(Save(info, data, "plain.txw"));
        info.Loop = row.loop;
        ASSERT_TRUE(Save(info, data, "looped.txw"));
        const Bytes plain = File("plain.txw");
        const Bytes looped = File("looped.txw");
        ASSERT_EQ(looped.size(), plain.size());
        // The samples are the same; only the format byte and the lengths tell the loop.
        EXPECT_TRUE(std::equal(plain.begin() + 30, plain.end(), looped.begin() + 30));
        // Bytes 0 to 21 and 23 must match as well, which leaves 22 and 24 to 29 free to differ.
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 22, looped.begin()));
        EXPECT_EQ(looped[23], plain[23]);
        ASSERT_TRUE(Load("looped.txw"));
        if (!row.looped) {
            // A loop that cannot be stored is dropped without refusing the save, so the file
            // equals the plain one to the last byte.
            EXPECT_EQ(looped, plain);
            EXPECT_FALSE(info_.Loop);
            continue;
        }
        EXPECT_EQ(looped[22], 0x49);
        EXPECT_EQ(Bytes(looped.begin() + 24, looped.begin() + 30), row.lengths24to29);
        EXPECT_EQ(info_.Loop, row.loop);
        EXPECT_EQ(info_.SampleCount, (row.frames + 1) / 2 * 2);
    }
    EXPECT_TRUE(refusals_.empty());
}

// The limit is applied to the source's sample count over both channels, before mixing. 262016
// stereo samples are 131008 mono ones, a length that still fits 17 bits. One more frame, 262018,
// is refused before a file exists.
TEST_F(TX16WUnit, SizeLimitCountsBothChannels) {
    const Bytes stereo(262016 * 2, 0);
    ASSERT_TRUE(Save({1, 2, 44100, 16, 0, 262016, "", ""}, stereo, "fits.txw"));
    const Bytes file = File("fits.txw");
    EXPECT_EQ(file.size(), 32u + 131008 / 2 * 3);
    // 131008 = 0x1FFC0: bit 16 of the length sits in bit 0 of the first marker.
    EXPECT_EQ(file[24], 0xC0);
    EXPECT_EQ(file[25], 0xFF);
    EXPECT_EQ(file[26], 0x11);

    const Bytes tooLong(262018 * 2, 0);
    EXPECT_FALSE(Save({1, 2, 44100, 16, 0, 262018, "", ""}, tooLong, "big.txw"));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("big.txw")));
    EXPECT_EQ(refusals_, std::vector<std::string>{
                                  "Sample data size exceeds 262016 samples.\r\rCould not save big.txw"});
}

// Samples are packed in pairs, so a fourth one of zero fills the last group. The header still says
// 3, the true length, but the loader counts data bytes and returns 4.
TEST_F(TX16WUnit, OddCountIsPaddedWithSilence) {
    ASSERT_TRUE(Save({1, 1, 16000, 16, 0, 3, "", ""}, Samples16({1000, 2000, 3000})));
    EXPECT_EQ(File().size(), 38u);
    EXPECT_EQ(File()[24], 3);
    ASSERT_TRUE(Load());
    EXPECT_EQ(info_.SampleCount, 4);
    EXPECT_EQ(Sample(2), RoundTrip(3000));
    EXPECT_EQ(Sample(3), 0);
}

// Each block saves over the same file and loads it again, so its checks must come before the next
// save. The expected values are the converted 16-bit samples, passed through RoundTrip for the
// packing loss.
TEST_F(TX16WUnit, SourcesAreMadeSixteenBitMonoFirst) {
    // 8-bit: widened as (u - 128) x 256; the length counts samples, not bytes.
    ASSERT_TRUE(Save({1, 1, 33000, 8, 0, 4, "", ""}, {0, 128, 255, 64}));
    EXPECT_EQ(File()[24], 4);
    ASSERT_TRUE(Load());
    EXPECT_EQ(info_.SampleCount, 4);
    EXPECT_EQ(Sample(0), RoundTrip(-32768));
    EXPECT_EQ(Sample(1), 0);
    EXPECT_EQ(Sample(2), RoundTrip(32512));
    EXPECT_EQ(Sample(3), RoundTrip(-16384));

    // 24-bit: the two high bytes of each sample.
    ASSERT_TRUE(Save({1, 1, 33000, 24, 0, 2, "", ""}, {0x56, 0x34, 0x12, 0x00, 0x00, 0x80}));
    ASSERT_TRUE(Load());
    EXPECT_EQ(info_.SampleCount, 2);
    EXPECT_EQ(Sample(0), RoundTrip(0x1234));
    EXPECT_EQ(Sample(1), RoundTrip(-32768));

    // Stereo: mixed to one channel.
    ASSERT_TRUE(Save({1, 2, 33000, 16, 0, 4, "", ""}, Samples16({1000, 3000, -1, -2})));
    ASSERT_TRUE(Load());
    EXPECT_EQ(info_.SampleCount, 2);
    // The mix is not the plain average, which would be 2000. RoundTrip gives 1888 for 1900 and
    // 1984 for 2000, so the packing loss cannot hide the difference. The second pair is too small
    // to survive packing: RoundTrip(-1) is 0.
    EXPECT_EQ(Sample(0), RoundTrip(1900));
    EXPECT_EQ(Sample(1), RoundTrip(-1));
    EXPECT_TRUE(refusals_.empty());
}

// Format tag 2 is not PCM. The refusal comes as a failed result with its text, and no empty file
// is left behind.
TEST_F(TX16WUnit, CompressedSourceIsRefused) {
    EXPECT_FALSE(Save({2, 1, 33000, 16, 0, 2, "", ""}, Samples16({1, 2})));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("x.txw")));
    EXPECT_EQ(refusals_, std::vector<std::string>{"Compressed file formats are not supported yet :("});
}

// A stereo source has to be mixed and packed, so this checks that the conversion works on memory
// of its own and not in the caller's buffer.
TEST_F(TX16WUnit, SaverLeavesTheSourceAlone) {
    const Bytes source = Samples16({100, 200, 300, 400});
    const TAudioInfo info{1, 2, 44100, 16, 5, 4, "a", "b"};
    const Bytes before = source;
    ASSERT_TRUE(Save(info, source));
    EXPECT_EQ(source, before);
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(info.SampleCount, 4);
}

// A path that cannot be created ends in an exception here, while SaveWave reports the same case as
// a failed result. Callers have to be ready for both.
TEST_F(TX16WUnit, UncreatableFileRaises) {
    EXPECT_THROW(Save({1, 1, 33000, 16, 0, 2, "", ""}, Samples16({1, 2}), "no/such/dir.txw"),
                 std::runtime_error);
}

} // namespace
} // namespace morvadel::testing
