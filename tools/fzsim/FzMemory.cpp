/*
 * Produces the dumps the virtual FZ holds, made from a seed or read from a dump file, and writes a
 * dump back as file bytes. A generator runs on one Noise: MakeDump sets the header fields and
 * fills the data with noise, then names, voice parameters or samples are written over it where the
 * kind of dump gets them. The fill has to come first, as it would wipe out anything written before
 * it. Type, counts and wave size fix the data length through DumpSizeK.
 */
#include "tools/fzsim/FzMemory.h"

#include "fz/BankRecord.h"
#include "fz/DumpFileHeader.h"
#include "fz/VoiceRecord.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace morvadel::fzsim {

namespace {

// A small deterministic generator (xorshift32); never yields 0 for a non-zero state.
class Noise {
public:
    // The arithmetic wraps modulo 2^32, so neighbouring seeds such as slot numbers 1 and 2 start
    // from states that lie far apart.
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
        // Shifting and xoring 0 gives 0 again, so a zero state would make every later value 0.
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

// A voice record that plays the whole sample once at 36 kHz, the one the program saves
// for a sound, so that the voice also loads and plays as a sound on the computer.
void PutVoiceParameters(Bytes& b, std::size_t at, std::uint32_t n, const std::string& name) {
    fz::VoiceRecord voice(b.data() + at);
    fz::FillSoundVoice(voice, n, fz::kRateCode36k);
    voice.SetName(name);
}

// w kilobytes of 16-bit little-endian samples: a tone whose pitch depends on the seed,
// with a little noise so that no two blocks are alike.
void PutSamples(Bytes& b, std::size_t at, int w, Noise& noise) {
    // Phase advance in radians per sample at 36000 samples a second. The remainder runs from 0 to
    // 439, so the tone lies between 220 and 659 Hz.
    const double step = 2 * 3.14159265358979 * (220.0 + (noise.Next() % 440)) / 36000.0;
    for (int i = 0; i < w * static_cast<int>(fz::kSamplesPerWaveBlock); ++i) {
        // The noise adds -256 to 255 to a peak of 12000, so the sum stays well inside the 16-bit
        // range and needs no clipping.
        double v = 12000 * std::sin(step * i) + static_cast<int>(noise.Next() % 512) - 256;
        auto s = static_cast<std::int16_t>(std::lround(v));
        fz::Put16(b.data() + at + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(s));
    }
}

Dump MakeDump(std::uint8_t type, int bankCount, int voiceCount, int w, Noise& noise) {
    Dump dump;
    dump.dumpType = type;
    dump.bankCount = static_cast<std::uint8_t>(bankCount);
    dump.voiceCount = static_cast<std::uint8_t>(voiceCount);
    dump.waveSize = static_cast<std::uint16_t>(w);
    // The size is worked out from the narrowed fields, not from the arguments, so the data length
    // agrees with what the header fields say.
    int k = DumpSizeK(type, dump.bankCount, dump.voiceCount, dump.waveSize);
    dump.data = RandomBytes(static_cast<std::size_t>(k) * fz::kBlockSize, noise);
    return dump;
}

} // namespace

Dump MakeVoice(const std::string& name, int w, std::uint32_t seed) {
    Noise noise(seed);
    // The fill and the samples draw from the same generator one after the other, so changing the
    // order or number of draws changes the bytes a given seed yields.
    Dump dump = MakeDump(kDumpVoice, 0, 1, w, noise);
    const fz::DumpLayout layout = fz::LayoutOf(kDumpVoice, 0, 1, w);
    PutVoiceParameters(dump.data, layout.VoiceOffset(0),
                       static_cast<std::uint32_t>(w) * fz::kSamplesPerWaveBlock, name);
    PutSamples(dump.data, layout.WaveOffset(), w, noise);
    return dump;
}

Dump MakeBank(const std::string& name, int w, int voiceCount, std::uint32_t seed) {
    // The offset keeps a bank from repeating the noise of a voice with the same seed: seed 1
    // becomes 0x1001 here and stays 1 in MakeVoice.
    Noise noise(seed + 0x1000);
    Dump dump = MakeDump(kDumpBank, 1, voiceCount, w, noise);
    const fz::DumpLayout layout = fz::LayoutOf(kDumpBank, 1, voiceCount, w);
    // Only the name and the samples get meaningful content; the rest of the bank record and the
    // voice records stay noise.
    fz::BankRecord(dump.data.data() + layout.BankOffset(0)).SetName(name);
    PutSamples(dump.data, layout.WaveOffset(), w, noise);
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

Bytes DumpFileBytes(const Dump& dump) {
    fz::DumpFileHeader header;
    header.dumpType = dump.dumpType;
    header.bankCount = dump.bankCount;
    header.voiceCount = dump.voiceCount;
    header.dumpSize = static_cast<std::int16_t>(
        DumpSizeK(dump.dumpType, dump.bankCount, dump.voiceCount, dump.waveSize));
    header.waveSize = dump.waveSize;
    Bytes file = dump.data;
    fz::PutFileHeader(file, header);
    return file;
}

std::optional<Dump> LoadDump(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This check must precede the parsing, which reads at a fixed offset inside the bytes.
    if (bytes.size() < fz::kFileHeaderEnd) {
        error = path + " is shorter than a dump file header";
        return std::nullopt;
    }
    auto header = fz::ParseFileHeader(bytes.data() + fz::kFileHeaderOffset);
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
    // With 1024-byte blocks and k = 3 the data becomes 3072 bytes: a file of 2500 gets 572 zeros
    // added, a longer one is cut.
    bytes.resize(static_cast<std::size_t>(k) * fz::kBlockSize, 0);
    dump.data = std::move(bytes);
    return dump;
}

} // namespace morvadel::fzsim
