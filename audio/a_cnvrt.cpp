#include "audio/a_cnvrt.h"

#include <new>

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

SampleBuffer AllocateOrThrow(std::size_t size) {
    SampleBuffer block = AllocateSamples(size);
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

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
    for (std::int32_t f = 0; f < frames; ++f) {
        std::int64_t sum = 0;
        if (width == 1) {
            for (std::int32_t c = 0; c < channels; ++c) sum += in[c] - 128;
            out[f] = static_cast<std::uint8_t>(Mix(sum, channels) + 128);
        } else {
            for (std::int32_t c = 0; c < channels; ++c) sum += ReadLE16(in + 2 * c);
            WriteLE16(out + 2 * f, Mix(sum, channels));
        }
        in += static_cast<std::size_t>(channels) * width;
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
    for (std::int32_t i = 0; i < count; ++i)
        WriteLE16(wide.get() + 2 * i, (buffer[i] - 128) * 256);
    buffer = std::move(wide);
    info.BitsPerSample = 16;
    info.SampleCount = count;
}

} // namespace morvadel
