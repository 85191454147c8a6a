/*
 * Turns interleaved PCM or float samples into 16-bit mono, either in place of a whole loaded sound
 * or slice by slice for a caller that streams. The two Convert functions allocate a new block,
 * fill it, and only then swap it in and update the record, so record and buffer keep describing
 * each other. Both lean on MixTo16BitMono, which reads each sample as a signed 16-bit value and
 * scales only when there is more than one channel to mix. The record's SampleCount counts samples
 * across the channels, not frames.
 */
#include "audio/a_cnvrt.h"

#include "audio/fzunit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvadel {

namespace {

std::int16_t ReadLE16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void WriteLE16(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<std::uint8_t>(u & 0xFF);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}

// 0.95 of the mean of `channels` values summing to `sum`, truncated toward zero.
// Integer arithmetic gives exactly the integer part of sum x 19 / (20 x channels).
std::int32_t Mix(std::int64_t sum, std::int32_t channels) {
    // The multiplication comes before the division so that nothing is lost early: 1000 and 3000
    // sum to 4000, and 4000 x 19 / 40 gives 1900. The 64-bit sum leaves room for many channels.
    return static_cast<std::int32_t>(sum * 19 / (20 * static_cast<std::int64_t>(channels)));
}

// The same for two channels, whose sum of 16-bit values fits 32 bits with room to spare.
std::int32_t MixTwo(std::int32_t sum) { return sum * 19 / 40; }

// A sample of width bytes as signed 16-bit: unsigned bytes around 128, wider integers
// rounded to nearest (halves upward) and kept below 32768.
std::int32_t Sample16(const std::uint8_t* p, std::size_t width) {
    switch (width) {
    case 1: return (p[0] - 128) * 256;
    case 2: return ReadLE16(p);
    case 3: {
        // The three bytes go into the top of the word so that the shift back down by 8 carries the
        // sign.
        const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] << 8) |
                                                         static_cast<std::uint32_t>(p[1] << 16) |
                                                         static_cast<std::uint32_t>(p[2]) << 24) >> 8;
        // The highest input, 8388607, would round to 32768 and wrap to -32768 when written, hence
        // the limit.
        return std::min((v + 128) >> 8, 32767);
    }
    default: {
        const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[width - 4]) |
                                                 static_cast<std::uint32_t>(p[width - 3]) << 8 |
                                                 static_cast<std::uint32_t>(p[width - 2]) << 16 |
                                                 static_cast<std::uint32_t>(p[width - 1]) << 24);
        // The addition is done in 64 bits because a value near the 32-bit maximum would overflow.
        return static_cast<std::int32_t>(std::min<std::int64_t>((std::int64_t{v} + 32768) >> 16, 32767));
    }
    }
}

// A float sample as signed 16-bit, counting those clipped.
std::int32_t Float16(const std::uint8_t* p, std::size_t width, std::uint64_t& clipped) {
    double x;
    if (width == 8) {
        std::memcpy(&x, p, 8);
    } else {
        float f;
        std::memcpy(&f, p, 4);
        x = f;
    }
    if (!(x >= -1.0 && x <= 1.0)) {   // NaN too
        ++clipped;
        // NaN fails both comparisons and so comes out as -32768.
        return x > 1.0 ? 32767 : -32768;
    }
    // Exactly 1.0 scales to 32768 and is lowered to 32767 here without being counted as clipped.
    return static_cast<std::int32_t>(std::min(std::floor(x * 32768.0 + 0.5), 32767.0));
}

void MixStereo16(const std::uint8_t* in, std::size_t frames, std::uint8_t* out) {
    std::size_t f = 0;
#if defined(__SSE2__)
    // Eight frames at a time. 19 x (left + right) needs at most 21 bits, so a float holds
    // it exactly; its quotient by 40 is either an integer or at least 1/40 away from one,
    // far more than the division's rounding error, so truncating the float quotient gives
    // the integer division's result.
    const __m128i k19 = _mm_set1_epi16(19);
    const __m128 k40 = _mm_set1_ps(40.0f);
    for (; f + 8 <= frames; f += 8, in += 32, out += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        // The multiply-add yields 19 x left + 19 x right for four frames, one 32-bit lane each.
        const __m128i qa = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_madd_epi16(a, k19)), k40));
        const __m128i qb = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_madd_epi16(b, k19)), k40));
        // Packing keeps the frame order, and its saturation never acts, as a mix stays within
        // about 31130 of zero.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(qa, qb));
    }
#endif
    // Finishes the last frames, up to seven after the vector loop, or does all of them without
    // SSE2.
    for (; f < frames; ++f, in += 4, out += 2) WriteLE16(out, MixTwo(ReadLE16(in) + ReadLE16(in + 2)));
}

SampleBuffer AllocateOrThrow(std::size_t size) {
    SampleBuffer block = AllocateSamples(size);
    // Thrown before the callers touch the record or the old block, so a failed allocation leaves
    // the sound as it was.
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

bool IsConvertible(const TAudioInfo& info) {
    if (info.FormatTag == kFloatFormatTag) return info.BitsPerSample == 32 || info.BitsPerSample == 64;
    return info.FormatTag == kPcmFormatTag && info.BitsPerSample >= 8 && info.BitsPerSample <= 32;
}

std::string SampleRefusal(const TAudioInfo& info) {
    if (info.FormatTag != kPcmFormatTag && info.FormatTag != kFloatFormatTag) return kCompressedSaveText;
    if (!IsConvertible(info)) {
        return info.FormatTag == kFloatFormatTag
                   ? "Floating-point samples of " + std::to_string(info.BitsPerSample) +
                         " bits cannot be converted: only 32-bit and 64-bit floats can."
                   : "Samples of " + std::to_string(info.BitsPerSample) +
                         " bits cannot be converted: only 8-bit to 32-bit PCM and 32-bit and 64-bit floats can.";
    }
    if (info.Channels < 1) return "The sound has no channel.";
    // Fewer samples than channels means not even one whole frame. The channel test has to come
    // first, since zero samples in zero channels would pass here.
    if (info.SampleCount < info.Channels) return kEmptySoundText;
    return {};
}

std::string ClippedNote(std::uint64_t clipped) {
    if (clipped == 0) return {};
    return std::to_string(clipped) + (clipped == 1 ? " sample lay" : " samples lay") +
           " outside -1.0 to 1.0 and " + (clipped == 1 ? "was" : "were") + " clipped.";
}

void MixTo16BitMono(const std::uint8_t* in, std::size_t frames, std::int32_t channels,
                    std::size_t width, std::uint8_t* out, std::int32_t formatTag, std::uint64_t* clipped) {
    if (formatTag == kFloatFormatTag) {
        std::uint64_t outside = 0;
        const std::int32_t n = std::max(channels, 1);
        for (std::size_t f = 0; f < frames; ++f) {
            std::int64_t sum = 0;
            for (std::int32_t c = 0; c < n; ++c, in += width) sum += Float16(in, width, outside);
            // A single channel skips Mix and so keeps its full level.
            WriteLE16(out + 2 * f, n == 1 ? static_cast<std::int32_t>(sum) : Mix(sum, n));
        }
        // Added, not assigned, so a caller can pass the same counter for slice after slice.
        // Samples are counted per channel, before mixing.
        if (clipped) *clipped += outside;
        return;
    }
    if (channels <= 1) {
        if (width == 2) {
            if (frames > 0) std::memcpy(out, in, frames * 2);
            return;
        }
        for (std::size_t f = 0; f < frames; ++f, in += width) WriteLE16(out + 2 * f, Sample16(in, width));
        return;
    }
    // A faster path with the same results as the general loop below.
    if (channels == 2 && width == 2) {
        MixStereo16(in, frames, out);
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        std::int64_t sum = 0;
        for (std::int32_t c = 0; c < channels; ++c, in += width) sum += Sample16(in, width);
        WriteLE16(out + 2 * f, Mix(sum, channels));
    }
}

void ConvertToMono(TAudioInfo& info, SampleBuffer& buffer, Host& host) {
    // Float samples are turned away here too, not just compressed ones.
    if (info.FormatTag != 1) {
        host.ShowMessage(kCompressedConvertText);
        return;
    }
    const std::int32_t channels = info.Channels;
    const std::int32_t width = info.BitsPerSample / 8;
    if (channels <= 1 || (width != 1 && width != 2) || !buffer) return;

    // Division drops a partial frame: 7 samples in 2 channels make 3 frames. A negative count is
    // taken as zero.
    const std::int32_t frames = info.SampleCount > 0 ? info.SampleCount / channels : 0;
    SampleBuffer mono = AllocateOrThrow(static_cast<std::size_t>(frames) * width);
    const std::uint8_t* in = buffer.get();
    std::uint8_t* out = mono.get();
    if (width == 2) {
        MixTo16BitMono(in, static_cast<std::size_t>(frames), channels, 2, out);
    } else {
        for (std::int32_t f = 0; f < frames; ++f) {
            std::int64_t sum = 0;
            for (std::int32_t c = 0; c < channels; ++c) sum += in[c] - 128;
            // Samples 200 and 100 lie 72 and -28 from silence; 44 x 19 / 40 truncates to 20,
            // stored as 148. Widening with ConvertTo16Bit before mixing keeps the fraction that is
            // lost here.
            out[f] = static_cast<std::uint8_t>(Mix(sum, channels) + 128);
            in += channels;
        }
    }
    // The old block is released here, so this must follow the last read through the input pointer.
    buffer = std::move(mono);
    info.Channels = 1;
    info.SampleCount = frames;
}

void ConvertTo16Bit(TAudioInfo& info, SampleBuffer& buffer, Host& host) {
    // Tested before the format, so 16-bit data under any tag returns without a message.
    if (info.BitsPerSample == 16) return;
    if (info.FormatTag != 1) {
        host.ShowMessage(kCompressedConvertText);
        return;
    }
    if (info.BitsPerSample != 8 || !buffer) return;

    const std::int32_t count = info.SampleCount > 0 ? info.SampleCount : 0;
    SampleBuffer wide = AllocateOrThrow(static_cast<std::size_t>(count) * 2);
    // Passing one channel makes every sample its own frame, so stereo data is widened still
    // interleaved and unmixed, and the record's channel count stays true.
    MixTo16BitMono(buffer.get(), static_cast<std::size_t>(count), 1, 1, wide.get());
    buffer = std::move(wide);
    info.BitsPerSample = 16;
    info.SampleCount = count;
}

} // namespace morvadel
