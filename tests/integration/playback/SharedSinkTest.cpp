// Device numbers on the server's own outputs, "Speakers" (the default) and
// "Headphones": device 1 plays on Headphones and nothing reaches the default.
// These tests share those two sinks, so they take the "pulseaudio" ctest lock.

#include "audio/Sound.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/testing/RecordingHost.h"
#include "tests/integration/playback/PlaybackSupport.h"

namespace morvadel {
namespace {

using testing::Capture;
using testing::MakeSweep;
using testing::TempFolder;
using testing::TestSound;
using testing::WaitUntil;

const std::string kCli = MORVADEL_CLI;

//! Records both shared sinks while play() runs; checks the sound is whole on
//! Headphones and absent from Speakers.
void ExpectOnHeadphonesOnly(const TestSound& sound, const std::function<void()>& play) {
    TempFolder folder;
    Capture headphones("headphones", folder / "headphones.wav");
    Capture speakers("speakers", folder / "speakers.wav");
    ASSERT_TRUE(headphones.started() && speakers.started());
    play();
    headphones.Stop();
    speakers.Stop();
    testing::Match m = testing::Compare(headphones.samples[0], headphones.rate, sound.reference[0], sound.rate);
    EXPECT_GE(m.correlation, 0.99) << m.Describe();
    EXPECT_TRUE(m.whole) << m.Describe();
    // Another program may use the default sink meanwhile: look for this sound only.
    double onSpeakers = testing::PeakCorrelation(speakers.samples[0], speakers.rate, sound.reference[0],
                                                 sound.rate, m.startSeconds, 0.3);
    EXPECT_LT(onSpeakers, 0.2) << "the sound reached the default sink";
}

TEST(SharedSinks, SoundOnDeviceOnePlaysOnHeadphonesOnly) {
    MORVADEL_REQUIRE_PULSE();
    QtEventLoop loop;
    testing::RecordingHost host;
    auto waveOut = CreateWaveOutSystem(loop);
    TSound sound(*waveOut, host);
    std::vector<std::string> devices;
    sound.FillDeviceList(devices);
    ASSERT_GE(devices.size(), 2u);
    EXPECT_EQ(devices[0], "Speakers");
    EXPECT_EQ(devices[1], "Headphones");
    EXPECT_EQ(sound.DeviceID(), 0);
    // As the main window does with a stored WAVEOUT of 1.
    sound.SetDeviceID(1);
    int done = 0;
    sound.SetOnDone([&] {
        ++done;
        sound.Unload();
    });
    TempFolder folder;
    TestSound sweep = MakeSweep(36000, 1, 16, 0.5);
    testing::WriteWav(folder / "sweep.wav", sweep);
    ASSERT_TRUE(sound.LoadFromFile(folder / "sweep.wav"));
    ExpectOnHeadphonesOnly(sweep, [&] {
        sound.Play();
        ASSERT_TRUE(sound.Playing());
        EXPECT_TRUE(WaitUntil([&] { return done > 0; }, 5000));
        WaitUntil([] { return false; }, 100);
    });
    EXPECT_TRUE(host.messages.empty());
}

TEST(SharedSinks, CliListsTheOutputsAndPlaysOnDeviceOne) {
    MORVADEL_REQUIRE_PULSE();
    const testing::ProcessResult ports = testing::RunProcess({kCli, "ports"});
    ASSERT_EQ(ports.status, 0) << ports.Describe();
    const std::string& out = ports.out;
    EXPECT_NE(out.find("MIDI in:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MIDI out:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Wave out:\n0: Speakers\n1: Headphones\n"), std::string::npos) << out;
    EXPECT_EQ(testing::WaveOutNumber(out, "Headphones"), 1);

    TempFolder folder;
    TestSound sweep = MakeSweep(33000, 1, 16, 0.5);
    testing::WriteWav(folder / "sweep.wav", sweep);
    ExpectOnHeadphonesOnly(sweep, [&] {
        const testing::ProcessResult play = testing::RunProcess({kCli, "play", folder / "sweep.wav", "--device", "1"});
        EXPECT_EQ(play.status, 0) << play.Describe();
    });
}

} // namespace
} // namespace morvadel
