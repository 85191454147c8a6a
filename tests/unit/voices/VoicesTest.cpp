// Resampled voices keep their pitch, loops and unity notes reach the FZ voice record and
// come back as smpl, voices taken out of a built dump equal the voices it was built from.

#include "audio/DumpVoices.h"
#include "audio/Resample.h"
#include "audio/SoundMarks.h"
#include "audio/VoiceMemory.h"
#include "audio/fzunit.h"
#include "fz/BankRecord.h"
#include "fz/DumpLayout.h"
#include "platform/testing/RecordingHost.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace morvadel {
namespace {

using testing::Bytes;
using testing::RecordingHost;
namespace fs = std::filesystem;

// Reads four bytes, lowest first, without a bounds check, so at + 3 must lie inside b. The top
// byte is widened to unsigned before its shift because 0x80 or more shifted by 24 would reach the
// sign bit of an int. Bytes E8 03 00 00 give 1000.
std::uint32_t LE32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

//! frames of a sine of frequency hz at rate, on every channel, 16-bit.
Bytes Sine(double hz, int rate, int channels, int frames, double level = 0.5) {
    Bytes out;
    // Every channel of a frame gets the same value, low byte first, so the result is frames *
    // channels * 2 bytes and folding stereo to mono leaves the frequency alone. At the default
    // level the peak is about 16384, half of full scale, which leaves headroom for the overshoot
    // of a resampling filter.
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(level * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate)));
        for (int c = 0; c < channels; ++c) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    }
    return out;
}

//! The frequency of 16-bit mono samples at rate, from the rising zero crossings between
//! the first and last tenth of the sound (interpolated between samples).
double Frequency(const Bytes& samples, double rate) {
    const std::size_t n = samples.size() / 2;
    // Joins the two bytes before the cast to a signed 16-bit value; without that cast negative
    // samples would read as large positive ones and no crossing would be found.
    auto at = [&](std::size_t i) { return static_cast<double>(static_cast<std::int16_t>(samples[2 * i] | (samples[2 * i + 1] << 8))); };
    double first = -1, last = -1;
    int crossings = 0;
    // Leaving out both ends keeps filter edges and block padding from adding false crossings. For
    // 36000 samples the scan covers 3600 up to 32400.
    for (std::size_t i = n / 10; i + 1 < n - n / 10; ++i) {
        // A sample of exactly zero counts as the upper side, so a crossing that lands on it is
        // counted once: the next pair starts at zero, which is not below it.
        if (at(i) < 0 && at(i + 1) >= 0) {
            // The straight line between the two samples gives the fraction: -100 followed by 300
            // crosses at -100 / -400 = 0.25 of the way. Whole sample positions would blur the
            // measured period.
            const double t = static_cast<double>(i) + at(i) / (at(i) - at(i + 1));
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. With fewer than two there is no period to measure, and
    // the result 0 makes a silent or constant sound fail the frequency checks instead of dividing
    // by zero.
    return crossings > 1 ? (crossings - 1) / (last - first) * rate : 0;
}

//! A WAV file of 16-bit frames with a smpl chunk holding one loop and a unity note.
Bytes WavWithSmpl(int rate, int channels, const Bytes& frames, std::uint32_t loopStart, std::uint32_t loopEnd,
                  std::uint32_t note) {
    Bytes wav = testing::PcmWav(rate, channels, 16, frames);
    // 8 bytes of chunk header, 36 of fixed fields and 24 for one loop. Fields not set below stay
    // zero, which among others makes the loop type forward.
    Bytes smpl(8 + 36 + 24, 0);
    std::memcpy(smpl.data(), "smpl", 4);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) smpl[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The chunk size leaves out its own 8-byte header, hence 60 and not 68. The later offsets add
    // that 8 back, and the loop's fields start another 36 bytes on. The loop end is the last frame
    // played, not the one after it.
    put(4, 36 + 24);
    put(8 + 12, note);
    put(8 + 28, 1);
    put(8 + 36 + 8, loopStart);
    put(8 + 36 + 12, loopEnd);
    wav.insert(wav.end(), smpl.begin(), smpl.end());
    // The size written by PcmWav does not know the appended chunk, so it is replaced with the new
    // total less the 8 bytes of the RIFF header. A reader that trusts the old size would stop
    // before smpl.
    const std::uint32_t riff = static_cast<std::uint32_t>(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
    return wav;
}

// Shared by the conversion tests: files are written into the folder, converted by path through the
// SoundFormats() table, and read back with Load() or byte by byte. GoogleTest builds a new fixture
// for each test, so equal file names in different tests do not meet.
class VoicesTest : public ::testing::Test {
protected:
    fs::path File(const std::string& name) const { return folder_.Path() / name; }
    HandlerResult Convert(const fs::path& in, const fs::path& out, const VoiceOptions& options) {
        return ConvertSoundFile(SoundFormats(), in.string(), out.string(), host_, options);
    }
    //! The samples and record of a sound file loaded through the table.
    TAudioInfo Load(const fs::path& file, Bytes& samples) {
        TAudioInfo info;
        SampleBuffer buffer;
        std::unique_ptr<SampleSource> source;
        // EXPECT is used because the fatal ASSERT macros need a function returning void. The
        // caller's buffer is sized from the record just read, so whatever it held before is
        // replaced, and Read is given a count of frames, not bytes.
        EXPECT_TRUE(OpenSoundFile(SoundFormats(), file.string(), info, source));
        samples.resize(static_cast<std::size_t>(DataSize(info)));
        if (!samples.empty()) source->Read(samples.data(), static_cast<std::size_t>(info.SampleCount));
        return info;
    }

    testing::TempFolder folder_{"voices"};
    RecordingHost host_;
};

// One conversion of a second of sound. The target's extension picks the format; options either
// name a rate or let the target choose one. expectedRate gives the expected frame count, while
// playedAt turns the measured period into hertz.
struct PitchCase {
    const char* label;
    int sourceRate;
    int channels;
    const char* target;
    VoiceOptions options;
    int expectedRate;   // of the result
    double playedAt;    // the rate the target is heard at
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PitchCase. A failing case then shows its label instead of a dump of the struct's bytes.
void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.label; }

class ResampledPitch : public VoicesTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(ResampledPitch, KeepsTheFrequencyWithinATenthOfAPercent) {
    const PitchCase& c = GetParam();
    const double hz = 440;
    // The frame count equals the rate, so the source lasts exactly one second and the result
    // should hold about expectedRate frames.
    testing::WriteBytes(File("sine.wav"), testing::PcmWav(c.sourceRate, c.channels, 16, Sine(hz, c.sourceRate, c.channels, c.sourceRate)));
    ASSERT_TRUE(Convert(File("sine.wav"), File(c.target), c.options));
    Bytes samples;
    const TAudioInfo info = Load(File(c.target), samples);
    EXPECT_EQ(info.Channels, 1);
    const double expectedFrames = static_cast<double>(c.sourceRate) * c.expectedRate / c.sourceRate;
    // The padding allowed here does not disturb the measurement below: even at 9000 Hz the last
    // tenth that Frequency() skips is at least 900 frames, more than the 512 of a block.
    EXPECT_NEAR(info.SampleCount, expectedFrames, 512) << "one second of sound, at most a block of padding";
    // Measured at the playback rate, not the source rate. Samples copied without conversion from
    // 44100 Hz would read as about 359 Hz at 36000, far outside the allowed 0.44 Hz.
    const double measured = Frequency(samples, c.playedAt);
    EXPECT_NEAR(measured, hz, hz * 0.001) << measured;
}

// Where only .resample is set, the expected rate is the target's closest one: 22050 Hz goes to
// 18000 rather than 36000 or 9000, and 44100 Hz goes up to 50000 in a .txw file. The rows with
// .rate check that a named rate wins over the closest, as with 48000 to 9000.
INSTANTIATE_TEST_SUITE_P(
    Rates, ResampledPitch,
    ::testing::Values(
        PitchCase{.label = "StereoCdToFz36k", .sourceRate = 44100, .channels = 2, .target = "a.fzv",
                  .options = {.resample = true}, .expectedRate = 36000, .playedAt = 36000},
        PitchCase{.label = "MonoTo18k", .sourceRate = 22050, .channels = 1, .target = "b.fzv",
                  .options = {.resample = true}, .expectedRate = 18000, .playedAt = 18000},
        PitchCase{.label = "NamedFzRate9k", .sourceRate = 48000, .channels = 1, .target = "c.fzv",
                  .options = {.rate = 9000}, .expectedRate = 9000, .playedAt = 9000},
        // TX16W's codes read back by SoX as 50000, 33333 and 16667 Hz.
        PitchCase{.label = "Tx16w50k", .sourceRate = 44100, .channels = 2, .target = "d.txw",
                  .options = {.resample = true}, .expectedRate = 50000, .playedAt = 50000},
        PitchCase{.label = "Tx16w33k", .sourceRate = 32000, .channels = 1, .target = "e.txw",
                  .options = {.resample = true}, .expectedRate = 33333, .playedAt = 33333},
        PitchCase{.label = "WavAtANamedRate", .sourceRate = 44100, .channels = 1, .target = "f.wav",
                  .options = {.rate = 32000}, .expectedRate = 32000, .playedAt = 32000}));

TEST_F(VoicesTest, WithoutResamplingTheVoiceHoldsTheSamplesAndThePitchTextSaysWhatTheFzPlays) {
    testing::WriteBytes(File("sine.wav"), testing::PcmWav(44100, 1, 16, Sine(440, 44100, 1, 4410)));
    ASSERT_TRUE(Convert(File("sine.wav"), File("a.fzv"), {}));
    Bytes samples;
    const TAudioInfo info = Load(File("a.fzv"), samples);
    EXPECT_EQ(info.SampleRate, 36000);
    // A lower bound, because the voice may be filled up to a whole block of 512 samples: 4410
    // would become 4608.
    EXPECT_GE(info.SampleCount, 4410);
    // The samples are unchanged but are now read at 36000 Hz, so 440 Hz becomes about 359.2 Hz.
    EXPECT_NEAR(Frequency(samples, 36000), 440.0 * 36000 / 44100, 0.5) << "played 22% slower";
    // The semitones are 12 * log2 of the ratio between the two rates. 44100 / 36000 gives 3.51,
    // and 48000 / 36000 gives 4.98, shown as 5.0. For 8000 Hz the text compares with 9000, the
    // nearest FZ rate, not with 36000: 12 * log2(9 / 8) is 2.04.
    EXPECT_EQ(FzPitchText(44100), "44100 Hz: plays 3.5 semitones lower on the FZ");
    EXPECT_EQ(FzPitchText(48000), "48000 Hz: plays 5.0 semitones lower on the FZ");
    EXPECT_EQ(FzPitchText(36000), "36000 Hz: plays at its own pitch on the FZ");
    EXPECT_EQ(FzPitchText(8000), "8000 Hz: plays 2.0 semitones higher on the FZ");
}

TEST_F(VoicesTest, ARateTheTargetCannotHoldIsRefusedWithTheRatesItCan) {
    testing::WriteBytes(File("sine.wav"), testing::PcmWav(44100, 1, 16, Sine(440, 44100, 1, 100)));
    const HandlerResult result = Convert(File("sine.wav"), File("a.fzv"), {.rate = 44100});
    ASSERT_TRUE(result.IsFailed());
    EXPECT_EQ(result.message, "An FZ voice plays at 36000, 18000 or 9000 Hz only, not at 44100 Hz.");
    // A refusal must also leave no target file behind, which could be taken for a finished voice.
    EXPECT_FALSE(fs::exists(File("a.fzv")));
}

TEST_F(VoicesTest, SmplLoopAndUnityNoteBecomeTheSustainLoopAndCentreKeyAndComeBackAsSmpl) {
    // The loop runs over 2000 frames, both ends included. The source is already at 36000 Hz, so
    // the frame numbers must pass through unchanged.
    testing::WriteBytes(File("loop.wav"), WavWithSmpl(36000, 1, Sine(440, 36000, 1, 5000), 1000, 2999, 64));
    ASSERT_TRUE(Convert(File("loop.wav"), File("loop.fzv"), {}));
    // The record, read by the field table: loopst[0] @0x14, looped[0] @0x34, loop_sus
    // @0x12, loop_end @0x13, cent @0xB0, mode @0x10.
    const Bytes voice = testing::ReadBytes(File("loop.fzv"));
    // The masks keep the position bits alone: the low 24 of the loop start and the low 31 of the
    // loop end. The bits above them are not part of the frame number and are not checked here.
    EXPECT_EQ(LE32(voice, 0x14) & 0xFFFFFF, 1000u);
    EXPECT_EQ(LE32(voice, 0x34) & 0x7FFFFFFF, 2999u);
    EXPECT_EQ(voice[0x12], 0) << "loop 1 is the sustain loop";
    EXPECT_EQ(voice[0x13], 0) << "and loops on through the release";
    EXPECT_EQ(voice[0xB0], 64);
    EXPECT_EQ(voice[0x10] | (voice[0x11] << 8), 0x01D7);
    // The eight loop starts take four bytes each, from 0x14 up to 0x30, just before the loop ends
    // at 0x34. Slot 0 holds the real loop, so the check begins at 1.
    for (int k = 1; k < 8; ++k) EXPECT_EQ(LE32(voice, 0x14 + 4 * static_cast<std::size_t>(k)), LE32(voice, 0x0C)) << "unused loop " << k << " at gened";

    Bytes samples;
    TAudioInfo info = Load(File("loop.fzv"), samples);
    ASSERT_TRUE(info.Loop);
    EXPECT_EQ(*info.Loop, (TSampleLoop{1000, 2999}));
    EXPECT_EQ(info.UnityNote, 64);

    // Back to WAV: the smpl chunk after the samples, read by our loader and by hand.
    ASSERT_TRUE(Convert(File("loop.fzv"), File("back.wav"), {}));
    info = Load(File("back.wav"), samples);
    ASSERT_TRUE(info.Loop);
    EXPECT_EQ(*info.Loop, (TSampleLoop{1000, 2999}));
    EXPECT_EQ(info.UnityNote, 64);
    const Bytes wav = testing::ReadBytes(File("back.wav"));
    // Relies on the writer putting a plain 44-byte header before the samples. 16-bit data has an
    // even length, so no pad byte comes between it and the next chunk.
    const std::size_t smpl = 44 + static_cast<std::size_t>(DataSize(info));
    ASSERT_GE(wav.size(), smpl + 8 + 60);
    EXPECT_EQ(std::string(wav.begin() + static_cast<long>(smpl), wav.begin() + static_cast<long>(smpl) + 4), "smpl");
    EXPECT_EQ(LE32(wav, 4), wav.size() - 8) << "the RIFF size counts the chunk";
    EXPECT_EQ(LE32(wav, smpl + 8 + 12), 64u);
    EXPECT_EQ(LE32(wav, smpl + 8 + 28), 1u);
    EXPECT_EQ(LE32(wav, smpl + 8 + 36 + 8), 1000u);
    EXPECT_EQ(LE32(wav, smpl + 8 + 36 + 12), 2999u);
}

TEST_F(VoicesTest, ResamplingMovesTheLoopWithTheSamples) {
    // Loop positions are frames, whatever the channel count. Scaled by 36000 / 44100, the start
    // 4410 becomes 3600, and 8820, the frame after the loop, becomes 7200, so the last frame is
    // 7199. Counting in single samples of the stereo file would put the loop elsewhere.
    testing::WriteBytes(File("loop.wav"), WavWithSmpl(44100, 2, Sine(441, 44100, 2, 44100), 4410, 8819, 60));
    ASSERT_TRUE(Convert(File("loop.wav"), File("loop.fzv"), {.resample = true}));
    Bytes samples;
    const TAudioInfo info = Load(File("loop.fzv"), samples);
    ASSERT_TRUE(info.Loop);
    EXPECT_EQ(*info.Loop, (TSampleLoop{3600, 7199})) << "a tenth of a second in, a tenth long, at 36 kHz";
}

TEST_F(VoicesTest, ALoopOutsideTheSoundIsDroppedAndTheVoiceIsWrittenAsWithoutOne) {
    // Both marks are out of range: the loop ends at 5000 in a sound of 1000 frames, and 200 is
    // above the highest MIDI note, 127. Comparing whole files shows that neither leaves a trace in
    // the record, and that the conversion still succeeds.
    testing::WriteBytes(File("bad.wav"), WavWithSmpl(36000, 1, Sine(440, 36000, 1, 1000), 500, 5000, 200));
    testing::WriteBytes(File("plain.wav"), testing::PcmWav(36000, 1, 16, Sine(440, 36000, 1, 1000)));
    ASSERT_TRUE(Convert(File("bad.wav"), File("bad.fzv"), {}));
    ASSERT_TRUE(Convert(File("plain.wav"), File("plain.fzv"), {}));
    EXPECT_TRUE(testing::SameBytes(testing::ReadBytes(File("bad.fzv")), testing::ReadBytes(File("plain.fzv"))));
}

//! A minimal AIFF file: COMM, MARK with two markers, INST with a sustain loop, SSND.
Bytes AiffWithLoop(const Bytes& monoBigEndian, std::uint16_t frames, std::uint32_t loopStart,
                   std::uint32_t loopEndMarker, std::uint8_t baseNote) {
    // AIFF numbers are big-endian, so the WAV helpers cannot serve here. The caller's samples must
    // already be in that order and hold two bytes for each of the frames given, as the frame count
    // goes into COMM unchecked.
    Bytes b;
    b.reserve(128 + monoBigEndian.size());
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i])); };
    auto be16 = [&](std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v >> 8)); b.push_back(static_cast<std::uint8_t>(v)); };
    auto be32 = [&](std::uint32_t v) { be16(v >> 16); be16(v & 0xFFFF); };
    tag("FORM");
    // A placeholder: the form's size is known only once the last chunk is in, and is filled in at
    // the end.
    be32(0);
    tag("AIFF");
    tag("COMM");
    be32(18);
    be16(1);
    be32(frames);
    be16(16);
    // The exponent 0x400E less the bias 16383 is 15, and the leading mantissa bits 0x8CA0 are
    // 36000 with the top bit worth 2^15, so the value comes out exact.
    const std::uint8_t rate36k[10] = {0x40, 0x0E, 0x8C, 0xA0, 0, 0, 0, 0, 0, 0};   // 36000 as an 80-bit float
    for (std::uint8_t byte : rate36k) b.push_back(byte);
    tag("MARK");
    // The marker count takes 2 bytes, and each marker 8: an id of 2, a position of 4 and an empty
    // name of 2.
    be32(2 + 2 * 8);
    be16(2);
    be16(1); be32(loopStart); be16(0);      // id 1, empty name padded to even
    be16(2); be32(loopEndMarker); be16(0);
    tag("INST");
    be32(20);
    // After the base note come detune, the lowest and highest key, and the lowest and highest
    // velocity. With the gain and two loops of 6 bytes this makes the 20 bytes declared above.
    for (std::uint8_t byte : {baseNote, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{127}, std::uint8_t{1}, std::uint8_t{127}})
        b.push_back(byte);
    be16(0);
    // The loop names marker ids, not frame positions, so these must match the ids written in MARK.
    be16(1); be16(1); be16(2);   // sustain loop: forward, markers 1 and 2
    be16(0); be16(0); be16(0);
    tag("SSND");
    // Counts the offset and block size fields, 8 bytes, besides the samples.
    be32(static_cast<std::uint32_t>(8 + monoBigEndian.size()));
    be32(0);
    be32(0);
    for (std::uint8_t byte : monoBigEndian) b.push_back(byte);
    const auto size = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    return b;
}

TEST_F(VoicesTest, AiffSustainLoopAndBaseNoteReachTheVoice) {
    // Silence is enough, since only the marks in the record are checked.
    Bytes big(2 * 3000, 0);
    testing::WriteBytes(File("loop.aif"), AiffWithLoop(big, 3000, 100, 2100, 48));
    ASSERT_TRUE(Convert(File("loop.aif"), File("loop.fzv"), {}));
    const Bytes voice = testing::ReadBytes(File("loop.fzv"));
    EXPECT_EQ(LE32(voice, 0x14) & 0xFFFFFF, 100u);
    EXPECT_EQ(LE32(voice, 0x34) & 0x7FFFFFFF, 2099u) << "the end marker sits after the loop's last frame";
    EXPECT_EQ(voice[0xB0], 48);
}

// Voice files to build dumps from: sines of several lengths, rates and loops.
struct VoiceSpec {
    // Lengths and loop positions are in frames, and a loop's end is its last frame. The name
    // serves both as the file's stem and as the answer to the host's question.
    int frames;
    int rate;
    std::optional<TSampleLoop> loop;
    int unity;
    const char* name;
};

// Saves each voice as a real .fzv file and returns the bytes in the order of specs. The pitch
// follows from the length, so neighbouring voices differ in content: 1000 frames give 200 Hz and
// 3000 give 100 Hz.
std::vector<Bytes> MakeVoices(const fs::path& dir, const std::vector<VoiceSpec>& specs) {
    std::vector<Bytes> files;
    for (const VoiceSpec& s : specs) {
        const Bytes pcm = Sine(100 + s.frames % 300, s.rate, 1, s.frames);
        TAudioInfo info{1, 1, s.rate, 16, 0, s.frames, "", ""};
        info.Loop = s.loop;
        info.UnityNote = s.unity;
        // A new host for each voice, so that one voice's queued name cannot be taken for
        // another's.
        RecordingHost host;
        host.inputAnswers.push_back(s.name);
        const fs::path file = dir / (std::string(s.name) + ".fzv");
        EXPECT_TRUE(SaveFZVoice(file.string(), info, pcm.data(), host));
        files.push_back(testing::ReadBytes(file));
    }
    return files;
}

// Several tests depend on these values. The lengths fill 2, 6 and 2 blocks of 512 samples, which
// puts the second voice at sample 1024, and the unity notes, deliberately out of order, decide the
// key ranges. The second voice has no loop, so that its absence is tested too.
const std::vector<VoiceSpec> kThreeVoices = {
    {.frames = 1000, .rate = 36000, .loop = TSampleLoop{100, 899}, .unity = 60, .name = "ONE"},
    {.frames = 3000, .rate = 18000, .loop = std::nullopt, .unity = 72, .name = "TWO"},
    {.frames = 700, .rate = 9000, .loop = TSampleLoop{0, 600}, .unity = 48, .name = "THREE"},
};

struct BuildCase {
    const char* label;
    bool fullDump;
};
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.label; }
class BuiltDump : public VoicesTest, public ::testing::WithParamInterface<BuildCase> {};

// Inside the dump a voice's positions count from the start of the shared wave area, while in its
// own file they count from its own first sample. VoiceFile() must therefore undo the shift made by
// BuildBankDump(), or the second and third voices would differ from their files.
TEST_P(BuiltDump, EachVoiceTakenOutEqualsTheVoiceItWasBuiltFrom) {
    const std::vector<Bytes> voices = MakeVoices(folder_.Path(), kThreeVoices);
    BankBuild build;
    build.name = "TRIO";
    build.fullDump = GetParam().fullDump;
    const Bytes dump = BuildBankDump(voices, build);
    const fs::path file = File(build.fullDump ? "trio.fzf" : "trio.fzb");
    testing::WriteBytes(file, dump);

    const std::optional<DumpVoices> read = DumpVoices::Read(file.string());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Banks().size(), 1u);
    EXPECT_EQ(read->Banks()[0].name, "TRIO");
    ASSERT_EQ(read->Voices().size(), 3u);
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(testing::SameBytes(read->VoiceFile(v), voices[static_cast<std::size_t>(v)]));
        const DumpArea& area = read->Banks()[0].areas[static_cast<std::size_t>(v)];
        EXPECT_EQ(area.voice, v);
        // Without unityKeys each voice gets one key, counted up from kLowestFzKey, and that key is
        // also its centre. The unity notes 60, 72 and 48 play no part here.
        EXPECT_EQ(area.lowKey, kLowestFzKey + v);
        EXPECT_EQ(area.highKey, area.lowKey);
        EXPECT_EQ(area.centre, area.lowKey);
    }
    EXPECT_EQ(read->Voices()[0].loop, (TSampleLoop{100, 899}));
    EXPECT_FALSE(read->Voices()[1].loop);
    EXPECT_EQ(read->Voices()[2].sampleRate, 9000);
    // The wave area starts with voice 1, each voice at a whole block.
    const fz::VoiceRecordView second(read->Voices()[1].record.data());
    EXPECT_EQ(second.WaveStart(), 2u * 512u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BuiltDump,
                         ::testing::Values(BuildCase{.label = "Bank", .fullDump = false},
                                           BuildCase{.label = "Full", .fullDump = true}));

TEST_F(VoicesTest, UnityKeysSplitHalfwayBetweenTheCentreKeys) {
    BankBuild build;
    build.unityKeys = true;
    const Bytes dump = BuildBankDump(MakeVoices(folder_.Path(), kThreeVoices), build);
    const fz::BankRecordView bank(dump.data());
    ASSERT_EQ(bank.AreaCount(), 3);
    // Centre keys 60, 72, 48: ranges 55..66, 67..127, 0..54.
    EXPECT_EQ(bank.KeyLow(2), 0);
    EXPECT_EQ(bank.KeyHigh(2), 54);
    EXPECT_EQ(bank.KeyLow(0), 55);
    EXPECT_EQ(bank.KeyHigh(0), 66);
    EXPECT_EQ(bank.KeyLow(1), 67);
    EXPECT_EQ(bank.KeyHigh(1), 127);
    EXPECT_EQ(bank.KeyCentre(1), 72);
}

TEST_F(VoicesTest, ABankIsRefusedBeyond64VoicesOrTheMemoryWithTheReason) {
    const std::vector<Bytes> one = MakeVoices(folder_.Path(), {{.frames = 512, .rate = 36000, .loop = {}, .unity = 60, .name = "V"}});
    // One voice over the limit, each of a single block, so it is the count and not the memory that
    // refuses.
    const std::vector<Bytes> many(65, one[0]);
    try {
        BuildBankDump(many, {});
        ADD_FAILURE() << "65 voices built";
    } catch (const DumpError& e) {
        EXPECT_STREQ(e.what(), "A bank holds at most 64 voices; 65 were given.");
    }
    // 1 MB holds 1024 blocks; 64 voices of 17 blocks are 1088, 64 blocks too many.
    const std::vector<Bytes> big = MakeVoices(folder_.Path(), {{.frames = 17 * 512, .rate = 36000, .loop = {}, .unity = 60, .name = "B"}});
    BankBuild build;
    // The 64 voices below are just within the count limit, so the memory is what refuses. The
    // excess is 64 blocks of 512 samples, 32768; twice the memory, 2048 blocks, takes the same
    // bank.
    build.memorySamples = FzMemorySamples(1);
    try {
        BuildBankDump(std::vector<Bytes>(64, big[0]), build);
        ADD_FAILURE() << "built beyond the memory";
    } catch (const DumpError& e) {
        EXPECT_STREQ(e.what(), "The bank needs 1.06 MB of wave memory, but the FZ holds 1.00 MB: it is 0.06 MB (32768 samples) too large.");
    }
    build.memorySamples = FzMemorySamples(2);
    EXPECT_NO_THROW(BuildBankDump(std::vector<Bytes>(64, big[0]), build));
}

TEST_F(VoicesTest, VoiceCostSaysLengthRateSizeAndMidiTime) {
    // 36000 samples need 71 blocks of 512, and the voice's header block makes 72 KB. By the same
    // count a full 1 MB voice is 1024 blocks and one more, the 1025 below.
    EXPECT_EQ(VoiceCostText(36000, 36000), "Voice: 1.00 s at 36000 Hz, 36000 samples, 72 KB; about 50.1 s over MIDI");
    EXPECT_EQ(DurationText(MidiTransferSeconds(1025)), "11 min 54 s") << "a full 1 MB voice";
    EXPECT_EQ(VoiceTooLargeText(524288, FzMemorySamples(1)), "");
    // One sample too many costs a whole block, so the text reports 512 samples. The megabytes
    // round to equal figures, which is why the sample count matters in the message.
    EXPECT_EQ(VoiceTooLargeText(524289, FzMemorySamples(1)),
              "The voice needs 1.00 MB of wave memory, but the FZ holds 1.00 MB: it is 0.00 MB (512 samples) too large.");
}

TEST(DumpFileMemory, TheWaveDataOfTheHeaderMustFitAndTheRefusalNamesTheDump) {
    struct Row {
        std::uint8_t type;
        std::uint16_t waveSize;
        int megabytes;
        const char* refusal;
    };
    // waveSize counts blocks of 512 samples, and 1 MB holds 1024 of them. The rows sit on the
    // limit and one block past it; the voice of 1400 is 376 blocks over, which is 192512 samples.
    // An effect dump has no wave data and fits.
    const Row rows[] = {
        {fz::kDumpBank, 1024, 1, ""},
        {fz::kDumpBank, 1025, 1,
         "The bank needs 1.00 MB of wave memory, but the FZ holds 1.00 MB: it is 0.00 MB (512 samples) too large."},
        {fz::kDumpFull, 2048, 1,
         "The full dump needs 2.00 MB of wave memory, but the FZ holds 1.00 MB: it is 1.00 MB (524288 samples) too large."},
        {fz::kDumpFull, 2048, 2, ""},
        {fz::kDumpFull, 2049, 2,
         "The full dump needs 2.00 MB of wave memory, but the FZ holds 2.00 MB: it is 0.00 MB (512 samples) too large."},
        {fz::kDumpVoice, 1400, 1,
         "The voice needs 1.37 MB of wave memory, but the FZ holds 1.00 MB: it is 0.37 MB (192512 samples) too large."},
        {fz::kDumpEffect, 0, 1, ""},
    };
    for (const Row& row : rows) {
        fz::DumpFileHeader header;
        header.dumpType = row.type;
        header.waveSize = row.waveSize;
        EXPECT_EQ(DumpFileTooLargeText(header, FzMemorySamples(row.megabytes)), row.refusal)
            << int(row.type) << " W=" << row.waveSize << " " << row.megabytes << " MB";
    }

    fz::DumpFileHeader bank;
    bank.dumpType = fz::kDumpBank;
    // The size and time come from dumpSize, the wave figure from waveSize: 1022 blocks round to
    // 1.00 MB, while all 1025 are sent.
    bank.dumpSize = 1025;
    bank.waveSize = 1022;
    EXPECT_EQ(DumpFileCostText(bank), "Bank: 1025 KB, 1.00 MB of wave data; about 11 min 54 s over MIDI");
    // A header whose K is not positive sends no block.
    fz::DumpFileHeader effect;
    effect.dumpType = fz::kDumpEffect;
    effect.dumpSize = -3;
    EXPECT_EQ(DumpFileCostText(effect), "Effect dump: 0 KB, 0.00 MB of wave data; about 0.0 s over MIDI");
}

TEST(DumpVoicesRead, DeclinesOtherFilesAndRefusesImpossibleCounts) {
    testing::TempFolder folder("voices");
    const fs::path wav = folder.Path() / "a.wav";
    testing::WriteBytes(wav, testing::PcmWav16(8000, {1, 2, 3}));
    // A file that is no dump gives an empty result, so a caller can try other formats. The
    // exception is kept for a file recognised as a dump whose contents cannot be right.
    EXPECT_FALSE(DumpVoices::Read(wav.string()));
    Bytes dump(2048, 0);
    const std::uint8_t header[] = {0x68, 0x90, 0x67, 0x1C, 1, 0, fz::kDumpFull, 9, 70, 0, 2, 0, 0, 0};
    // The header sits near the end of the first 1024-byte block. The 9 and 70 after the dump type
    // are the counts that must be refused; 70 is beyond the 64 voices a bank can hold.
    std::memcpy(dump.data() + 1000, header, sizeof header);
    const fs::path bad = folder.Path() / "bad.fzf";
    testing::WriteBytes(bad, dump);
    EXPECT_THROW(DumpVoices::Read(bad.string()), DumpError);
}

TEST_F(VoicesTest, AVoiceWhoseEndLiesPastTheFileHoldsOnlyTheSamplesTheFileHas) {
    Bytes dump = BuildBankDump(MakeVoices(folder_.Path(), kThreeVoices), {});
    // Voice 1's end far past the wave area (and past any memory).
    const std::size_t record = fz::LayoutOf(fz::kDumpBank, 1, 3, 0).VoiceOffset(0);
    // Sets the end to 0xF0F0F0F0, over four billion samples, so a reader that sized its buffer
    // from the record would ask for gigabytes.
    for (std::size_t i = 0; i < 4; ++i) dump[record + fz::VoiceField::kWaved + i] = 0xF0;
    testing::WriteBytes(File("far.fzb"), dump);
    const std::optional<DumpVoices> read = DumpVoices::Read(File("far.fzb").string());
    ASSERT_TRUE(read);
    // Voice 1 starts at the beginning of the wave area, so the cut-off leaves it everything up to
    // the end of the file, the other voices' samples included: 2 + 6 + 2 blocks, or 5120 samples.
    // Its own file is then the 1024-byte header block plus 10240 bytes.
    const std::size_t held = (dump.size() - fz::LayoutOf(fz::kDumpBank, 1, 3, 0).WaveOffset()) / 2;
    EXPECT_EQ(read->Voices()[0].frames, held);
    EXPECT_EQ(read->VoiceFile(0).size(), 1024 + held * 2) << "its blocks, not four gigabytes";
}

} // namespace
} // namespace morvadel
