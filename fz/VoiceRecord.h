#pragma once
// The FZ's 192-byte voice record as a typed view over bytes held elsewhere (a voice slot
// of a dump, a voice file's first kilobyte). Addresses count 16-bit samples (words).

#include "fz/LittleEndian.h"
#include "fz/Names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvadel::fz {

constexpr std::size_t kVoiceRecordSize = 192;
constexpr int kLoops = 8;
constexpr int kEnvelopeStages = 8;

//! Field offsets, named after the FZ's own fields.
struct VoiceField {
    static constexpr std::size_t kWavst = 0x00;     // 32-bit: start of the voice's samples
    static constexpr std::size_t kWaved = 0x04;     // 32-bit: their end (exclusive)
    static constexpr std::size_t kGenst = 0x08;     // 32-bit: start of the range that sounds
    static constexpr std::size_t kGened = 0x0C;     // 32-bit: its end
    static constexpr std::size_t kLoop = 0x10;      // 16-bit: playback mode
    static constexpr std::size_t kLoopSus = 0x12;   // sustain loop 0..7, 8 = none
    static constexpr std::size_t kLoopEnd = 0x13;   // end loop 0..7, 8 = all eight
    static constexpr std::size_t kLoopst = 0x14;    // 8 x 32-bit: start (bits 0..23), fine (24..31)
    static constexpr std::size_t kLooped = 0x34;    // 8 x 32-bit: end (bits 0..30), skip (31)
    static constexpr std::size_t kLoopxf = 0x54;    // 8 x 16-bit: crossfade time
    static constexpr std::size_t kLooptm = 0x64;    // 8 x 16-bit: loop time, 16 ms steps
    static constexpr std::size_t kDcp = 0x74;       // signed 16-bit: pitch, 1/256 semitone
    static constexpr std::size_t kDcf = 0x76;       // filter cutoff 0..127
    static constexpr std::size_t kDcq = 0x77;       // resonance 0..127
    static constexpr std::size_t kDca = 0x78;       // amplitude envelope: sus, end, 8 rates, 8 stops
    static constexpr std::size_t kDcfEnvelope = 0x8A;   // filter envelope, laid out the same
    static constexpr std::size_t kLfoDelay = 0x9C;  // 16-bit, 2 ms steps
    static constexpr std::size_t kLfoName = 0x9E;   // waveform (bits 0..6), sync (bit 7)
    static constexpr std::size_t kLfoAtck = 0x9F;
    static constexpr std::size_t kLfoRate = 0xA0;
    static constexpr std::size_t kLfoDcp = 0xA1;    // four depths: pitch, amplitude, filter, resonance
    static constexpr std::size_t kVelDcqKf = 0xA5;  // nine signed sensitivities, see Sensitivity
    static constexpr std::size_t kHwid = 0xAE;      // highest key
    static constexpr std::size_t kLwid = 0xAF;      // lowest key
    static constexpr std::size_t kCent = 0xB0;      // original key
    static constexpr std::size_t kSamp = 0xB1;      // rate code
    static constexpr std::size_t kName = 0xB2;      // 12 characters, then two zero bytes
};

// Playback modes (the `loop` field).
constexpr std::uint16_t kLoopModeNoSound = 0x0000;
constexpr std::uint16_t kLoopModeNormal = 0x01D7;
constexpr std::uint16_t kLoopModeReverse = 0x101D;
constexpr std::uint16_t kLoopModeCue = 0x2014;
constexpr std::uint16_t kLoopModeSyn = 0x0013;
//! Not in the FZ's own list; found in factory voices, where it plays as normal.
constexpr std::uint16_t kLoopModeNormalVariant = 0x0157;
//! `loop_sus` naming no sustain loop; `loop_end` running all eight.
constexpr std::uint8_t kNoLoop = 8;

enum class Envelope : std::size_t { kAmplitude = VoiceField::kDca, kFilter = VoiceField::kDcfEnvelope };
//! Bit 7 of an envelope rate: the stage falls.
constexpr std::uint8_t kRateFalling = 0x80;

enum class LfoTarget : std::size_t { kPitch = 0, kAmplitude = 1, kFilter = 2, kResonance = 3 };

//! The signed key and velocity sensitivities, by their offset.
enum class Sensitivity : std::size_t {
    kVelocityResonance = 0xA5,       // vel_dcq_kf
    kAmplitudeKeyFollow = 0xA6,      // dca_kf
    kAmplitudeRateScaling = 0xA7,    // dca_rs
    kFilterKeyFollow = 0xA8,         // dcf_kf
    kFilterRateScaling = 0xA9,       // dcf_rs
    kVelocityAmplitude = 0xAA,       // vel_dca_kf
    kVelocityAmplitudeRate = 0xAB,   // vel_dca_rs
    kVelocityFilter = 0xAC,          // vel_dcf_kf
    kVelocityFilterRate = 0xAD,      // vel_dcf_rs
};

// Rate codes (the `samp` field) and the recording rates they stand for.
constexpr std::uint8_t kRateCode36k = 0;
constexpr std::uint8_t kRateCode18k = 1;
constexpr std::uint8_t kRateCode9k = 2;
//! The recording rates, indexed by rate code.
constexpr std::array<std::int32_t, 3> kSampleRates = {36000, 18000, 9000};
//! The rate a rate code stands for; nullopt for codes above 2.
std::optional<std::int32_t> SampleRateOfCode(std::uint8_t rateCode);
//! The code a sound of this rate is saved with: above 30000 Hz 36 kHz, above 13500 Hz
//! 18 kHz, else 9 kHz.
std::uint8_t RateCodeFor(std::int32_t sampleRate);

constexpr std::uint32_t kLoopStartMask = 0x00FFFFFF;
constexpr std::uint32_t kLoopEndMask = 0x7FFFFFFF;

//! A read-only view of one voice record.
class VoiceRecordView {
public:
    explicit VoiceRecordView(const std::uint8_t* bytes192) : bytes_(bytes192) {}
    const std::uint8_t* Bytes() const { return bytes_; }

    std::uint32_t WaveStart() const { return Get32(At(VoiceField::kWavst)); }
    std::uint32_t WaveEnd() const { return Get32(At(VoiceField::kWaved)); }
    std::uint32_t GenStart() const { return Get32(At(VoiceField::kGenst)); }
    std::uint32_t GenEnd() const { return Get32(At(VoiceField::kGened)); }
    std::uint16_t LoopMode() const { return Get16(At(VoiceField::kLoop)); }
    std::uint8_t SustainLoop() const { return *At(VoiceField::kLoopSus); }
    std::uint8_t EndLoop() const { return *At(VoiceField::kLoopEnd); }

    //! The whole 32-bit loopst and looped words of loop k (0..7).
    std::uint32_t LoopStartWord(int k) const { return Get32(At(VoiceField::kLoopst, 4, k)); }
    std::uint32_t LoopEndWord(int k) const { return Get32(At(VoiceField::kLooped, 4, k)); }
    std::uint32_t LoopStart(int k) const { return LoopStartWord(k) & kLoopStartMask; }
    //! Loop fine in 1/256 sample.
    std::uint8_t LoopFine(int k) const { return static_cast<std::uint8_t>(LoopStartWord(k) >> 24); }
    std::uint32_t LoopEnd(int k) const { return LoopEndWord(k) & kLoopEndMask; }
    //! True: skip from the loop's end to the next loop's start; false: trace through.
    bool LoopSkip(int k) const { return (LoopEndWord(k) >> 31) != 0; }
    std::uint16_t LoopCrossfade(int k) const { return Get16(At(VoiceField::kLoopxf, 2, k)); }
    //! Loop time in 16 ms steps.
    std::uint16_t LoopTime(int k) const { return Get16(At(VoiceField::kLooptm, 2, k)); }

    std::int16_t PitchOffset() const { return static_cast<std::int16_t>(Get16(At(VoiceField::kDcp))); }
    std::uint8_t FilterCutoff() const { return *At(VoiceField::kDcf); }
    std::uint8_t Resonance() const { return *At(VoiceField::kDcq); }

    std::uint8_t EnvelopeSustain(Envelope e) const { return *At(Offset(e)); }
    std::uint8_t EnvelopeEnd(Envelope e) const { return *At(Offset(e) + 1); }
    //! Rate of stage s (0..7): bits 0..6 the rate, bit 7 kRateFalling.
    std::uint8_t EnvelopeRate(Envelope e, int s) const { return *At(Offset(e) + 2, 1, s); }
    //! Target level of stage s, 0..255.
    std::uint8_t EnvelopeStop(Envelope e, int s) const { return *At(Offset(e) + 10, 1, s); }

    std::uint16_t LfoDelay() const { return Get16(At(VoiceField::kLfoDelay)); }
    //! Bits 0..6 the waveform, bit 7 phase sync.
    std::uint8_t LfoWave() const { return *At(VoiceField::kLfoName); }
    std::uint8_t LfoAttack() const { return *At(VoiceField::kLfoAtck); }
    std::uint8_t LfoRate() const { return *At(VoiceField::kLfoRate); }
    std::uint8_t LfoDepth(LfoTarget t) const { return *At(VoiceField::kLfoDcp + static_cast<std::size_t>(t)); }
    std::int8_t SensitivityOf(Sensitivity s) const {
        return static_cast<std::int8_t>(*At(static_cast<std::size_t>(s)));
    }

    std::uint8_t KeyHigh() const { return *At(VoiceField::kHwid); }
    std::uint8_t KeyLow() const { return *At(VoiceField::kLwid); }
    std::uint8_t KeyCentre() const { return *At(VoiceField::kCent); }
    std::uint8_t RateCode() const { return *At(VoiceField::kSamp); }
    //! The 12 name characters as stored (blanks included).
    std::string Name() const {
        return std::string(reinterpret_cast<const char*>(At(VoiceField::kName)), kNameLength);
    }

protected:
    const std::uint8_t* At(std::size_t offset, std::size_t stride = 0, int index = 0) const {
        return bytes_ + offset + stride * static_cast<std::size_t>(index);
    }
    static std::size_t Offset(Envelope e) { return static_cast<std::size_t>(e); }

    const std::uint8_t* bytes_;
};

//! A view of one voice record that also writes.
class VoiceRecord : public VoiceRecordView {
public:
    explicit VoiceRecord(std::uint8_t* bytes192) : VoiceRecordView(bytes192), writable_(bytes192) {}
    std::uint8_t* Bytes() const { return writable_; }

    void SetWaveStart(std::uint32_t v) { Put32(W(VoiceField::kWavst), v); }
    void SetWaveEnd(std::uint32_t v) { Put32(W(VoiceField::kWaved), v); }
    void SetGenStart(std::uint32_t v) { Put32(W(VoiceField::kGenst), v); }
    void SetGenEnd(std::uint32_t v) { Put32(W(VoiceField::kGened), v); }
    void SetLoopMode(std::uint16_t v) { Put16(W(VoiceField::kLoop), v); }
    void SetSustainLoop(std::uint8_t v) { *W(VoiceField::kLoopSus) = v; }
    void SetEndLoop(std::uint8_t v) { *W(VoiceField::kLoopEnd) = v; }
    void SetLoopStartWord(int k, std::uint32_t v) { Put32(W(VoiceField::kLoopst, 4, k), v); }
    void SetLoopEndWord(int k, std::uint32_t v) { Put32(W(VoiceField::kLooped, 4, k), v); }
    //! Sets the address and keeps the fine value.
    void SetLoopStart(int k, std::uint32_t address) {
        SetLoopStartWord(k, (LoopStartWord(k) & ~kLoopStartMask) | (address & kLoopStartMask));
    }
    void SetLoopFine(int k, std::uint8_t fine) {
        SetLoopStartWord(k, LoopStart(k) | (static_cast<std::uint32_t>(fine) << 24));
    }
    //! Sets the address and keeps the skip bit.
    void SetLoopEnd(int k, std::uint32_t address) {
        SetLoopEndWord(k, (LoopEndWord(k) & ~kLoopEndMask) | (address & kLoopEndMask));
    }
    void SetLoopSkip(int k, bool skip) {
        SetLoopEndWord(k, LoopEnd(k) | (skip ? ~kLoopEndMask : 0u));
    }
    void SetLoopCrossfade(int k, std::uint16_t v) { Put16(W(VoiceField::kLoopxf, 2, k), v); }
    void SetLoopTime(int k, std::uint16_t v) { Put16(W(VoiceField::kLooptm, 2, k), v); }

    void SetPitchOffset(std::int16_t v) {
        Put16(W(VoiceField::kDcp), static_cast<std::uint16_t>(v));
    }
    void SetFilterCutoff(std::uint8_t v) { *W(VoiceField::kDcf) = v; }
    void SetResonance(std::uint8_t v) { *W(VoiceField::kDcq) = v; }

    void SetEnvelopeSustain(Envelope e, std::uint8_t v) { *W(Offset(e)) = v; }
    void SetEnvelopeEnd(Envelope e, std::uint8_t v) { *W(Offset(e) + 1) = v; }
    void SetEnvelopeRate(Envelope e, int s, std::uint8_t v) { *W(Offset(e) + 2, 1, s) = v; }
    void SetEnvelopeStop(Envelope e, int s, std::uint8_t v) { *W(Offset(e) + 10, 1, s) = v; }

    void SetLfoDelay(std::uint16_t v) { Put16(W(VoiceField::kLfoDelay), v); }
    void SetLfoWave(std::uint8_t v) { *W(VoiceField::kLfoName) = v; }
    void SetLfoAttack(std::uint8_t v) { *W(VoiceField::kLfoAtck) = v; }
    void SetLfoRate(std::uint8_t v) { *W(VoiceField::kLfoRate) = v; }
    void SetLfoDepth(LfoTarget t, std::uint8_t v) {
        *W(VoiceField::kLfoDcp + static_cast<std::size_t>(t)) = v;
    }
    void SetSensitivity(Sensitivity s, std::int8_t v) {
        *W(static_cast<std::size_t>(s)) = static_cast<std::uint8_t>(v);
    }

    void SetKeyHigh(std::uint8_t v) { *W(VoiceField::kHwid) = v; }
    void SetKeyLow(std::uint8_t v) { *W(VoiceField::kLwid) = v; }
    void SetKeyCentre(std::uint8_t v) { *W(VoiceField::kCent) = v; }
    void SetRateCode(std::uint8_t v) { *W(VoiceField::kSamp) = v; }
    //! Blanks, then the name's first 12 bytes (PutName); the two zero bytes stay.
    void SetName(std::string_view name) { PutName(W(VoiceField::kName), name); }

private:
    std::uint8_t* W(std::size_t offset, std::size_t stride = 0, int index = 0) const {
        return writable_ + offset + stride * static_cast<std::size_t>(index);
    }

    std::uint8_t* writable_;
};

//! Moves a voice's addresses by delta words, as when its samples move to another place
//! in a wave area: wavst, waved, genst and gened change whole, the loop starts in bits
//! 0..23 keeping their fine value, the loop ends in bits 0..30 keeping their skip bit.
//! Crossfade and loop times are no addresses and stay.
void Relocate(VoiceRecord voice, std::int64_t delta);
//! Relocate so that wavst becomes newWaveStart.
inline void RelocateTo(VoiceRecord voice, std::uint32_t newWaveStart) {
    Relocate(voice, static_cast<std::int64_t>(newWaveStart) - voice.WaveStart());
}

//! The parameters this program gives a voice made from a sound of sampleCount samples:
//! normal mode over the whole sample (waved = n - 2, gened and every loop address n - 4,
//! never below 0), loop times 100, filter cutoff and resonance 127, amplitude and filter envelopes that rise at
//! once and fall over seven stages, LFO rate 90, keys 36..96 around 72, the given rate
//! code. Every other byte of the 192 becomes 0; the name field is left to SetName.
void FillSoundVoice(VoiceRecord voice, std::uint32_t sampleCount, std::uint8_t rateCode);

} // namespace morvadel::fz
