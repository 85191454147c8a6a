#include "tools/fzsim/FzMemory.h"

#include "transfer/DumpFile.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace morvadel::fzsim {

namespace {

// A small deterministic generator (xorshift32); never yields 0 for a non-zero state.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
        if (state_ == 0) state_ = 1;
    }
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 24); }

private:
    std::uint32_t state_;
};

Bytes RandomBytes(std::size_t size, Noise& noise) {
    Bytes bytes(size);
    for (auto& b : bytes) b = noise.Byte();
    return bytes;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutName(Bytes& b, std::size_t at, const std::string& name) {
    for (std::size_t i = 0; i < kDumpNameLength; ++i)
        b[at + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : ' ';
}

// A voice parameter block that plays the whole sample once at 36 kHz, so that the
// voice also loads and plays as a sound on the computer.
void PutVoiceParameters(Bytes& b, std::size_t at, std::uint32_t n, const std::string& name) {
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(at),
              b.begin() + static_cast<std::ptrdiff_t>(at + 192), 0);
    Put32(b, at + 4, n - 2);
    Put32(b, at + 12, n - 4);
    Put16(b, at + 16, 471);
    for (int i = 0; i < 16; ++i) Put32(b, at + 20 + 4 * i, n - 4);
    for (int i = 0; i < 8; ++i) Put16(b, at + 100 + 2 * i, 100);
    const std::uint8_t fixed[][2] = {{118, 127}, {119, 127}, {121, 7}, {122, 127}, {130, 255},
                                     {139, 7},   {140, 127}, {148, 255}, {160, 90}, {174, 96},
                                     {175, 36},  {176, 72}};
    for (const auto& f : fixed) b[at + f[0]] = f[1];
    for (int i = 123; i <= 129; ++i) b[at + i] = 192;
    for (int i = 141; i <= 147; ++i) b[at + i] = 144;
    b[at + 177] = 0;
    PutName(b, at + 178, name);
}

// w kilobytes of 16-bit little-endian samples: a tone whose pitch depends on the seed,
// with a little noise so that no two blocks are alike.
void PutSamples(Bytes& b, std::size_t at, int w, Noise& noise) {
    const double step = 2 * 3.14159265358979 * (220.0 + (noise.Next() % 440)) / 36000.0;
    for (int i = 0; i < w * 512; ++i) {
        double v = 12000 * std::sin(step * i) + static_cast<int>(noise.Next() % 512) - 256;
        auto s = static_cast<std::int16_t>(std::lround(v));
        Put16(b, at + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(s));
    }
}

Dump MakeDump(std::uint8_t type, int bankCount, int voiceCount, int w, Noise& noise) {
    Dump dump;
    dump.dumpType = type;
    dump.bankCount = static_cast<std::uint8_t>(bankCount);
    dump.voiceCount = static_cast<std::uint8_t>(voiceCount);
    dump.waveSize = static_cast<std::uint16_t>(w);
    int k = DumpSizeK(type, dump.bankCount, dump.voiceCount, dump.waveSize);
    dump.data = RandomBytes(static_cast<std::size_t>(k) * kKilobyte, noise);
    return dump;
}

} // namespace

Dump MakeVoice(const std::string& name, int w, std::uint32_t seed) {
    Noise noise(seed);
    Dump dump = MakeDump(kDumpVoice, 0, 1, w, noise);
    PutVoiceParameters(dump.data, 0, static_cast<std::uint32_t>(w) * 512, name);
    PutSamples(dump.data, kKilobyte, w, noise);
    return dump;
}

Dump MakeBank(const std::string& name, int w, int voiceCount, std::uint32_t seed) {
    Noise noise(seed + 0x1000);
    Dump dump = MakeDump(kDumpBank, 1, voiceCount, w, noise);
    PutName(dump.data, kBankNameOffset, name);
    std::size_t samples = dump.data.size() - static_cast<std::size_t>(w) * kKilobyte;
    PutSamples(dump.data, samples, w, noise);
    return dump;
}

Dump MakeFull(int bankCount, int voiceCount, int w, std::uint32_t seed) {
    Noise noise(seed + 0x2000);
    return MakeDump(kDumpFull, bankCount, voiceCount, w, noise);
}

Dump MakeEffect(int w, std::uint32_t seed) {
    Noise noise(seed + 0x3000);
    return MakeDump(kDumpEffect, 0, 0, w, noise);
}

std::optional<Dump> LoadDump(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kFileHeaderEnd) {
        error = path + " is shorter than a dump file header";
        return std::nullopt;
    }
    auto header = ParseFileHeader(bytes.data() + kFileHeaderOffset);
    if (!header) {
        error = path + " is not a dump file";
        return std::nullopt;
    }
    Dump dump;
    dump.dumpType = header->dumpType;
    dump.bankCount = header->bankCount;
    dump.voiceCount = header->voiceCount;
    dump.waveSize = header->waveSize;
    // The FZ sends as many blocks as its dump header announces, whatever the file's length.
    int k = DumpSizeK(dump.dumpType, dump.bankCount, dump.voiceCount, dump.waveSize);
    bytes.resize(static_cast<std::size_t>(k) * kKilobyte, 0);
    dump.data = std::move(bytes);
    return dump;
}

} // namespace morvadel::fzsim
