/*
 * Chooses the rate a sound needs for its target file, resamples it with libsoxr where that rate
 * differs, and passes the result on to be saved. SaveSoundFile calls PrepareSound, which asks
 * ResampleRateFor for a rate and, where one is needed, puts a ResampledSource in front of the
 * original. No sound is resampled until the saver reads: each Read empties an output buffer that
 * Refill fills from the original in blocks. The original source must therefore stay alive until
 * saving has ended.
 */
#include "audio/Resample.h"

#include "audio/Sound.h"
#include "audio/SoundMarks.h"
#include "audio/VoiceMemory.h"
#include "fz/VoiceRecord.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace morvadel {

namespace {

constexpr std::int32_t kLowestRate = 1000;
constexpr std::int32_t kHighestRate = 768000;
// The level a mix of several channels keeps, as the savers' own mixing does.
constexpr float kMixLevel = 0.95f;
constexpr std::size_t kInputFrames = 1u << 16;

enum class RateFamily { kAny, kFZ, kTX16W };

RateFamily FamilyOf(const std::string& targetFile) {
    const std::string ext = FileExtension(targetFile);
    if (ext == "FZV") return RateFamily::kFZ;
    if (ext == "TXW") return RateFamily::kTX16W;
    return RateFamily::kAny;
}

const char* FamilyName(RateFamily family) {
    return family == RateFamily::kFZ ? "An FZ voice" : "A TX16W sample";
}

// Turns one little-endian PCM sample into a float in the range -1 to 1. 8-bit samples are unsigned
// with 128 as silence, so 0 gives -1 and 192 gives 0.5; the wider ones are signed.
float Sample(const std::uint8_t* p, std::size_t width) {
    switch (width) {
    case 1: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 2: return static_cast<float>(static_cast<std::int16_t>(ReadLE16(p))) / 32768.0f;
    case 3: {
        // The three bytes go into the top of the word so that the sample's sign bit becomes bit
        // 31: 0x800000 turns into 0x80000000 and gives -1.
        const auto v = static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 8) |
                                                 (static_cast<std::uint32_t>(p[1]) << 16) |
                                                 (static_cast<std::uint32_t>(p[2]) << 24));
        return static_cast<float>(v) / 2147483648.0f;
    }
    default: return static_cast<float>(static_cast<std::int32_t>(ReadLE32(p + width - 4))) / 2147483648.0f;
    }
}

} // namespace

// A list that isn't empty needs at least three rates, because ResampleRateFor builds its message
// from the first three.
std::vector<std::int32_t> FixedRatesOf(const std::string& targetFile) {
    switch (FamilyOf(targetFile)) {
    case RateFamily::kFZ: return {fz::kSampleRates.begin(), fz::kSampleRates.end()};
    case RateFamily::kTX16W: return {33333, 50000, 16667};
    default: return {};
    }
}

// For a TX16W target 22050 gives 16667, 24000 gives 33333 and 44100 gives 50000, since each limit
// belongs to the class above it.
std::int32_t CodedRateFor(const std::string& targetFile, std::int32_t sampleRate) {
    switch (FamilyOf(targetFile)) {
    case RateFamily::kFZ: return fz::kSampleRates[fz::RateCodeFor(sampleRate)];
    // The TX16W saver's classes: below 24000 Hz, below 40000 Hz, the rest.
    case RateFamily::kTX16W: return sampleRate < 24000 ? 16667 : sampleRate < 40000 ? 33333 : 50000;
    default: return 0;
    }
}

// A named rate takes precedence over options.resample. The result 0 stands both for no resampling
// and for a refused rate, so a caller has to look at problem first.
std::int32_t ResampleRateFor(const std::string& targetFile, std::int32_t sampleRate, const VoiceOptions& options,
                             std::string& problem) {
    problem.clear();
    const RateFamily family = FamilyOf(targetFile);
    std::int32_t rate = 0;
    if (options.rate != 0) {
        const std::vector<std::int32_t> fixed = FixedRatesOf(targetFile);
        if (!fixed.empty() && std::find(fixed.begin(), fixed.end(), options.rate) == fixed.end()) {
            problem = std::string(FamilyName(family)) + " plays at " + std::to_string(fixed[0]) + ", " +
                      std::to_string(fixed[1]) + " or " + std::to_string(fixed[2]) + " Hz only, not at " +
                      std::to_string(options.rate) + " Hz.";
            return 0;
        }
        if (options.rate < kLowestRate || options.rate > kHighestRate) {
            problem = "The rate must lie between " + std::to_string(kLowestRate) + " and " +
                      std::to_string(kHighestRate) + " Hz.";
            return 0;
        }
        rate = options.rate;
    } else if (options.resample) {
        rate = CodedRateFor(targetFile, sampleRate);
    }
    return rate == sampleRate ? 0 : rate;
}

// What a ResampledSource keeps between reads. It refers to the original source without owning it;
// the ResampledSource constructor fills in the sizes and buffers before the first Refill.
struct ResampledSource::State {
    SampleSource& source;
    TAudioInfo from;
    std::size_t width = 0;
    std::size_t channels = 0;
    std::uint64_t total = 0;      // samples the result holds
    std::uint64_t made = 0;       // samples handed out
    soxr_t soxr = nullptr;
    double ratio = 1;             // output rate / input rate
    bool inputDone = false;
    bool drained = false;
    std::vector<std::uint8_t> in;
    std::vector<float> mono;
    std::vector<std::int16_t> out;
    std::size_t outAt = 0;

    State(SampleSource& s, const TAudioInfo& f) : source(s), from(f) {}
    ~State() {
        if (soxr) soxr_delete(soxr);
    }

    // Refills out with the next resampled samples; false when none are left.
    bool Refill() {
        out.clear();
        outAt = 0;
        // The resampler may take a block and give nothing back yet, so this goes on until there is
        // output or the end is reached.
        while (out.empty() && !drained) {
            std::size_t frames = 0;
            if (!inputDone) {
                const std::size_t got = source.Read(in.data(), kInputFrames * channels);
                frames = got / channels;
                if (got < kInputFrames * channels) inputDone = true;
                for (std::size_t i = 0; i < frames; ++i) {
                    const std::uint8_t* frame = in.data() + i * channels * width;
                    float sum = 0;
                    for (std::size_t c = 0; c < channels; ++c) sum += Sample(frame + c * width, width);
                    // Channels are averaged and then lowered: 0.5 and 0.3 give 0.8 / 2 * 0.95 =
                    // 0.38. A mono sound keeps its level.
                    mono[i] = channels == 1 ? sum : sum / static_cast<float>(channels) * kMixLevel;
                }
            }
            // Room for a full block at the output rate plus a margin: 44100 to 36000 Hz gives
            // 53498 + 256 samples. With frames at 0 the size stays the same, so flushing calls
            // have space too.
            out.resize(static_cast<std::size_t>(static_cast<double>(std::max<std::size_t>(frames, kInputFrames)) * ratio) + 256);
            std::size_t used = 0;
            std::size_t done = 0;
            const bool last = inputDone;
            // A null input tells soxr that the sound is over. The last short block still goes in
            // as data, and the flushing starts on the pass after it, when frames is 0.
            const soxr_error_t error = soxr_process(soxr, last && frames == 0 ? nullptr : mono.data(), frames, &used,
                                                    out.data(), out.size(), &done);
            if (error) throw std::runtime_error(std::string("Could not resample: ") + error);
            out.resize(done);
            if (last && frames == 0 && done == 0) drained = true;
        }
        return !out.empty();
    }
};

// Works in frames, so 88200 stereo samples at 44100 Hz are 44100 frames and become 36000 mono
// samples at 36000 Hz. The count stops at INT32_MAX to fit its field.
TAudioInfo ResampledSource::Describe(const TAudioInfo& from, std::int32_t rate) {
    TAudioInfo info = from;
    const std::uint64_t frames =
        from.Channels > 0 ? static_cast<std::uint64_t>(std::max(from.SampleCount, 0)) / static_cast<std::uint64_t>(from.Channels) : 0;
    const auto made = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(frames) * rate / std::max(from.SampleRate, 1)));
    info.FormatTag = 1;
    info.Channels = 1;
    info.BitsPerSample = 16;
    info.SampleRate = rate;
    info.SampleCount = static_cast<std::int32_t>(std::min<std::uint64_t>(made, INT32_MAX));
    info.Loop = ScaledLoop(from.Loop, from.SampleRate, rate, static_cast<std::uint64_t>(info.SampleCount));
    return info;
}

// Expects a positive from.SampleRate, which PrepareSound checks before coming here. The length is
// taken from Describe so that Read delivers exactly the count the record states.
ResampledSource::ResampledSource(SampleSource& source, const TAudioInfo& from, std::int32_t rate)
    : SampleSource(2), state_(std::make_unique<State>(source, from)) {
    State& s = *state_;
    s.width = static_cast<std::size_t>(std::max(from.BitsPerSample / 8, 1));
    s.channels = static_cast<std::size_t>(std::max(from.Channels, 1));
    s.total = static_cast<std::uint64_t>(Describe(from, rate).SampleCount);
    s.ratio = static_cast<double>(rate) / from.SampleRate;
    s.in.resize(kInputFrames * s.channels * s.width);
    s.mono.resize(kInputFrames);
    soxr_error_t error = nullptr;
    // Rounded, not dithered: the same sound always gives the same voice.
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    s.soxr = soxr_create(from.SampleRate, rate, 1, &error, &io, &quality, nullptr);
    if (error || !s.soxr) throw std::runtime_error(std::string("Could not resample: ") + (error ? error : "no resampler"));
}

ResampledSource::~ResampledSource() = default;

// count is in 16-bit samples, so dest needs 2 * count bytes. The loop goes on across refills, so
// fewer than count come back only once total is reached.
std::size_t ResampledSource::Read(std::uint8_t* dest, std::size_t count) {
    State& s = *state_;
    std::size_t given = 0;
    while (given < count && s.made < s.total) {
        if (s.outAt == s.out.size() && !s.Refill()) {
            // The resampler's output ends a few samples short of the rounded length: silence.
            const std::size_t rest = static_cast<std::size_t>(std::min<std::uint64_t>(count - given, s.total - s.made));
            std::memset(dest + 2 * given, 0, 2 * rest);
            given += rest;
            s.made += rest;
            break;
        }
        const std::size_t n = std::min({count - given, s.out.size() - s.outAt,
                                        static_cast<std::size_t>(s.total - s.made)});
        for (std::size_t i = 0; i < n; ++i)
            WriteLE16(dest + 2 * (given + i), static_cast<std::uint16_t>(s.out[s.outAt + i]));
        s.outAt += n;
        given += n;
        s.made += n;
    }
    return given;
}

// Sets prepared to the unchanged original first, so the return for rate 0 needs nothing more.
// After resampling, prepared.resampled reads from samples, which must live as long as prepared is
// used.
HandlerResult PrepareSound(const std::string& targetFile, const TAudioInfo& info, SampleSource& samples,
                           const VoiceOptions& options, PreparedSound& prepared) {
    prepared.info = info;
    prepared.samples = &samples;
    prepared.resampled.reset();
    std::string problem;
    const std::int32_t rate = ResampleRateFor(targetFile, info.SampleRate, options, problem);
    if (!problem.empty()) return HandlerResult::Failed(problem);
    if (rate == 0) return HandlerResult::Done();
    // Checked only when there is something to resample, so a sound in another encoding still
    // passes through unchanged otherwise.
    if (info.FormatTag != 1 || info.BitsPerSample < 8 || info.BitsPerSample > 32 || info.SampleRate <= 0)
        return HandlerResult::Failed("Only PCM sounds can be resampled.");
    prepared.info = ResampledSource::Describe(info, rate);
    prepared.resampled = std::make_unique<ResampledSource>(samples, info, rate);
    prepared.samples = prepared.resampled.get();
    return HandlerResult::Done();
}

HandlerResult SaveSoundFile(const TFormatTable& formats, const std::string& target, const TAudioInfo& info,
                            SampleSource& samples, Host& host, const VoiceOptions& options) {
    PreparedSound prepared;
    if (HandlerResult ready = PrepareSound(target, info, samples, options, prepared); !ready) return ready;
    // The voice is measured after preparation: 44100 mono frames at 44100 Hz count as 36000 once
    // resampled to 36000 Hz. Other targets ignore the limit.
    if (options.memorySamples != 0 && FileExtension(target) == "FZV") {
        const std::uint64_t frames = static_cast<std::uint64_t>(std::max(prepared.info.SampleCount, 0)) /
                                     static_cast<std::uint64_t>(std::max(prepared.info.Channels, 1));
        const std::string refusal = VoiceTooLargeText(frames, options.memorySamples);
        if (!refusal.empty()) return HandlerResult::Failed(refusal);
    }
    return SaveSoundFile(formats, target, prepared.info, *prepared.samples, host);
}

HandlerResult ConvertSoundFile(const TFormatTable& formats, const std::string& source, const std::string& target,
                               Host& host, const VoiceOptions& options) {
    if (!options.Changes() && options.memorySamples == 0) return ConvertSoundFile(formats, source, target, host);
    if (formats.FindSaveFormat(FileExtension(target)) < 0) return HandlerResult::Declined();
    TAudioInfo info;
    std::unique_ptr<SampleSource> samples;
    const HandlerResult opened = OpenSoundFile(formats, source, info, samples);
    // A decline here would read as an unsupported target, so a source that no loader takes is
    // reported as a failure.
    if (opened.IsDeclined()) return HandlerResult::Failed(kCouldNotLoadText);
    if (!opened) return opened;
    return SaveSoundFile(formats, target, info, *samples, host, options);
}

// Twelve semitones per doubling of the rate: 44100 Hz played at 36000 gives 12 * log2(36000 /
// 44100), about -3.5. A rate of 0 or less gives 0, as no ratio exists.
double FzPitchShift(std::int32_t sampleRate) {
    if (sampleRate <= 0) return 0;
    const std::int32_t played = fz::kSampleRates[fz::RateCodeFor(sampleRate)];
    return 12.0 * std::log2(static_cast<double>(played) / sampleRate);
}

std::string FzPitchText(std::int32_t sampleRate) {
    const double shift = FzPitchShift(sampleRate);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.1f", std::fabs(shift));
    const std::string rate = std::to_string(sampleRate) + " Hz: ";
    // The rounded text is compared, not the number, so a shift such as -0.04 counts as none
    // instead of reading 0.0 semitones lower.
    if (std::string(amount) == "0.0") return rate + "plays at its own pitch on the FZ";
    return rate + "plays " + amount + " semitones " + (shift < 0 ? "lower" : "higher") + " on the FZ";
}

} // namespace morvadel
