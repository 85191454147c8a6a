#include "audio/aifunit.h"

#include "audio/HandlerFiles.h"
#include "audio/SampleStream.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvadel {

namespace {

constexpr std::size_t kHeaderSize = 301;  // bytes searched for the chunks
constexpr std::size_t kCommFields = 26;   // "COMM", size, channels, frames, bits, rate
constexpr std::size_t kSsndFields = 16;   // "SSND", size, offset, block size

// Offset of the first occurrence of tag, or -1.
std::ptrdiff_t Find(const std::uint8_t* bytes, std::size_t size, const char* tag) {
    const auto* end = bytes + size;
    const auto* at = std::search(bytes, end, tag, tag + 4);
    return at == end ? -1 : at - bytes;
}

// Big-endian samples of width bytes to the little-endian buffer layout, in place.
void ToLittleEndian(std::uint8_t* data, std::size_t count, std::size_t width) {
    std::size_t i = 0;
    if (width == 2) {
#if defined(__SSE2__)
        // Eight samples at a time: each 16-bit lane's bytes change places.
        for (; i + 8 <= count; i += 8, data += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            const __m128i swapped = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(data), swapped);
        }
#endif
        for (; i < count; ++i, data += 2) std::swap(data[0], data[1]);
        return;
    }
    if (width == 3) {
        for (; i < count; ++i, data += 3) std::swap(data[0], data[2]);
        return;
    }
    for (; i < count; ++i, data += width) std::reverse(data, data + width);
}

} // namespace

std::int32_t AiffSampleRate(const std::uint8_t* p) {
    const bool negative = (p[0] & 0x80) != 0;
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    const std::uint32_t high = ReadBE32(p + 2);
    const std::uint32_t low = ReadBE32(p + 6);
    long double rate;
    if (exponent == 0 && high == 0 && low == 0)
        rate = 0;
    else if (exponent == 0x7FFF)
        rate = INT32_MAX;
    else
        rate = std::ldexp(static_cast<long double>(high), exponent - 16414) +
               std::ldexp(static_cast<long double>(low), exponent - 16446);
    if (negative) rate = -rate;
    rate = std::nearbyint(rate);  // the default rounding mode: halves to even
    if (rate >= static_cast<long double>(INT32_MAX)) return INT32_MAX;
    if (rate <= static_cast<long double>(INT32_MIN)) return INT32_MIN;
    return static_cast<std::int32_t>(rate);
}

HandlerResult OpenAiff(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples) {
    auto file = std::make_unique<InputFile>(fileName);
    std::uint8_t head[kHeaderSize];
    const std::size_t size = file->ReadAt(0, head, kHeaderSize);
    if (Find(head, size, "FORM") < 0 && Find(head, size, "AIFF") < 0) return HandlerResult::Declined();
    // Both chunk headers must lie wholly inside the examined bytes.
    const std::ptrdiff_t comm = Find(head, size, "COMM");
    const std::ptrdiff_t ssnd = Find(head, size, "SSND");
    if (comm < 0 || static_cast<std::size_t>(comm) + kCommFields > size) return HandlerResult::Declined();
    if (ssnd < 0 || static_cast<std::size_t>(ssnd) + kSsndFields > size) return HandlerResult::Declined();

    const std::uint8_t* c = head + comm;
    const std::uint32_t channels = ReadBE16(c + 8);
    const std::uint64_t frames = ReadBE32(c + 10);
    const std::uint32_t bits = ReadBE16(c + 14);
    // Samples of up to 8 bits are signed bytes, which the unsigned 8-bit layout cannot hold.
    if (bits >= 1 && bits <= 8) {
        return HandlerResult::Failed("8-bit not supported yet :-(");
    }
    if (bits == 0 || bits > 32) return HandlerResult::Declined();
    // Samples are left-aligned in whole bytes, so 12 bits load as 16 and 20 as 24.
    const std::uint64_t width = (bits + 7) / 8;

    const std::uint8_t* s = head + ssnd;
    const std::uint32_t chunkSize = ReadBE32(s + 4);
    if (chunkSize < 8) return HandlerResult::Declined();
    const std::uint64_t start = static_cast<std::uint64_t>(ssnd) + 16 + ReadBE32(s + 8);
    if (start > file->Size()) return HandlerResult::Declined();

    // The frame count is clipped, in whole frames, to the data the chunk and the file hold.
    const std::uint64_t bytes = std::min<std::uint64_t>(chunkSize - 8, file->Size() - start);
    const std::uint64_t frame = width * std::max<std::uint32_t>(channels, 1);
    std::uint64_t count = std::min(frames, bytes / frame) * channels;
    const std::uint64_t frameSamples = frame / width;
    count = std::min<std::uint64_t>(count, INT32_MAX / frameSamples * frameSamples);

    info.FormatTag = 1;
    info.Channels = static_cast<std::int32_t>(channels);
    info.SampleRate = AiffSampleRate(c + 16);
    info.BitsPerSample = static_cast<std::int32_t>(width * 8);
    info.DataOffset = static_cast<std::int32_t>(std::min<std::uint64_t>(start, INT32_MAX));
    info.SampleCount = static_cast<std::int32_t>(count);
    info.FileName = fileName;
    info.FormatName = "AIFF Sound File";
    // Each slice is turned around as it arrives, while it is still in the cache.
    samples = std::make_unique<FileSource>(std::move(file), start, static_cast<std::size_t>(width),
                                           static_cast<std::size_t>(count), ToLittleEndian);
    return HandlerResult::Done();
}

HandlerResult LoadAiff(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer) {
    return LoadWhole(OpenAiff, fileName, info, buffer);
}

TFileFormat AiffFormat() {
    TFileFormat format;
    format.Description = "AIFF Sound File";
    format.LoadExtensions = {"aif", "aiff", "a0?"};
    format.Opener = OpenAiff;
    format.Loader = LoadAiff;
    format.ListPatterns = {"AIF", "A0?"};
    TAssocGroup& row = format.Association;
    row.Name = "AIF";
    // .a00 belongs to the TX16W row, whatever the caption says.
    row.Caption = "AIF/A00/AIFF, AIFF Sound File (non compressed files only)";
    row.FileType = "Morvadelaiffile";
    row.Registrations = SoundVerbs("aif", "Audio Interchange File Format");
    row.Registrations.push_back(PlayVerb("aiff", "Audio Interchange File Format"));
    row.RemovedExtensions = {"aiff", "aif"};
    row.MimeType = "audio/x-aiff";
    row.SystemMimeType = true;
    row.Order = 7;
    row.Line = 6;
    return format;
}

} // namespace morvadel
