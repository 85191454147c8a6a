// TSound over stub loaders and savers and a fake wave output device.

#include "AudioTestSupport.h"

#include "audio/SampleStream.h"
#include "audio/Sound.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace morvadel::testing {
namespace {

// ---- stub handlers: each loader takes a file whose first byte is its letter; a second
// byte "!" makes it raise a file error, "-" makes it fail with a text of its own ----

std::vector<std::string> loaderCalls;
// Plain globals, because the stub handlers are free functions with no object to keep state in.
// They outlive a test, so the fixture's SetUp resets them.
int saverCalls = 0;
Bytes savedSamples;   // what the saver was handed

// The call is recorded before the file is read, so a loader that declines or fails still shows up
// in loaderCalls. The outputs info and buffer are written only on the path that ends in Done.
HandlerResult StubLoad(char letter, const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer) {
    loaderCalls.push_back(std::string(1, letter));
    const Bytes bytes = ReadBytes(fileName);
    // The empty test must come first, since bytes[0] does not exist for an empty file; such a file
    // is declined like one with a foreign letter.
    if (bytes.empty() || bytes[0] != letter) return HandlerResult::Declined();
    if (bytes.size() > 1 && bytes[1] == '!') throw std::runtime_error("Could not read file");
    if (bytes.size() > 1 && bytes[1] == '-') return HandlerResult::Failed(std::string(1, letter) + " refused");
    // The numbers agree with each other and with the block below: 4 samples of 16 bits are 8
    // bytes, or 2 stereo frames of 4 bytes. The playback test derives its expected wave format
    // from them, so change both together.
    info = TAudioInfo{1, 2, 22050, 16, 2, 4, fileName, std::string(1, letter)};
    buffer = AllocateSamples(8);
    // Bytes 1 to 8 are all different and none is zero, so a saver buffer left at its zero fill, or
    // filled in the wrong order, cannot compare equal.
    for (int i = 0; i < 8; ++i) buffer[i] = static_cast<std::uint8_t>(i + 1);
    return HandlerResult::Done();
}
HandlerResult LoadA(const std::string& f, TAudioInfo& i, SampleBuffer& b) { return StubLoad('A', f, i, b); }
HandlerResult LoadF(const std::string& f, TAudioInfo& i, SampleBuffer& b) { return StubLoad('F', f, i, b); }
HandlerResult LoadT(const std::string& f, TAudioInfo& i, SampleBuffer& b) { return StubLoad('T', f, i, b); }
HandlerResult LoadW(const std::string& f, TAudioInfo& i, SampleBuffer& b) { return StubLoad('W', f, i, b); }
// Saves anything but a name holding "refuse" (a refusal) or "full" (a file error).
HandlerResult Save(const std::string& fileName, const TAudioInfo& info, SampleSource& samples, Host&) {
    // Counted before either kind of refusal, which is why the SaverRefuses and FileError cases
    // expect one call and not none.
    ++saverCalls;
    // The vector gets its full size before its bare data pointer is handed on. The size here is in
    // bytes, while the count passed to ReadSamples is in samples: 8 against 4 for the stub sound.
    savedSamples.assign(static_cast<std::size_t>(DataSize(info)), 0);
    ReadSamples(samples, savedSamples.data(), static_cast<std::size_t>(info.SampleCount), fileName);
    if (fileName.find("refuse") != std::string::npos) return HandlerResult::Failed("Saver refused");
    if (fileName.find("full") != std::string::npos) throw std::runtime_error("Could not write file");
    return HandlerResult::Done();
}

// Leaving out the last two arguments gives a format that can be loaded but not saved.
TFileFormat Stub(const char* description, std::vector<std::string> load, LoadProc loader,
                 const char* saveDescription = "", std::vector<std::string> save = {}) {
    TFileFormat format;
    format.Description = description;
    format.LoadExtensions = std::move(load);
    format.Loader = loader;
    format.SaveDescription = saveDescription;
    format.SaveExtensions = std::move(save);
    // A format without save extensions gets a null saver. The AIFF entry is built this way, and
    // the NoSaver case relies on it to get a declined result.
    format.Saver = format.SaveExtensions.empty() ? nullptr : Save;
    return format;
}

// The program's table shapes, with the stubs in place of the real handlers.
TFormatTable StubTables() {
    // The order of the Add calls is part of what is tested: the fallback offers a file in this
    // order, and SaveExtension numbers the save entries in it.
    TFormatTable table;
    // Three load extensions mean three table entries, so a full fallback calls LoadA three times.
    // An entry with "?" does not count as a known extension: x.a01 still goes through the table
    // from the top.
    table.Add(Stub("AIFF Sound File", {"aif", "aiff", "a0?"}, LoadA));
    table.Add(Stub("Casio FZ Voice File", {"fzv"}, LoadF, "Casio FZ Voice File", {"fzv"}));
    // The two save extensions take positions 1 and 2 of the flat save list, after "fzv" at 0,
    // since the AIFF format adds none.
    table.Add(Stub("TX16W Wave File", {"W0?", "TXW"}, LoadT, "TX16W Wave File", {"W00", "TXW"}));
    table.Add(Stub("Microsoft Wave file", {"wav"}, LoadW, "microsoft Wave file", {"wav"}));
    return table;
}

// ---- fake wave output: records calls, answers with scripted codes, holds the done ----

struct FakeWave;

// Holds nothing but a reference to the FakeWave, where all records are kept. Tests can therefore
// still inspect the calls after the device object has been destroyed, but the FakeWave must
// outlive every device it opened.
class FakeDevice : public WaveOutDevice {
public:
    explicit FakeDevice(FakeWave& wave) : wave_(wave) {}
    // Defined further down, like the other members that touch wave_, because FakeWave is still an
    // incomplete type here.
    ~FakeDevice() override;
    int PrepareHeader(const std::uint8_t* data, std::size_t size) override;
    int Write() override { return Call("write"); }
    int Pause() override { return Call("pause"); }
    int Reset() override;
    int UnprepareHeader() override { return Call("unprepare"); }
    int Close() override { return Call("close"); }

private:
    int Call(const std::string& name);
    FakeWave& wave_;
};

struct FakeWave : WaveOutSystem {
    int GetNumDevs() override { return static_cast<int>(names.size()); }
    // An id outside the list makes at() throw, so a wrong device number surfaces as an exception
    // and not as a made-up name.
    std::string GetDevName(int id) override { return names.at(static_cast<std::size_t>(id)); }
    // The attempt and its format are recorded whatever the outcome. Only a successful open creates
    // a device, keeps the done callback and raises openDevices; after a scripted failure the
    // caller's device pointer is untouched.
    int Open(int id, const WaveFormat& f, Done d, std::unique_ptr<WaveOutDevice>& device) override {
        calls.push_back("open " + std::to_string(id));
        format = f;
        // Looked up as plain "open", although the recorded text carries the device id, so one
        // scripted code applies to every device.
        const int code = Code("open");
        if (code == MMSYSERR_NOERROR) {
            device = std::make_unique<FakeDevice>(*this);
            // Each successful open replaces the callback of the one before. An earlier device's
            // callback then survives only as a copy in pendingDone.
            done = std::move(d);
            ++openDevices;
        }
        return code;
    }
    int Code(const std::string& call) const {
        const auto it = codes.find(call);
        return it == codes.end() ? MMSYSERR_NOERROR : it->second;
    }
    //! Delivers the queued done notifications, as the main thread's loop would.
    void DeliverDone() {
        // The queue is emptied before any callback runs, because a callback may lead to another
        // Reset, which appends to pendingDone. Looping over the member itself could then use
        // invalid iterators; this way such additions wait for the next delivery.
        auto queued = std::move(pendingDone);
        pendingDone.clear();
        for (auto& d : queued) d();
    }

    std::vector<std::string> names;
    std::map<std::string, int> codes;   // a call's result; 0 when absent
    std::vector<std::string> calls;
    WaveFormat format;
    // The bare pointer is kept without copying the data, so a test can check that the device was
    // given the sound's own block.
    const std::uint8_t* preparedData = nullptr;
    std::size_t preparedSize = 0;
    Done done;
    std::vector<Done> pendingDone;
    // Raised by a successful Open and lowered by the device's destructor, so 0 means the device
    // object is really gone and not merely that Close was called.
    int openDevices = 0;
};

FakeDevice::~FakeDevice() { --wave_.openDevices; }
int FakeDevice::PrepareHeader(const std::uint8_t* data, std::size_t size) {
    wave_.preparedData = data;
    wave_.preparedSize = size;
    return Call("prepare");
}
// A successful reset queues the done notification instead of calling it, so it arrives only after
// the caller has finished stopping. A copy is queued, since tests also call wave_.done directly. A
// failed reset queues nothing.
int FakeDevice::Reset() {
    const int code = Call("reset");
    if (code == MMSYSERR_NOERROR) wave_.pendingDone.push_back(wave_.done);
    return code;
}
// Records first and looks up the code second, so the failing call itself is the last one in the
// expected lists where a Stop breaks off.
int FakeDevice::Call(const std::string& name) {
    wave_.calls.push_back(name);
    return wave_.Code(name);
}

// Shared base of the parameterized suites below. It joins a TSound to the fake wave system and a
// recording host, so a test sees the device calls and the shown messages separately.
class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        loaderCalls.clear();
        saverCalls = 0;
        savedSamples.clear();
        wave_.names = {"Speakers", "Headphones"};
        // The handler plays the part of the owner: it counts the notification and unloads the
        // sound from inside the callback. Without the Unload here a finished sound would stay
        // loaded in these tests.
        sound_.SetOnDone([this] {
            ++doneCount_;
            sound_.Unload();
        });
    }
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = dir_.File(name);
        WriteBytes(path, Bytes(content.begin(), content.end()));
        return path;
    }
    void LoadSomething() { ASSERT_TRUE(sound_.LoadFromFile(File("s.wav", "W"))); }
    // Leaves a sound playing on device 0 with the call record cleared, so later checks see only
    // what the test itself causes. A fatal assertion in LoadSomething leaves only that helper, and
    // the Playing check then stops this one as well.
    void PlaySomething() {
        LoadSomething();
        sound_.Play();
        ASSERT_TRUE(sound_.Playing());
        wave_.calls.clear();
    }

    const TFormatTable formats_ = StubTables();
    ScratchDir dir_;
    RecordingHost host_;
    FakeWave wave_;
    // Declared after wave_, host_ and formats_, which it is constructed from. Members are
    // destroyed in reverse order, so the sound goes while these still exist.
    TSound sound_{wave_, host_, formats_};
    int doneCount_ = 0;
};

struct ExtensionCase {
    const char* name;
    const char* extension;
};

// Needs no Sound fixture, because GetExtension is static and works on the name alone.
class SoundExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(SoundExtension, IsUpperCasedWithoutTheDot) {
    EXPECT_EQ(TSound::GetExtension(GetParam().name), GetParam().extension);
}

// Only the text after the last dot of the last path part counts: "/a/b.tar.Gz" gives "GZ", while
// the dot in "/dir.d/file" belongs to a directory and gives nothing. A trailing dot and an empty
// name also give an empty extension.
INSTANTIATE_TEST_SUITE_P(Names, SoundExtension,
                         ::testing::Values(ExtensionCase{"C:\\Samples\\Kick.wav", "WAV"},
                                           ExtensionCase{"Loop.a01", "A01"}, ExtensionCase{"noext", ""},
                                           ExtensionCase{"/dir.d/file", ""}, ExtensionCase{"/a/b.tar.Gz", "GZ"},
                                           ExtensionCase{"end.", ""}, ExtensionCase{"", ""}));

TEST_F(Sound, StartsEmpty) {
    EXPECT_FALSE(sound_.FileIsLoaded());
    EXPECT_FALSE(sound_.Playing());
    EXPECT_FALSE(sound_.DeviceOpen());
    EXPECT_EQ(sound_.DeviceID(), 0);
    EXPECT_EQ(sound_.AudioInfo().SampleCount, 0);
}

TEST_F(Sound, AKnownExtensionTriesOnlyItsLoader) {
    // The content would suit LoadT, but "wav" is a known extension, so LoadW alone is asked and
    // its refusal is final.
    EXPECT_FALSE(sound_.LoadFromFile(File("x.wav", "T")));
    EXPECT_EQ(loaderCalls, std::vector<std::string>{"W"});
    EXPECT_FALSE(sound_.FileIsLoaded());
    EXPECT_TRUE(sound_.LoadFromFile(File("y.TXW", "T")));
    EXPECT_EQ(sound_.AudioInfo().FormatName, "T");
}

struct FallbackCase {
    const char* name;
    const char* content;
    bool loaded;
    std::vector<std::string> calls;
};

class SoundFallback : public Sound, public ::testing::WithParamInterface<FallbackCase> {};

// A loader under several extensions is offered the file once per entry.
TEST_P(SoundFallback, OffersTheFileToEveryLoaderInTableOrder) {
    EXPECT_EQ(sound_.LoadFromFile(File(GetParam().name, GetParam().content)).IsDone(), GetParam().loaded);
    EXPECT_EQ(sound_.FileIsLoaded(), GetParam().loaded);
    EXPECT_EQ(loaderCalls, GetParam().calls);
}

// With "W" in x.a01 the calls are A for each of three entries, F once, T for each of two, then W.
// With "T" the search ends at the first T, so the second T entry is not reached. Content "?" suits
// no loader and runs through all seven entries.
INSTANTIATE_TEST_SUITE_P(
    Files, SoundFallback,
    ::testing::Values(FallbackCase{"x.a01", "T", true, {"A", "A", "A", "F", "T"}},
                      FallbackCase{"x.w05", "T", true, {"A", "A", "A", "F", "T"}},
                      FallbackCase{"x.a01", "W", true, {"A", "A", "A", "F", "T", "T", "W"}},
                      FallbackCase{"x.w05", "?", false, {"A", "A", "A", "F", "T", "T", "W"}},
                      FallbackCase{"noext", "A", true, {"A"}}));

TEST_F(Sound, ALoadersFileErrorIsAFailureThatLeavesItEmpty) {
    // A sound is loaded first to show that a failed load does not bring the old one back:
    // afterwards nothing is loaded and Samples() is null.
    LoadSomething();
    const HandlerResult result = sound_.LoadFromFile(File("bad.wav", "W!"));
    EXPECT_TRUE(result.IsFailed());
    EXPECT_EQ(result.message, "Could not read file");
    EXPECT_FALSE(sound_.FileIsLoaded());
    EXPECT_EQ(sound_.Samples(), nullptr);
    sound_.Play();
    EXPECT_TRUE(wave_.calls.empty());
    EXPECT_TRUE(host_.messages.empty()) << "the front end shows it";
}

// A loader that fails is the file's own loader: the search ends with its text.
TEST_F(Sound, ALoadersFailureEndsTheFallbackWithItsText) {
    // The "-" makes LoadF fail instead of decline, so LoadT and LoadW are not offered the file,
    // unlike in the fallback cases where F declines.
    const HandlerResult result = sound_.LoadFromFile(File("x.a05", "F-"));
    EXPECT_TRUE(result.IsFailed());
    EXPECT_EQ(result.message, "F refused");
    EXPECT_EQ(loaderCalls, (std::vector<std::string>{"A", "A", "A", "F"}));
    EXPECT_FALSE(sound_.FileIsLoaded());
    EXPECT_TRUE(host_.messages.empty());
}

TEST_F(Sound, FillsTheDeviceListAndSelectsTheFirst) {
    std::vector<std::string> items = {"old"};
    // An id beyond the two devices is accepted here; filling the list is what brings it back to 0.
    sound_.SetDeviceID(5);
    sound_.FillDeviceList(items);
    EXPECT_EQ(items, (std::vector<std::string>{"Speakers", "Headphones"}));
    EXPECT_EQ(sound_.DeviceID(), 0);

    wave_.names.clear();
    sound_.SetDeviceID(1);
    sound_.FillDeviceList(items);
    EXPECT_TRUE(items.empty());
    // With no devices the list is emptied but the chosen id stays at 1, as there is no first
    // device to select.
    EXPECT_EQ(sound_.DeviceID(), 1);
}

// The index runs over the save extensions of all formats in one flat list, 0 to 3 here. Positions
// just outside it, -1 and 4, give an empty string.
TEST_F(Sound, SaveExtensionLowerCasesTheSaveEntry) {
    EXPECT_EQ(sound_.SaveExtension(-1), "");
    EXPECT_EQ(sound_.SaveExtension(0), "fzv");
    EXPECT_EQ(sound_.SaveExtension(1), "w00");
    EXPECT_EQ(sound_.SaveExtension(2), "txw");
    EXPECT_EQ(sound_.SaveExtension(3), "wav");
    EXPECT_EQ(sound_.SaveExtension(4), "");
    EXPECT_EQ(sound_.FileSaveFilter(), formats_.SaveFilters());
    EXPECT_EQ(sound_.FileLoadFilter(), formats_.LoadFilters());
}

struct SaveCase {
    const char* what;
    bool loadFirst;
    const char* name;
    // Tells a refusal with a reason (kFailed) from a format that has no saver (kDeclined, with an
    // empty message).
    HandlerResult::Outcome outcome;
    const char* message;   // of a failure
    int saverCalls;
};

class SoundSave : public Sound, public ::testing::WithParamInterface<SaveCase> {};

// Every refusal comes back once, in the result; nothing is shown on the way.
TEST_P(SoundSave, ReportsOneResult) {
    const SaveCase& c = GetParam();
    if (c.loadFirst) LoadSomething();
    const HandlerResult result = sound_.SaveToFile(dir_.File(c.name));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(saverCalls, c.saverCalls);
    EXPECT_TRUE(host_.messages.empty());
    // A save never changes whether a sound is loaded, even when the saver refuses or throws.
    EXPECT_EQ(sound_.FileIsLoaded(), c.loadFirst);
    if (result.IsDone()) {
        EXPECT_EQ(savedSamples, Bytes(sound_.Samples(), sound_.Samples() + DataSize(sound_.AudioInfo())));
    }
}

using Outcome = HandlerResult::Outcome;
// The first three cases must be settled before a saver runs, hence 0 calls. In the last two the
// stub is reached and picks its refusal from the file name; the thrown error arrives as an
// ordinary failure carrying the exception's text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSave,
    ::testing::Values(SaveCase{"NothingLoaded", false, "out.wav", Outcome::kFailed, "No file is loaded", 0},
                      SaveCase{"NoExtension", true, "out", Outcome::kFailed, "No file extension is specified", 0},
                      SaveCase{"NoSaver", true, "out.aif", Outcome::kDeclined, "", 0},
                      SaveCase{"Saved", true, "out.W00", Outcome::kDone, "", 1},
                      SaveCase{"SaverRefuses", true, "refuse.wav", Outcome::kFailed, "Saver refused", 1},
                      SaveCase{"FileError", true, "full.wav", Outcome::kFailed, "Could not write file", 1}),
    [](const ::testing::TestParamInfo<SaveCase>& p) { return std::string(p.param.what); });

TEST_F(Sound, PlaysTheWholeBlockOnTheChosenDevice) {
    LoadSomething();
    sound_.SetDeviceID(1);
    sound_.Play();
    EXPECT_EQ(wave_.calls, (std::vector<std::string>{"open 1", "prepare", "write"}));
    EXPECT_TRUE(sound_.Playing());
    EXPECT_EQ(wave_.format.FormatTag, 1);
    EXPECT_EQ(wave_.format.Channels, 2);
    EXPECT_EQ(wave_.format.SamplesPerSec, 22050u);
    EXPECT_EQ(wave_.format.BitsPerSample, 16);
    // One frame is 2 channels of 2 bytes, so 4; the byte rate below is 22050 frames of 4 bytes, so
    // 88200.
    EXPECT_EQ(wave_.format.BlockAlign, 4);
    EXPECT_EQ(wave_.format.AvgBytesPerSec, 88200u);
    // The pointers themselves are compared: the device reads the sound's own memory, which
    // therefore has to stay allocated while it plays.
    EXPECT_EQ(wave_.preparedData, sound_.Samples());
    EXPECT_EQ(wave_.preparedSize, 8u);
}

TEST_F(Sound, PlayNeedsASoundAndPlaysOnlyOnce) {
    sound_.Play();
    EXPECT_TRUE(wave_.calls.empty());
    PlaySomething();
    // PlaySomething has cleared the record, so an empty list shows that the second Play did not
    // touch the device at all.
    sound_.Play();
    EXPECT_TRUE(wave_.calls.empty());
    EXPECT_EQ(wave_.openDevices, 1);
}

TEST_F(Sound, LoadingWhilePlayingIsRefused) {
    PlaySomething();
    const std::uint8_t* playing = sound_.Samples();
    EXPECT_FALSE(sound_.LoadFromFile(File("other.fzv", "F")));
    // The refusal comes before any loader is asked, so the block being played and its record
    // cannot be overwritten.
    EXPECT_TRUE(loaderCalls.size() == 1);   // only the first load
    EXPECT_TRUE(sound_.Playing());
    EXPECT_EQ(sound_.Samples(), playing);
    EXPECT_EQ(sound_.AudioInfo().FormatName, "W");
}

TEST_F(Sound, StopKeepsTheSoundUntilTheDoneNotification) {
    PlaySomething();
    sound_.Stop();
    EXPECT_EQ(wave_.calls, (std::vector<std::string>{"pause", "reset", "unprepare", "close"}));
    EXPECT_FALSE(sound_.Playing());
    // Stopping closes the device but keeps the samples. They go only when the queued notification
    // reaches the done handler, which calls Unload.
    EXPECT_TRUE(sound_.FileIsLoaded());
    EXPECT_FALSE(sound_.DeviceOpen());
    EXPECT_EQ(wave_.openDevices, 0);
    wave_.DeliverDone();
    EXPECT_EQ(doneCount_, 1);
    EXPECT_FALSE(sound_.FileIsLoaded());
    wave_.calls.clear();
    sound_.Stop();
    EXPECT_TRUE(wave_.calls.empty());
}

TEST_F(Sound, ANaturalEndUnloadsThroughTheMainWindow) {
    PlaySomething();
    // Called directly while the device is still open, unlike the queued notification after a Stop.
    // The whole stop sequence must therefore run as a result of this one call.
    wave_.done();   // the device has played the block
    EXPECT_EQ(doneCount_, 1);
    EXPECT_EQ(wave_.calls, (std::vector<std::string>{"pause", "reset", "unprepare", "close"}));
    EXPECT_FALSE(sound_.FileIsLoaded());
    EXPECT_FALSE(sound_.Playing());
    EXPECT_FALSE(sound_.DeviceOpen());
    EXPECT_EQ(sound_.Samples(), nullptr);
}

// Stop queues the first device's notification, and a second sound starts before it is delivered.
// If it were taken for the new playback, the handler would unload a sound that is still playing.
TEST_F(Sound, ALateNotificationOfAnEarlierDeviceIsDropped) {
    PlaySomething();
    sound_.Stop();
    ASSERT_TRUE(sound_.LoadFromFile(File("next.fzv", "F")));
    sound_.Play();
    ASSERT_TRUE(sound_.Playing());
    wave_.DeliverDone();   // the reset of the first device
    EXPECT_EQ(doneCount_, 0);
    EXPECT_TRUE(sound_.Playing());
}

// Builds its own objects instead of using the fixture, since the TSound has to be destroyed in
// mid-test while the wave system and its stored callback live on.
TEST(SoundLifetime, ANotificationAfterTheComponentIsGoneDoesNothing) {
    const TFormatTable formats = StubTables();
    ScratchDir dir;
    RecordingHost host;
    FakeWave wave;
    int doneCount = 0;
    WriteBytes(dir.File("s.wav"), Bytes{'W'});
    {
        TSound sound(wave, host, formats);
        sound.SetOnDone([&] { ++doneCount; });
        ASSERT_TRUE(sound.LoadFromFile(dir.File("s.wav")));
        sound.Play();
        ASSERT_TRUE(sound.Playing());
    }
    // Destroying the TSound while it plays must also release the device; the callback called next
    // has no component left to reach.
    EXPECT_EQ(wave.openDevices, 0);
    wave.done();
    EXPECT_EQ(doneCount, 0);
}

// Loaded, playing and deviceOpen are stated separately because a failed stop can leave them in
// different combinations, such as a device still open with nothing playing.
struct DeviceFailure {
    const char* what;
    const char* call;      // the call that fails
    int code;
    bool stopFirst;        // the failure is met by Stop after a good start, else by Play
    const char* message;   // empty: none for this code after this call
    bool loaded, playing, deviceOpen;
    std::vector<std::string> calls;
};

class SoundDeviceFailure : public Sound, public ::testing::WithParamInterface<DeviceFailure> {};

TEST_P(SoundDeviceFailure, ShowsItsTextAndLeavesTheStatedState) {
    const DeviceFailure& f = GetParam();
    if (f.stopFirst) {
        PlaySomething();
        // Scripted only after the good start, so the failure meets Stop and not the calls that
        // Play makes.
        wave_.codes[f.call] = f.code;
        sound_.Stop();
    } else {
        LoadSomething();
        wave_.codes[f.call] = f.code;
        sound_.Play();
    }
    EXPECT_EQ(host_.messages, f.message[0] ? std::vector<std::string>{f.message} : std::vector<std::string>{});
    EXPECT_EQ(sound_.FileIsLoaded(), f.loaded);
    EXPECT_EQ(sound_.Playing(), f.playing);
    EXPECT_EQ(sound_.DeviceOpen(), f.deviceOpen);
    EXPECT_EQ(wave_.calls, f.calls);
    if (sound_.Playing()) {
        // Never released while the device may still read it.
        sound_.Unload();
        // Unload is refused as long as the sound counts as playing, which is the state some failed
        // stops leave behind.
        EXPECT_TRUE(sound_.FileIsLoaded());
        EXPECT_NE(sound_.Samples(), nullptr);
    }
}

// After a failed prepare the device is still reset, unprepared and closed, with no pause, and the
// sound is unloaded.
const std::vector<std::string> kPlayThenUnload = {"open 0", "prepare", "reset", "unprepare", "close"};
const std::vector<std::string> kStop = {"pause", "reset", "unprepare", "close"};

// A failed open leaves the sound loaded, while a failed prepare or write unloads it. A failed stop
// ends at the failing call with sound and device kept. Playing stays true after a failed pause or
// reset, and after code 33 from unprepare or close; other codes from those two clear it. The text
// depends on call and code together: 5 has none for open but has one for pause, and an unlisted
// code changes only the message, not the state.
INSTANTIATE_TEST_SUITE_P(
    Codes, SoundDeviceFailure,
    ::testing::Values(
        DeviceFailure{"OpenBadDevice", "open", 2, false, "Specified device identifier is out of range.", true, false, false, {"open 0"}},
        DeviceFailure{"OpenAllocated", "open", 4, false, "Specified resource is already allocated.", true, false, false, {"open 0"}},
        DeviceFailure{"OpenBadFormat", "open", 32, false, "Attempted to open with an unsupported waveform-audio format.", true, false, false, {"open 0"}},
        DeviceFailure{"OpenSync", "open", 35, false, "The device is synchronous but waveOutOpen was called without using the WAVE_ALLOWSYNC flag.", true, false, false, {"open 0"}},
        DeviceFailure{"OpenUnlistedCode", "open", 5, false, "", true, false, false, {"open 0"}},
        DeviceFailure{"PrepareNoMemory", "prepare", 7, false, "Unable to allocate or lock memory.", false, false, false, kPlayThenUnload},
        DeviceFailure{"PrepareUnlistedCode", "prepare", 34, false, "", false, false, false, kPlayThenUnload},
        DeviceFailure{"WriteUnprepared", "write", 34, false, "The data block pointed to by the waveheader parameter has not been prepared.", false, false, false,
                      {"open 0", "prepare", "write", "reset", "unprepare", "close"}},
        DeviceFailure{"WriteNoDriver", "write", 6, false, "No device driver is present.", false, false, false,
                      {"open 0", "prepare", "write", "reset", "unprepare", "close"}},
        DeviceFailure{"PauseBadHandle", "pause", 5, true, "Specified device handle is invalid.", true, true, true, {"pause"}},
        DeviceFailure{"ResetNotSupported", "reset", 8, true, "Specified device is synchronous and does not support pausing.", true, true, true, {"pause", "reset"}},
        DeviceFailure{"UnprepareStillPlaying", "unprepare", 33, true, "The sound is still playing.", true, true, true, {"pause", "reset", "unprepare"}},
        DeviceFailure{"UnprepareBadHandle", "unprepare", 5, true, "Specified device handle is invalid.", true, false, true, {"pause", "reset", "unprepare"}},
        DeviceFailure{"CloseStillPlaying", "close", 33, true, "The sound is still playing.", true, true, true, kStop},
        DeviceFailure{"CloseNoMemory", "close", 7, true, "Unable to allocate or lock memory.", true, false, true, kStop},
        DeviceFailure{"CloseUnlistedCode", "close", 34, true, "", true, false, true, kStop}),
    [](const ::testing::TestParamInfo<DeviceFailure>& p) { return std::string(p.param.what); });

} // namespace
} // namespace morvadel::testing
