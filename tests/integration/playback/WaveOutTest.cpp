// The wave output on a real PulseAudio server: what is played comes back from the
// sink's monitor whole, at its pitch and level, on the chosen device only.

#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtWaveOut.h"
#include "tests/integration/playback/PlaybackSupport.h"

#include <QElapsedTimer>
#include <QMediaDevices>

#include <iostream>

namespace morvadel {
namespace {

using testing::Capture;
using testing::Compare;
using testing::MakeSweep;
using testing::PrivateSink;
using testing::TempFolder;
using testing::TestSound;
using testing::WaitUntil;

// Describes the sound's bytes for Open. 16-bit stereo at 44100 Hz gives a block of 2 * 16 / 8 = 4
// bytes and 176400 bytes a second. The format tag keeps its default.
WaveFormat FormatOf(const TestSound& s) {
    WaveFormat f;
    f.Channels = static_cast<std::uint16_t>(s.channels);
    f.SamplesPerSec = static_cast<std::uint32_t>(s.rate);
    f.BitsPerSample = static_cast<std::uint16_t>(s.bits);
    f.BlockAlign = static_cast<std::uint16_t>(s.channels * s.bits / 8);
    f.AvgBytesPerSec = f.SamplesPerSec * f.BlockAlign;
    return f;
}

// Holds the event loop and a wave output system for the tests, with helpers to find a device by
// name and to play one sound from Open to Close.
class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        MORVADEL_REQUIRE_PULSE();
        system_ = CreateWaveOutSystem(loop_);
    }

    //! The device number of the output described as name, once Qt lists it.
    int DeviceNamed(WaveOutSystem& system, const std::string& name) {
        int id = -1;
        WaitUntil([&] {
            // GetNumDevs takes the device list afresh while GetDevName only reads the list last
            // taken, so it must be called on each turn for a new sink to show up.
            int count = system.GetNumDevs();
            for (int i = 0; i < count; ++i)
                if (system.GetDevName(i) == name) id = i;
            return id >= 0;
        }, 5000);
        return id;
    }

    //! Plays the sound whole and, at the done notification, closes the device as the
    //! main window's Unload does. Returns the seconds from Write to done (-1: none came).
    double PlayWhole(WaveOutSystem& system, int id, const TestSound& sound) {
        std::unique_ptr<WaveOutDevice> device;
        int doneCount = 0;
        EXPECT_EQ(system.Open(id, FormatOf(sound), [&] { ++doneCount; }, device), MMSYSERR_NOERROR);
        // Without a device there is nothing to play, and -1 reads the same to the caller as a
        // notification that never came.
        if (!device) return -1;
        EXPECT_EQ(device->PrepareHeader(sound.bytes.data(), sound.bytes.size()), MMSYSERR_NOERROR);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(device->Write(), MMSYSERR_NOERROR);
        // The limit grows with the sound: 0.6 s gives 5600 ms.
        bool done = WaitUntil([&] { return doneCount > 0; }, static_cast<int>(sound.seconds() * 1000) + 5000);
        double seconds = done ? static_cast<double>(timer.elapsed()) / 1000 : -1;
        // This order matters: UnprepareHeader and Close refuse with WAVERR_STILLPLAYING while a
        // block plays, so Reset comes before both. The block is already done here, so Reset must
        // not bring a second notification.
        EXPECT_EQ(device->Pause(), MMSYSERR_NOERROR);
        EXPECT_EQ(device->Reset(), MMSYSERR_NOERROR);
        EXPECT_EQ(device->UnprepareHeader(), MMSYSERR_NOERROR);
        EXPECT_EQ(device->Close(), MMSYSERR_NOERROR);
        // Runs events while doneCount still exists, since the callback refers to this local; a
        // surplus notification would be counted here.
        WaitUntil([] { return false; }, 100);
        EXPECT_EQ(doneCount, 1) << "one notification per block, none for the reset after it";
        return seconds;
    }

    // Declared before system_, which is created with it, so the loop is destroyed after the
    // system.
    QtEventLoop loop_;
    std::unique_ptr<WaveOutSystem> system_;
};

struct Case {
    int rate;
    int channels;
    int bits;
    int forceRate = 0;   // not 0: the sound goes through libsoxr to this rate
};

class WaveOutPlayTest : public WaveOutTest, public ::testing::WithParamInterface<Case> {};

TEST_P(WaveOutPlayTest, ComesBackWholeAtItsOwnPitch) {
    const Case c = GetParam();
    PrivateSink sink;
    ASSERT_TRUE(sink.ok());
    TempFolder folder;
    // The forced rate is given when a system is created, so each case makes its own instead of
    // using system_. A forceRate of 0 forces nothing.
    auto system = CreateQtWaveOutSystem(loop_, {c.forceRate});
    int id = DeviceNamed(*system, sink.name());
    ASSERT_GE(id, 0);
    TestSound sound = MakeSweep(c.rate, c.channels, c.bits, 0.6);

    Capture capture(sink.name(), folder / "cap.wav");
    ASSERT_TRUE(capture.started());
    double doneAfter = PlayWhole(*system, id, sound);
    capture.Stop();

    // PlayWhole returns -1 when no notification came, so this is checked before the time is
    // compared with the sound's length.
    ASSERT_GT(doneAfter, 0) << "no done notification";
    // The notification waits for the last sample: Qt's idle state comes ~160 ms early.
    EXPECT_GE(doneAfter, sound.seconds() - 0.005);
    EXPECT_LE(doneAfter, sound.seconds() + 0.5);
    ASSERT_EQ(capture.channels, 2);
    for (int ch = 0; ch < 2; ++ch) {
        // The sink is stereo, so a mono sound has to come back on both channels and each is
        // compared with its only reference. For stereo, channel 0 is the sweep and channel 1 the
        // tone, so swapped channels would fail.
        const auto& reference = sound.reference[static_cast<std::size_t>(c.channels == 2 ? ch : 0)];
        testing::Match m = Compare(capture.samples[static_cast<std::size_t>(ch)], capture.rate, reference, c.rate);
        std::cout << "[ measure ] " << c.rate << " Hz " << c.channels << " ch " << c.bits << " bit"
                  << (c.forceRate ? " via soxr to " + std::to_string(c.forceRate) : std::string())
                  << ", channel " << ch << ": " << m.Describe() << ", done after " << doneAfter
                  << " s of " << sound.seconds() << " s" << std::endl;
        EXPECT_GE(m.correlation, 0.99) << m.Describe();
        EXPECT_GE(m.tailCorrelation, 0.99) << "the end is missing: " << m.Describe();
        EXPECT_NEAR(m.gainDb, 0.0, 1.0) << m.Describe();
        EXPECT_TRUE(m.whole) << m.Describe();
        EXPECT_LT(m.afterRms, 0.001) << "sound after the end: " << m.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, WaveOutPlayTest,
                         ::testing::Values(Case{.rate = 9000, .channels = 1, .bits = 16},
                                           Case{.rate = 44100, .channels = 2, .bits = 16},
                                           Case{.rate = 22050, .channels = 2, .bits = 8},
                                           Case{.rate = 36000, .channels = 1, .bits = 16, .forceRate = 48000},
                                           Case{.rate = 18000, .channels = 1, .bits = 8, .forceRate = 48000},
                                           Case{.rate = 33000, .channels = 2, .bits = 16, .forceRate = 44100}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             // The suffix appears only for forced rates, as in
                             // 36000Hz_1ch_16bit_soxr48000, and keeps the names unique and free of
                             // characters GoogleTest refuses.
                             return std::to_string(c.rate) + "Hz_" + std::to_string(c.channels) + "ch_" +
                                    std::to_string(c.bits) + "bit" +
                                    (c.forceRate ? "_soxr" + std::to_string(c.forceRate) : std::string());
                         });

TEST_F(WaveOutTest, DefaultOutputComesFirstThenTheOthersInQtsOrder) {
    // At least 2, not exactly 2, because the server may hold further outputs at the time.
    ASSERT_GE(system_->GetNumDevs(), 2);
    EXPECT_EQ(system_->GetDevName(0), "Speakers");
    EXPECT_EQ(system_->GetDevName(1), "Headphones");
    // Valid numbers run from 0 to the count less one, so the count itself and -1 are the nearest
    // invalid ones; both give an empty name.
    EXPECT_EQ(system_->GetDevName(system_->GetNumDevs()), "");
    EXPECT_EQ(system_->GetDevName(-1), "");
}

TEST_F(WaveOutTest, NumbersStayPutUntilTheListIsTakenAgain) {
    int added = -1;
    std::string name;
    {
        PrivateSink sink;
        ASSERT_TRUE(sink.ok());
        name = sink.name();
        // The number found here belongs to the list last taken. No call to GetNumDevs may come
        // between this and the checks on the vanished sink, or the list would be renewed too
        // early.
        added = DeviceNamed(*system_, name);
        ASSERT_GE(added, 0);
    }
    // The sink is gone; its number still names it, and opening it says that it has gone.
    EXPECT_EQ(system_->GetDevName(added), name);
    std::unique_ptr<WaveOutDevice> device;
    TestSound sound = MakeSweep(18000, 1, 16, 0.1);
    // Qt may learn of the removal only after a while, and until then Open may still succeed. So
    // each turn drops the device it got and tries again, until MMSYSERR_NODRIVER tells that the
    // output is gone.
    EXPECT_TRUE(WaitUntil([&] {
        device.reset();
        return system_->Open(added, FormatOf(sound), {}, device) == MMSYSERR_NODRIVER;
    }, 5000));
    EXPECT_EQ(device, nullptr);
    // Taking the count renews the list, and the removed sink must then be missing from it.
    const int count = system_->GetNumDevs();
    for (int i = 0; i < count; ++i) EXPECT_NE(system_->GetDevName(i), name) << "taken again, the list lost it";
}

TEST_F(WaveOutTest, ResetEndsPlaybackAndNotifiesOnce) {
    PrivateSink sink;
    ASSERT_TRUE(sink.ok());
    int id = DeviceNamed(*system_, sink.name());
    ASSERT_GE(id, 0);
    TempFolder folder;
    TestSound sound = MakeSweep(36000, 1, 16, 3.0);
    Capture capture(sink.name(), folder / "cap.wav");
    ASSERT_TRUE(capture.started());

    std::unique_ptr<WaveOutDevice> device;
    int doneCount = 0;
    ASSERT_EQ(system_->Open(id, FormatOf(sound), [&] { ++doneCount; }, device), MMSYSERR_NOERROR);
    ASSERT_EQ(device->PrepareHeader(sound.bytes.data(), sound.bytes.size()), MMSYSERR_NOERROR);
    ASSERT_EQ(device->Write(), MMSYSERR_NOERROR);
    // Plays for 0.6 s of a 3 s sound, so a notification at this point would be a false one.
    WaitUntil([] { return false; }, 600);
    EXPECT_EQ(doneCount, 0);
    EXPECT_EQ(device->Pause(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->Reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(doneCount, 0) << "the notification is posted, not called from inside Reset";
    // The posted notification is delivered only while events run, which WaitUntil sees to.
    EXPECT_TRUE(WaitUntil([&] { return doneCount > 0; }, 1000));
    // Reset has ended playback, so unpreparing and closing are no longer refused as still playing.
    EXPECT_EQ(device->UnprepareHeader(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->Close(), MMSYSERR_NOERROR);
    // Leaves time for a surplus notification, and keeps recording so that sound going on after the
    // reset would lengthen the time heard.
    WaitUntil([] { return false; }, 300);
    capture.Stop();
    EXPECT_EQ(doneCount, 1);

    // The recording holds the first part of the sound and nothing after the reset.
    const double heard = testing::HeardSeconds(capture.samples[0], capture.rate);
    ASSERT_GE(heard, 0) << "nothing was played";
    std::cout << "[ measure ] reset after 0.6 s: " << heard << " s heard of " << sound.seconds() << " s" << std::endl;
    // About 0.6 s is expected, with room on both sides for buffering; a reset that did not stop
    // the sound would exceed 1.2 s.
    EXPECT_GT(heard, 0.3);
    EXPECT_LT(heard, 1.2);
}

// Takes one device through its states (open, prepared, playing, played out, unprepared, closed)
// and checks each call's result code in them. Each step relies on the state the one before it
// left, so their order cannot be changed freely.
TEST_F(WaveOutTest, ResultCodesFollowTheDeviceState) {
    PrivateSink sink;
    ASSERT_TRUE(sink.ok());
    int id = DeviceNamed(*system_, sink.name());
    ASSERT_GE(id, 0);
    TestSound sound = MakeSweep(18000, 1, 16, 0.3);
    std::unique_ptr<WaveOutDevice> device;
    int doneCount = 0;
    auto done = [&] { ++doneCount; };

    EXPECT_EQ(system_->Open(-1, FormatOf(sound), done, device), MMSYSERR_BADDEVICEID);
    // The device count is the first number past the end of the list.
    EXPECT_EQ(system_->Open(system_->GetNumDevs(), FormatOf(sound), done, device), MMSYSERR_BADDEVICEID);
    struct Bad { const char* what; WaveFormat format; };
    WaveFormat good = FormatOf(sound);
    std::vector<Bad> bad;
    // Each bad format is a copy of the good one with a single thing wrong, and what names it in
    // the failure message.
    auto with = [&](const char* what, auto change) { WaveFormat f = good; change(f); bad.push_back({what, f}); };
    with("format tag 2", [](WaveFormat& f) { f.FormatTag = 2; });
    with("no channels", [](WaveFormat& f) { f.Channels = 0; f.BlockAlign = 0; });
    // BlockAlign follows the channel count, 3 * 16 / 8 = 6, so the format agrees with itself and
    // the channel count is what gets it refused.
    with("3 channels", [](WaveFormat& f) { f.Channels = 3; f.BlockAlign = 6; });
    with("12 bits", [](WaveFormat& f) { f.BitsPerSample = 12; });
    with("24 bits", [](WaveFormat& f) { f.BitsPerSample = 24; f.BlockAlign = 3; });
    with("rate 0", [](WaveFormat& f) { f.SamplesPerSec = 0; });
    // As a signed 32-bit number this rate would be -16, so it also covers a careless conversion to
    // int.
    with("rate 4 GHz", [](WaveFormat& f) { f.SamplesPerSec = 0xFFFFFFF0u; });
    with("block align 4 for 16-bit mono", [](WaveFormat& f) { f.BlockAlign = 4; });
    for (const Bad& b : bad) {
        EXPECT_EQ(system_->Open(id, b.format, done, device), WAVERR_BADFORMAT) << b.what;
        // A refused Open must leave device empty, as callers such as PlayWhole test the pointer.
        EXPECT_EQ(device, nullptr) << b.what;
    }

    ASSERT_EQ(system_->Open(id, good, done, device), MMSYSERR_NOERROR);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Write(), WAVERR_UNPREPARED);
    EXPECT_EQ(device->PrepareHeader(sound.bytes.data(), sound.bytes.size()), MMSYSERR_NOERROR);
    EXPECT_EQ(device->Write(), MMSYSERR_NOERROR);
    // These four calls follow right after the Write, well within the 0.3 s the sound lasts, so the
    // block is still playing.
    EXPECT_EQ(device->Write(), WAVERR_STILLPLAYING);
    EXPECT_EQ(device->PrepareHeader(sound.bytes.data(), sound.bytes.size()), WAVERR_STILLPLAYING);
    EXPECT_EQ(device->UnprepareHeader(), WAVERR_STILLPLAYING);
    EXPECT_EQ(device->Close(), WAVERR_STILLPLAYING);
    EXPECT_TRUE(WaitUntil([&] { return doneCount > 0; }, 5000));
    // Played out: the block can go again, and an empty block is done at once.
    EXPECT_EQ(device->Write(), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitUntil([&] { return doneCount > 1; }, 5000));
    // Once nothing is playing, PrepareHeader may replace the earlier block without an
    // UnprepareHeader in between.
    EXPECT_EQ(device->PrepareHeader(sound.bytes.data(), 0), MMSYSERR_NOERROR);
    EXPECT_EQ(device->Write(), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitUntil([&] { return doneCount > 2; }, 1000));
    EXPECT_EQ(device->Reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->UnprepareHeader(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->Write(), WAVERR_UNPREPARED);
    EXPECT_EQ(device->Close(), MMSYSERR_NOERROR);
    // Elements of a braced list are evaluated from left to right. The device object still exists
    // after Close, but each call on it, a second Close included, now reports an invalid handle.
    for (int code : {device->PrepareHeader(sound.bytes.data(), sound.bytes.size()), device->Write(),
                     device->Pause(), device->Reset(), device->UnprepareHeader(), device->Close()})
        EXPECT_EQ(code, MMSYSERR_INVALHANDLE);
    WaitUntil([] { return false; }, 100);
    // One notification for each Write that succeeded: the sound, its repeat and the empty block.
    // The refused calls and the Reset with nothing playing added none.
    EXPECT_EQ(doneCount, 3);
}

TEST_F(WaveOutTest, ConvertsOnlyWhenTheDeviceCannotTakeTheSound) {
    QAudioDevice speakers = QMediaDevices::defaultAudioOutput();
    ASSERT_FALSE(speakers.isNull());
    WaveFormat f;
    f.Channels = 1;
    f.BitsPerSample = 8;
    f.BlockAlign = 1;
    f.SamplesPerSec = 36000;
    QAudioFormat wanted = ToQtFormat(f);
    // The device takes this 36000 Hz mono 8-bit format as it is, so it comes back unchanged and no
    // conversion is needed.
    EXPECT_EQ(ChooseDeviceFormat(speakers, wanted), wanted);
    // A forced rate replaces the sample rate alone; the channel count and sample format stay as
    // wanted.
    QAudioFormat forced = ChooseDeviceFormat(speakers, wanted, 48000);
    EXPECT_EQ(forced.sampleRate(), 48000);
    EXPECT_EQ(forced.channelCount(), 1);
    EXPECT_EQ(forced.sampleFormat(), QAudioFormat::UInt8);
}

} // namespace
} // namespace morvadel
