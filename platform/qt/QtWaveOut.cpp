/*
 * Plays wave blocks through a Qt audio sink, behind calls modelled on Windows waveOut. Opening
 * checks the wave format and picks one the output supports; the resulting device is then prepared,
 * written, unprepared and closed. Preparing converts the samples where the two formats differ.
 * Writing gives the block to a new sink, and a poll timer follows the played time until the block
 * ends and the done callback is posted. Stopped sinks are deleted later by a timer, and a global
 * count of them lets ReleaseStoppedSinks wait for that, so the event loop has to keep running.
 */
#include "platform/qt/QtWaveOut.h"

#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTimer>

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace morvadel {

namespace {

// Open refuses sample rates outside this range; both ends are allowed.
constexpr std::uint32_t kMinRate = 100;
constexpr std::uint32_t kMaxRate = 384000;
constexpr int kPollMs = 10;
// A sink whose played time stands still this long while playing is taken as finished,
// so that a stalled or vanished device cannot keep the sound "playing" for ever.
constexpr qint64 kStallMs = 2000;
// Input frames converted per pass, which keeps the float buffers small however long the block is.
constexpr std::size_t kChunkFrames = 4096;
// How long a stopped sink and its source live on before they are deleted. ReleaseStoppedSinks
// waits at most four times this, 1000 ms.
constexpr int kRetireMs = 250;

//! The outputs in device-number order: the default output first, then the rest in Qt's order.
QList<QAudioDevice> Outputs() {
    QList<QAudioDevice> list = QMediaDevices::audioOutputs();
    std::stable_partition(list.begin(), list.end(), [](const QAudioDevice& d) { return d.isDefault(); });
    return list;
}

// Scales one sample to the range -1 to 1. The divisor is the size of the negative half, so 8-bit 0
// gives -1.0, 128 gives 0 and 255 gives 127/128. An unhandled format reads as silence.
float ReadSample(const std::uint8_t* p, QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8:
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    case QAudioFormat::Int16: {
        // The wave block is little-endian whatever the host.
        auto v = static_cast<std::int16_t>(p[0] | (p[1] << 8));
        // The bytes 00 80 form 0x8000, which the cast makes -32768 and the division -1.0.
        return v / 32768.0f;
    }
    case QAudioFormat::Int32: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v / 2147483648.0);
    }
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default:
        return 0.0f;
    }
}

// Counterpart of ReadSample, but in the host's byte order, since the result goes to the sink.
// Input beyond full scale, which resampling can produce, is clipped instead of wrapping round.
void WriteSample(std::uint8_t* p, float x, QAudioFormat::SampleFormat format) {
    x = std::clamp(x, -1.0f, 1.0f);
    switch (format) {
    case QAudioFormat::UInt8:
        p[0] = static_cast<std::uint8_t>(std::clamp(std::lrint(x * 128.0f) + 128, 0L, 255L));
        break;
    case QAudioFormat::Int16: {
        // The second clamp is needed at the top end: 1.0 scales to 32768, one more than the type
        // holds, and becomes 32767.
        auto v = static_cast<std::int16_t>(std::clamp(std::lrint(x * 32768.0f), -32768L, 32767L));
        std::memcpy(p, &v, sizeof v);
        break;
    }
    case QAudioFormat::Int32: {
        // Long long throughout, because 1.0 scales to 2147483648, which does not fit a 32-bit
        // long.
        auto v = static_cast<std::int32_t>(
            std::clamp(std::llrint(x * 2147483648.0), -2147483648LL, 2147483647LL));
        std::memcpy(p, &v, sizeof v);
        break;
    }
    case QAudioFormat::Float:
        std::memcpy(p, &x, sizeof x);
        break;
    default:
        break;
    }
}

//! One frame of inCh channels mapped to outCh: mono to all, many to mono as the mean,
//! otherwise channel by channel with silence for the missing ones.
void MixFrame(const float* in, int inCh, float* out, int outCh) {
    if (inCh == outCh) {
        std::copy(in, in + inCh, out);
    } else if (inCh == 1) {
        std::fill(out, out + outCh, in[0]);
    } else if (outCh == 1) {
        // The mean, unlike the plain sum, cannot leave the range of the inputs: 1.0 and 0.5 give
        // 0.75.
        float sum = 0.0f;
        for (int c = 0; c < inCh; ++c) sum += in[c];
        out[0] = sum / static_cast<float>(inCh);
    } else {
        // Stereo to six channels fills the first two and silences four; input channels beyond
        // outCh are dropped.
        for (int c = 0; c < outCh; ++c) out[c] = c < inCh ? in[c] : 0.0f;
    }
}

// Owns one soxr stream, which carries filter state from call to call. Chunks must therefore arrive
// in order, followed by one flush at the end. Copying is disabled because two owners would delete
// the same handle.
class Resampler {
public:
    Resampler(double inRate, double outRate, int channels) {
        soxr_error_t error = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_ = soxr_create(inRate, outRate, static_cast<unsigned>(channels), &error, &io, &quality,
                            nullptr);
        // Thrown errors, here and in Process, end up in PrepareHeader, which turns them into a
        // return code.
        if (error || !soxr_) throw std::runtime_error(error ? error : "soxr_create failed");
    }
    ~Resampler() { soxr_delete(soxr_); }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    //! Feeds frames (null to flush) and appends what comes out to out.
    void Process(const float* in, std::size_t frames, std::size_t channels, std::vector<float>& out,
                 double ratio) {
        // Room for the expected output plus 256 frames: 4096 frames at ratio 2 give 8448 per
        // channel. The extra also gives a flush, where frames is 0, a buffer to write to.
        std::vector<float> buffer((static_cast<std::size_t>(frames * ratio) + 256) * channels);
        std::size_t capacity = buffer.size() / channels;
        do {
            std::size_t used = 0, made = 0;
            if (soxr_error_t error = soxr_process(soxr_, in, frames, &used, buffer.data(), capacity, &made))
                throw std::runtime_error(error);
            out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(made * channels));
            // Feeding ends when all input is consumed, though soxr may still hold some output
            // back. A flush has no input to count, so it repeats until a call yields nothing.
            if (in) {
                in += used * channels;
                frames -= used;
            } else if (made == 0) {
                break;
            }
        } while (frames > 0 || !in);
    }

private:
    soxr_t soxr_ = nullptr;
};

// Sinks handed to Retire and not yet deleted.
int retiredSinks = 0;   // main thread only

//! Deletes a stopped sink and its source after a grace period: Qt 6.4's PulseAudio
//! sink can still be called back by the sound server for a moment after it was stopped.
void Retire(std::unique_ptr<QAudioSink> sink, std::unique_ptr<QBuffer> source) {
    QAudioSink* rawSink = sink.release();
    QBuffer* rawSource = source.release();
    ++retiredSinks;
    QTimer::singleShot(kRetireMs, QCoreApplication::instance(), [rawSink, rawSource] {
        // The sink goes first, because it holds a pointer to the source it reads from.
        delete rawSink;
        delete rawSource;
        --retiredSinks;
    });
}

// One open output holding at most one block. A block must be prepared before Write, and while it
// is queued a further prepare, write, unprepare or close is refused with WAVERR_STILLPLAYING. A
// block that has played out stays prepared and can be written again.
class QtWaveOutDevice : public WaveOutDevice {
public:
    QtWaveOutDevice(EventLoop& loop, WaveOutSystem::Done done, const QAudioDevice& device,
                    const QAudioFormat& in, const QAudioFormat& out)
        : loop_(loop), done_(std::move(done)), device_(device), in_(in), out_(out) {
        poll_.setInterval(kPollMs);
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    }

    // Stops the sound without posting the done callback for a block still queued.
    ~QtWaveOutDevice() override { StopSink(); }

    int PrepareHeader(const std::uint8_t* data, std::size_t size) override {
        if (!open_) return MMSYSERR_INVALHANDLE;
        if (queued_) return WAVERR_STILLPLAYING;
        // A null block counts as empty, and Write finishes it at once.
        if (!data) size = 0;
        try {
            if (in_ == out_) {
                std::size_t frame = static_cast<std::size_t>(in_.bytesPerFrame());
                // fromRawData does not copy, so the caller's memory must stay valid while the
                // block is in use. A trailing partial frame is cut off: 10 bytes of 16-bit stereo,
                // 4 bytes a frame, leave 8.
                block_ = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                 static_cast<qsizetype>(size / frame * frame));
            } else {
                block_ = ConvertSamples(data, size, in_, out_);
            }
        } catch (const std::exception&) {
            // Any failure of the conversion, from soxr or from memory, leaves the device
            // unprepared, so that a later Write is refused.
            block_.clear();
            prepared_ = false;
            return MMSYSERR_NOMEM;
        }
        prepared_ = true;
        return MMSYSERR_NOERROR;
    }

    int Write() override {
        if (!open_) return MMSYSERR_INVALHANDLE;
        if (!prepared_) return WAVERR_UNPREPARED;
        if (queued_) return WAVERR_STILLPLAYING;
        StopSink();
        queued_ = true;
        paused_ = false;
        qint64 frames = block_.size() / out_.bytesPerFrame();
        // In microseconds, to compare with the sink's processedUSecs: 24000 frames at 48000 Hz
        // last 500000.
        durationUs_ = frames * 1000000 / out_.sampleRate();
        // An empty block needs no sink but still gets its notification.
        if (frames == 0) {
            Finish();
            return MMSYSERR_NOERROR;
        }
        // The source holds its own reference to the block, so that it may outlive the device.
        source_ = std::make_unique<QBuffer>();
        source_->setData(block_);
        source_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device_, out_);
        sink_->start(source_.get());
        if (sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError) {
            // The caller learns of this failure from the return value, so queued_ is cleared
            // without Finish and no done callback is posted.
            queued_ = false;
            StopSink();
            return MMSYSERR_NODRIVER;
        }
        // No played time equals -1, so the first Poll counts as progress and starts sinceProgress_
        // before its elapsed time is read.
        lastProcessed_ = -1;
        poll_.start();
        return MMSYSERR_NOERROR;
    }

    int Pause() override {
        if (!open_) return MMSYSERR_INVALHANDLE;
        if (queued_ && sink_ && !paused_) {
            sink_->suspend();
            // Polling must stop too: the played time stands still during a pause, and Poll would
            // take that for a stalled device after kStallMs.
            poll_.stop();
            paused_ = true;
        }
        return MMSYSERR_NOERROR;
    }

    int Reset() override {
        if (!open_) return MMSYSERR_INVALHANDLE;
        StopSink();
        paused_ = false;
        // A block cut short, paused or not, is reported as done just like one played to its end.
        if (queued_) Finish();
        return MMSYSERR_NOERROR;
    }

    int UnprepareHeader() override {
        if (!open_) return MMSYSERR_INVALHANDLE;
        if (queued_) return WAVERR_STILLPLAYING;
        StopSink();
        block_.clear();
        prepared_ = false;
        return MMSYSERR_NOERROR;
    }

    // After a successful close every call on the device returns MMSYSERR_INVALHANDLE; there is no
    // way to reopen it.
    int Close() override {
        if (!open_) return MMSYSERR_INVALHANDLE;
        if (queued_) return WAVERR_STILLPLAYING;
        StopSink();
        block_.clear();
        prepared_ = false;
        open_ = false;
        return MMSYSERR_NOERROR;
    }

private:
    // The block has been played when the sink's played time reaches its duration; the
    // sink's idle state comes while the last part is still on its way to the speaker.
    void Poll() {
        if (!sink_) return;
        // A sink that stopped with an error will play no more, so the block ends here without
        // waiting for the stall limit.
        if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
            StopSink();
            Finish();
            return;
        }
        qint64 processed = sink_->processedUSecs();
        if (processed >= durationUs_) {
            StopSink();
            Finish();
            return;
        }
        // Each change of the played time restarts the stall clock.
        if (processed != lastProcessed_) {
            lastProcessed_ = processed;
            sinceProgress_.start();
        } else if (sinceProgress_.elapsed() >= kStallMs) {
            StopSink();
            Finish();
        }
    }

    //! The block is done: exactly one notification per written block, on the main thread.
    void Finish() {
        // Cleared before the callback is posted, so that the callback finds the device ready for
        // another Write or a Close.
        queued_ = false;
        if (done_) loop_.Post(done_);
    }

    void StopSink() {
        poll_.stop();
        if (sink_) {
            sink_->reset();
            sink_->stop();
            // Sink and source retire together, since the sink may still touch its source during
            // the grace period. Both members are null afterwards, which makes a second StopSink
            // harmless.
            Retire(std::move(sink_), std::move(source_));
        }
        source_.reset();
    }

    EventLoop& loop_;
    WaveOutSystem::Done done_;
    QAudioDevice device_;
    QAudioFormat in_;
    QAudioFormat out_;
    QByteArray block_;   // the caller's block itself, or its conversion for the device
    std::unique_ptr<QBuffer> source_;
    std::unique_ptr<QAudioSink> sink_;
    QTimer poll_;
    QElapsedTimer sinceProgress_;
    qint64 lastProcessed_ = -1;
    qint64 durationUs_ = 0;
    bool open_ = true;
    bool prepared_ = false;
    bool queued_ = false;   // written and neither played out nor reset
    bool paused_ = false;
};

class QtWaveOutSystem : public WaveOutSystem {
public:
    QtWaveOutSystem(EventLoop& loop, const QtWaveOutOptions& options) : loop_(loop), options_(options) {}

    // Takes a fresh list, which can change what each device number refers to for later calls.
    int GetNumDevs() override {
        devices_ = Outputs();
        listed_ = true;
        return static_cast<int>(devices_.size());
    }

    std::string GetDevName(int deviceId) override {
        if (!listed_) GetNumDevs();
        if (deviceId < 0 || deviceId >= devices_.size()) return {};
        return devices_[deviceId].description().toStdString();
    }

    // Checks the device number, then the format, then that the output is still present. On any
    // error the device argument is left as it was.
    int Open(int deviceId, const WaveFormat& format, Done done,
             std::unique_ptr<WaveOutDevice>& device) override {
        if (!listed_) GetNumDevs();
        if (deviceId < 0 || deviceId >= devices_.size()) return MMSYSERR_BADDEVICEID;
        // Accepts 8 or 16 bit PCM in mono or stereo with a consistent block size: 16-bit stereo
        // needs a BlockAlign of 2 * 16 / 8 = 4.
        bool pcm = format.FormatTag == 1 && (format.Channels == 1 || format.Channels == 2) &&
                   (format.BitsPerSample == 8 || format.BitsPerSample == 16) &&
                   format.BlockAlign == format.Channels * format.BitsPerSample / 8 &&
                   format.SamplesPerSec >= kMinRate && format.SamplesPerSec <= kMaxRate;
        if (!pcm) return WAVERR_BADFORMAT;
        const QAudioDevice& chosen = devices_[deviceId];
        QList<QAudioDevice> present = QMediaDevices::audioOutputs();
        if (std::none_of(present.begin(), present.end(), [&](const QAudioDevice& d) { return d.id() == chosen.id(); }))
            return MMSYSERR_NODRIVER;   // the output has gone since the list was taken
        QAudioFormat in = ToQtFormat(format);
        QAudioFormat out = ChooseDeviceFormat(chosen, in, options_.forceRate);
        if (!out.isValid()) return WAVERR_BADFORMAT;
        device = std::make_unique<QtWaveOutDevice>(loop_, std::move(done), chosen, in, out);
        return MMSYSERR_NOERROR;
    }

private:
    EventLoop& loop_;
    QtWaveOutOptions options_;
    // Device numbers index the list taken by the last GetNumDevs, so that they stay put
    // while outputs come and go.
    QList<QAudioDevice> devices_;
    bool listed_ = false;
};

} // namespace

// Any depth other than 8 bits becomes Int16, so the format must have been checked first, as Open
// does.
QAudioFormat ToQtFormat(const WaveFormat& format) {
    QAudioFormat qt;
    qt.setSampleRate(static_cast<int>(format.SamplesPerSec));
    qt.setChannelCount(format.Channels);
    qt.setSampleFormat(format.BitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return qt;
}

// Returns the wanted format if the device takes it and no rate is forced (0 means none). Otherwise
// it tries substitutes at a single rate and returns an invalid format when none fits, which Open
// reports as WAVERR_BADFORMAT.
QAudioFormat ChooseDeviceFormat(const QAudioDevice& device, const QAudioFormat& wanted, int forceRate) {
    if (forceRate == 0 && device.isFormatSupported(wanted)) return wanted;
    QAudioFormat preferred = device.preferredFormat();
    int rate = forceRate ? forceRate : preferred.sampleRate();
    // Without a usable rate, 48000 Hz is moved into the device's range.
    if (rate <= 0) rate = std::clamp(48000, device.minimumSampleRate(), device.maximumSampleRate());
    QList<QAudioFormat> candidates;
    // The order sets the preference: the wanted channel count is tried with all three sample types
    // before the device's own count. Duplicates do no harm, as the first match wins.
    for (int channels : {wanted.channelCount(), preferred.channelCount()}) {
        for (QAudioFormat::SampleFormat sample :
             {wanted.sampleFormat(), QAudioFormat::Int16, preferred.sampleFormat()}) {
            QAudioFormat f;
            f.setSampleRate(rate);
            f.setChannelCount(channels);
            f.setSampleFormat(sample);
            candidates.append(f);
        }
    }
    for (const QAudioFormat& f : candidates) {
        if (f.isValid() && device.isFormatSupported(f)) return f;
    }
    return {};
}

// Converts in passes: read to float, mix to the output channels, resample if the rates differ,
// write. The result has exactly the rounded output length, and null data gives an empty one.
QByteArray ConvertSamples(const std::uint8_t* data, std::size_t size, const QAudioFormat& from,
                          const QAudioFormat& to) {
    const std::size_t inCh = static_cast<std::size_t>(from.channelCount());
    const std::size_t outCh = static_cast<std::size_t>(to.channelCount());
    const std::size_t inBytes = static_cast<std::size_t>(from.bytesPerSample());
    const std::size_t outBytes = static_cast<std::size_t>(to.bytesPerSample());
    const std::size_t inFrame = inCh * inBytes;
    const std::size_t frames = data ? size / inFrame : 0;
    const bool resample = from.sampleRate() != to.sampleRate();
    const double ratio = static_cast<double>(to.sampleRate()) / from.sampleRate();
    // 11025 frames from 22050 to 48000 Hz become 24000.
    const std::size_t outFrames =
        resample ? static_cast<std::size_t>(std::llround(frames * ratio)) : frames;

    QByteArray result(static_cast<qsizetype>(outFrames * outCh * outBytes), Qt::Uninitialized);
    auto* out = reinterpret_cast<std::uint8_t*>(result.data());
    std::size_t written = 0;   // output frames so far
    auto put = [&](const float* samples, std::size_t count) {
        // Drops any frames the resampler gives beyond the computed length, which would otherwise
        // run past the end of result.
        count = std::min(count, outFrames - written);
        for (std::size_t i = 0; i < count * outCh; ++i)
            WriteSample(out + (written * outCh + i) * outBytes, samples[i], to.sampleFormat());
        written += count;
    };

    std::unique_ptr<Resampler> resampler;
    // Made for outCh channels, because mixing comes before resampling.
    if (resample) resampler = std::make_unique<Resampler>(from.sampleRate(), to.sampleRate(), static_cast<int>(outCh));
    std::vector<float> inFrameSamples(inCh);
    std::vector<float> mixed;
    std::vector<float> resampled;
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        std::size_t count = std::min(kChunkFrames, frames - start);
        mixed.resize(count * outCh);
        for (std::size_t f = 0; f < count; ++f) {
            const std::uint8_t* p = data + (start + f) * inFrame;
            for (std::size_t c = 0; c < inCh; ++c)
                inFrameSamples[c] = ReadSample(p + c * inBytes, from.sampleFormat());
            MixFrame(inFrameSamples.data(), static_cast<int>(inCh), mixed.data() + f * outCh,
                     static_cast<int>(outCh));
        }
        if (resampler) {
            resampled.clear();
            resampler->Process(mixed.data(), count, outCh, resampled, ratio);
            put(resampled.data(), resampled.size() / outCh);
        } else {
            put(mixed.data(), count);
        }
    }
    // The filter holds back the last frames until it is told that the input has ended; without
    // this flush the end of the sound would be lost.
    if (resampler && frames > 0) {
        resampled.clear();
        resampler->Process(nullptr, 0, outCh, resampled, ratio);
        put(resampled.data(), resampled.size() / outCh);
    }
    // The resampler may give a frame less than the exact length: pad with silence.
    std::vector<float> silence(outCh, 0.0f);
    while (written < outFrames) put(silence.data(), 1);
    return result;
}

// Processes events until the retired sinks are deleted, since their timers fire only while events
// are handled. Gives up after a second, so a timer that does not fire cannot block the caller for
// good.
void ReleaseStoppedSinks() {
    QElapsedTimer timer;
    timer.start();
    while (retiredSinks > 0 && timer.elapsed() < 4 * kRetireMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::unique_ptr<WaveOutSystem> CreateQtWaveOutSystem(EventLoop& loop, const QtWaveOutOptions& options) {
    return std::make_unique<QtWaveOutSystem>(loop, options);
}

// Default options.
std::unique_ptr<WaveOutSystem> CreateWaveOutSystem(EventLoop& loop) {
    return CreateQtWaveOutSystem(loop, {});
}

} // namespace morvadel
