#include "audio/fzunit.h"

#include "audio/HandlerFiles.h"
#include "audio/a_cnvrt.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace morvadel {

namespace {

constexpr std::size_t kKilobyte = 1024;
constexpr std::size_t kHeaderOffset = 1000;
constexpr std::size_t kHeaderEnd = 1016;      // a shorter file holds no file header
constexpr std::size_t kSamplesOffset = 1024;
constexpr std::size_t kRateCodeOffset = 177;
constexpr std::size_t kNameOffset = 178;
constexpr std::size_t kNameLength = 12;
constexpr std::uint8_t kMagic[4] = {0x68, 0x90, 0x67, 0x1C};
constexpr std::uint8_t kVoiceDump = 1;
constexpr std::size_t kSliceFrames = std::size_t{1} << 16;  // frames converted and written at a time
constexpr std::size_t kWriteSlice = std::size_t{1} << 20;   // bytes written at a time from the source

// Cuts the name to the field, never inside a UTF-8 sequence.
std::string VoiceName(std::string name) {
    if (name.size() <= kNameLength) return name;
    std::size_t cut = kNameLength;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

void FillParameterBlock(std::uint8_t* block, std::int32_t n, std::uint8_t rateCode,
                        const std::string& name) {
    // Very short sounds would give negative addresses; the FZ reads them unsigned.
    const std::int32_t end = std::max(n - 2, 0);
    const std::int32_t loop = std::max(n - 4, 0);
    WriteLE32(block + 4, end);
    WriteLE32(block + 12, loop);
    WriteLE16(block + 16, 471);
    for (int i = 0; i < 16; ++i) WriteLE32(block + 20 + 4 * i, loop);
    for (int i = 0; i < 8; ++i) WriteLE16(block + 100 + 2 * i, 100);
    const std::uint8_t envelope1[] = {127, 127, 0, 7, 127, 192, 192, 192, 192, 192, 192, 192, 255};
    std::memcpy(block + 118, envelope1, sizeof envelope1);
    const std::uint8_t envelope2[] = {0, 7, 127, 144, 144, 144, 144, 144, 144, 144, 255};
    std::memcpy(block + 138, envelope2, sizeof envelope2);
    block[160] = 90;
    block[174] = 96;
    block[175] = 36;
    block[176] = 72;
    block[kRateCodeOffset] = rateCode;
    std::memset(block + kNameOffset, ' ', kNameLength);
    std::memcpy(block + kNameOffset, name.data(), std::min(name.size(), kNameLength));
}

void FillFileHeader(std::uint8_t* header, std::int32_t waveSize) {
    std::memcpy(header, kMagic, sizeof kMagic);
    WriteLE16(header + 4, 1);
    header[6] = kVoiceDump;
    header[7] = 0;   // bank count
    header[8] = 1;   // voice count
    WriteLE16(header + 10, waveSize + 1);
    WriteLE16(header + 12, waveSize);
}

} // namespace

std::uint8_t FZRateCode(std::int32_t sampleRate) {
    if (sampleRate > 30000) return 0;
    if (sampleRate > 13500) return 1;
    return 2;
}

std::int32_t FZSampleRate(std::uint8_t rateCode) {
    switch (rateCode) {
    case 0: return 36000;
    case 1: return 18000;
    case 2: return 9000;
    default: return kFZDefaultRate;
    }
}

HandlerResult LoadFZVoice(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer) {
    InputFile file(fileName);
    std::uint8_t head[kHeaderEnd];
    if (file.ReadAt(0, head, sizeof head) < sizeof head) return HandlerResult::Declined();
    const std::uint8_t* header = head + kHeaderOffset;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || header[6] != kVoiceDump ||
        header[8] != 1)
        return HandlerResult::Declined();
    const auto waveSize = static_cast<std::int16_t>(ReadLE16(header + 12));
    if (waveSize < 0) return HandlerResult::Declined();

    // Never more than the file holds, whatever the header claims.
    const std::uint64_t held = file.Size() > kSamplesOffset ? file.Size() - kSamplesOffset : 0;
    std::size_t bytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(waveSize) * kKilobyte, held));
    bytes &= ~std::size_t{1};
    SampleBuffer samples = AllocateSamples(bytes);
    if (!samples) throw std::bad_alloc();
    AdviseLargeBlock(samples.get(), bytes);
    bytes = file.ReadBlock(kSamplesOffset, samples.get(), bytes, 2) & ~std::size_t{1};

    info.FormatTag = 1;
    info.Channels = 1;
    info.SampleRate = FZSampleRate(head[kRateCodeOffset]);
    info.BitsPerSample = 16;
    info.DataOffset = static_cast<std::int32_t>(kSamplesOffset);
    info.SampleCount = static_cast<std::int32_t>(bytes / 2);
    info.FileName = fileName;
    info.FormatName = kFZVoiceFormatName;
    buffer = std::move(samples);
    return HandlerResult::Done();
}

HandlerResult SaveFZVoice(const std::string& fileName, const TAudioInfo& info,
                          const std::uint8_t* buffer, Host& host) {
    if (info.FormatTag != 1) {
        return HandlerResult::Failed(kCompressedSaveText);
    }
    if ((info.BitsPerSample != 8 && info.BitsPerSample != 16) || info.Channels < 1 ||
        info.SampleCount < 0 || (!buffer && info.SampleCount > 0)) {
        return HandlerResult::Failed(kFZUnsupportedSampleText);
    }
    // The sample count after the conversions, known before anything is asked or written.
    const std::int32_t n = info.SampleCount / info.Channels;
    if (n == 0) {
        return HandlerResult::Failed(kFZEmptySoundText);
    }
    const std::int32_t waveSize = static_cast<std::int32_t>((static_cast<std::int64_t>(n) + 511) / 512);
    if (waveSize > kFZMaxWaveSize) {
        return HandlerResult::Failed(kFZTooLongText);
    }

    const std::string name = VoiceName(host.InputBox(
        "FZ file name", "Please enter a voice name (max 12 characters)", "FZ voice"));

    OutputFile out(fileName);
    const auto fail = [&] {
        const std::string reason = out.Error();
        return std::runtime_error(FileErrorText("Could not write file", fileName, 0) +
                                  (reason.empty() ? "" : ": " + reason));
    };
    if (!out.IsOpen()) throw fail();

    // The parameter block and the file header, then the samples as 16-bit mono, then
    // silence up to the wave size: written as it is made, never held as a whole file.
    std::uint8_t head[kSamplesOffset] = {};
    FillParameterBlock(head, n, FZRateCode(info.SampleRate), name);
    FillFileHeader(head + kHeaderOffset, waveSize);
    bool written = out.Write(head, sizeof head);

    const auto frames = static_cast<std::size_t>(n);
    const auto width = static_cast<std::size_t>(info.BitsPerSample / 8);
    if (info.Channels == 1 && width == 2) {
        for (std::size_t at = 0; at < 2 * frames && written; at += kWriteSlice)
            written = out.Write(buffer + at, std::min(kWriteSlice, 2 * frames - at));
    } else {
        std::vector<std::uint8_t> slice(2 * std::min(kSliceFrames, frames));
        const std::size_t frameBytes = static_cast<std::size_t>(info.Channels) * width;
        for (std::size_t at = 0; at < frames && written; at += kSliceFrames) {
            const std::size_t count = std::min(kSliceFrames, frames - at);
            MixTo16BitMono(buffer + frameBytes * at, count, info.Channels, width, slice.data());
            written = out.Write(slice.data(), 2 * count);
        }
    }
    const std::uint8_t silence[kKilobyte] = {};
    const std::size_t padding = static_cast<std::size_t>(waveSize) * kKilobyte - 2 * frames;
    if (!written || !out.Write(silence, padding) || !out.Commit()) throw fail();
    return HandlerResult::Done();
}

TFileFormat FZVoiceFormat() {
    TFileFormat format;
    format.Description = kFZVoiceFormatName;
    format.LoadExtensions = {"fzv"};
    format.Loader = LoadFZVoice;
    format.SaveDescription = kFZVoiceFormatName;
    format.SaveExtensions = {"fzv"};
    format.Saver = SaveFZVoice;
    format.ListPatterns = {"FZV"};
    TAssocGroup& row = format.Association;
    row.Name = "FZV";
    row.Caption = "FZV, Casio FZ Voice file";
    row.FileType = "Morvadelfzvfile";
    row.Registrations = SoundVerbs("fzv", "Casio FZ Voice file");
    row.RemovedExtensions = {"fzv"};
    row.MimeType = "audio/x-casio-fz-voice";
    row.Order = 1;
    row.Line = 1;
    return format;
}

} // namespace morvadel
