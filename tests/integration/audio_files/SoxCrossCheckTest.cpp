// Our files in SoX and SoX's files in ours: rate, channels, length and samples.

#include "audio/WavUnit.h"
#include "audio/aifunit.h"
#include "audio/tx16unit.h"
#include "platform/testing/RecordingHost.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/Skip.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace morvadel {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::FileHolds;
using testing::ReadBytes;
using testing::WriteBytes;

// Checks the project's WAV, AIFF and TX16W code against SoX in both directions. For files we save,
// SoX reports the properties and decodes the samples to raw bytes, which are compared with what we
// saved or, for TX16W, with what our own loader reads. For files SoX makes, a raw signal goes
// through SoX into the format and our loader has to give the same bytes back, or values within
// 12-bit precision for TX16W. The SoxCrossCheck fixture holds the temporary folder and runs SoX;
// the parameterised suites add a table of shapes.
bool HaveSox() { return testing::RunProcess({"sox", "--version"}).status == 0; }

// A deterministic, busy signal: every byte value turns up.
Bytes Signal(std::size_t bytes) {
    Bytes b(bytes);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::uint32_t x = 12345;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the byte is taken
        // from bits 16 to 23.
        v = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

// Reads a little-endian sample; the cast brings in the sign, so the bytes 00 80 give -32768 and
// not 32768.
int Sample16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

class SoxCrossCheck : public ::testing::Test {
protected:
    // Runs before each test of this fixture and of the suites derived from it, so none of them has
    // to look for SoX itself.
    void SetUp() override { MORVADEL_REQUIRE(HaveSox(), "sox is missing"); }
    std::string Path(const std::string& name) const { return folder_ / name; }
    // sox --i with one switch: -r rate, -c channels, -s samples per channel, -b bits.
    std::string Info(const std::string& option, const std::string& file) {
        testing::ProcessResult info = testing::RunProcess({"sox", "--i", option, file});
        EXPECT_EQ(info.status, 0) << "sox --i " << option << " " << file << ": " << info.Describe();
        // SoX ends its answer with a line break, which would spoil the comparison with
        // std::to_string and the like.
        std::string out = info.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    //! sox -D (no dither, so that the same input gives the same output) with these arguments.
    void Sox(std::vector<std::string> args) {
        // The caller gives only what follows the program name and -D. ASSERT_EQ can be used here
        // because the function returns void.
        args.insert(args.begin(), {"sox", "-D"});
        testing::ProcessResult sox = testing::RunProcess(args);
        ASSERT_EQ(sox.status, 0) << sox.Describe();
    }

    testing::TempFolder folder_{"sox"};
    testing::RecordingHost host_;
};

struct WaveShape {
    std::int32_t channels;
    std::int32_t bits;
    std::int32_t rate;
    // samples counts the values of all channels together, as SampleCount does: 2000 in stereo are
    // 1000 per channel.
    std::int32_t samples;
};

// GoogleTest finds this overload by the parameter's type and uses it to name the shape in its
// messages.
void PrintTo(const WaveShape& s, std::ostream* os) { *os << s.channels << "x" << s.bits; }

// SoxCrossCheck already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OurWaveInSox : public SoxCrossCheck, public ::testing::WithParamInterface<WaveShape> {};

TEST_P(OurWaveInSox, ReadsRateChannelsLengthAndSamples) {
    const WaveShape s = GetParam();
    const Bytes data = Signal(static_cast<std::size_t>(s.samples * s.bits / 8));
    const std::string name = Path("ours.wav");
    ASSERT_TRUE(SaveWave(name, {1, s.channels, s.rate, s.bits, 0, s.samples, "", ""}, data.data(), host_));
    EXPECT_EQ(Info("-r", name), std::to_string(s.rate));
    EXPECT_EQ(Info("-c", name), std::to_string(s.channels));
    // SoX counts per channel, our record over all channels, hence the division.
    EXPECT_EQ(Info("-s", name), std::to_string(s.samples / s.channels));
    EXPECT_EQ(Info("-b", name), std::to_string(s.bits));
    // WAV keeps 8-bit samples unsigned and 16-bit ones signed and little-endian. Asking SoX for
    // the same encoding makes its raw output comparable byte for byte with the data saved.
    if (s.bits == 8)
        Sox({name, "-t", "raw", "-e", "unsigned", "-b", "8", Path("back.raw")});
    else
        Sox({name, "-t", "raw", "-e", "signed", "-b", "16", "-L", Path("back.raw")});
    EXPECT_TRUE(FileHolds(Path("back.raw"), data));
}

// The 501 samples of 8 bits make a data chunk of odd length, which RIFF follows with a padding
// byte that must not be taken for a sample. The generated names have to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Shapes, OurWaveInSox, ::testing::Values(
    WaveShape{.channels = 2, .bits = 16, .rate = 44100, .samples = 2000},
    WaveShape{.channels = 1, .bits = 16, .rate = 36000, .samples = 1001},
    WaveShape{.channels = 1, .bits = 8, .rate = 22050, .samples = 501},
    WaveShape{.channels = 2, .bits = 8, .rate = 8000, .samples = 6},
    WaveShape{.channels = 1, .bits = 16, .rate = 9000, .samples = 3}),
    [](const auto& p) {
        return std::to_string(p.param.channels) + "ch" + std::to_string(p.param.bits) + "bit" +
               std::to_string(p.param.samples);
    });

// The format knows only a few rates, so the rate saved and the rate SoX reports differ: 44100 is
// written as 50 kHz, 32000 as 33.3 kHz and 11025 as 16.7 kHz.
struct TxShape {
    std::int32_t savedRate;
    double soxRate;
    std::int32_t samples;
    std::optional<TSampleLoop> loop = std::nullopt;   // saved as a looped wave
};

void PrintTo(const TxShape& s, std::ostream* os) { *os << s.savedRate; }

class OurTX16WInSox : public SoxCrossCheck, public ::testing::WithParamInterface<TxShape> {};

TEST_P(OurTX16WInSox, ReadsRateChannelsLengthAndSamples) {
    const TxShape s = GetParam();
    const Bytes data = Signal(static_cast<std::size_t>(s.samples) * 2);
    const std::string name = Path("ours.txw");
    TAudioInfo saved{1, 1, s.savedRate, 16, 0, s.samples, "", ""};
    saved.Loop = s.loop;
    ASSERT_TRUE(SaveTX16W(name, saved, data.data(), host_));
    // The expected rates are rounded to a tenth, so a small difference is allowed.
    EXPECT_NEAR(std::stod(Info("-r", name)), s.soxRate, 0.5);
    EXPECT_EQ(Info("-c", name), "1");
    // An odd count is written as whole pairs, so SoX sees the padding sample too.
    const std::int32_t written = (s.samples + 1) / 2 * 2;
    Sox({name, "-t", "raw", "-e", "signed", "-b", "16", "-L", Path("back.raw")});
    const Bytes theirs = ReadBytes(Path("back.raw"));
    // 999 samples come back as 1000, which is 2000 bytes. The size must be right before memcmp
    // reads that many bytes below.
    ASSERT_EQ(theirs.size(), static_cast<std::size_t>(written) * 2);
    TAudioInfo info;
    SampleBuffer ours;
    ASSERT_TRUE(LoadTX16W(name, info, ours));
    ASSERT_EQ(info.SampleCount, written);
    // Rows without a loop expect an empty optional, so a loop invented by the loader fails as
    // well.
    EXPECT_EQ(info.Loop, s.loop);
    // Both decodings of the file are compared with each other, not with the signal: storing 12
    // bits has already dropped the low four bits of each sample.
    EXPECT_EQ(std::memcmp(theirs.data(), ours.get(), theirs.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, OurTX16WInSox, ::testing::Values(
    TxShape{.savedRate = 44100, .soxRate = 50000, .samples = 1000},
    TxShape{.savedRate = 32000, .soxRate = 33333.3, .samples = 999},
    TxShape{.savedRate = 11025, .soxRate = 16666.7, .samples = 4096},
    // The loop ends before the last sample: SoX still reads every sample of the file.
    TxShape{.savedRate = 32000, .soxRate = 33333.3, .samples = 3001, .loop = TSampleLoop{1000, 1999}}),
    [](const auto& p) { return std::to_string(p.param.savedRate) + (p.param.loop ? "Looped" : ""); });

struct SoxShape {
    const char* extension;
    std::int32_t channels;
    std::int32_t bits;
    std::int32_t rate;
};

void PrintTo(const SoxShape& s, std::ostream* os) { *os << s.extension << s.bits; }

class SoxFileInOurs : public SoxCrossCheck, public ::testing::WithParamInterface<SoxShape> {};

TEST_P(SoxFileInOurs, LoadsTheSameSamples) {
    const SoxShape s = GetParam();
    // An odd number of frames gives the 8-bit mono row an odd data length of 777 bytes.
    const std::size_t frames = 777;
    const std::size_t width = static_cast<std::size_t>(s.bits / 8);
    const Bytes data = Signal(frames * s.channels * width);
    WriteBytes(Path("in.raw"), data);
    const std::string name = Path(std::string("theirs.") + s.extension);
    // The switches before in.raw describe the headerless input, which SoX could not work out by
    // itself; the output format follows from the extension of name.
    Sox({"-t", "raw", "-r", std::to_string(s.rate), "-e", s.bits == 8 ? "unsigned" : "signed", "-b",
         std::to_string(s.bits), "-c", std::to_string(s.channels), "-L", Path("in.raw"), name});
    TAudioInfo info;
    SampleBuffer samples;
    const bool aiff = std::strcmp(s.extension, "aiff") == 0;
    ASSERT_TRUE(aiff ? LoadAiff(name, info, samples) : LoadWave(name, info, samples));
    EXPECT_EQ(info.FormatTag, 1);
    EXPECT_EQ(info.Channels, s.channels);
    EXPECT_EQ(info.SampleRate, s.rate);
    EXPECT_EQ(info.BitsPerSample, s.bits);
    ASSERT_EQ(info.SampleCount, static_cast<std::int32_t>(frames * s.channels));
    // The signal is little-endian while AIFF made by SoX is big-endian, so a match also shows that
    // the loader swaps the bytes.
    EXPECT_EQ(std::memcmp(samples.get(), data.data(), data.size()), 0);
    EXPECT_TRUE(host_.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, SoxFileInOurs, ::testing::Values(
    SoxShape{.extension = "wav", .channels = 2, .bits = 16, .rate = 44100},
    SoxShape{.extension = "wav", .channels = 1, .bits = 16, .rate = 22050},
    SoxShape{.extension = "wav", .channels = 1, .bits = 8, .rate = 11025},
    SoxShape{.extension = "wav", .channels = 2, .bits = 24, .rate = 48000},
    SoxShape{.extension = "aiff", .channels = 1, .bits = 16, .rate = 44100},
    SoxShape{.extension = "aiff", .channels = 2, .bits = 16, .rate = 22050},
    SoxShape{.extension = "aiff", .channels = 2, .bits = 24, .rate = 96000}),
    [](const auto& p) {
        return std::string(p.param.extension) + std::to_string(p.param.channels) + "ch" +
               std::to_string(p.param.bits) + "bit";
    });

TEST_F(SoxCrossCheck, SoxTX16WLoadsWithinTwelveBitPrecision) {
    const std::size_t count = 3001;
    const Bytes data = Signal(count * 2);
    WriteBytes(Path("in.raw"), data);
    const std::string name = Path("theirs.txw");
    Sox({"-t", "raw", "-r", "50000", "-e", "signed", "-b", "16", "-c", "1", "-L", Path("in.raw"), name});
    TAudioInfo info;
    SampleBuffer samples;
    ASSERT_TRUE(LoadTX16W(name, info, samples));
    EXPECT_EQ(info.SampleRate, 50000);
    EXPECT_EQ(info.Channels, 1);
    ASSERT_GE(info.SampleCount, static_cast<std::int32_t>(count));  // SoX pads its files
    int worst = 0;
    // Only the samples put in are compared; what SoX added at the end is left out.
    for (std::size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(Sample16(samples.get() + 2 * i) - Sample16(data.data() + 2 * i)));
    // Dropping 16 - 12 = 4 bits leaves steps of 2^4 = 16.
    EXPECT_LE(worst, 16) << "one step of 12 bits is 16";
}

} // namespace
} // namespace morvadel
