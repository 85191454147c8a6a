// morvadel started by the desktop's Play verb ("/P" and a WAV file) plays the file
// whole on the default output and stays open afterwards.

#include "tests/integration/playback/PlaybackSupport.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace morvadel {
namespace {

using testing::Capture;
using testing::TempFolder;

const std::string kProgram = MORVADEL_PROGRAM;

// The number of streams PulseAudio is playing on the sink named sink.
int StreamsOn(const std::string& sink) {
    const testing::ProcessResult sinks = testing::RunProcess({"pactl", "list", "short", "sinks"});
    const testing::ProcessResult inputs = testing::RunProcess({"pactl", "list", "short", "sink-inputs"});
    if (sinks.status != 0 || inputs.status != 0) return -1;
    std::string index;
    std::istringstream sinkLines(sinks.out);
    for (std::string line; std::getline(sinkLines, line);) {
        std::istringstream fields(line);
        std::string id, name;
        fields >> id >> name;
        if (name == sink) index = id;
    }
    int count = 0;
    std::istringstream inputLines(inputs.out);
    for (std::string line; std::getline(inputLines, line);) {
        std::istringstream fields(line);
        std::string id, on;
        fields >> id >> on;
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

    Capture capture("speakers", folder / "cap.wav");
    ASSERT_TRUE(capture.started());
    testing::BackgroundProcess program;
    ASSERT_TRUE(program.Start({kProgram, "/P", folder / "sweep.wav"}, folder / "out", folder / "err"));
    // Its stream appears, and goes once the sound has been played and unloaded.
    EXPECT_TRUE(WaitFor([] { return StreamsOn("speakers") > 0; }, 20000))
        << testing::ReadText(folder / "err");
    EXPECT_TRUE(WaitFor([] { return StreamsOn("speakers") == 0; }, 20000));
    capture.Stop();
    EXPECT_TRUE(program.Running()) << "the program ended: " << testing::ReadText(folder / "err");
    program.Stop(std::chrono::seconds(5));

    ASSERT_FALSE(capture.samples.empty());
    const testing::Match m = testing::Compare(capture.samples[0], capture.rate, sound.reference[0], 44100);
    std::cout << "[ measure ] morvadel /P 44100 Hz 16 bit: " << m.Describe() << std::endl;
    EXPECT_GE(m.correlation, 0.99) << m.Describe();
    EXPECT_GE(m.tailCorrelation, 0.99) << "the end is missing: " << m.Describe();
    EXPECT_TRUE(m.whole) << m.Describe();
}

} // namespace
} // namespace morvadel
