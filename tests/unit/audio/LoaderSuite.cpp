// One suite over every loader: each takes its own fixture, declines the others',
// and survives every truncation of its fixture.

#include "AudioTestSupport.h"

#include "audio/WavUnit.h"
#include "audio/fzunit.h"

#include <gtest/gtest.h>

#include <set>


namespace morvadel::testing {
namespace {

// 1000 16-bit mono samples at 36000 Hz, a ramp that wraps, so every byte value occurs.
Bytes FZVoiceFixture() {
    TAudioInfo info{1, 1, 36000, 16, 0, 1000, "", ""};
    Bytes samples(2000);
    // The step of 7 is odd, so each run of 256 bytes holds every byte value once.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
    return SaveToBytes(SaveFZVoice, info, samples.data(), "fzv");
}

// Repeats the formula of FZVoiceFixture for the first 2000 bytes; the two must change together.
void CheckFZVoice(const TAudioInfo& info, const std::uint8_t* samples) {
    EXPECT_EQ(info.Channels, 1);
    EXPECT_EQ(info.BitsPerSample, 16);
    EXPECT_EQ(info.SampleRate, 36000);
    EXPECT_EQ(info.SampleCount, 1024);   // whole kilobytes: the zeros after the 1000 samples
    EXPECT_EQ(info.DataOffset, 1024);
    EXPECT_EQ(info.FormatName, "Casio FZ Voice File");
    for (std::size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(samples[i], static_cast<std::uint8_t>(i * 7)) << "byte " << i;
}

// Adds a row to LoaderCases(), which drives all the tests below: a name, the file extension, the
// loader, the function that makes its fixture and an optional closer check.
MORVADEL_LOADER_CASE({"FZVoice", "fzv", LoadFZVoice, FZVoiceFixture, CheckFZVoice});

// 300 frames of 16-bit stereo at 22050 Hz.
Bytes WaveFixture() {
    // The count is in samples, 300 frames times 2 channels, and two bytes each make the 1200 bytes
    // below.
    TAudioInfo info{1, 2, 22050, 16, 0, 600, "", ""};
    Bytes samples(1200);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 5 + 1);
    return SaveToBytes(SaveWave, info, samples.data(), "wav");
}

// With no check function the row still goes through the general tests; AcceptsItsOwnFixture skips
// the extra step.
MORVADEL_LOADER_CASE({"Wave", "wav", LoadWave, WaveFixture, nullptr});

// Reads every byte the record says the block holds, so a short block shows under ASan.
unsigned TouchAll(const TAudioInfo& info, const std::uint8_t* samples) {
    unsigned sum = 0;
    // The bound comes from the record, not from the block, so a record that claims more than was
    // allocated leads to a read past the end.
    for (std::int64_t i = 0; i < DataSize(info); ++i) sum += samples[i];
    return sum;
}

class LoaderSuite : public ::testing::TestWithParam<LoaderCase> {
protected:
    ScratchDir dir_;
};

TEST_P(LoaderSuite, AcceptsItsOwnFixture) {
    const LoaderCase& row = GetParam();
    const std::string name = dir_.File("own." + row.extension);
    WriteBytes(name, row.makeFixture());
    TAudioInfo info;
    SampleBuffer samples;
    ASSERT_TRUE(row.loader(name, info, samples).IsDone());
    ASSERT_TRUE(samples);
    EXPECT_EQ(info.FormatTag, 1);
    EXPECT_EQ(info.FileName, name);
    EXPECT_GT(info.SampleCount, 0);
    EXPECT_FALSE(info.FormatName.empty());
    TouchAll(info, samples.get());
    if (row.check) row.check(info, samples.get());
}

// Writes every other row's fixture under this loader's own extension, so the loader has to
// recognise its files by their contents.
TEST_P(LoaderSuite, DeclinesTheOtherFixtures) {
    const LoaderCase& row = GetParam();
    for (const LoaderCase& other : LoaderCases()) {
        // Rows are told apart by loader function, so two rows for the same loader do not test each
        // other.
        if (other.loader == row.loader) continue;
        const std::string name = dir_.File("other-" + other.name + "." + row.extension);
        WriteBytes(name, other.makeFixture());
        TAudioInfo info;
        SampleBuffer samples;
        // Starting from Done makes the check below fail as well if the loader throws and never
        // assigns a result.
        HandlerResult result = HandlerResult::Done();
        EXPECT_NO_THROW(result = row.loader(name, info, samples)) << other.name;
        EXPECT_TRUE(result.IsDeclined()) << row.name << " did not decline the fixture of " << other.name
                                         << ": " << result.message;
        EXPECT_FALSE(samples) << "a block left behind after declining";
    }
}

TEST_P(LoaderSuite, SurvivesEveryTruncation) {
    const LoaderCase& row = GetParam();
    const Bytes whole = row.makeFixture();
    const std::string name = dir_.File("cut." + row.extension);
    // Begins with an empty file and ends one byte short of the whole. A cut file may load with
    // what is left or may not load, but it must not throw.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        WriteBytes(name, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        TAudioInfo info;
        SampleBuffer samples;
        bool loaded = false;
        ASSERT_NO_THROW(loaded = row.loader(name, info, samples).IsDone()) << "length " << length;
        if (!loaded) {
            // Whoever gets a result other than done must not find a half-filled block.
            ASSERT_FALSE(samples) << "a block left behind when not done, length " << length;
            continue;
        }
        // A sound of length 0 is allowed here, for example a voice cut right after its header, but
        // even then the block pointer must be set.
        ASSERT_TRUE(samples) << "length " << length;
        ASSERT_GE(info.SampleCount, 0) << "length " << length;
        TouchAll(info, samples.get());
    }
}

// The row's name becomes part of the test name, so it has to be unique and may use only letters
// and digits.
std::string RowName(const ::testing::TestParamInfo<LoaderCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Loaders, LoaderSuite, ::testing::ValuesIn(LoaderCases()), RowName);

// Compares the loaders the program has registered with those in the rows, by function pointer. A
// newly registered loader fails here until it is given a MORVADEL_LOADER_CASE.
TEST(LoaderSuiteRows, EveryRegisteredLoaderHasARow) {
    std::set<LoadProc> covered;
    for (const LoaderCase& row : LoaderCases()) covered.insert(row.loader);
    for (const TSoundFormats& entry : SoundFormats().LoadFormats())
        EXPECT_TRUE(covered.count(entry.Handler)) << "no loader suite row for " << entry.Extension;
}

} // namespace
} // namespace morvadel::testing
