/*
 * Converts between DumpFileHeader and its 16 bytes in a dump file. PutFileHeader gets its bytes
 * from FileHeaderBytes, which calls WriteFileHeader; ParseFileHeader reads the same fields back.
 * The functions that take a bare pointer check no length, so the caller must provide the bytes.
 */
#include "fz/DumpFileHeader.h"

#include "fz/LittleEndian.h"

#include <algorithm>

namespace morvadel::fz {

void WriteFileHeader(std::uint8_t* b, const DumpFileHeader& h) {
    // Bytes 9, 14 and 15 belong to no field, so this fill is what sets them.
    std::fill(b, b + kFileHeaderSize, std::uint8_t{0});
    std::copy(kDumpMagic.begin(), kDumpMagic.end(), b + kHeaderMagic);
    Put16(b + kHeaderOne, 1);
    b[kHeaderDumpType] = h.dumpType;
    b[kHeaderBankCount] = h.bankCount;
    b[kHeaderVoiceCount] = h.voiceCount;
    Put16(b + kHeaderDumpSize, static_cast<std::uint16_t>(h.dumpSize));
    Put16(b + kHeaderWaveSize, h.waveSize);
}

std::array<std::uint8_t, kFileHeaderLeadSize> FileHeaderBytes(const DumpFileHeader& header) {
    std::array<std::uint8_t, kFileHeaderLeadSize> bytes{};
    // Index 0 stays zero: it is the byte for offset 999.
    WriteFileHeader(bytes.data() + 1, header);
    return bytes;
}

void PutFileHeader(std::vector<std::uint8_t>& file, const DumpFileHeader& header) {
    // Only ever grows the file; a full block or more keeps its length.
    if (file.size() < kFileHeaderEnd) file.resize(kFileHeaderEnd, 0);
    auto bytes = FileHeaderBytes(header);
    std::copy(bytes.begin(), bytes.end(), file.begin() + kFileHeaderLeadOffset);
}

bool HasDumpMagic(const std::uint8_t* b) {
    return std::equal(kDumpMagic.begin(), kDumpMagic.end(), b + kHeaderMagic);
}

std::optional<DumpFileHeader> ParseFileHeader(const std::uint8_t* b) {
    if (!HasDumpMagic(b)) return std::nullopt;
    DumpFileHeader h;
    h.dumpType = b[kHeaderDumpType];
    h.bankCount = b[kHeaderBankCount];
    h.voiceCount = b[kHeaderVoiceCount];
    // 0xFFFF comes back as -1, so callers must expect a negative K.
    h.dumpSize = static_cast<std::int16_t>(Get16(b + kHeaderDumpSize));
    h.waveSize = Get16(b + kHeaderWaveSize);
    return h;
}

} // namespace morvadel::fz
