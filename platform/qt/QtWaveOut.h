#pragma once
// Wave output on Qt Multimedia. Devices are the sound server's outputs, the
// default output first, the others in Qt's order; the numbers refer to the list
// as GetNumDevs last took it, so they stay put while outputs come and go. A sound that the device cannot
// take as it is gets converted (rate with libsoxr, channels, sample type) so that
// it plays whole, at its own pitch and length.

#include "platform/EventLoop.h"
#include "platform/WaveOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace morvadel {

struct QtWaveOutOptions {
    //! When not 0, every sound is converted to this rate before it is played.
    int forceRate = 0;
};

std::unique_ptr<WaveOutSystem> CreateQtWaveOutSystem(EventLoop& loop,
                                                     const QtWaveOutOptions& options);

//! Runs Qt's events until the sinks of closed devices have been released (a stopped
//! sink is kept for a moment, as the sound server may still call it back). A program
//! calls it before it exits: Qt's audio teardown at exit can crash while a stream is
//! still being torn down.
void ReleaseStoppedSinks();

//! The Qt format of a PCM wave format (8-bit unsigned or 16-bit signed).
QAudioFormat ToQtFormat(const WaveFormat& format);

//! The format to open the device with for a sound of format wanted: wanted itself
//! when the device takes it (and forceRate is 0), else the nearest format the
//! device takes at forceRate or its preferred rate; invalid when there is none.
QAudioFormat ChooseDeviceFormat(const QAudioDevice& device, const QAudioFormat& wanted,
                                int forceRate = 0);

//! Converts interleaved samples from one format to another, keeping the duration:
//! the rate with libsoxr (high quality), mono to every channel, stereo to mono as
//! the mean, 8/16/32-bit integers and floats. A trailing partial frame is dropped.
//! Throws std::bad_alloc when memory is short, std::runtime_error on a resampler error.
QByteArray ConvertSamples(const std::uint8_t* data, std::size_t size, const QAudioFormat& from,
                          const QAudioFormat& to);

} // namespace morvadel
