#include "audio/fzunit.h"

#include "audio/HandlerFiles.h"
#include "audio/SampleStream.h"
#include "audio/SoundMarks.h"
#include "audio/a_cnvrt.h"
#include "fz/DumpFileHeader.h"
#include "fz/DumpLayout.h"
#include "fz/HeaderlessVoice.h"
#include "fz/Names.h"
#include "fz/VoiceRecord.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace morvadel {

namespace {

// A voice file is a one-voice dump: its first block holds the voice record and, at its
// end, the file header; the samples follow as wave blocks.
constexpr std::size_t kKilobyte = fz::kBlockSize;
constexpr std::size_t kSamplesOffset = fz::kBlockSize;

// The voice record of n samples and the file header of a one-voice dump of waveSize
// blocks, in the first block of a voice file.
void FillFirstBlock(std::uint8_t* block, std::int32_t n, const TAudioInfo& info, const std::string& name,
                    std::int32_t waveSize) {
    fz::VoiceRecord voice(block);
    fz::FillSoundVoice(voice, static_cast<std::uint32_t>(n), FZRateCode(info.SampleRate));
    PutMarks(voice, info);   // the sound's loop and unity note, where it has them
    voice.SetName(name);
    fz::DumpFileHeader header;
    header.dumpType = fz::kDumpVoice;
    header.voiceCount = 1;
    header.dumpSize = static_cast<std::int16_t>(waveSize + 1);
    header.waveSize = static_cast<std::uint16_t>(waveSize);
    fz::WriteFileHeader(block + fz::kFileHeaderOffset, header);
}

} // namespace

std::uint8_t FZRateCode(std::int32_t sampleRate) { return fz::RateCodeFor(sampleRate); }

std::int32_t FZSampleRate(std::uint8_t rateCode) {
    return fz::SampleRateOfCode(rateCode).value_or(kFZDefaultRate);
}

HandlerResult OpenFZVoice(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples) {
    auto file = std::make_unique<InputFile>(fileName);
    std::uint8_t head[fz::kFileHeaderEnd];   // a shorter file holds no file header
    if (file->ReadAt(0, head, sizeof head) < sizeof head) return HandlerResult::Declined();
    std::optional<fz::DumpFileHeader> header = fz::ParseFileHeader(head + fz::kFileHeaderOffset);
    // A voice without its file header: the wave size is the whole kilobytes it holds.
    if (!header) header = fz::HeaderlessVoiceHeader(head, file->Size());
    if (!header || header->dumpType != fz::kDumpVoice || header->voiceCount != 1)
        return HandlerResult::Declined();
    const auto waveSize = static_cast<std::int16_t>(header->waveSize);
    if (waveSize < 0) return HandlerResult::Declined();

    // Never more than the file holds, whatever the header claims.
    const std::uint64_t held = file->Size() > kSamplesOffset ? file->Size() - kSamplesOffset : 0;
    std::size_t bytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(waveSize) * kKilobyte, held));
    bytes &= ~std::size_t{1};

    info.FormatTag = 1;
    info.Channels = 1;
    info.SampleRate = FZSampleRate(fz::VoiceRecordView(head).RateCode());
    info.BitsPerSample = 16;
    info.DataOffset = static_cast<std::int32_t>(kSamplesOffset);
    info.SampleCount = static_cast<std::int32_t>(bytes / 2);
    info.FileName = fileName;
    info.FormatName = kFZVoiceFormatName;
    ReadMarks(fz::VoiceRecordView(head), info);   // its sustain loop and centre key
    samples = std::make_unique<FileSource>(std::move(file), kSamplesOffset, 2, bytes / 2);
    return HandlerResult::Done();
}

HandlerResult LoadFZVoice(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer) {
    return LoadWhole(OpenFZVoice, fileName, info, buffer);
}

HandlerResult SaveFZVoice(const std::string& fileName, const TAudioInfo& info, SampleSource& samples,
                          Host& host) {
    if (info.FormatTag != kPcmFormatTag && info.FormatTag != kFloatFormatTag) {
        return HandlerResult::Failed(kCompressedSaveText);
    }
    // Wider integers and floats are made 16-bit as the mono mix is made.
    if (!IsConvertible(info) || info.Channels < 1 || info.SampleCount < 0) {
        return HandlerResult::Failed(kFZUnsupportedSampleText);
    }
    // The sample count after the conversions, known before anything is asked or written.
    const std::int32_t n = info.SampleCount / info.Channels;
    if (n == 0) {
        return HandlerResult::Failed(kFZEmptySoundText);
    }
    constexpr auto kBlockSamples = static_cast<std::int64_t>(fz::kSamplesPerWaveBlock);
    const auto waveSize = static_cast<std::int32_t>((n + kBlockSamples - 1) / kBlockSamples);
    if (waveSize > kFZMaxWaveSize) {
        return HandlerResult::Failed(kFZTooLongText);
    }

    const std::string name = fz::VoiceNameToSave(host.InputBox(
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
    FillFirstBlock(head, n, info, name, waveSize);
    bool written = out.Write(head, sizeof head);

    const auto frames = static_cast<std::size_t>(n);
    const auto width = static_cast<std::size_t>(info.BitsPerSample / 8);
    const std::size_t frameBytes = static_cast<std::size_t>(info.Channels) * width;
    std::uint64_t clipped = 0;
    if (info.Channels == 1 && width == 2 && info.FormatTag == kPcmFormatTag) {
        // 16-bit mono passes unchanged: from file to file where the system can.
        written = written && CopySamples(samples, out, frames, info.FileName);
    } else {
        // Anything else is made 16-bit mono a slice at a time.
        const std::size_t sliceFrames = std::min(std::max<std::size_t>(kSliceBytes / frameBytes, 1), frames);
        std::vector<std::uint8_t> in(sliceFrames * frameBytes);
        std::vector<std::uint8_t> mono(2 * sliceFrames);
        for (std::size_t at = 0; at < frames && written; at += sliceFrames) {
            const std::size_t count = std::min(sliceFrames, frames - at);
            ReadSamples(samples, in.data(), count * static_cast<std::size_t>(info.Channels), info.FileName);
            MixTo16BitMono(in.data(), count, info.Channels, width, mono.data(), info.FormatTag, &clipped);
            written = out.Write(mono.data(), 2 * count);
        }
    }
    const std::uint8_t silence[kKilobyte] = {};
    const std::size_t padding = static_cast<std::size_t>(waveSize) * kKilobyte - 2 * frames;
    if (!written || !out.Write(silence, padding) || !out.Commit()) throw fail();
    return HandlerResult::Done(ClippedNote(clipped));
}

HandlerResult SaveFZVoice(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer,
                          Host& host) {
    if (!buffer && info.SampleCount > 0) return HandlerResult::Failed(kFZUnsupportedSampleText);
    return SaveBlock(SaveFZVoice, fileName, info, buffer, host);
}

TFileFormat FZVoiceFormat() {
    TFileFormat format;
    format.Description = kFZVoiceFormatName;
    format.LoadExtensions = {"fzv"};
    format.Opener = OpenFZVoice;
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
