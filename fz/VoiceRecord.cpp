/*
 * Converts between rate codes and sampling rates, shifts the sample addresses inside a voice
 * record, and fills a record with starting parameters for a new sound. No state is kept: the two
 * functions that write take a VoiceRecord by value, but it is a view, so their changes land in the
 * caller's bytes.
 */
#include "fz/VoiceRecord.h"

#include <algorithm>

namespace morvadel::fz {

namespace {
// Adds in signed 64 bits so that a negative delta works: 1000 moved by -200 gives 800. A result
// below zero wraps modulo 2^32, so delta must keep each address in range.
std::uint32_t Moved(std::uint32_t address, std::int64_t delta) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(address) + delta);
}
} // namespace

std::optional<std::int32_t> SampleRateOfCode(std::uint8_t rateCode) {
    if (rateCode > kRateCode9k) return std::nullopt;
    return kSampleRates[rateCode];
}

std::uint8_t RateCodeFor(std::int32_t sampleRate) {
    // Both limits are exclusive: 44100 gives code 0, exactly 30000 gives code 1, exactly 13500
    // gives code 2.
    if (sampleRate > 30000) return kRateCode36k;
    if (sampleRate > 13500) return kRateCode18k;
    return kRateCode9k;
}

void Relocate(VoiceRecord voice, std::int64_t delta) {
    voice.SetWaveStart(Moved(voice.WaveStart(), delta));
    voice.SetWaveEnd(Moved(voice.WaveEnd(), delta));
    voice.SetGenStart(Moved(voice.GenStart(), delta));
    voice.SetGenEnd(Moved(voice.GenEnd(), delta));
    for (int k = 0; k < kLoops; ++k) {
        voice.SetLoopStart(k, Moved(voice.LoopStart(k), delta));   // masked to bits 0..23
        voice.SetLoopEnd(k, Moved(voice.LoopEnd(k), delta));       // masked to bits 0..30
    }
}

void FillSoundVoice(VoiceRecord voice, std::uint32_t sampleCount, std::uint8_t rateCode) {
    std::fill(voice.Bytes(), voice.Bytes() + kVoiceRecordSize, std::uint8_t{0});
    // Very short sounds would give negative addresses; the FZ reads them unsigned.
    const std::uint32_t end = sampleCount > 2 ? sampleCount - 2 : 0;
    // For 1000 samples end is 998 and loop is 996; for 3 samples they are 1 and 0.
    const std::uint32_t loop = sampleCount > 4 ? sampleCount - 4 : 0;
    voice.SetWaveEnd(end);
    voice.SetGenEnd(loop);
    voice.SetLoopMode(kLoopModeNormal);
    for (int k = 0; k < kLoops; ++k) {
        voice.SetLoopStartWord(k, loop);
        voice.SetLoopEndWord(k, loop);
        voice.SetLoopTime(k, 100);
    }
    voice.SetFilterCutoff(127);
    voice.SetResonance(127);
    for (Envelope e : {Envelope::kAmplitude, Envelope::kFilter}) {
        voice.SetEnvelopeSustain(e, 0);
        voice.SetEnvelopeEnd(e, kEnvelopeStages - 1);
        voice.SetEnvelopeRate(e, 0, 127);
        voice.SetEnvelopeStop(e, 0, 255);
    }
    // The stop levels of these stages stay 0 from the fill above, so both envelopes fall from 255
    // to 0.
    for (int s = 1; s < kEnvelopeStages; ++s) {
        voice.SetEnvelopeRate(Envelope::kAmplitude, s, kRateFalling | 64);
        voice.SetEnvelopeRate(Envelope::kFilter, s, kRateFalling | 16);
    }
    voice.SetLfoRate(90);
    voice.SetKeyHigh(96);
    voice.SetKeyLow(36);
    voice.SetKeyCentre(72);
    voice.SetRateCode(rateCode);
}

} // namespace morvadel::fz
