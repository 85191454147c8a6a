#pragma once
// The dump file header: 16 bytes at offset 1000 of a dump file (.fzf, .fzv, .fzb, .fze),
// in place of the dump's own bytes there. They travel with the dump when it is sent.

#include "fz/DumpLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvadel::fz {

constexpr std::size_t kFileHeaderOffset = 1000;
constexpr std::size_t kFileHeaderSize = 16;
//! A file shorter than this holds no complete file header.
constexpr std::size_t kFileHeaderEnd = kFileHeaderOffset + kFileHeaderSize;
//! The receiver writes a zero before the header too: 17 bytes from offset 999.
constexpr std::size_t kFileHeaderLeadOffset = kFileHeaderOffset - 1;
constexpr std::size_t kFileHeaderLeadSize = kFileHeaderSize + 1;
//! The magic, the 32-bit value 0x1C679068.
constexpr std::array<std::uint8_t, 4> kDumpMagic = {0x68, 0x90, 0x67, 0x1C};

// Field offsets inside the header (file offsets 1000 + n); every other byte is 0.
constexpr std::size_t kHeaderMagic = 0;
constexpr std::size_t kHeaderOne = 4;         // 16-bit, always 1
constexpr std::size_t kHeaderDumpType = 6;
constexpr std::size_t kHeaderBankCount = 7;
constexpr std::size_t kHeaderVoiceCount = 8;
constexpr std::size_t kHeaderDumpSize = 10;   // K, 16-bit
constexpr std::size_t kHeaderWaveSize = 12;   // W, 16-bit

//! The largest W of a voice file, whose K = W + 1 must fit the header.
constexpr int kMaxVoiceWaveSize = kMaxDumpSize - 1;

struct DumpFileHeader {
    std::uint8_t dumpType = 0;
    std::uint8_t bankCount = 0;
    std::uint8_t voiceCount = 0;
    std::int16_t dumpSize = 0;       // K; read as signed, so a sender sends no block for K <= 0
    std::uint16_t waveSize = 0;      // W
};

//! Writes the 16 header bytes, zeros included, at bytes16.
void WriteFileHeader(std::uint8_t* bytes16, const DumpFileHeader& header);
//! The 17 bytes the receiver writes at offsets 999..1015: a zero, then the header.
std::array<std::uint8_t, kFileHeaderLeadSize> FileHeaderBytes(const DumpFileHeader& header);
//! Puts the 17 header bytes at 999..1015 of a file image, growing it to 1016 bytes if shorter.
void PutFileHeader(std::vector<std::uint8_t>& file, const DumpFileHeader& header);
//! True when the 16 bytes start with the magic.
bool HasDumpMagic(const std::uint8_t* bytes16);
//! Reads a 16-byte header as the sender does; nullopt when the magic is missing.
//! Bytes 4, 5, 9, 14 and 15 are not looked at.
std::optional<DumpFileHeader> ParseFileHeader(const std::uint8_t* bytes16);

} // namespace morvadel::fz
