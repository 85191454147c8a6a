#pragma once
// Conversions of a sound in memory for the savers of formats that hold only
// 16-bit mono data. Each one that does its work replaces the block behind the
// reference with a new one and rewrites the record; a refusal shows a message
// and changes nothing.

#include "audio/Audio.h"

#include <cstdint>
#include <string>

namespace morvadel {

inline constexpr const char* kCompressedConvertText =
    "Sorry, compressed file formats are not supported yet";

//! WAVE format tags of the samples the converters read.
inline constexpr std::int32_t kPcmFormatTag = 1;
inline constexpr std::int32_t kFloatFormatTag = 3;   // IEEE floats, -1.0 to 1.0
inline constexpr const char* kFloatFormatName = "IEEE float";
//! Every saver's refusal of a sound without a sample.
inline constexpr const char* kEmptySoundText = "The sound holds no samples.";

//! True for samples the converters read: PCM of 8 to 32 bits, floats of 32 or 64.
bool IsConvertible(const TAudioInfo& info);
//! Why a saver cannot take the record's samples, or empty when it can: compressed data
//! (the older text), a width or float size no converter reads, no channel, no sample.
std::string SampleRefusal(const TAudioInfo& info);
//! The note a saver that made floats 16-bit gives for the samples it clipped; empty
//! for none.
std::string ClippedNote(std::uint64_t clipped);

//! Mixes the channels of every frame into one at 0.95 of their mean; a partial
//! last frame is dropped. 8-bit samples are mixed around their silence level 128.
void ConvertToMono(TAudioInfo& info, SampleBuffer& buffer, Host& host);

//! Widens unsigned 8-bit samples to signed 16-bit as (u - 128) x 256.
void ConvertTo16Bit(TAudioInfo& info, SampleBuffer& buffer, Host& host);

//! Writes `frames` whole frames of interleaved samples of `width` bytes as 16-bit mono
//! to out, the way the savers' conversions leave them: one-byte samples widened as by
//! ConvertTo16Bit; wider integers rounded to the nearest 16-bit value (halves upward,
//! the top kept at 32767); floats scaled by 32768 and rounded the same way, those
//! outside -1.0..1.0 (and NaN) clipped and counted in *clipped; more than one channel
//! then mixed as by ConvertToMono. For savers that stream a sound.
void MixTo16BitMono(const std::uint8_t* in, std::size_t frames, std::int32_t channels,
                    std::size_t width, std::uint8_t* out, std::int32_t formatTag = kPcmFormatTag,
                    std::uint64_t* clipped = nullptr);

} // namespace morvadel
