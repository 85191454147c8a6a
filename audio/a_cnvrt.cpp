#include "audio/a_cnvrt.h"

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
    return static_cast<std::int32_t>(sum * 19 / (20 * static_cast<std::int64_t>(channels)));
}

// The same for two channels, whose sum of 16-bit values fits 32 bits with room to spare.
std::int32_t MixTwo(std::int32_t sum) { return sum * 19 / 40; }

// A sample of width bytes as signed 16-bit: unsigned bytes around 128, wider samples
// by their two most significant bytes.
std::int32_t Sample16(const std::uint8_t* p, std::size_t width) {
    if (width == 1) return (p[0] - 128) * 256;
    return ReadLE16(p + width - 2);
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
        const __m128i qa = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_madd_epi16(a, k19)), k40));
        const __m128i qb = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_madd_epi16(b, k19)), k40));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(qa, qb));
    }
#endif
    for (; f < frames; ++f, in += 4, out += 2) WriteLE16(out, MixTwo(ReadLE16(in) + ReadLE16(in + 2)));
}

SampleBuffer AllocateOrThrow(std::size_t size) {
    SampleBuffer block = AllocateSamples(size);
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

void MixTo16BitMono(const std::uint8_t* in, std::size_t frames, std::int32_t channels,
                    std::size_t width, std::uint8_t* out) {
    if (channels <= 1) {
        if (width == 2) {
            if (frames > 0) std::memcpy(out, in, frames * 2);
            return;
        }
        for (std::size_t f = 0; f < frames; ++f, in += width) WriteLE16(out + 2 * f, Sample16(in, width));
        return;
    }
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
    if (info.FormatTag != 1) {
        host.ShowMessage(kCompressedConvertText);
        return;
    }
    const std::int32_t channels = info.Channels;
    const std::int32_t width = info.BitsPerSample / 8;
    if (channels <= 1 || (width != 1 && width != 2) || !buffer) return;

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
            out[f] = static_cast<std::uint8_t>(Mix(sum, channels) + 128);
            in += channels;
        }
    }
    buffer = std::move(mono);
    info.Channels = 1;
    info.SampleCount = frames;
}

void ConvertTo16Bit(TAudioInfo& info, SampleBuffer& buffer, Host& host) {
    if (info.BitsPerSample == 16) return;
    if (info.FormatTag != 1) {
        host.ShowMessage(kCompressedConvertText);
        return;
    }
    if (info.BitsPerSample != 8 || !buffer) return;

    const std::int32_t count = info.SampleCount > 0 ? info.SampleCount : 0;
    SampleBuffer wide = AllocateOrThrow(static_cast<std::size_t>(count) * 2);
    MixTo16BitMono(buffer.get(), static_cast<std::size_t>(count), 1, 1, wide.get());
    buffer = std::move(wide);
    info.BitsPerSample = 16;
    info.SampleCount = count;
}

} // namespace morvadel
