#pragma once
// Conversions of a sound in memory for the savers of formats that hold only
// 16-bit mono data. Each one that does its work replaces the block behind the
// reference with a new one and rewrites the record; a refusal shows a message
// and changes nothing.

#include "audio/Audio.h"

namespace morvadel {

inline constexpr const char* kCompressedConvertText =
    "Sorry, compressed file formats are not supported yet";

//! Mixes the channels of every frame into one at 0.95 of their mean; a partial
//! last frame is dropped. 8-bit samples are mixed around their silence level 128.
void ConvertToMono(TAudioInfo& info, SampleBuffer& buffer, Host& host);

//! Widens unsigned 8-bit samples to signed 16-bit as (u - 128) x 256.
void ConvertTo16Bit(TAudioInfo& info, SampleBuffer& buffer, Host& host);

//! Writes `frames` whole frames of interleaved PCM samples of `width` bytes as 16-bit
//! mono to out, the way the savers' conversions leave them: one-byte samples widened
//! as by ConvertTo16Bit, wider ones cut to their two most significant bytes, and more
//! than one channel then mixed as by ConvertToMono. For savers that stream a sound.
void MixTo16BitMono(const std::uint8_t* in, std::size_t frames, std::int32_t channels,
                    std::size_t width, std::uint8_t* out);

} // namespace morvadel
