#pragma once
// TSound: holds at most one sound, loads and saves it through the format table
// and plays it once, as one block, on a wave output device.

#include "audio/Audio.h"
#include "platform/WaveOut.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvadel {

//! The wave output calls whose result codes have texts.
enum WaveOutCall : unsigned {
    kWaveOpen = 1u << 0,
    kWavePrepare = 1u << 1,
    kWaveWrite = 1u << 2,
    kWavePause = 1u << 3,
    kWaveReset = 1u << 4,
    kWaveUnprepare = 1u << 5,
    kWaveClose = 1u << 6,
};

//! The text shown for a result code after a call, or empty when that call shows none for it.
std::string WaveOutResultText(int code, WaveOutCall call);

//! What the front ends show when every loader declined a file, and when a sound was not
//! saved and nobody said why.
inline constexpr const char* kCouldNotLoadText = "Could not load the file";
inline constexpr const char* kCouldNotSaveText = "Could not save the file";

class TSound {
public:
    using DoneCallback = std::function<void()>;

    //! Starts empty with DeviceID 0; questions go to host, playback to waveOut, loads and
    //! saves through formats.
    TSound(WaveOutSystem& waveOut, Host& host, const TFormatTable& formats = SoundFormats());
    //! Releases the device and the samples; owners call Unload first.
    ~TSound();
    TSound(const TSound&) = delete;
    TSound& operator=(const TSound&) = delete;

    //! The upper-cased extension of fileName without the dot; empty when it has none.
    static std::string GetExtension(const std::string& fileName);
    //! Replaces items with the wave output devices' names (item i is device i) and
    //! selects device 0; with no device the list is empty and DeviceID unchanged.
    void FillDeviceList(std::vector<std::string>& items);
    //! Loads through the entry for the file's extension, or else every loader in table
    //! order until one does not decline. Declined while playing. A file error a loader
    //! raises is a failure with its text. Anything but done leaves it empty.
    HandlerResult LoadFromFile(const std::string& fileName);
    //! Stops playback and releases the sound, unless the device refused to stop.
    void Unload();
    //! Plays the whole sound once in the background; nothing while playing.
    void Play();
    //! Pauses, resets and closes the device; the done notification follows.
    void Stop();
    //! Saves through the save entry for the file's extension: declined when there is
    //! none; failed, with its text, when nothing is loaded, the name has no extension,
    //! the saver refused or a file error arose.
    HandlerResult SaveToFile(const std::string& fileName);
    //! The lower-case extension of save entry index, or empty.
    std::string SaveExtension(int index) const { return formats_.SaveExtension(index); }

    const TAudioInfo& AudioInfo() const { return info_; }
    //! Replaces the record only; the samples stay as they are.
    void SetAudioInfo(const TAudioInfo& info) { info_ = info; }
    std::vector<TFileFilter> FileLoadFilter() const { return formats_.LoadFilters(); }
    std::vector<TFileFilter> FileSaveFilter() const { return formats_.SaveFilters(); }
    const TFormatTable& Formats() const { return formats_; }
    int DeviceID() const { return deviceId_; }
    void SetDeviceID(int deviceId) { deviceId_ = deviceId; }
    bool FileIsLoaded() const { return fileIsLoaded_; }
    bool Playing() const { return playing_; }

    //! Runs on the main thread when the device has played the block or was reset.
    //! The main window answers it with Unload and re-enables its device selector.
    void SetOnDone(DoneCallback onDone) { onDone_ = std::move(onDone); }
    //! True while a device is open.
    bool DeviceOpen() const { return static_cast<bool>(waveOut_); }
    //! The loaded samples, or null.
    const std::uint8_t* Samples() const { return sampleBuffer_.get(); }

private:
    void ShowResult(int code, WaveOutCall call);
    HandlerResult TryLoaders(const std::string& fileName);

    WaveOutSystem& system_;
    Host& host_;
    const TFormatTable& formats_;
    TAudioInfo info_;
    SampleBuffer sampleBuffer_;
    std::unique_ptr<WaveOutDevice> waveOut_;   // after the buffer: closed before it is freed
    int deviceId_ = 0;
    bool playing_ = false;
    bool fileIsLoaded_ = false;
    DoneCallback onDone_;
    // Lets a late notification from an earlier device or a destroyed component fall silent.
    std::shared_ptr<unsigned> playGeneration_ = std::make_shared<unsigned>(0);
};

} // namespace morvadel
