#include "audio/WavUnit.h"

#include "audio/HandlerFiles.h"
#include "audio/SampleStream.h"
#include "audio/SoundChunks.h"
#include "audio/a_cnvrt.h"
#include "audio/SoundMarks.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace morvadel {

namespace {

constexpr std::size_t kProbeSize = 201;   // bytes IsWaveFile looks at
constexpr std::size_t kHeaderSize = 150;  // bytes the chunk search looks at
constexpr std::uint32_t kExtensibleTag = 0xFFFE;
constexpr std::uint32_t kFloatTag = 3;

struct TagName {
    std::int32_t tag;
    const char* name;
};

constexpr TagName kTagNames[] = {
    {0x0000, "Unknown, Microsoft Corporation"},
    {0x0001, "PCM, Microsoft Corporation"},
    {0x0002, "ADPCM, Microsoft Corporation"},
    {0x0005, "CVSD, IBM Corporation"},
    {0x0006, "A-LAW, Microsoft Corporation"},
    {0x0007, "u-LAW, Microsoft Corporation"},
    {0x0010, "ADPCM, OKI"},
    {0x0011, "IMA/DVI ADPCM, Intel Corporation"},
    {0x0012, "ADPCM, Videologic"},
    {0x0013, "ADPCM, Sierra Semiconductor Corp"},
    {0x0014, "ADPCM (G723), Antex Electronics Corporation"},
    {0x0015, "DIGISTD, DSP Solutions, Inc."},
    {0x0016, "DIGIFIX, DSP Solutions, Inc."},
    {0x0020, "ADPCM, Yamaha Corporation of America"},
    {0x0021, "SONARC, Speech Compression"},
    {0x0022, "TrueSpeech, DSP Group, Inc"},
    {0x0023, "SC1, Echo Speech Corporation"},
    {0x0024, "AF36, Audiofile, Inc."},
    {0x0025, "PCM, Audio Processing Technology"},
    {0x0026, "AF36, Audiofile, Inc."},
    {0x0030, "AC2, Dolby Laboratories"},
    {0x0031, "GSM610, Microsoft Corporation"},
    {0x0033, "ADPCM (ANTEX), Antex Electronics Corporation"},
    {0x0034, "VQLPC, Control Resources Limited"},
    {0x0035, "DIGIREAL, DSP Solutions, Inc."},
    {0x0036, "DIGIADPCM, DSP Solutions, Inc."},
    {0x0037, "CR10, Control Resources Limited"},
    {0x0038, "VBX ADPCM, Natural MicroSystems"},
    {0x0040, "ADPCM (G721), Antex Electronics Corporation"},
    {0x0050, "MPEG, Microsoft Corporation"},
    {0x0200, "ADPCM, Creative Labs, Inc"},
    {0x0300, "FM TOWN SND, Fujitsu Corp."},
    {0x1000, "GSM, Ing C. Olivetti & C., S.p.A."},
    {0x1001, "ADPCM, Ing C. Olivetti & C., S.p.A."},
    {0x1002, "CELP, Ing C. Olivetti & C., S.p.A."},
    {0x1003, "SBC, Ing C. Olivetti & C., S.p.A."},
    {0x1004, "OPR, Ing C. Olivetti & C., S.p.A."},
};

// The sub-format GUID of an extensible format chunk after its leading 16-bit tag:
// xxxxxxxx-0000-0010-8000-00AA00389B71.
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool Contains(const std::uint8_t* bytes, std::size_t size, const char* tag) {
    const auto* end = bytes + size;
    return std::search(bytes, end, tag, tag + 4) != end;
}

bool HasWaveTags(const std::uint8_t* bytes, std::size_t size) {
    const auto* firstZero = std::find(bytes, bytes + size, std::uint8_t{0});
    return Contains(bytes, static_cast<std::size_t>(firstZero - bytes), "RIFF") &&
           Contains(bytes, size, "WAVE");
}

// The four bytes at p read tag once their ASCII letters are upper-cased.
bool TagAt(const std::uint8_t* p, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        std::uint8_t c = p[i];
        if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
        if (c != static_cast<std::uint8_t>(tag[i])) return false;
    }
    return true;
}

bool IsRf64(const std::uint8_t* head, std::size_t size) {
    return size >= 12 && (std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

// Where the format and the data chunk begin (their headers), and what the data chunk
// holds and claims.
struct WaveChunkPlace {
    std::int64_t fmt = -1;
    std::uint64_t fmtSize = 0;
    std::int64_t data = -1;
    std::uint64_t dataClaimed = 0;
};

// The chain through the whole file names both chunks. Only where it is broken (or the
// file is no proper RIFF form) are the first bytes searched for tags, as far as their
// fields lie inside the window, and never inside a chunk that the chain accounted for.
WaveChunkPlace FindWaveChunks(InputFile& file, const std::uint8_t* head, std::size_t probeSize) {
    WaveChunkPlace place;
    const TChunkChain chain = WaveChunks(file);
    if (const TFileChunk* fmt = chain.Find("FMT ")) {
        place.fmt = static_cast<std::int64_t>(fmt->Start);
        place.fmtSize = fmt->Size;
    }
    if (const TFileChunk* data = chain.Find("DATA")) {
        place.data = static_cast<std::int64_t>(data->Start);
        place.dataClaimed = data->Claimed;
    }
    if (chain.Valid && (!chain.Broken || (place.fmt >= 0 && place.data >= 0))) return place;

    const auto window = static_cast<std::ptrdiff_t>(std::min(probeSize, kHeaderSize));
    // The first "fmt " tag anywhere, and the last "data" tag at an even offset, searched
    // from the end of the window backward.
    if (place.fmt < 0)
        for (std::ptrdiff_t f = 0; f + 24 <= window && place.fmt < 0; ++f)
            if (TagAt(head + f, "FMT ") && !chain.Inside(static_cast<std::uint64_t>(f))) {
                place.fmt = f;
                place.fmtSize = std::min<std::uint64_t>(ReadLE32(head + f + 4),
                                                        static_cast<std::uint64_t>(window - f - 8));
            }
    if (place.data < 0)
        for (std::ptrdiff_t d = (window - 8) & ~std::ptrdiff_t{1}; d >= 0 && place.data < 0; d -= 2)
            if (TagAt(head + d, "DATA") && !chain.Inside(static_cast<std::uint64_t>(d))) {
                place.data = d;
                place.dataClaimed = ReadLE32(head + d + 4);
            }
    return place;
}

} // namespace

std::string FormatTagName(std::int32_t tag) {
    for (const TagName& row : kTagNames)
        if (row.tag == tag) return row.name;
    return {};
}

bool IsWaveFile(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) return false;
    InputFile file(fileName);
    std::uint8_t probe[kProbeSize];
    return HasWaveTags(probe, file.ReadAt(0, probe, kProbeSize));
}

HandlerResult OpenWave(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples) {
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) return HandlerResult::Declined();
    auto file = std::make_unique<InputFile>(fileName);
    std::uint8_t head[kProbeSize];
    const std::size_t probeSize = file->ReadAt(0, head, kProbeSize);
    if (!HasWaveTags(head, probeSize) && !IsRf64(head, probeSize)) return HandlerResult::Declined();

    const WaveChunkPlace place = FindWaveChunks(*file, head, probeSize);
    info.DataOffset = place.data >= 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(place.data + 8, INT32_MAX)) : -1;
    if (place.fmt < 0 || place.data < 0 || place.fmtSize < 16) return HandlerResult::Declined();

    // The format chunk's fields, as far as it has them (an extensible one has 40 bytes).
    std::uint8_t f[8 + 40] = {};
    file->ReadAt(static_cast<std::uint64_t>(place.fmt), f, 8 + static_cast<std::size_t>(std::min<std::uint64_t>(place.fmtSize, 40)));
    std::uint32_t tag = ReadLE16(f + 8);
    // An extensible chunk names its real encoding in the first bytes of its sub-format.
    if (tag == kExtensibleTag && place.fmtSize >= 40 && std::memcmp(f + 34, kSubFormatTail, sizeof kSubFormatTail) == 0)
        tag = ReadLE16(f + 32);
    const std::uint32_t channels = ReadLE16(f + 10);
    const std::uint32_t rate = ReadLE32(f + 12);
    const std::uint32_t bits = ReadLE16(f + 22);
    info.FormatTag = static_cast<std::int32_t>(tag);
    info.Channels = static_cast<std::int32_t>(channels);
    info.SampleRate = static_cast<std::int32_t>(rate);
    info.FileName = fileName;
    info.FormatName = tag == kFloatTag ? std::string(kFloatFormatName) : FormatTagName(info.FormatTag);
    // Numbers no sound can have.
    const auto refuse = [&](const std::string& reason) {
        return HandlerResult::Failed(LoadRefusalText(fileName, reason));
    };
    if (channels == 0) return refuse("its header gives it 0 channels");
    if (rate == 0 || rate > INT32_MAX) return refuse("its header gives a sample rate of " + std::to_string(rate) + " Hz");
    if (bits == 0) return refuse("its header gives 0 bits per sample");
    if (bits < 8) return HandlerResult::Declined();  // below 8 bits a sample has no byte width to count by
    // Samples sit left-aligned in whole bytes: 12 bits load as 16, 20 as 24.
    const std::uint64_t width = (bits + 7) / 8;
    info.BitsPerSample = static_cast<std::int32_t>(width * 8);

    // The data size is clipped to what the file holds, in whole frames.
    const std::uint64_t start = static_cast<std::uint64_t>(place.data) + 8;
    const std::uint64_t claimed = place.dataClaimed;
    const std::uint64_t present = file->Size() > start ? file->Size() - start : 0;
    const std::uint64_t frame = width * std::max<std::uint64_t>(channels, 1);
    std::uint64_t count = claimed / width;
    if (claimed > present) count = present / frame * frame / width;
    const std::uint64_t maxCount = INT32_MAX / (frame / width) * (frame / width);
    count = std::min(count, maxCount);

    info.SampleCount = static_cast<std::int32_t>(count);
    ReadWaveMarks(*file, info);   // its smpl loop and unity note
    samples = std::make_unique<FileSource>(std::move(file), start, static_cast<std::size_t>(width),
                                           static_cast<std::size_t>(count));
    return HandlerResult::Done();
}

HandlerResult LoadWave(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer) {
    return LoadWhole(OpenWave, fileName, info, buffer);
}

HandlerResult SaveWave(const std::string& fileName, const TAudioInfo& info, SampleSource& samples, Host&) {
    // The samples keep their width and type: PCM of any width, 32-bit and 64-bit floats.
    if (const std::string refusal = SampleRefusal(info); !refusal.empty()) return HandlerResult::Failed(refusal);
    const std::int64_t size = std::max<std::int64_t>(DataSize(info), 0);
    if (size > std::int64_t{0xFFFFFFFF} - 36 - 1024)
        return HandlerResult::Failed("The sound is too long for a WAV file: its samples take more than 4 GB.");
    const auto dataSize = static_cast<std::uint32_t>(size);
    // A loop or unity note goes into a smpl chunk after the samples.
    std::vector<std::uint8_t> smpl = WaveSmplChunk(info);
    if (!smpl.empty() && (dataSize & 1)) smpl.insert(smpl.begin(), 0);
    const auto align = static_cast<std::uint16_t>(static_cast<std::uint32_t>(info.Channels) *
                                                  static_cast<std::uint32_t>(info.BitsPerSample / 8));
    // PCM gets the canonical 44-byte header; floats, as their format asks, a format chunk
    // of 18 bytes and a fact chunk with the frame count.
    const bool isFloat = info.FormatTag == kFloatFormatTag;
    std::vector<std::uint8_t> header = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    header.resize(isFloat ? 58 : 44);
    std::uint8_t* fmt = header.data() + 20;
    WriteLE32(header.data() + 16, isFloat ? 18 : 16);
    WriteLE16(fmt, static_cast<std::uint32_t>(info.FormatTag));
    WriteLE16(fmt + 2, static_cast<std::uint32_t>(info.Channels));
    WriteLE32(fmt + 4, static_cast<std::uint32_t>(info.SampleRate));
    WriteLE32(fmt + 8, static_cast<std::uint32_t>(info.SampleRate) * align);
    WriteLE16(fmt + 12, align);
    WriteLE16(fmt + 14, static_cast<std::uint32_t>(info.BitsPerSample));
    std::uint8_t* data = header.data() + 36;
    if (isFloat) {
        WriteLE16(fmt + 16, 0);   // no extra bytes
        std::memcpy(header.data() + 38, "fact", 4);
        WriteLE32(header.data() + 42, 4);
        WriteLE32(header.data() + 46, static_cast<std::uint32_t>(info.SampleCount / std::max(info.Channels, 1)));
        data = header.data() + 50;
    }
    std::memcpy(data, "data", 4);
    WriteLE32(data + 4, dataSize);
    WriteLE32(header.data() + 4, dataSize + static_cast<std::uint32_t>(header.size()) - 8 +
                                     static_cast<std::uint32_t>(smpl.size()));

    OutputFile out(fileName);
    if (!out.IsOpen() || !out.Write(header.data(), header.size()))
        return HandlerResult::Failed("Could not create file.");
    // The samples pass unchanged: from file to file where the system can.
    const auto count = static_cast<std::size_t>(size / std::max(info.BitsPerSample / 8, 1));
    const bool written = count == 0 || CopySamples(samples, out, count, info.FileName);
    if (!written || !out.Write(smpl.data(), smpl.size()) || !out.Commit())
        throw std::runtime_error(FileErrorText("Could not write file", fileName, out.ErrorCode()));
    return HandlerResult::Done();
}

HandlerResult SaveWave(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer,
                       Host& host) {
    return SaveBlock(SaveWave, fileName, info, buffer, host);
}

TFileFormat WaveFormat() {
    TFileFormat format;
    format.Description = "Microsoft Wave file";
    format.LoadExtensions = {"wav"};
    format.Opener = OpenWave;
    format.Loader = LoadWave;
    format.SaveDescription = "microsoft Wave file";
    format.SaveExtensions = {"wav"};
    format.Saver = SaveWave;
    format.ListPatterns = {"WAV"};
    TAssocGroup& row = format.Association;
    row.Name = "WAV";
    row.Caption = "WAV, Microsoft Wave file (can only convert non compressed files)";
    row.FileType = "Morvadelwavfile";
    row.Registrations = SoundVerbs("wav", "Microsoft Wave file");
    row.RemovedExtensions = {"wav"};
    row.MimeType = "audio/x-wav";
    row.SystemMimeType = true;
    row.Order = 5;
    row.Line = 5;
    return format;
}

} // namespace morvadel
