#pragma once
// Wave output in the shape the sound component uses: open a device with a PCM
// format, hand it one block, and get one "done" notification on the main thread
// when the block has been played or the device was reset. Calls return the
// multimedia result codes below.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace morvadel {

enum MMResult : int {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_ALLOCATED = 4,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_NOTSUPPORTED = 8,
    WAVERR_BADFORMAT = 32,
    WAVERR_STILLPLAYING = 33,
    WAVERR_UNPREPARED = 34,
    WAVERR_SYNC = 35,
};

struct WaveFormat {
    std::uint16_t FormatTag = 1;
    std::uint16_t Channels = 0;
    std::uint32_t SamplesPerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
};

//! One open device. Destroying it closes it.
class WaveOutDevice {
public:
    virtual ~WaveOutDevice() = default;
    //! Makes the block known to the device; the block must outlive playback.
    virtual int PrepareHeader(const std::uint8_t* data, std::size_t size) = 0;
    //! Starts playing the prepared block in the background.
    virtual int Write() = 0;
    virtual int Pause() = 0;
    //! Stops playback; the done notification follows.
    virtual int Reset() = 0;
    virtual int UnprepareHeader() = 0;
    virtual int Close() = 0;
};

class WaveOutSystem {
public:
    using Done = std::function<void()>;
    virtual ~WaveOutSystem() = default;
    virtual int GetNumDevs() = 0;
    virtual std::string GetDevName(int deviceId) = 0;
    //! Opens deviceId; done runs on the main thread after the block has been
    //! played whole or the device was reset.
    virtual int Open(int deviceId, const WaveFormat& format, Done done,
                     std::unique_ptr<WaveOutDevice>& device) = 0;
};

//! A system without wave output devices: the list is empty and no device opens.
class NoWaveOutSystem : public WaveOutSystem {
public:
    int GetNumDevs() override { return 0; }
    std::string GetDevName(int) override { return {}; }
    int Open(int, const WaveFormat&, Done, std::unique_ptr<WaveOutDevice>&) override {
        return MMSYSERR_BADDEVICEID;
    }
};

class EventLoop;
//! The wave output of this platform (Qt Multimedia; platform/qt/QtWaveOut.cpp).
std::unique_ptr<WaveOutSystem> CreateWaveOutSystem(EventLoop& loop);

} // namespace morvadel
