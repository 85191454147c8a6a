// The FZ voice file: the layout SaveFZVoice writes and what LoadFZVoice accepts.

#include "AudioTestSupport.h"

#include "audio/fzunit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>

#include <sys/resource.h>

namespace morvadel::testing {
namespace {

// Checks the bytes of saved voice files and the records and samples loaded back from them. The
// saving tests go through FZVoiceSave, which writes into a scratch directory and returns the
// file's bytes; the loading tests go through FZVoiceLoad, which writes hand-made bytes and runs
// the loader on them. In both directions the first 1024 bytes hold the parameters and, from byte
// 1000, the dump header, and the samples follow in whole kilobytes. Expected bytes are spelled out
// here rather than taken from the code under test, so a change of layout has to be made in both
// places.
std::uint32_t At32(const Bytes& b, std::size_t o) {
    // The top byte is widened before its shift because a byte of 128 or more, shifted by 24 as an
    // int, would reach the sign bit.
    return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<std::uint32_t>(b[o + 3]) << 24);
}
std::uint16_t At16(const Bytes& b, std::size_t o) { return static_cast<std::uint16_t>(b[o] | (b[o + 1] << 8)); }
std::string Text(const Bytes& b, std::size_t o, std::size_t n) { return std::string(b.begin() + o, b.begin() + o + n); }

// The step of 3 is odd, so 256 successive bytes run through all byte values, and the start at 1
// keeps the first sample different from zero padding.
Bytes Ramp16(std::int32_t count) {
    Bytes samples(static_cast<std::size_t>(count) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return samples;
}

// A voice dump file as the receiver leaves it: K kilobytes, the header at 1000.
Bytes VoiceFile(std::uint16_t waveSize, std::uint8_t rateCode, std::uint8_t dumpType = 1,
                std::uint8_t voiceCount = 1) {
    // One kilobyte of header plus waveSize kilobytes of samples: a waveSize of 8 gives 9216 bytes.
    Bytes file((waveSize + 1u) * 1024u, 0);
    file[177] = rateCode;
    // Sixteen bytes that fill 1000 to 1015. The dump type lands at 1006, the voice count at 1008,
    // the total size in kilobytes at 1010 and the wave size at 1012, both sizes low byte first.
    // Tests below patch 1003, 1012 and 1013 directly, so the order here must hold.
    const std::uint8_t header[] = {0x68, 0x90, 0x67, 0x1C, 1, 0, dumpType, 0, voiceCount, 0,
                                   static_cast<std::uint8_t>(waveSize + 1), static_cast<std::uint8_t>((waveSize + 1) >> 8),
                                   static_cast<std::uint8_t>(waveSize), static_cast<std::uint8_t>(waveSize >> 8), 0, 0};
    std::copy(std::begin(header), std::end(header), file.begin() + 1000);
    for (std::size_t i = 1024; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i);
    return file;
}

// A test that queues no answer in host_ sees the name box as cancelled, and the voice then gets
// its preset name.
class FZVoiceSave : public ::testing::Test {
protected:
    Bytes Save(const TAudioInfo& info, const Bytes& samples) {
        const std::string name = dir_.File("voice.fzv");
        EXPECT_TRUE(SaveFZVoice(name, info, samples.data(), host_));
        return ReadBytes(name);
    }
    ScratchDir dir_;
    RecordingHost host_;
};

TEST_F(FZVoiceSave, WritesTheWholeLayoutFor1000Samples) {
    const Bytes samples = Ramp16(1000);
    const Bytes file = Save(TAudioInfo{1, 1, 36000, 16, 0, 1000, "", ""}, samples);
    // 2000 bytes of samples round up to two kilobytes, and the header adds one.
    ASSERT_EQ(file.size(), 3072u);

    Bytes params(192, 0);
    // Writes low byte first into the expected block, so the comparison does not depend on the
    // host's byte order.
    auto put32 = [&](std::size_t o, std::uint32_t v) { for (int i = 0; i < 4; ++i) params[o + i] = static_cast<std::uint8_t>(v >> (8 * i)); };
    // Two positions counted from the length: offset 4 holds the sample count less 2, and offset 12
    // the count less 4.
    put32(4, 998);
    put32(12, 996);
    params[16] = 471 & 0xFF;
    params[17] = 471 >> 8;
    // Sixteen 32-bit entries, 20 to 83, all repeat the value at offset 12.
    for (std::size_t o = 20; o < 84; o += 4) put32(o, 996);
    for (std::size_t o = 100; o < 116; o += 2) params[o] = 100;
    // Thirteen bytes here and eleven at 138. The gaps between the groups stay zero and are
    // compared as well, since the whole 192-byte block is checked at once.
    const std::uint8_t from118[] = {127, 127, 0, 7, 127, 192, 192, 192, 192, 192, 192, 192, 255};
    std::copy(std::begin(from118), std::end(from118), params.begin() + 118);
    const std::uint8_t from138[] = {0, 7, 127, 144, 144, 144, 144, 144, 144, 144, 255};
    std::copy(std::begin(from138), std::end(from138), params.begin() + 138);
    params[160] = 90;
    params[174] = 96;
    params[175] = 36;
    params[176] = 72;
    params[177] = 0;
    // Nothing was queued for the name box, so the preset is stored, filled with blanks to twelve
    // characters.
    const std::string name = "FZ voice    ";
    std::copy(name.begin(), name.end(), params.begin() + 178);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 192), params);

    EXPECT_EQ(Bytes(file.begin() + 192, file.begin() + 1000), Bytes(808, 0));
    // The total of 3 kilobytes and the wave size of 2 agree with the file size; eight zero bytes
    // then lead up to the samples at 1024.
    EXPECT_EQ(Bytes(file.begin() + 1000, file.begin() + 1024),
              (Bytes{0x68, 0x90, 0x67, 0x1C, 1, 0, 1, 0, 1, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 1024, file.begin() + 3024), samples);
    // 1024 + 2000 = 3024, which leaves 48 zero bytes up to the kilobyte boundary.
    EXPECT_EQ(Bytes(file.begin() + 3024, file.end()), Bytes(48, 0));

    ASSERT_EQ(host_.inputs.size(), 1u);
    EXPECT_EQ(host_.inputs[0].caption, "FZ file name");
    EXPECT_EQ(host_.inputs[0].prompt, "Please enter a voice name (max 12 characters)");
    EXPECT_EQ(host_.inputs[0].preset, "FZ voice");
}

// 512 samples are exactly 1024 bytes. Rounding up must not add an empty kilobyte, so the header
// says 2 in total and 1 of samples.
TEST_F(FZVoiceSave, ExactlyOneKilobyteOfSamplesNeedsNoPadding) {
    const Bytes file = Save(TAudioInfo{1, 1, 36000, 16, 0, 512, "", ""}, Ramp16(512));
    ASSERT_EQ(file.size(), 2048u);
    EXPECT_EQ(At16(file, 1010), 2);
    EXPECT_EQ(At16(file, 1012), 1);
    EXPECT_EQ(At32(file, 4), 510u);
}

struct RateCode {
    std::int32_t rate;
    std::uint8_t code;
};

class FZRateCodes : public FZVoiceSave, public ::testing::WithParamInterface<RateCode> {};

TEST_P(FZRateCodes, MarkTheRateBand) {
    const Bytes file = Save(TAudioInfo{1, 1, GetParam().rate, 16, 0, 4, "", ""}, Ramp16(4));
    EXPECT_EQ(file[177], GetParam().code);
}

// Each limit is tested on both sides: rates above 30000 get code 0, rates above 13500 up to 30000
// get code 1, and 13500 or less gets code 2.
INSTANTIATE_TEST_SUITE_P(Boundaries, FZRateCodes,
                         ::testing::Values(RateCode{44100, 0}, RateCode{30001, 0}, RateCode{30000, 1},
                                           RateCode{13501, 1}, RateCode{13500, 2}, RateCode{8000, 2}));

struct NameCase {
    const char* answer;   // nullptr: the box is cancelled
    const char* stored;
};

class FZVoiceNames : public FZVoiceSave, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FZVoiceNames, AreBlankFilledAndCutToTwelve) {
    // A null answer is not queued, which is how the cancelled box is played; an empty string is
    // queued and counts as an answer.
    if (GetParam().answer) host_.inputAnswers.push_back(GetParam().answer);
    const Bytes file = Save(TAudioInfo{1, 1, 36000, 16, 0, 10, "", ""}, Ramp16(10));
    EXPECT_EQ(Text(file, 178, 12), GetParam().stored);
    // The name fills 178 to 189 exactly, and the byte after it must stay zero even when the answer
    // was too long.
    EXPECT_EQ(file[190], 0);
}

// Cancelling keeps the preset, while an empty answer stores twelve blanks.
INSTANTIATE_TEST_SUITE_P(Names, FZVoiceNames,
                         ::testing::Values(NameCase{"SNARE", "SNARE       "},
                                           NameCase{"ABCDEFGHIJKLMNO", "ABCDEFGHIJKL"},
                                           NameCase{nullptr, "FZ voice    "}, NameCase{"", "            "},
                                           // a two-byte character that the cut would split is left out
                                           NameCase{"ABCDEFGHIJK\xC3\xA9", "ABCDEFGHIJK "}));

TEST_F(FZVoiceSave, MixesStereoToMonoWithoutTouchingTheSource) {
    std::vector<std::int16_t> values;
    for (int i = 0; i < 1000; ++i) {
        // Left and right have opposite signs and different sizes, so a file holding only one
        // channel would not match. Each frame sums to i * 10, and all values stay within 16 bits.
        values.push_back(static_cast<std::int16_t>(i * 20));
        values.push_back(static_cast<std::int16_t>(-i * 10));
    }
    Bytes samples;
    for (std::int16_t v : values) {
        samples.push_back(static_cast<std::uint8_t>(v & 0xFF));
        samples.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    }
    const Bytes original = samples;
    const TAudioInfo info{1, 2, 44100, 16, 44, 2000, "in.wav", "PCM"};
    const Bytes file = Save(info, samples);
    // The saver is handed the caller's own samples, so the mix has to happen in a copy.
    EXPECT_EQ(samples, original);
    ASSERT_EQ(file.size(), 3072u);
    // 2000 stereo samples mix down to 1000, so the size and the positions match those of a mono
    // sound of that length.
    EXPECT_EQ(At16(file, 1012), 2);
    EXPECT_EQ(At32(file, 4), 998u);
    EXPECT_EQ(At32(file, 12), 996u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(static_cast<std::int16_t>(At16(file, 1024 + 2 * i)), i * 10 * 19 / 40) << i;
}

// The order of the two steps shows in the numbers. Widened first, 255 becomes 32512 and the pair
// mixes to 65024 * 19 / 40 = 30886. Mixed in 8 bits first, it would be 248 and widen to only
// 30720.
TEST_F(FZVoiceSave, WidensEightBitStereoFirst) {
    const Bytes samples = {255, 255, 128, 128, 0, 0};
    const Bytes file = Save(TAudioInfo{1, 2, 22050, 8, 44, 6, "", ""}, samples);
    EXPECT_EQ(file[177], 1);
    // Six samples are three frames, and three less 2 is 1.
    EXPECT_EQ(At32(file, 4), 1u);
    EXPECT_EQ(static_cast<std::int16_t>(At16(file, 1024)), 30886);
    EXPECT_EQ(static_cast<std::int16_t>(At16(file, 1026)), 0);
    EXPECT_EQ(static_cast<std::int16_t>(At16(file, 1028)), -31129);
    EXPECT_EQ(At16(file, 1030), 0);
}

struct Refusal {
    const char* what;
    TAudioInfo info;
    const char* message;
};

class FZVoiceRefusals : public FZVoiceSave, public ::testing::WithParamInterface<Refusal> {};

// Refused before the name is asked for and before anything is created.
TEST_P(FZVoiceRefusals, ShowTheirReasonAndCreateNothing) {
    // Several cases claim far more samples than these four bytes hold, so a refusal must come
    // before the samples are read.
    const std::uint8_t samples[4] = {};
    const std::string name = dir_.File("voice.fzv");
    const HandlerResult result = SaveFZVoice(name, GetParam().info, samples, host_);
    EXPECT_TRUE(result.IsFailed());
    EXPECT_EQ(result.message, GetParam().message);
    EXPECT_TRUE(host_.messages.empty()) << "the front end shows the refusal, once";
    EXPECT_TRUE(host_.inputs.empty());
    EXPECT_FALSE(std::filesystem::exists(name));
}

// HalfAFrame has one sample for two channels, which makes no whole frame and counts as empty.
// TooLong is one sample past the limit at 512 mono samples a kilobyte; TooLongStereo is one frame
// past it, as a kilobyte of mono output takes 1024 stereo samples.
INSTANTIATE_TEST_SUITE_P(
    Sounds, FZVoiceRefusals,
    ::testing::Values(
        Refusal{"Compressed", {2, 1, 36000, 16, 0, 2, "", ""}, "Compressed file formats are not supported yet :("},
        Refusal{"FortyBit", {1, 1, 36000, 40, 0, 1, "", ""}, kFZUnsupportedSampleText},
        Refusal{"SixteenBitFloat", {3, 1, 36000, 16, 0, 1, "", ""}, kFZUnsupportedSampleText},
        Refusal{"NoChannels", {1, 0, 36000, 16, 0, 2, "", ""}, kFZUnsupportedSampleText},
        Refusal{"Empty", {1, 1, 36000, 16, 0, 0, "", ""}, kFZEmptySoundText},
        Refusal{"HalfAFrame", {1, 2, 36000, 16, 0, 1, "", ""}, kFZEmptySoundText},
        Refusal{"TooLong", {1, 1, 36000, 16, 0, kFZMaxWaveSize * 512 + 1, "", ""}, kFZTooLongText},
        Refusal{"TooLongStereo", {1, 2, 36000, 16, 0, kFZMaxWaveSize * 1024 + 2, "", ""}, kFZTooLongText}),
    [](const ::testing::TestParamInfo<Refusal>& p) { return std::string(p.param.what); });

TEST_F(FZVoiceSave, TheLongestSoundFitsTheSizeFields) {
    const std::int32_t count = kFZMaxWaveSize * 512;
    const Bytes samples(static_cast<std::size_t>(count) * 2, 0x11);
    const Bytes file = Save(TAudioInfo{1, 1, 36000, 16, 0, count, "", ""}, samples);
    ASSERT_EQ(file.size(), (kFZMaxWaveSize + 1u) * 1024u);
    // The total is one more than the wave size and is compared as a signed 16-bit number, so the
    // limit must leave room for that extra kilobyte.
    EXPECT_EQ(static_cast<std::int16_t>(At16(file, 1010)), kFZMaxWaveSize + 1);
    EXPECT_EQ(At16(file, 1012), kFZMaxWaveSize);
}

// A file size limit makes the write fail part-way, as a full disk would.
TEST_F(FZVoiceSave, AFailedWriteIsAnErrorAndLeavesTheOldFile) {
    const std::string name = dir_.File("voice.fzv");
    WriteBytes(name, Bytes{1, 2, 3});
    const Bytes samples = Ramp16(1000);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Less than the 3072 bytes the file needs, so the limit is hit during the write.
    small.rlim_cur = 2000;
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
    // saver can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(SaveFZVoice(name, TAudioInfo{1, 1, 36000, 16, 0, 1000, "", ""}, samples.data(), host_),
                 std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the signal setting belong to the whole process, so both are put back before
    // later tests write files.
    std::signal(SIGXFSZ, previous);
    // The old bytes can survive only if the new file is built under another name, and the count of
    // one entry shows that it was removed again after the failure.
    EXPECT_EQ(ReadBytes(name), (Bytes{1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1) << "a partial file left behind";
}

// Keeps the record and the block of the latest load for the test to look at. A result that is
// neither done nor declined has its message collected, because a plain false does not tell a
// decline from a failure.
class FZVoiceLoad : public ::testing::Test {
protected:
    HandlerResult Load(const Bytes& file) {
        const std::string name = dir_.File("in.fzv");
        WriteBytes(name, file);
        // Drops the block of an earlier load, so a block found afterwards can only come from this
        // one.
        samples_.reset();
        const HandlerResult result = LoadFZVoice(name, info_, samples_);
        if (!result.IsDone() && !result.IsDeclined()) failures_.push_back(result.message);
        return result;
    }
    ScratchDir dir_;
    RecordingHost host_;
    std::vector<std::string> failures_;   // what the loader failed with, rather than declined
    TAudioInfo info_;
    SampleBuffer samples_;
};

TEST_F(FZVoiceLoad, TakesAReceivedVoiceAsItStands) {
    const Bytes file = VoiceFile(8, 1);
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(info_.FormatTag, 1);
    EXPECT_EQ(info_.Channels, 1);
    EXPECT_EQ(info_.BitsPerSample, 16);
    EXPECT_EQ(info_.SampleRate, 18000);
    // Eight kilobytes at two bytes a sample make 4096 samples.
    EXPECT_EQ(info_.SampleCount, 4096);
    EXPECT_EQ(info_.DataOffset, 1024);
    EXPECT_EQ(info_.FileName, dir_.File("in.fzv"));
    EXPECT_EQ(info_.FormatName, "Casio FZ Voice File");
    EXPECT_EQ(Bytes(samples_.get(), samples_.get() + 8192), Bytes(file.begin() + 1024, file.end()));
}

struct RateOfCode {
    std::uint8_t code;
    std::int32_t rate;
};

class FZVoiceRates : public FZVoiceLoad, public ::testing::WithParamInterface<RateOfCode> {};

TEST_P(FZVoiceRates, ComeFromByte177) {
    ASSERT_TRUE(Load(VoiceFile(1, GetParam().code)));
    EXPECT_EQ(info_.SampleRate, GetParam().rate);
}

// Codes 3 and 255 name no rate of their own and fall back to 36000, the rate of code 0.
INSTANTIATE_TEST_SUITE_P(Codes, FZVoiceRates,
                         ::testing::Values(RateOfCode{0, 36000}, RateOfCode{1, 18000}, RateOfCode{2, 9000},
                                           RateOfCode{3, 36000}, RateOfCode{255, 36000}));

TEST_F(FZVoiceLoad, DeclinesOtherDumpsAndForeignFiles) {
    EXPECT_FALSE(Load(VoiceFile(1, 0, 0)));   // full
    EXPECT_FALSE(Load(VoiceFile(1, 0, 2)));   // bank
    EXPECT_FALSE(Load(VoiceFile(1, 0, 3)));   // effect
    EXPECT_FALSE(Load(VoiceFile(1, 0, 1, 2)));
    Bytes noMagic = VoiceFile(1, 0);
    noMagic[1003] = 0x1D;
    EXPECT_FALSE(Load(noMagic));
    // The header ends at 1016, so 1015 bytes are one too few. The second such file below is cut
    // from a valid voice, so there only its length can be the reason to decline.
    EXPECT_FALSE(Load(Bytes(1015, 0)));
    const Bytes voice = VoiceFile(1, 0);
    EXPECT_FALSE(Load(Bytes(voice.begin(), voice.begin() + 1015)));
    Bytes negative = VoiceFile(1, 0);
    // Makes the wave size 0x8001, which is negative as a signed 16-bit number.
    negative[1013] = 0x80;
    EXPECT_FALSE(Load(negative));
    EXPECT_FALSE(samples_);
    // All of these must be declines, since a failure would also have passed the EXPECT_FALSE
    // checks above.
    EXPECT_TRUE(failures_.empty());
}

TEST_F(FZVoiceLoad, ACutFileLoadsTheWholeSamplesItHolds) {
    const Bytes whole = VoiceFile(4, 0);
    // 301 bytes of samples hold 150 whole ones, and the odd last byte is dropped.
    ASSERT_TRUE(Load(Bytes(whole.begin(), whole.begin() + 1024 + 301)));
    EXPECT_EQ(info_.SampleCount, 150);
    EXPECT_EQ(Bytes(samples_.get(), samples_.get() + 300), Bytes(whole.begin() + 1024, whole.begin() + 1324));
    // The header is complete but no sample follows, which still loads, as a sound of length 0.
    ASSERT_TRUE(Load(Bytes(whole.begin(), whole.begin() + 1020)));
    EXPECT_EQ(info_.SampleCount, 0);
}

TEST_F(FZVoiceLoad, AnOversizedWaveSizeReadsOnlyTheFile) {
    Bytes file = VoiceFile(1, 0);
    // The header now claims 32767 kilobytes while the file holds one. The count has to come from
    // what is really there: 1024 bytes, or 512 samples.
    file[1012] = 0xFF;
    file[1013] = 0x7F;
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(info_.SampleCount, 512);
}

TEST_F(FZVoiceLoad, ReadsOnlyTheWaveSizeOfALongerFile) {
    Bytes file = VoiceFile(2, 0);
    // The file still holds two kilobytes of samples, but the header now claims one, and the
    // smaller of the two decides.
    file[1012] = 1;
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(info_.SampleCount, 512);
}

TEST_F(FZVoiceLoad, ReadsBackWhatWasSaved) {
    const Bytes samples = Ramp16(700);
    const std::string name = dir_.File("round.fzv");
    ASSERT_TRUE(SaveFZVoice(name, TAudioInfo{1, 1, 22050, 16, 0, 700, "", ""}, samples.data(), host_));
    ASSERT_TRUE(LoadFZVoice(name, info_, samples_));
    // The format does not give back everything: 22050 Hz is stored as code 1 and returns as 18000,
    // and 700 samples return as 1024, since 1400 bytes are padded to 2048 with 648 zeros.
    EXPECT_EQ(info_.SampleRate, 18000);
    EXPECT_EQ(info_.SampleCount, 1024);
    EXPECT_EQ(Bytes(samples_.get(), samples_.get() + 1400), samples);
    EXPECT_EQ(Bytes(samples_.get() + 1400, samples_.get() + 2048), Bytes(648, 0));
}

} // namespace
} // namespace morvadel::testing
