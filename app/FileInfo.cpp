/*
 * Gathers what a file list can show about one file and turns sizes and lengths into short texts.
 * DescribeFile takes the size first, then lets DescribeDump look for an FZ header, and last tries
 * to open the file as a sound. Both steps fill the same description, and a type set by the dump
 * step is kept by the sound step. What cannot be found out stays at its default, so a damaged or
 * unknown file still gets an entry.
 */
#include "app/FileInfo.h"

#include "audio/SampleStream.h"
#include "fz/BankRecord.h"
#include "fz/DumpFileHeader.h"
#include "fz/DumpLayout.h"
#include "fz/VoiceRecord.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace morvadel {

namespace {

// The 12 stored characters as text: trailing blanks and zeros dropped, anything that
// is not printable ASCII shown as "?".
std::string StoredName(const std::string& bytes) {
    // Trimming comes before the replacement, or padding zeros would turn into question marks:
    // "BASS" followed by zeros gives "BASS", while a zero between A and B gives "A?B".
    std::string name = bytes;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return name;
}

// A short column text for a sound's format: the handlers' names are long
// ("PCM, Microsoft Corporation", "Yamaha TX16W Wave File").
std::string ShortFormatName(const TAudioInfo& info) {
    const std::string& name = info.FormatName;
    // The search is case-sensitive, so "WAV" does not match "Wave".
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    if (has("TX16W")) return "TX16W";
    if (has("AIFF")) return "AIFF";
    if (has("Microsoft") || has("WAV")) return "WAV " + std::to_string(info.BitsPerSample) + "-bit";
    return name;
}

// The type and name of an FZ dump file, from its first 1016 bytes.
void DescribeDump(const std::string& path, TFileDescription& description) {
    std::array<std::uint8_t, fz::kFileHeaderEnd> bytes{};
    std::ifstream in(path, std::ios::binary);
    // A file too short for the whole header block leaves the description untouched.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return;
    const std::optional<fz::DumpFileHeader> header =
        fz::ParseFileHeader(bytes.data() + fz::kFileHeaderOffset);
    if (!header) return;
    // Gives "1 bank", but "0 banks" and "8 banks".
    const auto counted = [](int n, const char* one) {
        return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    switch (header->dumpType) {
    case fz::kDumpFull:
        description.Type = "FZ full dump";
        description.FzName = counted(header->bankCount, "bank") + ", " +
                             counted(header->voiceCount, "voice");
        break;
    case fz::kDumpVoice:
        description.Type = "FZ voice";
        // Only the first voice's name is wanted, so the layout is asked for a dump of one voice
        // and no banks.
        description.FzName = StoredName(
            fz::VoiceRecordView(bytes.data() + fz::LayoutOf(fz::kDumpVoice, 0, 1, 0).VoiceOffset(0))
                .Name());
        break;
    case fz::kDumpBank:
        description.Type = "FZ bank dump";
        description.FzName = StoredName(
            fz::BankRecordView(bytes.data() + fz::LayoutOf(fz::kDumpBank, 1, 0, 0).BankOffset(0))
                .Name());
        break;
    case fz::kDumpEffect: description.Type = "FZ effect dump"; break;
    default: break;
    }
}

} // namespace

TFileDescription DescribeFile(const TFormatTable& formats, const std::string& path) {
    TFileDescription description;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Without a size nothing else is tried, and the description goes back empty.
    if (ec) return description;
    description.Size = size;
    DescribeDump(path, description);
    try {
        TAudioInfo info;
        std::unique_ptr<SampleSource> samples;
        if (!formats.IsTransferOnly(path) && OpenSoundFile(formats, path, info, samples) &&
            info.Channels > 0 && info.SampleRate > 0) {
            // An FZ voice that also opens as a sound keeps "FZ voice" and gains rate, channels and
            // length.
            if (description.Type.empty()) description.Type = ShortFormatName(info);
            description.SampleRate = info.SampleRate;
            description.Channels = info.Channels;
            // SampleCount covers all channels together: 88200 samples in 2 channels at 44100 Hz
            // last 1 second. The cast keeps the fraction.
            description.Seconds = static_cast<double>(info.SampleCount) / info.Channels /
                                  info.SampleRate;
        }
    } catch (const std::exception&) {
        // A file no opener makes sense of lists with its size alone.
    }
    return description;
}

std::string SizeText(std::uint64_t bytes) {
    char text[32];
    // Below 1 MB the text stays in KB, even for tiny files: 512 bytes give "0.50 KB", 1536 give
    // "1.50 KB".
    if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%.2f KB", bytes / 1024.0);
    else std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    return text;
}

std::string LengthText(double seconds) {
    char text[32];
    if (seconds < 60) std::snprintf(text, sizeof text, "%.2f s", seconds);
    else {
        // Rounding to tenths before splitting keeps the seconds below 60: 119.96 becomes 1200
        // tenths and "2:00.0", not "1:60.0". The width of 4 pads with a zero, so 65.25 becomes 653
        // tenths and "1:05.3".
        const long long tenths = std::llround(seconds * 10);
        std::snprintf(text, sizeof text, "%lld:%04.1f", tenths / 600, (tenths % 600) / 10.0);
    }
    return text;
}

} // namespace morvadel
