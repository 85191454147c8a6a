#include "transfer/DumpFile.h"

#include "transfer/FzProtocol.h"

#include <algorithm>
#include <fstream>

namespace morvadel {

std::array<std::uint8_t, 17> FileHeaderBytes(const DumpFileHeader& h) {
    auto k = static_cast<std::uint16_t>(h.dumpSize);
    return {0x00,
            kDumpMagic[0], kDumpMagic[1], kDumpMagic[2], kDumpMagic[3],
            0x01, 0x00,
            h.dumpType, h.bankCount, h.voiceCount, 0x00,
            static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(k >> 8),
            static_cast<std::uint8_t>(h.waveSize & 0xFF), static_cast<std::uint8_t>(h.waveSize >> 8),
            0x00, 0x00};
}

void PutFileHeader(std::vector<std::uint8_t>& file, const DumpFileHeader& header) {
    if (file.size() < kFileHeaderEnd) file.resize(kFileHeaderEnd, 0);
    auto bytes = FileHeaderBytes(header);
    std::copy(bytes.begin(), bytes.end(), file.begin() + (kFileHeaderOffset - 1));
}

std::optional<DumpFileHeader> ParseFileHeader(const std::uint8_t* b) {
    if (!std::equal(kDumpMagic.begin(), kDumpMagic.end(), b)) return std::nullopt;
    DumpFileHeader h;
    h.dumpType = b[6];
    h.bankCount = b[7];
    h.voiceCount = b[8];
    h.dumpSize = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[10] | (b[11] << 8)));
    h.waveSize = static_cast<std::uint16_t>(b[12] | (b[13] << 8));
    return h;
}

FileHeaderRead ReadFileHeader(const std::string& path) {
    FileHeaderRead read;
    std::ifstream in(path, std::ios::binary);
    if (!in) return read;
    in.seekg(0, std::ios::end);
    auto end = in.tellg();
    if (end < 0) return read;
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
        read.result = FileHeaderRead::kNoMagic;
        return read;
    }
    read.header = *header;
    read.result = FileHeaderRead::kOk;
    return read;
}

std::string DumpExtensionFor(std::uint8_t dumpType) {
    switch (dumpType) {
    case kDumpFull: return ".fzf";
    case kDumpVoice: return ".fzv";
    case kDumpBank: return ".fzb";
    case kDumpEffect: return ".fze";
    default: return {};
    }
}

std::string SetDumpName(const std::uint8_t* bytes, std::size_t size) {
    std::string name;
    for (std::size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(bytes[i]);
        switch (c) {
        case 0: continue;
        case '#': c = 'H'; break;
        case '*': case '+': case '<': case '>': c = 'x'; break;
        case '-': case ':': case '|': c = '_'; break;
        case '.': c = 'o'; break;
        case '/': case '?': case '\\': c = 'Z'; break;
        default: break;
        }
        name.push_back(c);
    }
    auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    auto first = std::find_if_not(name.begin(), name.end(), trimmed);
    auto last = std::find_if_not(name.rbegin(), name.rend(), trimmed).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace morvadel
