// Conversions from file to file a slice at a time: the same bytes as loading the whole
// sound and saving it, the same record from the header alone as from a whole load, and
// sounds too long for a format refused before a sample is read.

#include "AudioTestSupport.h"

#include "audio/SampleStream.h"
#include "audio/Sound.h"
#include "audio/WavUnit.h"
#include "platform/WaveOut.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace morvadel::testing {
namespace {

void Put16BE(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void Put32BE(Bytes& b, std::uint32_t v) {
    Put16BE(b, v >> 16);
    Put16BE(b, v & 0xFFFF);
}

// Samples of every value, no two slices alike.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t x = 12345;
    for (std::uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// A 16-bit big-endian AIFF file of frames x channels samples.
Bytes Aiff(std::uint16_t channels, std::uint32_t frames, const Bytes& data) {
    Bytes b = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18};
    Put16BE(b, channels);
    Put32BE(b, frames);
    Put16BE(b, 16);
    const std::uint8_t rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), rate44100, rate44100 + 10);
    b.insert(b.end(), {'S', 'S', 'N', 'D'});
    Put32BE(b, static_cast<std::uint32_t>(data.size() + 8));
    Put32BE(b, 0);
    Put32BE(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes WavFile(std::int32_t channels, std::int32_t bits, std::int32_t count) {
    ScratchDir dir;
    RecordingHost host;
    const Bytes samples = Pattern(static_cast<std::size_t>(count) * (bits / 8));
    const std::string name = dir.File("s.wav");
    if (!SaveWave(name, TAudioInfo{1, channels, 22050, bits, 0, count, "", ""}, samples.data(), host))
        throw std::runtime_error("could not write the fixture");
    return ReadBytes(name);
}

struct Case {
    std::string name;
    std::string extension;
    Bytes file;
};

std::vector<Case> Cases() {
    constexpr std::int32_t kLong = static_cast<std::int32_t>(kSliceBytes) + 777;  // more than a slice of samples
    std::vector<Case> cases = {
        {"Wav8BitMonoOdd", "wav", WavFile(1, 8, 1001)},
        {"Wav8BitStereoLong", "wav", WavFile(2, 8, 2 * kLong)},
        {"Wav16BitStereoPartialFrame", "wav", WavFile(2, 16, kLong + 1)},
        {"Wav16BitMonoOddLong", "wav", WavFile(1, 16, kLong | 1)},
        {"Wav24BitThreeChannels", "wav", WavFile(3, 24, 3 * 4099 + 2)},
        {"Aiff16BitStereoLong", "aif", Aiff(2, kLong / 2, Pattern(static_cast<std::size_t>(kLong / 2) * 4))},
    };
    // A TX16W file of a whole last group and one of a single byte; an FZ voice cut short.
    Bytes tx = {'L', 'M', '8', '9', '5', '3'};
    tx.resize(32, 0);
    tx[23] = 1;
    Bytes txData = Pattern(3 * 50001 + 1);
    tx.insert(tx.end(), txData.begin(), txData.end());
    cases.push_back({"Tx16wShortLastGroup", "txw", tx});
    Bytes fz(1024 + 2 * 9000 + 1, 0);
    const std::uint8_t header[] = {0x68, 0x90, 0x67, 0x1C, 1, 0, 1, 0, 1, 0, 19, 0, 18, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), fz.begin() + 1000);
    const Bytes fzData = Pattern(fz.size() - 1024);
    std::copy(fzData.begin(), fzData.end(), fz.begin() + 1024);
    cases.push_back({"FzVoiceCutShort", "fzv", fz});
    return cases;
}

class Streamed : public ::testing::TestWithParam<Case> {
protected:
    ScratchDir dir_;
    RecordingHost host_;
    NoWaveOutSystem waveOut_;
};

TEST_P(Streamed, WritesWhatAWholeLoadAndSaveWrite) {
    const std::string in = dir_.File("in." + GetParam().extension);
    WriteBytes(in, GetParam().file);
    // The same name in two folders, since a refusal names the file.
    ScratchDir wholeDir, streamedDir;
    for (const std::string target : {"fzv", "txw", "wav"}) {
        SCOPED_TRACE(target);
        TSound sound(waveOut_, host_);
        ASSERT_TRUE(sound.LoadFromFile(in));
        const HandlerResult whole = sound.SaveToFile(wholeDir.File("out." + target));
        const HandlerResult streamed = ConvertSoundFile(SoundFormats(), in, streamedDir.File("out." + target), host_);
        EXPECT_EQ(streamed.outcome, whole.outcome);
        EXPECT_EQ(streamed.message, whole.message);
        if (whole.IsDone()) {
            EXPECT_EQ(ReadBytes(streamedDir.File("out." + target)), ReadBytes(wholeDir.File("out." + target)));
        }
    }
}

TEST_P(Streamed, HeaderAloneGivesTheRecordOfAWholeLoad) {
    const std::string in = dir_.File("in." + GetParam().extension);
    WriteBytes(in, GetParam().file);
    TSound sound(waveOut_, host_);
    ASSERT_TRUE(sound.LoadFromFile(in));
    TAudioInfo info;
    std::unique_ptr<SampleSource> samples;
    ASSERT_TRUE(OpenSoundFile(SoundFormats(), in, info, samples));
    const TAudioInfo& loaded = sound.AudioInfo();
    EXPECT_EQ(std::vector<std::int32_t>({info.FormatTag, info.Channels, info.SampleRate, info.BitsPerSample,
                                         info.DataOffset, info.SampleCount}),
              std::vector<std::int32_t>({loaded.FormatTag, loaded.Channels, loaded.SampleRate,
                                         loaded.BitsPerSample, loaded.DataOffset, loaded.SampleCount}));
    EXPECT_EQ(info.FileName, loaded.FileName);
    EXPECT_EQ(info.FormatName, loaded.FormatName);
}

INSTANTIATE_TEST_SUITE_P(Sources, Streamed, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

// A header that claims far more samples than the target takes, over a file that holds
// none of them: the refusal comes from the header, so no read runs short.
TEST(StreamedRefusal, TooLongForTheTargetIsRefusedFromTheHeader) {
    ScratchDir dir;
    RecordingHost host;
    struct Row {
        std::string target;
        std::string message;
    };
    for (const Row& row : {Row{"fzv", "The sound is too long to be saved as an FZ voice file."},
                           Row{"txw", "Sample data size exceeds 262016 samples.\r\rCould not save out.txw"}}) {
        SCOPED_TRACE(row.target);
        Bytes head = WavFile(2, 16, 4);
        head.resize(44);
        const std::uint32_t claimed = 400u << 20;
        for (int i = 0; i < 4; ++i) head[40 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
        const std::string in = dir.File("long.wav");
        WriteBytes(in, head);
        std::filesystem::resize_file(in, 44 + std::uintmax_t{claimed});  // a sparse file of silence
        const HandlerResult r = ConvertSoundFile(SoundFormats(), in, dir.File("out." + row.target), host);
        EXPECT_TRUE(r.IsFailed());
        EXPECT_EQ(r.message, row.message);
        EXPECT_FALSE(std::filesystem::exists(dir.File("out." + row.target)));
    }
}

// A source cut short after its header was read: the conversion fails with the reason and
// an earlier file of the target's name stays as it was, for raw and converted samples.
TEST(StreamedRefusal, ASourceCutShortFailsAndKeepsTheEarlierTarget) {
    RecordingHost host;
    for (const std::string target : {"wav", "fzv", "txw"}) {
        SCOPED_TRACE(target);
        ScratchDir dir;
        const std::string in = dir.File("in.wav");
        WriteBytes(in, WavFile(1, 16, 200000));
        const std::string out = dir.File("out." + target);
        const Bytes earlier = {'k', 'e', 'p', 't'};
        WriteBytes(out, earlier);
        TAudioInfo info;
        std::unique_ptr<SampleSource> samples;
        ASSERT_TRUE(OpenSoundFile(SoundFormats(), in, info, samples));
        std::filesystem::resize_file(in, 44 + 1000);
        const HandlerResult r = SaveSoundFile(SoundFormats(), out, info, *samples, host);
        EXPECT_TRUE(r.IsFailed());
        EXPECT_NE(r.message.find("ended before its samples did"), std::string::npos) << r.message;
        EXPECT_EQ(ReadBytes(out), earlier);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary file left";
    }
}

// A whole load takes what the samples really are, not what the header claims: a
// compressed file's frame count can claim gigabytes that a few hundred bytes never hold.
namespace claimed {

struct Case {
    const char* label;
    std::int32_t claimed;   // the header's sample count
    std::size_t real;       // the samples the source gives
};

const Case* current = nullptr;

// 16-bit samples whose value is their index, up to the case's real count.
class IndexSource final : public SampleSource {
public:
    IndexSource() : SampleSource(2) {}
    std::size_t Read(std::uint8_t* dest, std::size_t count) override {
        const std::size_t n = std::min(count, current->real - next_);
        for (std::size_t i = 0; i < n; ++i, ++next_) {
            dest[2 * i] = static_cast<std::uint8_t>(next_);
            dest[2 * i + 1] = static_cast<std::uint8_t>(next_ >> 8);
        }
        return n;
    }

private:
    std::size_t next_ = 0;
};

HandlerResult Open(const std::string&, TAudioInfo& info, std::unique_ptr<SampleSource>& samples) {
    info.FormatTag = 1;
    info.Channels = 1;
    info.SampleRate = 44100;
    info.BitsPerSample = 16;
    info.SampleCount = current->claimed;
    samples = std::make_unique<IndexSource>();
    return HandlerResult::Done();
}

class LoadWholeTest : public ::testing::TestWithParam<Case> {};

// Loads the case's sound and checks every sample count and value it can; true when all hold.
bool LoadsWhatComes() {
    TAudioInfo info;
    SampleBuffer buffer;
    if (!LoadWhole(&Open, "claims.flac", info, buffer).IsDone()) return false;
    const std::size_t expected = std::min<std::size_t>(current->real, static_cast<std::size_t>(current->claimed));
    if (static_cast<std::size_t>(info.SampleCount) != expected) return false;
    for (std::size_t i : {std::size_t{0}, expected / 2, expected - 1})
        if (static_cast<std::uint16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8) != static_cast<std::uint16_t>(i))
            return false;
    return true;
}

// The load within 2 GB of address space, where taking the claimed count at once cannot
// be had; ends the process with 0 when it held.
[[noreturn]] void LoadWithinTwoGigabytes() {
    const std::uint64_t twoGigabytes = std::uint64_t{2} << 30;
    const rlimit limit{twoGigabytes, twoGigabytes};
    ::setrlimit(RLIMIT_AS, &limit);
    bool ok = false;
    try {
        ok = LoadsWhatComes();
    } catch (const std::exception&) {
    }
    std::_Exit(ok ? 0 : 1);
}

TEST_P(LoadWholeTest, TakesTheSamplesThatComeNotTheCountClaimed) {
    current = &GetParam();
    EXPECT_EXIT(LoadWithinTwoGigabytes(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Stream, LoadWholeTest,
    ::testing::Values(Case{"FarMoreClaimedThanThere", INT32_MAX - 1, 10},
                      Case{"MoreThanTheFirstBlockAndLessThanClaimed", 50'000'000, 40'000'000},
                      Case{"MoreThanTheFirstBlockAndAllThatIsClaimed", 40'000'000, 40'000'000},
                      Case{"FewerClaimedThanThere", 1000, 5000}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace claimed
} // namespace
} // namespace morvadel::testing
