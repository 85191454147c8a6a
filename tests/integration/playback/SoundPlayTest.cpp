// The sound component over the real wave output: a file plays once, whole, and the
// done notification lets the owner unload it, as the main window does.

#include "audio/Sound.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/testing/RecordingHost.h"
#include "tests/integration/playback/PlaybackSupport.h"

#include <cmath>
#include <iostream>

namespace morvadel {
namespace {

using testing::Capture;
using testing::MakeSweep;
using testing::PrivateSink;
using testing::TempFolder;
using testing::TestSound;
using testing::WaitUntil;

// Gives each test a TSound that plays on a null sink of its own, so other sounds on the server do
// not disturb the recording. The done handler counts and unloads, and the tests read doneCount_ to
// see that it ran exactly once.
class SoundPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        MORVADEL_REQUIRE_PULSE();
        ASSERT_TRUE(sink_.ok());
        waveOut_ = CreateWaveOutSystem(loop_);
        sound_ = std::make_unique<TSound>(*waveOut_, host_);
        // The main window's answer to the done notification.
        sound_->SetOnDone([this] {
            ++doneCount_;
            sound_->Unload();
        });
        // The new sink may reach the device list a little after pactl returns, so the list is
        // filled again on each turn while events run. On a timeout device_ stays -1 and the
        // assertion below ends the test.
        WaitUntil([&] {
            std::vector<std::string> devices;
            sound_->FillDeviceList(devices);
            for (std::size_t i = 0; i < devices.size(); ++i)
                if (devices[i] == sink_.name()) device_ = static_cast<int>(i);
            return device_ >= 0;
        }, 5000);
        ASSERT_GE(device_, 0);
        sound_->SetDeviceID(device_);
    }

    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp stopped early, and then sound_ may still be
        // null.
        if (sound_) sound_->Unload();
    }

    std::string WriteSound(const TestSound& sound) {
        std::string file = folder_ / "sound.wav";
        testing::WriteWav(file, sound);
        return file;
    }

    // Members are destroyed in reverse order, so sound_ goes before the wave output and host it
    // was given, and those before the event loop. Keep this order when adding members.
    QtEventLoop loop_;
    testing::RecordingHost host_;
    PrivateSink sink_;
    TempFolder folder_;
    std::unique_ptr<WaveOutSystem> waveOut_;
    std::unique_ptr<TSound> sound_;
    int device_ = -1;
    int doneCount_ = 0;
};

struct Case { int rate; int bits; };
class SoundPlayRates : public SoundPlayTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SoundPlayRates, PlaysTheFileOnceWholeAndUnloadsAtDone) {
    const Case c = GetParam();
    TestSound sound = MakeSweep(c.rate, 1, c.bits, 0.6);
    std::string file = WriteSound(sound);
    ASSERT_TRUE(sound_->LoadFromFile(file));

    // Recording starts before Play, so the sound's first samples are caught and Compare can find
    // its onset.
    Capture capture(sink_.name(), folder_ / "cap.wav");
    ASSERT_TRUE(capture.started());
    sound_->Play();
    ASSERT_TRUE(sound_->Playing()) << (host_.messages.empty() ? "" : host_.messages.back());
    // Kept to show that the second Play leaves the loaded samples where they are.
    const std::uint8_t* samples = sound_->Samples();
    sound_->Play();   // a second Play while playing does nothing
    EXPECT_TRUE(sound_->Playing());
    EXPECT_EQ(sound_->Samples(), samples);
    EXPECT_FALSE(sound_->LoadFromFile(file)) << "no load while playing";
    EXPECT_TRUE(sound_->FileIsLoaded());

    EXPECT_TRUE(WaitUntil([&] { return doneCount_ > 0; }, 6000));
    // Runs events a little longer: a second notification would be counted, and the recording gains
    // some time after the end for afterRms to measure.
    WaitUntil([] { return false; }, 150);
    capture.Stop();
    EXPECT_EQ(doneCount_, 1);
    // Unloaded by the done handler from SetUp; the test itself never calls Unload.
    EXPECT_FALSE(sound_->FileIsLoaded());
    EXPECT_FALSE(sound_->Playing());
    EXPECT_FALSE(sound_->DeviceOpen());
    EXPECT_TRUE(host_.messages.empty()) << host_.messages.front();

    testing::Match m = testing::Compare(capture.samples[0], capture.rate, sound.reference[0], c.rate);
    std::cout << "[ measure ] TSound " << c.rate << " Hz " << c.bits << " bit: " << m.Describe() << std::endl;
    EXPECT_GE(m.correlation, 0.99) << m.Describe();
    EXPECT_GE(m.tailCorrelation, 0.99) << m.Describe();
    // 1 dB either way allows an amplitude about 12% higher or 11% lower.
    EXPECT_NEAR(m.gainDb, 0.0, 1.0) << m.Describe();
    EXPECT_TRUE(m.whole) << m.Describe();
    EXPECT_LT(m.afterRms, 0.001) << "played more than once: " << m.Describe();
}

INSTANTIATE_TEST_SUITE_P(FzAndCommonRates, SoundPlayRates,
                         ::testing::Values(Case{.rate = 36000, .bits = 16}, Case{.rate = 18000, .bits = 16},
                                           Case{.rate = 33000, .bits = 16}, Case{.rate = 44100, .bits = 16},
                                           Case{.rate = 36000, .bits = 8}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and each must be unique: the first case becomes
                             // 36000Hz_16bit.
                             return std::to_string(info.param.rate) + "Hz_" + std::to_string(info.param.bits) + "bit";
                         });

TEST_F(SoundPlayTest, StopEndsPlaybackAndTheDoneNotificationFollows) {
    // At 3 s the sound is far longer than the 0.5 s it is allowed to play, so it cannot end by
    // itself before Stop.
    TestSound sound = MakeSweep(36000, 1, 16, 3.0);
    ASSERT_TRUE(sound_->LoadFromFile(WriteSound(sound)));
    Capture capture(sink_.name(), folder_ / "cap.wav");
    ASSERT_TRUE(capture.started());
    sound_->Play();
    ASSERT_TRUE(sound_->Playing());
    WaitUntil([] { return false; }, 500);

    sound_->Stop();
    EXPECT_FALSE(sound_->Playing());
    EXPECT_FALSE(sound_->DeviceOpen());
    // The sound being loaded still shows that the done handler has not run inside Stop. It runs
    // once WaitUntil handles events, and then unloads.
    EXPECT_TRUE(sound_->FileIsLoaded()) << "Stop leaves the sound loaded until the done notification";
    EXPECT_TRUE(WaitUntil([&] { return doneCount_ > 0; }, 1000));
    EXPECT_FALSE(sound_->FileIsLoaded());
    WaitUntil([] { return false; }, 300);
    capture.Stop();
    EXPECT_EQ(doneCount_, 1);
    EXPECT_TRUE(host_.messages.empty()) << host_.messages.front();

    const double heard = testing::HeardSeconds(capture.samples[0], capture.rate);
    ASSERT_GE(heard, 0) << "nothing was played";
    std::cout << "[ measure ] TSound Stop after 0.5 s: " << heard << " s heard" << std::endl;
    // The bounds are wide because the sink's buffering shifts both ends, yet 1.2 s is still well
    // below the 3 s of a sound that was not stopped.
    EXPECT_GT(heard, 0.2);
    EXPECT_LT(heard, 1.2);
}

} // namespace
} // namespace morvadel
