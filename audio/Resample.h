#pragma once
// Resampling a sound to the rate its target plays it at. An FZ voice or a TX16W sample
// holds only a rate code, so a sound of any other rate keeps its samples and changes
// its pitch and length; resampled first, it sounds as it did. libsoxr at its very high
// quality does the work, a slice at a time, mixing to 16-bit mono on the way in.

#include "audio/Audio.h"
#include "audio/SampleStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvadel {

//! How a conversion treats the sound's rate.
struct VoiceOptions {
    //! Resample to the rate the target's rate code stands for (FZ voices and TX16W only).
    bool resample = false;
    //! Resample to this rate instead, when not 0.
    std::int32_t rate = 0;
    //! Refuse a voice larger than this many samples, when not 0 (an FZ's wave memory).
    std::uint64_t memorySamples = 0;
    bool Changes() const { return resample || rate != 0; }
};

//! The rates a format plays through its rate code, nearest first for each code; empty for
//! formats that store any rate. FZ voices: 36000, 18000, 9000 Hz; TX16W: 33333, 50000,
//! 16667 Hz (what its codes stand for when read back by SoX).
std::vector<std::int32_t> FixedRatesOf(const std::string& targetFile);
//! The rate the target's rate code would stand for, for a sound of sampleRate: 0 for a
//! format that stores any rate.
std::int32_t CodedRateFor(const std::string& targetFile, std::int32_t sampleRate);

//! The rate a sound of sampleRate is resampled to for targetFile under options, or 0 for
//! none. A named rate that the target cannot hold gives a failure's text in problem.
std::int32_t ResampleRateFor(const std::string& targetFile, std::int32_t sampleRate, const VoiceOptions& options,
                             std::string& problem);

//! The sound as 16-bit mono at another rate, pulled from the original's source.
class ResampledSource final : public SampleSource {
public:
    //! The record of the result: 16-bit mono PCM at rate, its frame count in proportion
    //! (rounded), its loop moved with it, the file and format names kept.
    static TAudioInfo Describe(const TAudioInfo& from, std::int32_t rate);
    //! Reads the 8-, 16-, 24- or 32-bit PCM samples that from describes out of source.
    ResampledSource(SampleSource& source, const TAudioInfo& from, std::int32_t rate);
    ~ResampledSource() override;
    std::size_t Read(std::uint8_t* dest, std::size_t count) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

//! A source and its record made ready for the target: resampled when the options ask for
//! it (the source then holds the original and the result pulls from it); otherwise the
//! original unchanged.
struct PreparedSound {
    TAudioInfo info;
    SampleSource* samples = nullptr;
    std::unique_ptr<SampleSource> resampled;
};
//! Fails, with the reason, for a named rate the target cannot hold or a non-PCM sound that
//! is to be resampled.
HandlerResult PrepareSound(const std::string& targetFile, const TAudioInfo& info, SampleSource& samples,
                           const VoiceOptions& options, PreparedSound& prepared);

//! Opens source, prepares it for target as PrepareSound does, checks the voice against
//! the memory the options name, and saves it: ConvertSoundFile with the options.
HandlerResult ConvertSoundFile(const TFormatTable& formats, const std::string& source, const std::string& target,
                               Host& host, const VoiceOptions& options);
//! Saves an opened sound with the options.
HandlerResult SaveSoundFile(const TFormatTable& formats, const std::string& target, const TAudioInfo& info,
                            SampleSource& samples, Host& host, const VoiceOptions& options);

//! Semitones between a sound of sampleRate and the FZ voice made from it unresampled
//! (negative: lower), and the text for it: "44100 Hz: plays 3.5 semitones lower on the
//! FZ", "36000 Hz: plays at its own pitch on the FZ".
double FzPitchShift(std::int32_t sampleRate);
std::string FzPitchText(std::int32_t sampleRate);

} // namespace morvadel
