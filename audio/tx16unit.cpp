#include "audio/tx16unit.h"

#include "audio/HandlerFiles.h"
#include "audio/a_cnvrt.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace morvadel {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr char kSignature[] = "LM8953";
constexpr std::size_t kGroupsPerChunk = 21846;  // about 64 KB of packed data per read or write

struct RateClass {
    std::uint8_t code;
    std::int32_t rate;
    std::uint8_t firstMarker;
    std::uint8_t secondMarker;
};

constexpr RateClass kRate33k{1, 33000, 0x06, 0x52};
constexpr RateClass kRate50k{2, 50000, 0x10, 0x00};
constexpr RateClass kRate16k{3, 16000, 0xF6, 0x52};

std::int32_t RateOfHeader(const std::uint8_t* header) {
    const std::uint8_t code = header[23];
    for (const RateClass& c : {kRate33k, kRate50k, kRate16k})
        if (code == c.code) return c.rate;
    // Code 0 names the rate by the first marker, whose bit 0 holds a length bit.
    if (code == 0)
        for (const RateClass& c : {kRate33k, kRate50k, kRate16k})
            if ((header[26] & 0xFE) == c.firstMarker) return c.rate;
    return kTX16WUnknownRate;
}

const RateClass& RateClassOf(std::int32_t sampleRate) {
    if (sampleRate < 24000) return kRate16k;
    if (sampleRate < 40000) return kRate33k;
    return kRate50k;
}

void PutSample(std::uint8_t* out, unsigned value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Keeps the two most significant bytes of every little-endian sample wider than 16 bits.
void NarrowTo16Bit(TAudioInfo& info, SampleBuffer& buffer) {
    const auto width = static_cast<std::size_t>(info.BitsPerSample / 8);
    const auto count = static_cast<std::size_t>(info.SampleCount);
    SampleBuffer narrow = AllocateSamples(count * 2);
    if (!narrow) throw std::bad_alloc();
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(narrow.get() + 2 * i, buffer.get() + width * i + width - 2, 2);
    buffer = std::move(narrow);
    info.BitsPerSample = 16;
}

// A 16-bit sample as a 12-bit value, truncated toward zero.
int To12Bit(const std::uint8_t* p) {
    const auto s = static_cast<std::int16_t>(ReadLE16(p));
    return s * 4095 / 65535;
}

} // namespace

bool LoadTX16W(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer, Host&) {
    InputFile file(fileName);
    std::uint8_t header[kHeaderSize];
    if (file.ReadAt(0, header, kHeaderSize) < kHeaderSize) return false;
    if (std::memcmp(header, kSignature, 6) != 0) return false;

    // Every three data bytes hold two samples; a last group of one or two bytes holds one.
    const std::uint64_t dataBytes = file.Size() - kHeaderSize;
    std::uint64_t count = dataBytes / 3 * 2 + (dataBytes % 3 != 0 ? 1 : 0);
    count = std::min<std::uint64_t>(count, INT32_MAX - 1);
    SampleBuffer block = AllocateSamples(static_cast<std::size_t>(count * 2));
    if (!block) throw std::runtime_error(FileErrorText("Not enough memory to load", fileName, 0));
    AdviseLargeBlock(block.get(), static_cast<std::size_t>(count * 2));

    std::vector<std::uint8_t> chunk(kGroupsPerChunk * 3);
    std::uint8_t* out = block.get();
    std::uint64_t done = 0;
    std::uint64_t offset = kHeaderSize;
    while (done < count) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk.size(), (count - done + 1) / 2 * 3));
        const std::size_t got = file.ReadAt(offset, chunk.data(), want);
        if (got == 0) break;
        offset += got;
        std::size_t i = 0;
        for (; i + 3 <= got && done + 2 <= count; i += 3, done += 2, out += 4) {
            const std::uint8_t p0 = chunk[i], p1 = chunk[i + 1], p2 = chunk[i + 2];
            PutSample(out, (p0 << 8) | (p1 & 0xF0));
            PutSample(out + 2, (p2 << 8) | ((p1 & 0x0F) << 4));
        }
        if (i < got && done < count) {
            // A short last group: its first byte and the high nibble of its second, if any.
            const std::uint8_t p1 = i + 1 < got ? chunk[i + 1] : 0;
            PutSample(out, (chunk[i] << 8) | (p1 & 0xF0));
            ++done;
            out += 2;
            break;
        }
        if (got < want) break;
    }

    info.FormatTag = 1;
    info.Channels = 1;
    info.SampleRate = RateOfHeader(header);
    info.BitsPerSample = 16;
    info.DataOffset = static_cast<std::int32_t>(kHeaderSize);
    info.SampleCount = static_cast<std::int32_t>(done);
    info.FileName = fileName;
    info.FormatName = "Yamaha TX16W Wave File";
    buffer = std::move(block);
    return true;
}

bool SaveTX16W(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer,
               Host& host) {
    if (info.FormatTag != 1) {
        host.ShowMessage("Compressed file formats are not supported yet :(");
        return false;
    }
    if (info.SampleCount > kTX16WMaxSamples) {
        host.ShowMessage("Sample data size exceeds " + std::to_string(kTX16WMaxSamples) +
                         " samples.\r\rCould not save " +
                         std::filesystem::path(fileName).filename().string());
        return false;
    }
    if (info.BitsPerSample < 8) return false;  // no byte width: nothing that can be packed

    // The packing reads 16-bit mono samples: widen, narrow and mix a copy to that first.
    TAudioInfo copy = info;
    copy.SampleCount = std::max(copy.SampleCount, 0);
    SampleBuffer samples;
    const std::uint8_t* in = buffer;
    if (copy.BitsPerSample / 8 != 2 || copy.Channels > 1) {
        const auto size = static_cast<std::size_t>(DataSize(copy));
        samples = AllocateSamples(size);
        if (!samples) throw std::bad_alloc();
        if (size > 0) std::memcpy(samples.get(), buffer, size);
        if (copy.BitsPerSample / 8 == 1) ConvertTo16Bit(copy, samples, host);
        if (copy.BitsPerSample / 8 > 2) NarrowTo16Bit(copy, samples);
        if (copy.Channels > 1) ConvertToMono(copy, samples, host);
        in = samples.get();
    }

    const auto count = static_cast<std::uint32_t>(copy.SampleCount);
    const RateClass& rate = RateClassOf(copy.SampleRate);
    std::uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kSignature, 6);
    std::memset(header + 18, 0x7F, 4);
    header[22] = 0xC9;
    header[23] = rate.code;
    header[24] = static_cast<std::uint8_t>(count);
    header[25] = static_cast<std::uint8_t>(count >> 8);
    // Only 17 bits of the length have a place in the header.
    header[26] = static_cast<std::uint8_t>(rate.firstMarker | ((count >> 16) & 1));
    header[29] = rate.secondMarker;

    OutputFile out(fileName);
    if (!out.IsOpen())
        throw std::runtime_error(FileErrorText("Could not create file", fileName, out.ErrorCode()));
    bool written = out.Write(header, kHeaderSize);
    // An odd last sample is paired with silence, so the file ends with a whole group.
    std::vector<std::uint8_t> packed(kGroupsPerChunk * 3);
    for (std::uint32_t i = 0; i < count && written;) {
        std::size_t used = 0;
        for (; used < packed.size() && i < count; i += 2, used += 3) {
            const int a = To12Bit(in + 2 * std::size_t{i});
            const int b = i + 1 < count ? To12Bit(in + 2 * std::size_t{i} + 2) : 0;
            packed[used] = static_cast<std::uint8_t>(a >> 4);
            packed[used + 1] = static_cast<std::uint8_t>(((a & 0x0F) << 4) | (b & 0x0F));
            packed[used + 2] = static_cast<std::uint8_t>(b >> 4);
        }
        written = out.Write(packed.data(), used);
    }
    if (!written || !out.Commit())
        throw std::runtime_error(FileErrorText("Could not write file", fileName, out.ErrorCode()));
    return true;
}

void RegisterTX16WFormats() {
    RegisterLoadFormat("W0?", "TX16W Wave File", LoadTX16W);
    RegisterLoadFormat("TXW", "TX16W Wave File", LoadTX16W);
    RegisterSaveFormat("W00", "TX16W Wave File", SaveTX16W);
    RegisterSaveFormat("TXW", "TX16W Wave File", SaveTX16W);
}

} // namespace morvadel
