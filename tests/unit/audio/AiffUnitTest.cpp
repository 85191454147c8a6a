// The AIFF loader: chunk search, byte order, 80-bit rates, and the limits it keeps
// on fields that lie outside its header window or promise more than the file holds.

#include "AudioTestSupport.h"

#include "audio/aifunit.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace morvadel::testing {
namespace {

// The casts keep only the low 16 bits of v, so larger values wrap: 0x12345 is written as 23 45.
void PutBE16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void PutBE32(Bytes& b, std::uint32_t v) {
    PutBE16(b, v >> 16);
    PutBE16(b, v & 0xFFFF);
}
void PutTag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}
void PutBytes(Bytes& b, const Bytes& more) {
    for (std::uint8_t v : more) b.push_back(v);
}

// An 80-bit extended float: the exponent 0x400E less the bias 0x3FFF is 15, so the top 16 bits of
// the mantissa, 0xAC44, are the whole number 44100.
const Bytes kRate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// What a test file should hold; the defaults give 16-bit mono at 44100 Hz. frames and ssndSize are
// independent of data, so a case can promise more or less than the file has.
struct AiffLayout {
    unsigned channels = 1;
    std::uint32_t frames = 0;
    unsigned bits = 16;
    Bytes rate = kRate44100;
    std::uint32_t offset = 0;
    Bytes data{};
    std::optional<std::uint32_t> ssndSize{};  // the size field, when it is not the true one
    std::size_t junkBeforeComm = 0;
    bool withSsnd = true;
};

// The body is built first because FORM stores its size. Without junk, COMM starts at byte 12, SSND
// at 38 and the sound data at 54 plus the offset.
Bytes Aiff(const AiffLayout& l) {
    Bytes body;
    PutTag(body, "AIFF");
    if (l.junkBeforeComm > 0) {
        PutTag(body, "junk");
        PutBE32(body, static_cast<std::uint32_t>(l.junkBeforeComm));
        PutBytes(body, Bytes(l.junkBeforeComm, 'j'));
    }
    PutTag(body, "COMM");
    // 2 for channels, 4 for frames, 2 for bits and 10 for the rate, which therefore has to be
    // exactly ten bytes long. With tag and size the chunk takes 26 bytes.
    PutBE32(body, 18);
    PutBE16(body, l.channels);
    PutBE32(body, l.frames);
    PutBE16(body, l.bits);
    PutBytes(body, l.rate);
    if (l.withSsnd) {
        PutTag(body, "SSND");
        // The 8 covers the offset field and the zero field after it: an offset of 4 with 4 data
        // bytes gives 16.
        PutBE32(body, l.ssndSize.value_or(static_cast<std::uint32_t>(8 + l.offset + l.data.size())));
        PutBE32(body, l.offset);
        PutBE32(body, 0);
        // The filler differs from the test's samples, so a loader that ignored the offset would
        // return wrong values.
        PutBytes(body, Bytes(l.offset, 0xAA));
        PutBytes(body, l.data);
    }
    Bytes file;
    PutTag(file, "FORM");
    PutBE32(file, static_cast<std::uint32_t>(body.size()));
    PutBytes(file, body);
    return file;
}

// Big-endian 16-bit samples 0x0102, 0x0304, ... as the file holds them.
Bytes BigEndianRamp(std::size_t samples) {
    Bytes b;
    // Sample 127 is the first to pass 0xFFFF and wraps to 0x007F, which is why the checks mask
    // their expected values.
    for (std::size_t i = 0; i < samples; ++i) PutBE16(b, static_cast<unsigned>(i * 0x0203 + 0x0102));
    return b;
}

Bytes AiffFixture() { return Aiff({.channels = 2, .frames = 300, .data = BigEndianRamp(600)}); }

void CheckAiff(const TAudioInfo& info, const std::uint8_t* samples) {
    EXPECT_EQ(info.Channels, 2);
    // Counts samples over both channels: 300 frames of 2.
    EXPECT_EQ(info.SampleCount, 600);
    EXPECT_EQ(info.SampleRate, 44100);
    EXPECT_EQ(info.BitsPerSample, 16);
    EXPECT_EQ(info.DataOffset, 12 + 26 + 16);
    EXPECT_EQ(info.FormatName, "AIFF Sound File");
    for (std::size_t i = 0; i < 600; ++i) {
        const unsigned v = static_cast<unsigned>(i * 0x0203 + 0x0102) & 0xFFFF;
        // The loaded buffer is read low byte first, the reverse of the order in the file.
        ASSERT_EQ(samples[2 * i] | (samples[2 * i + 1] << 8), v) << "sample " << i;
    }
}

MORVADEL_LOADER_CASE({"Aiff", "aif", LoadAiff, AiffFixture, CheckAiff});

class AiffUnit : public ::testing::Test {
protected:
    // Goes through a real file since LoadAiff takes a name. info_ and samples_ keep the result for
    // the checks that follow.
    HandlerResult Load(const Bytes& file) {
        const std::string name = dir_.File("x.aif");
        WriteBytes(name, file);
        return LoadAiff(name, info_, samples_);
    }
    unsigned Sample(std::size_t i) const { return samples_[2 * i] | (samples_[2 * i + 1] << 8); }

    ScratchDir dir_;
    TAudioInfo info_;
    SampleBuffer samples_;
};

TEST_F(AiffUnit, MonoThousandFrames) {
    ASSERT_TRUE(Load(Aiff({.frames = 1000, .data = BigEndianRamp(1000)})));
    EXPECT_EQ(info_.FormatTag, 1);
    EXPECT_EQ(info_.Channels, 1);
    EXPECT_EQ(info_.SampleRate, 44100);
    EXPECT_EQ(info_.BitsPerSample, 16);
    EXPECT_EQ(info_.SampleCount, 1000);
    EXPECT_EQ(Sample(0), 0x0102u);
    // 999 * 0x0203 + 0x0102 is 514743, which the mask cuts to 0xDAB7.
    EXPECT_EQ(Sample(999), (999u * 0x0203 + 0x0102) & 0xFFFF);
}

TEST_F(AiffUnit, TwelveBitSamplesLoadAsSixteen) {
    // Twelve-bit samples sit in the upper bits of two bytes with the low four bits zero, so they
    // load as 16-bit values with no shift.
    ASSERT_TRUE(Load(Aiff({.frames = 4, .bits = 12, .data = {0x7F, 0xF0, 0x80, 0x00, 0x00, 0x10, 0xFF, 0xF0}})));
    EXPECT_EQ(info_.BitsPerSample, 16);
    EXPECT_EQ(info_.SampleCount, 4);
    EXPECT_EQ(Sample(0), 0x7FF0u);
    EXPECT_EQ(Sample(1), 0x8000u);
    EXPECT_EQ(Sample(2), 0x0010u);
    EXPECT_EQ(Sample(3), 0xFFF0u);
}

TEST_F(AiffUnit, TwentyFourBitSamplesKeepTheirBytes) {
    ASSERT_TRUE(Load(Aiff({.channels = 2, .frames = 1, .bits = 24, .data = {1, 2, 3, 4, 5, 6}})));
    EXPECT_EQ(info_.BitsPerSample, 24);
    EXPECT_EQ(info_.SampleCount, 2);
    // Bytes are reversed within each 3-byte sample, while the two channels keep their order.
    EXPECT_EQ(Bytes(samples_.get(), samples_.get() + 6), (Bytes{3, 2, 1, 6, 5, 4}));
}

TEST_F(AiffUnit, LongFilesAreTurnedAroundAcrossReadSlices) {
    // More than a megabyte of data, so the samples cross the loader's read slices.
    for (unsigned bits : {16u, 24u}) {
        const std::size_t width = bits / 8, frames = 250001;
        Bytes data(frames * 2 * width);
        // i * 13 alone would repeat after 256 bytes; i / 251 shifts the pattern, so data copied
        // from a wrong slice shows up.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
        ASSERT_TRUE(Load(Aiff({.channels = 2, .frames = static_cast<std::uint32_t>(frames), .bits = bits,
                               .data = data})));
        ASSERT_EQ(info_.SampleCount, static_cast<std::int32_t>(frames * 2));
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::size_t sample = i / width, byte = i % width;
            // Mirrors the byte within its sample: with width 3, loaded byte 3 must be file byte 5.
            ASSERT_EQ(samples_[i], data[sample * width + width - 1 - byte]) << bits << " bits, byte " << i;
        }
    }
}

TEST_F(AiffUnit, SsndOffsetMovesTheData) {
    ASSERT_TRUE(Load(Aiff({.frames = 2, .offset = 4, .data = {0x12, 0x34, 0x56, 0x78}})));
    const int ssnd = 12 + 26;
    // 8 bytes of tag and size, 8 of fields and 4 of offset make the 20.
    EXPECT_EQ(info_.DataOffset, ssnd + 20);
    EXPECT_EQ(Sample(0), 0x1234u);
    EXPECT_EQ(Sample(1), 0x5678u);
}

// Signed bytes load as 8-bit WAV holds them: unsigned, 128 the silence.
TEST_F(AiffUnit, EightBitLoadsAsUnsignedBytes) {
    ASSERT_TRUE(Load(Aiff({.frames = 4, .bits = 8, .data = {0x00, 0x7F, 0x80, 0xFF}})));
    EXPECT_EQ(info_.BitsPerSample, 8);
    EXPECT_EQ(info_.SampleCount, 4);
    // Each byte moves up by 128 modulo 256: 0xFF, which is -1, becomes 0x7F.
    EXPECT_EQ(Bytes(samples_.get(), samples_.get() + 4), (Bytes{0x80, 0xFF, 0x00, 0x7F}));
}

// sampleCount is compared only when loads is true.
struct BadCase {
    const char* name;
    Bytes file;
    bool loads;
    std::int32_t sampleCount;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// contents.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

std::vector<BadCase> BadCases() {
    const Bytes data = BigEndianRamp(100);
    Bytes noMagic = Aiff({.frames = 100, .data = data});
    // Spoils both the FORM tag at byte 0 and the AIFF tag at byte 8, because one intact tag is
    // enough to load.
    noMagic[0] = 'f';
    noMagic[8] = 'a';
    Bytes noComm = Aiff({.frames = 100, .data = data});
    noComm[12] = 'c';
    Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    riff.resize(400, 0);
    // The counts come from the bytes that are there. An SSND size of 8 + 61 leaves 61 data bytes,
    // so 30 whole samples and an odd byte that is dropped. In stereo, 101 samples are 202 bytes,
    // which hold 50 whole frames of 4 bytes and thus 100 samples. Junk of 250 bytes puts COMM at
    // 270 and SSND at 296.
    return {
        // A short file is looked at as far as it goes.
        {"ShorterThanHeaderWindow", Aiff({.frames = 2, .data = BigEndianRamp(2)}), true, 2},
        {"OnlyFormOrAiffNeeded", [&] { Bytes b = Aiff({.frames = 100, .data = data}); b[8] = 'x'; return b; }(),
         true, 100},
        {"NeitherFormNorAiff", noMagic, false, 0},
        {"WaveFile", riff, false, 0},
        {"NoComm", noComm, false, 0},
        {"NoSsnd", Aiff({.frames = 100, .withSsnd = false}), false, 0},
        // COMM at 290 and SSND past the 301 bytes a window would see: the chain finds them.
        {"CommPastHeaderWindow", Aiff({.frames = 100, .data = data, .junkBeforeComm = 270}), true, 100},
        {"SsndPastHeaderWindow", Aiff({.frames = 100, .data = data, .junkBeforeComm = 250}), true, 100},
        {"SsndSizeBeyondEnd", Aiff({.frames = 100, .data = data, .ssndSize = 0x7FFFFFF0}), true, 100},
        {"SsndSizeBelowItsFields", Aiff({.frames = 100, .data = data, .ssndSize = 7}), false, 0},
        {"SsndSizeSmallerThanFrames", Aiff({.frames = 100, .data = data, .ssndSize = 8 + 61}), true, 30},
        {"FramesBeyondData", Aiff({.frames = 0xFFFFFFFF, .data = data}), true, 100},
        {"StereoFramesBeyondData", Aiff({.channels = 2, .frames = 1000, .data = BigEndianRamp(101)}), true, 100},
        {"EmptySoundData", Aiff({.frames = 100, .data = data, .ssndSize = 8}), true, 0},
        {"ZeroBits", Aiff({.frames = 100, .bits = 0, .data = data}), false, 0},
        {"FortyBits", Aiff({.frames = 10, .bits = 40, .data = data}), false, 0},
    };
}

class AiffBadFiles : public AiffUnit, public ::testing::WithParamInterface<BadCase> {};

TEST_P(AiffBadFiles, ClipsOrDeclines) {
    const BadCase& c = GetParam();
    bool loaded = false;
    ASSERT_NO_THROW(loaded = Load(c.file).IsDone());
    ASSERT_EQ(loaded, c.loads);
    if (!loaded) {
        // A declined file must also leave no sample buffer behind.
        EXPECT_FALSE(samples_);
        return;
    }
    EXPECT_EQ(info_.SampleCount, c.sampleCount);
    // Whatever the header claims, the accepted range of samples has to end within the file.
    EXPECT_LE(info_.DataOffset + DataSize(info_), static_cast<std::int64_t>(c.file.size()));
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AiffBadFiles, ::testing::ValuesIn(BadCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AiffUnit, OffsetFieldPastTheEndOfTheFileDeclines) {
    Bytes file = Aiff({.frames = 1, .offset = 0, .data = {1, 2}});
    // Patched afterwards because Aiff() would add filler to match a larger offset. The file is
    // only 56 bytes long, so 200 points past its end.
    file[12 + 26 + 8 + 3] = 200;  // the SSND offset field's low byte
    EXPECT_FALSE(Load(file));
}

TEST_F(AiffUnit, MissingFileRaises) {
    // A file that cannot be opened throws, unlike a malformed one, which is declined through the
    // result.
    EXPECT_THROW(LoadAiff(dir_.File("missing.aif"), info_, samples_), std::runtime_error);
}

struct RateCase {
    Bytes bytes;
    std::int32_t rate;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate; }

class AiffRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(AiffRates, ConvertsTheExtendedFloat) {
    EXPECT_EQ(AiffSampleRate(GetParam().bytes.data()), GetParam().rate);
}

// For 8000 the exponent is 12 and the mantissa starts with 0xFA00, so 64000 / 8. The 22255 is
// 22254.545 rounded. Exponent 0x7FFF with this mantissa is infinity: the negative one gives
// -INT32_MAX, while the finite -2^40 gives INT32_MIN.
INSTANTIATE_TEST_SUITE_P(Examples, AiffRates, ::testing::Values(
    RateCase{{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
    RateCase{{0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}, 8000},
    RateCase{{0x40, 0x0D, 0xAD, 0xDD, 0x17, 0x45, 0xD1, 0x74, 0x5D, 0x17}, 22255},
    RateCase{{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, -44100},
    RateCase{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    RateCase{{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    RateCase{{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, INT32_MAX},
    RateCase{{0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, -INT32_MAX},
    // 2.5 and 3.5: halves go to the even neighbour.
    RateCase{{0x40, 0x00, 0xA0, 0, 0, 0, 0, 0, 0, 0}, 2},
    RateCase{{0x40, 0x00, 0xE0, 0, 0, 0, 0, 0, 0, 0}, 4},
    // 2^40 and -2^40 stay inside 32 bits.
    RateCase{{0x40, 0x27, 0x80, 0, 0, 0, 0, 0, 0, 0}, INT32_MAX},
    RateCase{{0xC0, 0x27, 0x80, 0, 0, 0, 0, 0, 0, 0}, INT32_MIN}));

} // namespace
} // namespace morvadel::testing
