#include "audio/aifunit.h"

#include "audio/HandlerFiles.h"
#include "audio/SampleStream.h"
#include "audio/SoundChunks.h"
#include "audio/SoundMarks.h"
#include "audio/a_cnvrt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>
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

// Signed bytes to the unsigned 8-bit layout, in place.
void SignedToUnsigned(std::uint8_t* data, std::size_t count, std::size_t) {
    for (std::size_t i = 0; i < count; ++i) data[i] ^= 0x80;
}

// G.711 mu-law and A-law bytes as 16-bit linear samples, as the standard decodes them.
std::int16_t FromMuLaw(std::uint8_t u) {
    u = static_cast<std::uint8_t>(~u);
    const int exponent = (u >> 4) & 7;
    const int magnitude = ((((u & 0x0F) << 3) + 0x84) << exponent) - 0x84;
    return static_cast<std::int16_t>((u & 0x80) ? -magnitude : magnitude);
}

std::int16_t FromALaw(std::uint8_t a) {
    a ^= 0x55;
    const int exponent = (a >> 4) & 7;
    int magnitude = (a & 0x0F) << 4;
    magnitude = exponent == 0 ? magnitude + 8 : (magnitude + 0x108) << (exponent - 1);
    return static_cast<std::int16_t>((a & 0x80) ? magnitude : -magnitude);
}

using LawProc = std::int16_t (*)(std::uint8_t);

// One-byte companded samples, read a slice at a time and widened to 16-bit.
class LawSource final : public SampleSource {
public:
    LawSource(std::unique_ptr<InputFile> file, std::uint64_t offset, std::size_t count, LawProc law)
        : SampleSource(2), bytes_(std::move(file), offset, 1, count), law_(law), slice_(kSliceBytes / 2) {}

    std::size_t Read(std::uint8_t* dest, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            const std::size_t got = bytes_.Read(slice_.data(), std::min(slice_.size(), count - done));
            for (std::size_t i = 0; i < got; ++i) {
                const auto v = static_cast<std::uint16_t>(law_(slice_[i]));
                dest[2 * (done + i)] = static_cast<std::uint8_t>(v);
                dest[2 * (done + i) + 1] = static_cast<std::uint8_t>(v >> 8);
            }
            done += got;
            if (got == 0) break;
        }
        return done;
    }

private:
    FileSource bytes_;
    LawProc law_;
    std::vector<std::uint8_t> slice_;
};

// How the samples of one compression type lie in the file and in the buffer.
struct AiffEncoding {
    std::size_t fileWidth = 0;     // 0: no layout holds them
    std::size_t bufferWidth = 0;
    std::int32_t formatTag = kPcmFormatTag;
    FileSource::TurnProc turn = nullptr;
    LawProc law = nullptr;
};

// The AIFF-C compression types read; none for any other.
std::optional<AiffEncoding> EncodingOf(const std::string& type, std::uint32_t bits) {
    // Integers sit left-aligned in whole bytes, so 12 bits load as 16 and 20 as 24.
    const std::size_t width = bits >= 1 && bits <= 32 ? (bits + 7) / 8 : 0;
    const auto integers = [&](std::size_t w, bool bigEndian) {
        AiffEncoding e;
        e.fileWidth = e.bufferWidth = w;
        if (w == 1) e.turn = SignedToUnsigned;
        else if (bigEndian) e.turn = ToLittleEndian;
        return e;
    };
    if (type == "NONE" || type == "twos") return integers(width, true);
    if (type == "sowt") return integers(width, false);
    if (type == "in24") return integers(3, true);
    if (type == "in32") return integers(4, true);
    if (type == "fl32" || type == "FL32" || type == "fl64" || type == "FL64") {
        AiffEncoding e;
        e.fileWidth = e.bufferWidth = type[2] == '3' ? 4 : 8;
        e.formatTag = kFloatFormatTag;
        e.turn = ToLittleEndian;
        return e;
    }
    if (type == "ulaw" || type == "ULAW" || type == "alaw" || type == "ALAW") {
        AiffEncoding e;
        e.fileWidth = 1;
        e.bufferWidth = 2;
        e.law = type[0] == 'u' || type[0] == 'U' ? FromMuLaw : FromALaw;
        return e;
    }
    return std::nullopt;
}

// A four-byte type as text that can be shown.
std::string Printable(const std::string& type) {
    std::string text;
    for (char ch : type) text += ch >= 0x20 && ch <= 0x7E ? ch : '?';
    return text;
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
    if (Find(head, size, "FORM") < 0 && Find(head, size, "AIFF") < 0 && Find(head, size, "AIFC") < 0)
        return HandlerResult::Declined();

    // The chain through the whole file names both chunks; only a broken chain (or a file
    // that is no proper FORM) has its first bytes searched, outside the chunks it accounted for.
    const TChunkChain chain = AiffChunks(*file);
    std::int64_t comm = -1;
    std::int64_t ssnd = -1;
    std::uint64_t commSize = 0;
    if (const TFileChunk* c = chain.Find("COMM")) {
        comm = static_cast<std::int64_t>(c->Start);
        commSize = c->Size;
    }
    if (const TFileChunk* d = chain.Find("SSND")) ssnd = static_cast<std::int64_t>(d->Start);
    if (!chain.Valid || (chain.Broken && (comm < 0 || ssnd < 0))) {
        const auto outside = [&](const char* tag, std::int64_t found) {
            if (found >= 0) return found;
            for (std::ptrdiff_t at = 0; at + 4 <= static_cast<std::ptrdiff_t>(size); ++at)
                if (std::memcmp(head + at, tag, 4) == 0 && !chain.Inside(static_cast<std::uint64_t>(at)))
                    return static_cast<std::int64_t>(at);
            return std::int64_t{-1};
        };
        // Both chunk headers must lie wholly inside the examined bytes.
        if (comm < 0) {
            comm = outside("COMM", -1);
            if (comm >= 0 && static_cast<std::size_t>(comm) + kCommFields > size) comm = -1;
            // The window search reads the fields whatever the size field says, as it always did.
            if (comm >= 0) commSize = std::max<std::uint64_t>(ReadBE32(head + comm + 4), kCommFields - 8);
        }
        if (ssnd < 0) {
            ssnd = outside("SSND", -1);
            if (ssnd >= 0 && static_cast<std::size_t>(ssnd) + kSsndFields > size) ssnd = -1;
        }
    }
    if (comm < 0 || ssnd < 0 || commSize < kCommFields - 8) return HandlerResult::Declined();

    // COMM: channels, frames, sample size, rate; AIFF-C adds the compression type.
    std::uint8_t c[kCommFields + 4] = {};
    const std::size_t commRead = file->ReadAt(static_cast<std::uint64_t>(comm), c, sizeof c);
    const std::uint32_t channels = ReadBE16(c + 8);
    const std::uint64_t frames = ReadBE32(c + 10);
    const std::uint32_t bits = ReadBE16(c + 14);
    const bool aiffc = chain.Valid ? chain.AiffC : (size >= 12 && std::memcmp(head + 8, "AIFC", 4) == 0);
    std::string compression = "NONE";
    if (aiffc && commSize >= kCommFields - 8 + 4 && commRead == sizeof c)
        compression.assign(reinterpret_cast<const char*>(c + kCommFields), 4);

    const auto refuse = [&](const std::string& reason) {
        return HandlerResult::Failed(LoadRefusalText(fileName, reason));
    };
    const std::optional<AiffEncoding> encoding = EncodingOf(compression, bits);
    if (!encoding) {
        return refuse("its AIFF-C compression type '" + Printable(compression) +
                      "' is not one this program reads (it reads NONE, twos, sowt, in24, in32, fl32, fl64, ulaw and alaw)");
    }
    if (encoding->fileWidth == 0) {
        if (bits == 0) return refuse("its header gives 0 bits per sample");
        return HandlerResult::Declined();   // wider than 32 bits: no layout holds it
    }
    const std::int32_t rate = AiffSampleRate(c + 16);
    if (channels == 0) return refuse("its header gives it 0 channels");
    if (((c[16] & 0x7F) == 0x7F && c[17] == 0xFF) || rate <= 0)
        return refuse("its header gives a sample rate that cannot be (" + std::to_string(rate) + " Hz)");

    std::uint8_t s[kSsndFields];
    if (file->ReadAt(static_cast<std::uint64_t>(ssnd), s, kSsndFields) < kSsndFields) return HandlerResult::Declined();
    const std::uint32_t chunkSize = ReadBE32(s + 4);
    if (chunkSize < 8) return HandlerResult::Declined();
    const std::uint64_t start = static_cast<std::uint64_t>(ssnd) + 16 + ReadBE32(s + 8);
    if (start > file->Size()) return HandlerResult::Declined();

    // The frame count is clipped, in whole frames, to the data the chunk and the file hold.
    const std::uint64_t width = encoding->fileWidth;
    const std::uint64_t bytes = std::min<std::uint64_t>(chunkSize - 8, file->Size() - start);
    const std::uint64_t frame = width * channels;
    std::uint64_t count = std::min(frames, bytes / frame) * channels;
    count = std::min<std::uint64_t>(count, INT32_MAX / channels * channels);

    info.FormatTag = encoding->formatTag;
    info.Channels = static_cast<std::int32_t>(channels);
    info.SampleRate = rate;
    info.BitsPerSample = static_cast<std::int32_t>(encoding->bufferWidth * 8);
    info.DataOffset = static_cast<std::int32_t>(std::min<std::uint64_t>(start, INT32_MAX));
    info.SampleCount = static_cast<std::int32_t>(count);
    info.FileName = fileName;
    info.FormatName = "AIFF Sound File";
    ReadAiffMarks(*file, info);   // its sustain loop and base note
    if (encoding->law) {
        samples = std::make_unique<LawSource>(std::move(file), start, static_cast<std::size_t>(count),
                                              encoding->law);
    } else {
        // Each slice is turned around as it arrives, while it is still in the cache.
        samples = std::make_unique<FileSource>(std::move(file), start, static_cast<std::size_t>(width),
                                               static_cast<std::size_t>(count), encoding->turn);
    }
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
