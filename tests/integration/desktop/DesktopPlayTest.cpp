// morvadel started by the desktop's Play verb ("/P" and a WAV file) plays the file
// whole on the default output and stays open afterwards; started so while a window is
// open, it hands the request to that window, which plays it.

#include "app/SingleInstance.h"
#include "tests/integration/playback/PlaybackSupport.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace morvadel {
namespace {

using testing::Capture;
using testing::TempFolder;

// Starts the program with the play verb and checks from outside that the sound really went out.
// StreamsOn asks PulseAudio how many streams play on the "speakers" sink, which tells when playing
// begins and ends, while a Capture records that sink for comparison with the generated sweep. The
// first test has the started process play the file itself; the second opens a window first and has
// a later process pass the file on. In both, the recording must run before the play request, and
// the window must outlive the sound.
const std::string kProgram = MORVADEL_PROGRAM;

// The number of streams PulseAudio is playing on the sink named sink.
int StreamsOn(const std::string& sink) {
    const testing::ProcessResult sinks = testing::RunProcess({"pactl", "list", "short", "sinks"});
    const testing::ProcessResult inputs = testing::RunProcess({"pactl", "list", "short", "sink-inputs"});
    // A failed query gives -1, which satisfies neither the wait for a stream nor the wait for
    // none, so it can't pass for silence.
    if (sinks.status != 0 || inputs.status != 0) return -1;
    std::string index;
    std::istringstream sinkLines(sinks.out);
    for (std::string line; std::getline(sinkLines, line);) {
        std::istringstream fields(line);
        std::string id, name;
        fields >> id >> name;
        // The list of streams names its sink by number, so the name is turned into that number
        // first.
        if (name == sink) index = id;
    }
    int count = 0;
    std::istringstream inputLines(inputs.out);
    for (std::string line; std::getline(inputLines, line);) {
        std::istringstream fields(line);
        std::string id, on;
        fields >> id >> on;
        // An unknown sink leaves index empty and the count at 0.
        if (!index.empty() && on == index) ++count;
    }
    return count;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    return testing::WaitUntil(done, timeoutMs);
}

TEST(DesktopPlay, PlayVerbPlaysTheFileWholeAndTheWindowStays) {
    MORVADEL_REQUIRE_PULSE();
    TempFolder folder;
    const testing::TestSound sound = testing::MakeSweep(44100, 1, 16, 1.0);
    testing::WriteWav(folder / "sweep.wav", sound);
    ::setenv("MORVADEL_REGISTRY_DIR", (folder / "registry").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // Recording starts before the program does, so the beginning of the sweep can't be missed.
    Capture capture("speakers", folder / "cap.wav");
    ASSERT_TRUE(capture.started());
    testing::BackgroundProcess program;
    ASSERT_TRUE(program.Start({kProgram, "/P", folder / "sweep.wav"}, folder / "out", folder / "err"));
    // Its stream appears, and goes once the sound has been played and unloaded.
    EXPECT_TRUE(WaitFor([] { return StreamsOn("speakers") > 0; }, 20000))
        << testing::ReadText(folder / "err");
    // Makes sense only after the wait above: before the program has opened its stream the count is
    // 0 as well.
    EXPECT_TRUE(WaitFor([] { return StreamsOn("speakers") == 0; }, 20000));
    capture.Stop();
    EXPECT_TRUE(program.Running()) << "the program ended: " << testing::ReadText(folder / "err");
    program.Stop(std::chrono::seconds(5));

    // Fatal, because the comparison below indexes the first channel.
    ASSERT_FALSE(capture.samples.empty());
    // Both rates are passed along, since the sink may record at another rate than the file's
    // 44,100 Hz.
    const testing::Match m = testing::Compare(capture.samples[0], capture.rate, sound.reference[0], 44100);
    std::cout << "[ measure ] morvadel /P 44100 Hz 16 bit: " << m.Describe() << std::endl;
    EXPECT_GE(m.correlation, 0.99) << m.Describe();
    // The end is judged by itself, as a short missing piece may hardly lower the correlation of
    // the whole.
    EXPECT_GE(m.tailCorrelation, 0.99) << "the end is missing: " << m.Describe();
    EXPECT_TRUE(m.whole) << m.Describe();
}

TEST(DesktopPlay, PlayVerbOfALaterStartPlaysInTheOpenWindow) {
    MORVADEL_REQUIRE_PULSE();
    TempFolder folder;
    const testing::TestSound sound = testing::MakeSweep(44100, 1, 16, 0.5);
    testing::WriteWav(folder / "sweep.wav", sound);
    ::setenv("MORVADEL_REGISTRY_DIR", (folder / "registry").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string socket = SingleInstance::SocketPath().toStdString();

    testing::BackgroundProcess window;
    ASSERT_TRUE(window.Start({kProgram}, folder / "out", folder / "err"));
    // The socket shows that the window can be reached; a play request started earlier might find
    // nobody to hand the file to.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }, 20000)) << testing::ReadText(folder / "err");
    // Answered without a display and without asking the window.
    const testing::ProcessResult version =
        testing::RunProcess({kProgram, "--version"}, {.env = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}});
    EXPECT_TRUE(version.status == 0 && version.out.starts_with("morvadel ")) << version.Describe();

    Capture capture("speakers", folder / "cap.wav");
    ASSERT_TRUE(capture.started());
    // The file by a name relative to the later start's working folder.
    const testing::ProcessResult later =
        testing::RunProcess({kProgram, "/P", "sweep.wav"}, {.workDir = folder.Path(), .timeout = std::chrono::seconds(30)});
    // The later process must end by itself with 0 within its 30 seconds, unlike the first test's
    // program, which stays open.
    EXPECT_EQ(later.status, 0) << later.Describe();
    std::cout << "[ measure ] morvadel /P handed to the open window in " << later.elapsed.count() << " ms" << std::endl;
    EXPECT_TRUE(WaitFor([] { return StreamsOn("speakers") > 0; }, 20000)) << testing::ReadText(folder / "err");
    EXPECT_TRUE(WaitFor([] { return StreamsOn("speakers") == 0; }, 20000));
    capture.Stop();
    EXPECT_TRUE(window.Running()) << "the window ended: " << testing::ReadText(folder / "err");
    // Stopping must end the window in the regular way, with code 0 and its socket removed, so that
    // no later start finds a socket with no window behind it.
    EXPECT_EQ(window.Stop(std::chrono::seconds(5)), 0);
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the window left its socket behind";

    ASSERT_FALSE(capture.samples.empty());
    const testing::Match m = testing::Compare(capture.samples[0], capture.rate, sound.reference[0], 44100);
    EXPECT_GE(m.correlation, 0.99) << m.Describe();
    EXPECT_TRUE(m.whole) << m.Describe();
}

} // namespace
} // namespace morvadel
