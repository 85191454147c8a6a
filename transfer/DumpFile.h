#pragma once
// Dump files (.fzf, .fzv, .fzb, .fze): the data bytes of one dump in the order they
// travel, with a 16-byte file header at offset 1000 in place of the dump's own bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvadel {

constexpr std::size_t kFileHeaderOffset = 1000;
constexpr std::size_t kFileHeaderSize = 16;
//! A file shorter than this holds no complete file header.
constexpr std::size_t kFileHeaderEnd = kFileHeaderOffset + kFileHeaderSize;
constexpr std::array<std::uint8_t, 4> kDumpMagic = {0x68, 0x90, 0x67, 0x1C};
constexpr std::size_t kKilobyte = 1024;

// Where the name of a voice or bank lies in its dump file.
constexpr std::size_t kVoiceNameOffset = 178;
constexpr std::size_t kBankNameOffset = 642;
constexpr std::size_t kDumpNameLength = 12;

struct DumpFileHeader {
    std::uint8_t dumpType = 0;
    std::uint8_t bankCount = 0;
    std::uint8_t voiceCount = 0;
    std::int16_t dumpSize = 0;       // K; read as signed, so a sender sends no block for K <= 0
    std::uint16_t waveSize = 0;      // W
};

//! The 17 bytes the receiver writes at offsets 999..1015: a zero, then the header.
std::array<std::uint8_t, 17> FileHeaderBytes(const DumpFileHeader& header);
//! Puts the 17 header bytes at 999..1015 of a file image, growing it to 1016 bytes if shorter.
void PutFileHeader(std::vector<std::uint8_t>& file, const DumpFileHeader& header);
//! Reads a 16-byte header as the sender does; nullopt when the magic is missing.
//! Bytes 1004, 1005, 1009, 1014 and 1015 are not looked at.
std::optional<DumpFileHeader> ParseFileHeader(const std::uint8_t* bytes16);

struct FileHeaderRead {
    enum Result { kOk, kCannotOpen, kTooShort, kNoMagic } result = kCannotOpen;
    DumpFileHeader header;
    std::uint64_t fileSize = 0;
};
//! Reads the header at offset 1000 of a file on disk.
FileHeaderRead ReadFileHeader(const std::string& path);

//! ".fzf", ".fzv", ".fzb" or ".fze" by dump type; empty for other types.
std::string DumpExtensionFor(std::uint8_t dumpType);

//! The dump name made from name bytes found in the data: 0 bytes skipped, characters
//! that file names cannot hold replaced, blanks and control characters trimmed.
std::string SetDumpName(const std::uint8_t* bytes, std::size_t size);
inline std::string SetDumpName(const std::string& bytes) {
    return SetDumpName(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace morvadel
