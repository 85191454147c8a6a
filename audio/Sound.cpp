/*
 * Holds one loaded sound and takes it through loading, playback and saving. The device reads
 * sampleBuffer_ while it plays, so a load is refused while playing_ is set, and Unload frees the
 * block only after Stop has cleared it. Play opens, prepares and writes; Stop pauses, resets,
 * unprepares and closes, and a refusal at one of these steps leaves the device object in place so
 * that Stop can be called again. Result codes of failed device calls go to ShowResult.
 */
#include "audio/Sound.h"

#include "audio/SampleStream.h"

#include <exception>
#include <utility>

namespace morvadel {

namespace {

struct ResultText {
    int code;
    unsigned calls;
    const char* text;
};

constexpr unsigned kEveryCall =
    kWaveOpen | kWavePrepare | kWaveWrite | kWavePause | kWaveReset | kWaveUnprepare | kWaveClose;

// The calls mask limits a text to the calls it fits: WAVERR_STILLPLAYING after a reset matches no
// row, so nothing is shown.
constexpr ResultText kResultTexts[] = {
    {MMSYSERR_BADDEVICEID, kWaveOpen, "Specified device identifier is out of range."},
    {MMSYSERR_ALLOCATED, kWaveOpen, "Specified resource is already allocated."},
    {MMSYSERR_INVALHANDLE, kEveryCall & ~kWaveOpen, "Specified device handle is invalid."},
    {MMSYSERR_NODRIVER, kEveryCall, "No device driver is present."},
    {MMSYSERR_NOMEM, kEveryCall, "Unable to allocate or lock memory."},
    {MMSYSERR_NOTSUPPORTED, kWavePause | kWaveReset,
     "Specified device is synchronous and does not support pausing."},
    {WAVERR_BADFORMAT, kWaveOpen, "Attempted to open with an unsupported waveform-audio format."},
    {WAVERR_STILLPLAYING, kWaveUnprepare | kWaveClose, "The sound is still playing."},
    {WAVERR_UNPREPARED, kWaveWrite,
     "The data block pointed to by the waveheader parameter has not been prepared."},
    {WAVERR_SYNC, kWaveOpen,
     "The device is synchronous but waveOutOpen was called without using the WAVE_ALLOWSYNC flag."},
};

} // namespace

std::string WaveOutResultText(int code, WaveOutCall call) {
    for (const ResultText& entry : kResultTexts)
        if (entry.code == code && (entry.calls & call) != 0) return entry.text;
    return {};
}

TSound::TSound(WaveOutSystem& waveOut, Host& host, const TFormatTable& formats)
    : system_(waveOut), host_(host), formats_(formats) {}

TSound::~TSound() = default;

std::string TSound::GetExtension(const std::string& fileName) { return FileExtension(fileName); }

void TSound::FillDeviceList(std::vector<std::string>& items) {
    items.clear();
    const int count = system_.GetNumDevs();
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) items.push_back(system_.GetDevName(i));
    deviceId_ = 0;
}

HandlerResult TSound::TryLoaders(const std::string& fileName) {
    auto attempt = [&](const TSoundFormats& entry) {
        // Each attempt starts blank, so nothing that a declining loader wrote reaches the next
        // one.
        info_ = TAudioInfo{};
        sampleBuffer_.reset();
        if (!entry.Handler) return HandlerResult::Declined();
        HandlerResult result = entry.Handler(fileName, info_, sampleBuffer_);
        // A sound without its block, or with a negative count, is not one to keep.
        if (result.IsDone() && (!sampleBuffer_ || info_.SampleCount < 0)) return HandlerResult::Declined();
        return result;
    };
    const TAudioFormats& loaders = formats_.LoadFormats();
    const int index = formats_.FindLoadFormat(GetExtension(fileName));
    // A known extension settles the loader: if it declines, no other is tried.
    if (index >= 0) return attempt(loaders[static_cast<std::size_t>(index)]);
    for (const TSoundFormats& entry : loaders) {
        HandlerResult result = attempt(entry);
        // A failure ends the search as success does; only a declining loader passes the file on.
        if (!result.IsDeclined()) return result;
    }
    return HandlerResult::Declined();
}

HandlerResult TSound::LoadFromFile(const std::string& fileName) {
    if (playing_) return HandlerResult::Declined();
    // Even with playing_ false a device may be open, after a failed unprepare or close; Unload
    // tries to close it first.
    if (fileIsLoaded_) Unload();
    fileIsLoaded_ = false;
    HandlerResult result;
    try {
        result = TryLoaders(fileName);
    } catch (const std::exception& error) {
        // A file error stops the search: the file is there but cannot be read.
        result = HandlerResult::Failed(error.what());
    }
    if (!result.IsDone()) {
        info_ = TAudioInfo{};
        sampleBuffer_.reset();
    }
    fileIsLoaded_ = result.IsDone();
    return result;
}

void TSound::Unload() {
    Stop();
    // The device refused to stop and may still read the samples.
    if (playing_) return;
    if (fileIsLoaded_) sampleBuffer_.reset();
    fileIsLoaded_ = false;
}

void TSound::Play() {
    if (!fileIsLoaded_ || playing_) return;

    WaveFormat format;
    format.FormatTag = static_cast<std::uint16_t>(info_.FormatTag);
    format.Channels = static_cast<std::uint16_t>(info_.Channels);
    format.BitsPerSample = static_cast<std::uint16_t>(info_.BitsPerSample);
    format.SamplesPerSec = static_cast<std::uint32_t>(info_.SampleRate);
    // Bytes per frame: 16-bit stereo gives 2 * 2 = 4, and at 44100 Hz that makes 176400 bytes a
    // second.
    format.BlockAlign = static_cast<std::uint16_t>((format.BitsPerSample / 8) * format.Channels);
    format.AvgBytesPerSec = format.BlockAlign * format.SamplesPerSec;

    // The new number is stored only once the device has opened, so a failed open leaves the
    // counter alone. After that, a callback from an earlier device holds an old number and is
    // ignored.
    const unsigned generation = *playGeneration_ + 1;
    std::weak_ptr<unsigned> token = playGeneration_;
    auto done = [this, token, generation] {
        const auto current = token.lock();
        // The token is checked before any member is touched, since this object may be gone when
        // the notification comes: the counter dies with it and lock then gives null.
        if (current && *current == generation && onDone_) onDone_();
    };
    std::unique_ptr<WaveOutDevice> device;
    int result = system_.Open(deviceId_, format, std::move(done), device);
    if (result != MMSYSERR_NOERROR || !device) {
        ShowResult(result, kWaveOpen);
        return;
    }
    *playGeneration_ = generation;
    waveOut_ = std::move(device);

    const std::int64_t size = DataSize(info_);
    result = waveOut_->PrepareHeader(sampleBuffer_.get(), size > 0 ? static_cast<std::size_t>(size) : 0);
    if (result != MMSYSERR_NOERROR) {
        ShowResult(result, kWavePrepare);
        Unload();
        return;
    }
    playing_ = true;
    result = waveOut_->Write();
    if (result != MMSYSERR_NOERROR) {
        ShowResult(result, kWaveWrite);
        // Cleared before Unload, so that Stop skips the pause of a device that plays nothing and
        // goes on to reset and close it.
        playing_ = false;
        Unload();
    }
}

void TSound::Stop() {
    if (!waveOut_) return;
    int result;
    if (playing_) {
        result = waveOut_->Pause();
        if (result != MMSYSERR_NOERROR) return ShowResult(result, kWavePause);
    }
    result = waveOut_->Reset();
    if (result != MMSYSERR_NOERROR) return ShowResult(result, kWaveReset);
    // After a reset no block is pending any more. If unpreparing or closing still reports
    // WAVERR_STILLPLAYING, the flag is set again and Unload keeps the samples.
    playing_ = false;
    result = waveOut_->UnprepareHeader();
    if (result != MMSYSERR_NOERROR) {
        if (result == WAVERR_STILLPLAYING) playing_ = true;
        return ShowResult(result, kWaveUnprepare);
    }
    result = waveOut_->Close();
    if (result != MMSYSERR_NOERROR) {
        if (result == WAVERR_STILLPLAYING) playing_ = true;
        return ShowResult(result, kWaveClose);
    }
    waveOut_.reset();
}

HandlerResult TSound::SaveToFile(const std::string& fileName) {
    if (!fileIsLoaded_) return HandlerResult::Failed("No file is loaded");
    // The source only points into the block and relies on info_ to describe it, so a record
    // replaced through SetAudioInfo must still fit the samples.
    MemorySource samples(sampleBuffer_.get(), info_);
    return SaveSoundFile(formats_, fileName, info_, samples, host_);
}

void TSound::ShowResult(int code, WaveOutCall call) {
    const std::string text = WaveOutResultText(code, call);
    if (!text.empty()) host_.ShowMessage(text);
}

} // namespace morvadel
