/*
 * Builds and parses the FZ's dump messages as byte sequences, keeping no state between calls.
 * Builders start from Frame, append their fields and close with F7. Parsers check the opening
 * bytes, the command and the length before they read a field, and return nullopt on a mismatch;
 * they do not look for the closing F7. Wave sizes and dump data travel as 4-bit halves, low half
 * first, because data bytes inside a system-exclusive message must stay below 80 hex.
 */
#include "transfer/FzProtocol.h"

#include "fz/Names.h"

namespace morvadel {

namespace {
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
// Every FZ message opens F0 44 02 00: Casio's manufacturer ID, then the FZ's two bytes.
constexpr std::uint8_t kCasioId = 0x44;
constexpr std::uint8_t kFzModel = 0x02;
constexpr std::uint8_t kFzSubModel = 0x00;

// Fills bytes 0 to 5, so a message's own fields start at index 6, where the parsers read them.
Bytes Frame(int channel, std::uint8_t command) {
    return Bytes{kSysexStart, kCasioId, kFzModel, kFzSubModel, ChannelByte(channel), command};
}
} // namespace

bool IsFzMessage(const std::uint8_t* data, std::size_t size) {
    return size >= 4 && data[0] == kSysexStart && data[1] == kCasioId && data[2] == kFzModel &&
           data[3] == kFzSubModel;
}

// Does not check the opening bytes, so the parsers call IsFzMessage first. The -1 matches no
// command.
int FzCommand(const std::uint8_t* data, std::size_t size) {
    return size >= 6 ? data[5] : -1;
}

Bytes BuildShortMessage(int channel, std::uint8_t command) {
    Bytes message = Frame(channel, command);
    message.push_back(kSysexEnd);
    return message;
}

Bytes BuildTransferRequest(int channel, const TransferRequest& request) {
    Bytes message = Frame(channel, kCmdTransferRequest);
    message.insert(message.end(),
                   {request.bank, request.voice, request.dumpType, request.direction, kSysexEnd});
    return message;
}

// Voice 5 gives voice 5 and bank 7F; for full and effect dumps the number is dropped and both stay
// 7F.
TransferRequest RequestFor(std::uint8_t dumpType, std::uint8_t number, std::uint8_t direction) {
    TransferRequest request;
    request.dumpType = dumpType;
    request.direction = direction;
    if (dumpType == kDumpVoice) request.voice = number;
    if (dumpType == kDumpBank) request.bank = number;
    return request;
}

std::optional<TransferRequest> ParseTransferRequest(const std::uint8_t* data, std::size_t size) {
    if (!IsFzMessage(data, size) || FzCommand(data, size) != kCmdTransferRequest || size < 10)
        return std::nullopt;
    // Relies on the field order of TransferRequest: bank, voice, dumpType, direction.
    return TransferRequest{data[6], data[7], data[8], data[9]};
}

// Writes both fields, so a number left from an earlier use cannot remain.
void SetHeaderNumbers(DumpHeader& header, std::uint8_t number) {
    header.bank = header.dumpType == kDumpBank ? number : kNoNumber;
    header.voice = header.dumpType == kDumpVoice ? number : kNoNumber;
}

// 0x1234 becomes 4, 3, 2, 1.
std::array<std::uint8_t, 4> WaveSizeNibbles(std::uint16_t waveSize) {
    return {static_cast<std::uint8_t>(waveSize & 0x0F), static_cast<std::uint8_t>((waveSize >> 4) & 0x0F),
            static_cast<std::uint8_t>((waveSize >> 8) & 0x0F),
            static_cast<std::uint8_t>((waveSize >> 12) & 0x0F)};
}

// Takes 4, 3, 2, 1 back to 0x34 + 256 * 0x12 = 0x1234. The inputs are not masked, so a value above
// 15 carries into the next digit.
std::uint16_t WaveSizeFromNibbles(const std::uint8_t* n) {
    unsigned low = n[0] + 16u * n[1];
    unsigned high = n[2] + 16u * n[3];
    return static_cast<std::uint16_t>(low + 256u * high);
}

Bytes BuildDumpHeader(int channel, const DumpHeader& header) {
    Bytes message = Frame(channel, kCmdDumpHeader);
    message.insert(message.end(), {header.dumpType, header.bankCount, header.voiceCount});
    for (std::uint8_t nibble : WaveSizeNibbles(header.waveSize)) message.push_back(nibble);
    message.insert(message.end(), {header.bank, header.voice, kSysexEnd});
    return message;
}

std::optional<DumpHeader> ParseDumpHeader(const std::uint8_t* data, std::size_t size) {
    if (!IsFzMessage(data, size) || FzCommand(data, size) != kCmdDumpHeader ||
        size < kDumpHeaderReadLength)
        return std::nullopt;
    DumpHeader header;
    header.dumpType = data[6];
    header.bankCount = data[7];
    header.voiceCount = data[8];
    // Reads bytes 9 to 12, which the length check above guarantees.
    header.waveSize = WaveSizeFromNibbles(data + 9);
    header.bank = size > 13 ? data[13] : kNoNumber;
    header.voice = size > 14 ? data[14] : kNoNumber;
    return header;
}

std::optional<NameInBlock> ReceivedNameBlock(std::uint8_t dumpType) {
    std::optional<fz::NameBytes> name = fz::ReceivedNameBytes(dumpType);
    // An offset of 130 with 64-byte blocks would give block 2, first byte 2.
    if (!name) return std::nullopt;
    // The name never crosses a block: it is collected from one data block.
    return NameInBlock{static_cast<int>(name->offset / kBlockDataSize), name->offset % kBlockDataSize,
                       name->size};
}

Bytes BuildDataBlock(int channel, const std::uint8_t* data64) {
    Bytes message = Frame(channel, kCmdDataBlock);
    message.reserve(kDataBlockLength);
    unsigned sum = 0;
    for (std::size_t k = 0; k < kBlockDataSize; ++k) {
        std::uint8_t low = data64[k] & 0x0F;
        std::uint8_t high = data64[k] >> 4;
        message.push_back(low);
        message.push_back(high);
        // The sum runs over the halves, not the bytes: A5 is sent as 05 0A and adds 15.
        sum += low + high;
    }
    // A sum of 15 gives (256 - 15) AND 7F = 113, and 15 + 113 = 128 passes the receiver's test.
    message.push_back(BlockChecksum(sum));
    message.push_back(kSysexEnd);
    return message;
}

std::optional<DecodedBlock> DecodeDataBlock(const std::uint8_t* data, std::size_t size) {
    if (!IsFzMessage(data, size) || FzCommand(data, size) != kCmdDataBlock ||
        size < kDataBlockReadLength)
        return std::nullopt;
    DecodedBlock block;
    unsigned sum = 0;
    for (std::size_t k = 0; k < kBlockDataSize; ++k) {
        std::uint8_t low = data[6 + 2 * k];
        std::uint8_t high = data[7 + 2 * k];
        block.data[k] = static_cast<std::uint8_t>(low + 16u * high);
        // Adds the bytes as received, so a stray high bit that the cast above discards still
        // changes the sum: 1A instead of 0A yields the same data but 16 more.
        sum += low + high;
    }
    // A bad checksum still returns the block with its data, so callers must test checksumGood;
    // nullopt only means it was no readable data block.
    block.checksumGood = ChecksumGood(sum, data[kDataBlockChecksumAt]);
    return block;
}

} // namespace morvadel
