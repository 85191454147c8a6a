#include "audio/tx16unit.h"

#include "audio/HandlerFiles.h"
#include "audio/SampleStream.h"
#include "audio/a_cnvrt.h"
#include "audio/fzunit.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvadel {

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr char kSignature[] = "LM8953";
constexpr std::size_t kGroupsPerChunk = 21846;  // about 64 KB of packed data per read or write

// The format byte: a looped wave repeats its last samples, a one-shot plays once.
constexpr std::size_t kFormatByte = 22;
constexpr std::uint8_t kLoopedFormat = 0x49;
constexpr std::uint8_t kOneShotFormat = 0xC9;
// Two 17-bit lengths, each in two bytes and bit 0 of a rate marker: the attack, then the
// loop that follows it.
constexpr std::size_t kAttackLength = 24;
constexpr std::size_t kLoopLength = 27;
constexpr std::uint32_t kMaxLength = 0x1FFFF;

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

std::uint32_t ReadLength(const std::uint8_t* field) {
    return field[0] | (field[1] << 8) | ((field[2] & 1u) << 16);
}

// The length's 17 bits beside the marker in the third byte's high bits.
void PutLength(std::uint8_t* field, std::uint32_t length, std::uint8_t marker) {
    field[0] = static_cast<std::uint8_t>(length);
    field[1] = static_cast<std::uint8_t>(length >> 8);
    field[2] = static_cast<std::uint8_t>(marker | ((length >> 16) & 1));
}

// A looped wave plays its attack, then repeats the loop after it: the sustain loop runs
// from the attack's length to the last sample of the loop. Kept only where it lies inside
// the samples and spans at least one step.
std::optional<TSampleLoop> LoopOfHeader(const std::uint8_t* header, std::uint64_t count) {
    if (header[kFormatByte] != kLoopedFormat) return std::nullopt;
    const std::uint32_t attack = ReadLength(header + kAttackLength);
    const std::uint32_t loop = ReadLength(header + kLoopLength);
    if (loop < 2 || attack + loop > count) return std::nullopt;
    return TSampleLoop{attack, attack + loop - 1};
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

// A 16-bit sample as a 12-bit value, truncated toward zero.
int To12Bit(const std::uint8_t* p) {
    const auto s = static_cast<std::int16_t>(ReadLE16(p));
    return s * 4095 / 65535;
}

#if defined(__SSE2__)
// To12Bit of eight samples at once. For a = |s|, a x 4095 / 65535 = a / 16 - a / 69904, and
// a / 69904 < 1: the result is a >> 4, or one less where (a mod 16) / 16 < a / 69904, that
// is where (a mod 16) x 4369 < a. The sign comes back last, as truncation toward zero wants.
__m128i To12Bit(__m128i s) {
    const __m128i sign = _mm_srai_epi16(s, 15);
    const __m128i a = _mm_sub_epi16(_mm_xor_si128(s, sign), sign);  // 32768 stays unsigned
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(a, _mm_set1_epi16(15)), _mm_set1_epi16(4369));
    // -1 where a <= low (no step down), 0 where a > low.
    const __m128i keep = _mm_cmpeq_epi16(_mm_subs_epu16(a, low), _mm_setzero_si128());
    const __m128i q = _mm_sub_epi16(_mm_sub_epi16(_mm_srli_epi16(a, 4), _mm_set1_epi16(1)), keep);
    return _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
}
#endif

// Packs count 16-bit samples two to a group of three bytes; an odd last sample is paired
// with silence, so the data ends with a whole group. Returns the bytes packed; out needs
// two bytes of room past them.
std::size_t Pack(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    std::uint8_t* group = out;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight samples, four groups, at a time: each pair (a, b) sits in a 32-bit lane, which
    // becomes the group's three bytes, and two lanes then close up into six bytes.
    const __m128i byte0And2 = _mm_set1_epi32(0x00FF00FF);
    const __m128i highNibble1 = _mm_set1_epi32(0xF000);
    const __m128i lowNibble1 = _mm_set1_epi32(0x0F00);
    const __m128i firstGroup = _mm_set1_epi64x(0xFFFFFF);
    const __m128i secondGroup = _mm_set1_epi64x(0xFFFFFF000000);
    for (; i + 8 <= count; i += 8, in += 16, group += 12) {
        const __m128i pairs = To12Bit(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        const __m128i nibbles1 = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(pairs, 12), highNibble1),
                                              _mm_and_si128(_mm_srli_epi32(pairs, 8), lowNibble1));
        const __m128i groups = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(pairs, 4), byte0And2), nibbles1);
        const __m128i closed = _mm_or_si128(_mm_and_si128(groups, firstGroup),
                                            _mm_and_si128(_mm_srli_epi64(groups, 8), secondGroup));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(group), closed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(group + 6), _mm_srli_si128(closed, 8));
    }
#endif
    for (; i < count; i += 2, in += 4, group += 3) {
        const int a = To12Bit(in);
        const int b = i + 1 < count ? To12Bit(in + 2) : 0;
        group[0] = static_cast<std::uint8_t>(a >> 4);
        group[1] = static_cast<std::uint8_t>(((a & 0x0F) << 4) | (b & 0x0F));
        group[2] = static_cast<std::uint8_t>(b >> 4);
    }
    return static_cast<std::size_t>(group - out);
}

// The samples of a TX16W file, unpacked a slice of groups at a time.
class PackedSource final : public SampleSource {
public:
    PackedSource(std::unique_ptr<InputFile> file, std::size_t count)
        : SampleSource(2), file_(std::move(file)), left_(count), chunk_(kGroupsPerChunk * 3),
          unpacked_(kGroupsPerChunk * 4) {}

    std::size_t Read(std::uint8_t* dest, std::size_t count) override {
        std::size_t done = 0;
        while (done < count && (next_ < end_ || Unpack())) {
            const std::size_t n = std::min(count - done, end_ - next_);
            std::memcpy(dest + 2 * done, unpacked_.data() + 2 * next_, 2 * n);
            next_ += n;
            done += n;
        }
        return done;
    }

private:
    // Unpacks the next groups; false when no sample is left.
    bool Unpack() {
        if (left_ == 0) return false;
        const std::size_t want = std::min(chunk_.size(), (left_ + 1) / 2 * 3);
        const std::size_t got = file_->ReadAt(offset_, chunk_.data(), want);
        offset_ += got;
        std::uint8_t* out = unpacked_.data();
        std::size_t made = 0;
        std::size_t i = 0;
        for (; i + 3 <= got && made + 2 <= left_; i += 3, made += 2, out += 4) {
            const std::uint8_t p0 = chunk_[i], p1 = chunk_[i + 1], p2 = chunk_[i + 2];
            PutSample(out, (p0 << 8) | (p1 & 0xF0));
            PutSample(out + 2, (p2 << 8) | ((p1 & 0x0F) << 4));
        }
        if (i < got && made < left_) {
            // A short last group: its first byte and the high nibble of its second, if any.
            const std::uint8_t p1 = i + 1 < got ? chunk_[i + 1] : 0;
            PutSample(out, (chunk_[i] << 8) | (p1 & 0xF0));
            ++made;
        }
        left_ = got < want ? 0 : left_ - made;
        next_ = 0;
        end_ = made;
        return made > 0;
    }

    std::unique_ptr<InputFile> file_;
    std::uint64_t offset_ = kHeaderSize;
    std::size_t left_;
    std::vector<std::uint8_t> chunk_;
    std::vector<std::uint8_t> unpacked_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

} // namespace

HandlerResult OpenTX16W(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples) {
    auto file = std::make_unique<InputFile>(fileName);
    std::uint8_t header[kHeaderSize];
    if (file->ReadAt(0, header, kHeaderSize) < kHeaderSize) return HandlerResult::Declined();
    if (std::memcmp(header, kSignature, 6) != 0) return HandlerResult::Declined();

    // Every three data bytes hold two samples; a last group of one or two bytes holds one.
    const std::uint64_t dataBytes = file->Size() - kHeaderSize;
    std::uint64_t count = dataBytes / 3 * 2 + (dataBytes % 3 != 0 ? 1 : 0);
    count = std::min<std::uint64_t>(count, INT32_MAX - 1);

    info.FormatTag = 1;
    info.Channels = 1;
    info.SampleRate = RateOfHeader(header);
    info.BitsPerSample = 16;
    info.DataOffset = static_cast<std::int32_t>(kHeaderSize);
    info.SampleCount = static_cast<std::int32_t>(count);
    info.FileName = fileName;
    info.FormatName = "Yamaha TX16W Wave File";
    info.Loop = LoopOfHeader(header, count);
    samples = std::make_unique<PackedSource>(std::move(file), static_cast<std::size_t>(count));
    return HandlerResult::Done();
}

HandlerResult LoadTX16W(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer) {
    return LoadWhole(OpenTX16W, fileName, info, buffer);
}

HandlerResult SaveTX16W(const std::string& fileName, const TAudioInfo& info, SampleSource& samples, Host&) {
    if (info.FormatTag != kPcmFormatTag && info.FormatTag != kFloatFormatTag)
        return HandlerResult::Failed(kCompressedSaveText);
    if (info.SampleCount > kTX16WMaxSamples)
        return HandlerResult::Failed("Sample data size exceeds " + std::to_string(kTX16WMaxSamples) +
                                     " samples.\r\rCould not save " +
                                     std::filesystem::path(fileName).filename().string());
    // Wider integers and floats are made 16-bit as the mono mix is made.
    if (const std::string refusal = SampleRefusal(info); !refusal.empty()) return HandlerResult::Failed(refusal);

    // The packing reads 16-bit mono samples: other sources are made so a slice at a time.
    const auto width = static_cast<std::size_t>(info.BitsPerSample / 8);
    const std::int32_t channels = std::max(info.Channels, 1);
    const auto count = static_cast<std::uint32_t>(std::max(info.SampleCount, 0) / channels);
    const bool direct = width == 2 && channels == 1 && info.FormatTag == kPcmFormatTag;
    std::uint64_t clipped = 0;

    const RateClass& rate = RateClassOf(info.SampleRate);
    std::uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kSignature, 6);
    std::memset(header + 18, 0x7F, 4);
    header[23] = rate.code;
    const std::optional<TSampleLoop>& loop = info.Loop;
    if (loop && loop->Start < loop->End && loop->End < count && loop->Start <= kMaxLength &&
        loop->End - loop->Start < kMaxLength) {
        // The attack up to the loop, then the loop; samples after it stay in the file.
        header[kFormatByte] = kLoopedFormat;
        PutLength(header + kAttackLength, loop->Start, rate.firstMarker);
        PutLength(header + kLoopLength, loop->End - loop->Start + 1, rate.secondMarker);
    } else {
        // One length for the whole wave, of which only 17 bits have a place in the header.
        header[kFormatByte] = kOneShotFormat;
        PutLength(header + kAttackLength, count, rate.firstMarker);
        PutLength(header + kLoopLength, 0, rate.secondMarker);
    }

    OutputFile out(fileName);
    if (!out.IsOpen())
        throw std::runtime_error(FileErrorText("Could not create file", fileName, out.ErrorCode()));
    bool written = out.Write(header, kHeaderSize);
    // Slices of an even number of frames: only the last can end in half a group.
    constexpr std::size_t kSliceFrames = 2 * kGroupsPerChunk;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * width;
    std::vector<std::uint8_t> in(frameBytes * std::min<std::size_t>(kSliceFrames, count));
    std::vector<std::uint8_t> mono(direct ? 0 : 2 * std::min<std::size_t>(kSliceFrames, count));
    std::vector<std::uint8_t> packed(kGroupsPerChunk * 3 + 2);
    for (std::size_t at = 0; at < count && written; at += kSliceFrames) {
        const std::size_t n = std::min<std::size_t>(kSliceFrames, count - at);
        ReadSamples(samples, in.data(), n * static_cast<std::size_t>(channels), info.FileName);
        const std::uint8_t* mono16 = in.data();
        if (!direct) {
            MixTo16BitMono(in.data(), n, channels, width, mono.data(), info.FormatTag, &clipped);
            mono16 = mono.data();
        }
        written = out.Write(packed.data(), Pack(mono16, n, packed.data()));
    }
    if (!written || !out.Commit())
        throw std::runtime_error(FileErrorText("Could not write file", fileName, out.ErrorCode()));
    return HandlerResult::Done(ClippedNote(clipped));
}

HandlerResult SaveTX16W(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer,
                        Host& host) {
    return SaveBlock(SaveTX16W, fileName, info, buffer, host);
}

TFileFormat TX16WFormat() {
    TFileFormat format;
    format.Description = "TX16W Wave File";
    format.LoadExtensions = {"W0?", "TXW"};
    format.Opener = OpenTX16W;
    format.Loader = LoadTX16W;
    format.SaveDescription = "TX16W Wave File";
    format.SaveExtensions = {"W00", "TXW"};
    format.Saver = SaveTX16W;
    format.ListPatterns = {"W0?", "TXW"};
    TAssocGroup& row = format.Association;
    row.Name = "TXW";
    row.Caption = "TXW/W00, Yamaha TX16W files";
    row.FileType = "Morvadeltxwfile";
    row.Registrations = SoundVerbs("txw", "Yamaha TX16W file");
    row.Registrations.push_back(PlayVerb("w00", "Yamaha TX16W file (Typhoon)"));
    row.Registrations.push_back(PlayVerb("a00", "Yamaha TX16W file (Typhoon)"));
    row.RemovedExtensions = {"txw", "w00", "a00"};
    row.MimeType = "audio/x-yamaha-tx16w";
    row.Order = 6;
    row.Line = 7;
    return format;
}

} // namespace morvadel
