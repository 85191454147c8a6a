// morvadel-cli play: the file comes back whole from the chosen device, Ctrl+C stops
// it, and bad requests get their exit codes and messages.

#include "tests/integration/playback/PlaybackSupport.h"

#include <csignal>
#include <fstream>
#include <cmath>
#include <iostream>

namespace morvadel {
namespace {

using testing::Capture;
using testing::MakeSweep;
using testing::PrivateSink;
using testing::TempFolder;
using testing::TestSound;

// Runs the command-line program as a separate process and judges it by its exit status, its stderr
// text and what a recorder on a private sink heard. The rate cases wait for the process to end and
// compare the recording with the generated sweep, while the Ctrl+C case runs it in the background,
// signals it during the sound and measures how much came out. The refusal cases need no sink and
// look only at status and message. In the sound tests the capture must have started before the
// program does, or the beginning of the sound would be missing.
const std::string kCli = MORVADEL_CLI;

// One format to play; the test takes both the WAV file's format and its own name suffix from it.
struct Case {
    int rate;
    int bits;
};
class CliPlayRates : public ::testing::TestWithParam<Case> {};

TEST_P(CliPlayRates, PlaysTheWholeFileOnTheNamedDeviceAndReturnsAfterIt) {
    MORVADEL_REQUIRE_PULSE();
    const Case c = GetParam();
    PrivateSink sink;
    ASSERT_TRUE(sink.ok());
    TempFolder folder;
    TestSound sound = MakeSweep(c.rate, 1, c.bits, 0.6);
    testing::WriteWav(folder / "sound.wav", sound);

    // The recorder listens on the same sink that --device names, so sound sent to another device
    // would not be in the recording.
    Capture capture(sink.name(), folder / "cap.wav");
    ASSERT_TRUE(capture.started());
    const testing::ProcessResult play = testing::RunProcess({kCli, "play", folder / "sound.wav", "--device", sink.name()});
    EXPECT_EQ(play.status, 0) << play.Describe();
    // Returning means played: what the recorder gets from here on is the sink's latency only.
    capture.Stop();
    EXPECT_NE(play.err.find("Ready"), std::string::npos) << play.err;

    // Both rates are passed because the recording's rate is the recorder's and need not be that of
    // the file.
    testing::Match m = testing::Compare(capture.samples[0], capture.rate, sound.reference[0], c.rate);
    std::cout << "[ measure ] morvadel-cli play " << c.rate << " Hz " << c.bits << " bit: " << m.Describe() << std::endl;
    EXPECT_GE(m.correlation, 0.99) << m.Describe();
    // The tail is judged separately, since a missing end can be too short to pull the correlation
    // of the whole sound below 0.99.
    EXPECT_GE(m.tailCorrelation, 0.99) << "the end is missing: " << m.Describe();
    EXPECT_TRUE(m.whole) << m.Describe();
}

INSTANTIATE_TEST_SUITE_P(Rates, CliPlayRates, ::testing::Values(Case{.rate = 36000, .bits = 16}, Case{.rate = 44100, .bits = 16},
                                                           Case{.rate = 18000, .bits = 8}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique: the first case becomes 36000Hz_16bit.
                             return std::to_string(info.param.rate) + "Hz_" + std::to_string(info.param.bits) + "bit";
                         });

TEST(CliPlay, CtrlCStopsPlayback) {
    MORVADEL_REQUIRE_PULSE();
    PrivateSink sink;
    ASSERT_TRUE(sink.ok());
    TempFolder folder;
    TestSound sound = MakeSweep(36000, 1, 16, 4.0);
    testing::WriteWav(folder / "sound.wav", sound);
    Capture capture(sink.name(), folder / "cap.wav");
    ASSERT_TRUE(capture.started());
    testing::BackgroundProcess play;
    ASSERT_TRUE(play.Start({kCli, "play", folder / "sound.wav", "--device", sink.name()}, folder / "out", folder / "err"));
    // Once the status line is out, the sound is playing.
    for (int i = 0; i < 1000 && testing::ReadText(folder / "err").find("Playing") == std::string::npos; ++i)
        testing::WaitUntil([] { return false; }, 5);
    // A condition that is never true turns WaitUntil into a plain pause. This one lets some sound
    // reach the recorder before the signal, so that the check for silence below has something to
    // find.
    testing::WaitUntil([] { return false; }, 500);
    play.Signal(SIGINT);
    // An interrupted play ends with status 1, unlike the 0 of a sound played to its end.
    EXPECT_EQ(play.Wait(std::chrono::seconds(3)), 1);
    capture.Stop();
    std::string err = testing::ReadText(folder / "err");
    EXPECT_NE(err.find("Stopped"), std::string::npos) << err;

    const double heard = testing::HeardSeconds(capture.samples[0], capture.rate);
    // Checked first because a negative result would also pass the upper limit below.
    ASSERT_GE(heard, 0) << "nothing was played";
    EXPECT_LT(heard, 2.5) << "Ctrl+C did not stop the sound";
}

// One bad command line and the answer it must get. The designated initialisers in the list below
// need the fields in this order.
struct Refusal {
    // Becomes the test's name suffix, so it must be unique and free of spaces and punctuation.
    const char* what;
    std::vector<std::string> args;   // after "play"; "$WAV" and "$TEXT" name the test's files
    int exitCode;
    const char* message;             // part of stderr
};

class CliPlayRefusals : public ::testing::TestWithParam<Refusal> {};

// Nothing here asks for a sound server, so a case added to the list must not depend on a device
// being present.
TEST_P(CliPlayRefusals, ExitWithTheirCodeAndMessage) {
    const Refusal& r = GetParam();
    TempFolder folder;
    testing::WriteWav(folder / "sound.wav", MakeSweep(18000, 1, 16, 0.05));
    // The name ends in .wav on purpose: the refusal has to come from the contents, not from the
    // extension.
    testing::WriteText(folder / "text.wav", "not a sound\n");
    std::vector<std::string> argv = {kCli, "play"};
    // Taken by value because the placeholders are replaced in the copy; the folder's path is not
    // known when the parameter list is built. Only an argument that equals a placeholder entirely
    // is replaced.
    for (std::string a : r.args) {
        if (a == "$WAV") a = folder / "sound.wav";
        if (a == "$TEXT") a = folder / "text.wav";
        argv.push_back(a);
    }
    const testing::ProcessResult run = testing::RunProcess(argv);
    EXPECT_EQ(run.status, r.exitCode) << run.Describe();
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
}

// Status 2 stands for a command line that cannot be understood, status 1 for a well-formed request
// that fails, such as a missing file or an unknown device.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliPlayRefusals,
    ::testing::Values(
        Refusal{.what = "NoFile", .args = {}, .exitCode = 2, .message = "usage: morvadel-cli play"},
        Refusal{.what = "TwoFiles", .args = {"$WAV", "$WAV"}, .exitCode = 2, .message = "usage: morvadel-cli play"},
        Refusal{.what = "UnknownOption",
                .args = {"$WAV", "--volume", "3"},
                .exitCode = 2,
                .message = "usage: morvadel-cli play"},
        Refusal{.what = "MissingFile",
                .args = {"/nonexistent/sound.wav"},
                .exitCode = 1,
                .message = "File not found: '/nonexistent/sound.wav'"},
        Refusal{.what = "NotASound", .args = {"$TEXT"}, .exitCode = 1, .message = "Could not load the file"},
        Refusal{.what = "DeviceOutOfRange",
                .args = {"$WAV", "--device", "99"},
                .exitCode = 1,
                .message = "Specified device identifier is out of range."},
        Refusal{.what = "UnknownDeviceName",
                .args = {"$WAV", "--device", "Nowhere"},
                .exitCode = 1,
                .message = "No wave output device is named 'Nowhere'"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

} // namespace
} // namespace morvadel
