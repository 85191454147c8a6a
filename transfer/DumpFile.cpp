/*
 * Finds the header of a dump file on disk and maps dump types to file extensions. ReadFileHeader
 * measures the file, tries the header at its fixed place, then tries to derive one from the file's
 * opening bytes. The result code tells at which stage it stopped.
 */
#include "transfer/DumpFile.h"

#include "transfer/FzProtocol.h"
#include "fz/HeaderlessVoice.h"

#include <array>
#include <fstream>

namespace morvadel {

FileHeaderRead ReadFileHeader(const std::string& path) {
    FileHeaderRead read;
    std::ifstream in(path, std::ios::binary);
    // The result starts as kCannotOpen, so a bare return reports that.
    if (!in) return read;
    in.seekg(0, std::ios::end);
    auto end = in.tellg();
    if (end < 0) return read;
    // Set before the length check, so callers get the size even with kTooShort.
    read.fileSize = static_cast<std::uint64_t>(end);
    if (read.fileSize < kFileHeaderEnd) {
        read.result = FileHeaderRead::kTooShort;
        return read;
    }
    std::array<std::uint8_t, kFileHeaderSize> bytes{};
    in.seekg(static_cast<std::streamoff>(kFileHeaderOffset));
    in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        read.result = FileHeaderRead::kTooShort;
        return read;
    }
    auto header = ParseFileHeader(bytes.data());
    if (!header) {
        // A voice as disk tools write it, without the file header: its header from its
        // content. The FZ never reads the bytes where the header would be.
        std::array<std::uint8_t, kFileHeaderEnd> first{};
        in.clear();
        in.seekg(0);
        in.read(reinterpret_cast<char*>(first.data()), first.size());
        // A short read leaves header empty and ends as kNoMagic.
        if (in.gcount() == static_cast<std::streamsize>(first.size()))
            header = fz::HeaderlessVoiceHeader(first.data(), read.fileSize);
    }
    if (!header) {
        read.result = FileHeaderRead::kNoMagic;
        return read;
    }
    read.header = *header;
    read.result = FileHeaderRead::kOk;
    return read;
}

// An unknown type adds nothing to a path built with this.
std::string DumpExtensionFor(std::uint8_t dumpType) {
    switch (dumpType) {
    case kDumpFull: return ".fzf";
    case kDumpVoice: return ".fzv";
    case kDumpBank: return ".fzb";
    case kDumpEffect: return ".fze";
    default: return {};
    }
}

} // namespace morvadel
