/*
 * Builds WAVE files in memory: SawtoothWav16 computes samples, PcmWav16 turns them into
 * little-endian bytes, and PcmWav puts the header in front.
 */
#include "tests/support/Wav.h"

namespace morvadel::testing {

Bytes PcmWav(int rate, int channels, int bits, const Bytes& frames) {
    Bytes wav;
    // Low byte first: put(0x1234, 2) appends 34 12.
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto tag = [&](const char* text) {
        for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(text[i]));
    };
    const auto size = static_cast<std::uint32_t>(frames.size());
    const auto align = static_cast<std::uint32_t>(channels * bits / 8);
    tag("RIFF");
    // 36 is the 44-byte header less the 8 bytes up to this field. The pad byte counts here but not
    // in the data size: 5 bytes of frames give 42 here and 5 there.
    put(36 + size + (size & 1), 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);   // PCM
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate) * align, 4);
    put(align, 2);
    put(static_cast<std::uint32_t>(bits), 2);
    tag("data");
    put(size, 4);
    wav.insert(wav.end(), frames.begin(), frames.end());
    if (size & 1) wav.push_back(0);
    return wav;
}

Bytes PcmWav16(int rate, const std::vector<std::int16_t>& samples) {
    Bytes frames;
    frames.reserve(samples.size() * 2);
    for (std::int16_t s : samples) {
        frames.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) & 0xFF));
        frames.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return PcmWav(rate, 1, 16, frames);
}

Bytes SawtoothWav16(int rate, int frames) {
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames));
    // Climbs by 131 and wraps at 30000: frame 229 is 14999, frame 230 is -14870.
    for (int i = 0; i < frames; ++i) samples.push_back(static_cast<std::int16_t>((i * 131) % 30000 - 15000));
    return PcmWav16(rate, samples);
}

} // namespace morvadel::testing
