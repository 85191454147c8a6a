#pragma once
// The FZ's system-exclusive dump protocol: the six messages, their nibble coding,
// the data block checksum and the dump size. Both sides of the exchange can be
// built and parsed here (the program and a virtual FZ share these functions).

#include "fz/DumpLayout.h"
#include "fz/DumpMessages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvadel {

using Bytes = std::vector<std::uint8_t>;

// Command bytes (message byte 5).
constexpr std::uint8_t kCmdTransferRequest = 0x7F;
constexpr std::uint8_t kCmdDumpHeader = 0x70;
constexpr std::uint8_t kCmdEnd = 0x71;
constexpr std::uint8_t kCmdAcknowledge = 0x72;
constexpr std::uint8_t kCmdError = 0x73;
constexpr std::uint8_t kCmdDataBlock = 0x74;

// Message lengths, F0 to F7 inclusive.
using fz::kDataBlockLength;
using fz::kDumpHeaderLength;
using fz::kShortMessageLength;
using fz::kTransferRequestLength;

// Dump types (request byte 8, header byte 6).
using fz::kDumpBank;
using fz::kDumpEffect;
using fz::kDumpFull;
using fz::kDumpVoice;

// Directions (request byte 9).
constexpr std::uint8_t kDirectionFromFz = 0x00;   // the FZ sends the dump
constexpr std::uint8_t kDirectionLoad = 0x01;     // the FZ receives and loads it
constexpr std::uint8_t kDirectionMerge = 0x02;    // the FZ receives and merges it (full only)

//! Bank or voice number byte meaning "the FZ's current one" or "none".
constexpr std::uint8_t kNoNumber = 0x7F;

//! Data bytes carried by one data block message; 16 of them make one block of the dump.
using fz::kBlockDataSize;
using fz::kBlocksPerKilobyte;

//! True when the message starts F0 44 02 00 (the channel byte is not compared).
bool IsFzMessage(const std::uint8_t* data, std::size_t size);
inline bool IsFzMessage(const Bytes& message) { return IsFzMessage(message.data(), message.size()); }

//! Byte 5 of an FZ message, or -1 when the message is shorter than 6 bytes.
int FzCommand(const std::uint8_t* data, std::size_t size);
inline int FzCommand(const Bytes& message) { return FzCommand(message.data(), message.size()); }

//! The channel byte of a message: 0x70 + channel, channel 0..15 (kept to 4 bits).
inline std::uint8_t ChannelByte(int channel) {
    return static_cast<std::uint8_t>(0x70 + (channel & 0x0F));
}

//! F0 44 02 00 (70+c) cmd F7: end, acknowledge or error.
Bytes BuildShortMessage(int channel, std::uint8_t command);
inline Bytes BuildEnd(int channel) { return BuildShortMessage(channel, kCmdEnd); }
inline Bytes BuildAcknowledge(int channel) { return BuildShortMessage(channel, kCmdAcknowledge); }
inline Bytes BuildError(int channel) { return BuildShortMessage(channel, kCmdError); }

struct TransferRequest {
    std::uint8_t bank = kNoNumber;
    std::uint8_t voice = kNoNumber;
    std::uint8_t dumpType = kDumpFull;
    std::uint8_t direction = kDirectionFromFz;
};

//! The 11-byte transfer request with the fields as given.
Bytes BuildTransferRequest(int channel, const TransferRequest& request);
//! The request form for a dump type: number is the voice (voice dumps) or bank (bank
//! dumps), 0-based or kNoNumber; full and effect requests carry no number.
TransferRequest RequestFor(std::uint8_t dumpType, std::uint8_t number, std::uint8_t direction);
//! Reads bytes 6..9 of a transfer request; nullopt when it is not one or is too short.
std::optional<TransferRequest> ParseTransferRequest(const std::uint8_t* data, std::size_t size);
inline std::optional<TransferRequest> ParseTransferRequest(const Bytes& message) {
    return ParseTransferRequest(message.data(), message.size());
}

struct DumpHeader {
    std::uint8_t dumpType = kDumpFull;
    std::uint8_t bankCount = 0;
    std::uint8_t voiceCount = 0;
    std::uint16_t waveSize = 0;        // kilobytes of wave data
    std::uint8_t bank = kNoNumber;
    std::uint8_t voice = kNoNumber;
};

//! Bytes 13 and 14 of a dump header that the program sends, by dump type.
void SetHeaderNumbers(DumpHeader& header, std::uint8_t number);

//! The 16-byte dump header; the wave size goes as four nibbles, least significant first.
Bytes BuildDumpHeader(int channel, const DumpHeader& header);
//! Minimum length of a dump header whose counts and wave size can be read (bytes 7..12).
constexpr std::size_t kDumpHeaderReadLength = 13;
//! Reads a dump header; bytes 13 and 14 read as kNoNumber when the message lacks them.
//! nullopt when it is not a dump header or is shorter than kDumpHeaderReadLength.
std::optional<DumpHeader> ParseDumpHeader(const std::uint8_t* data, std::size_t size);
inline std::optional<DumpHeader> ParseDumpHeader(const Bytes& message) {
    return ParseDumpHeader(message.data(), message.size());
}

//! Four nibbles of a wave size, least significant first.
std::array<std::uint8_t, 4> WaveSizeNibbles(std::uint16_t waveSize);
//! (n0 + 16 n1) + 256 (n2 + 16 n3), kept to 16 bits.
std::uint16_t WaveSizeFromNibbles(const std::uint8_t* nibbles);

//! K, the dump size in kilobytes, from the dump header's fields. Types above 3 count
//! as effect dumps (W + 1).
using fz::DumpSizeK;
inline int DumpSizeK(const DumpHeader& h) {
    return fz::DumpSizeK(h.dumpType, h.bankCount, h.voiceCount, h.waveSize);
}

//! Where a received dump's name arrives: its data block (0-based, counted from the
//! dump's first) and the data bytes in that block.
struct NameInBlock {
    int block = 0;
    std::size_t first = 0;
    std::size_t size = 0;
};
//! nullopt for dump types that carry no name (full, effect).
std::optional<NameInBlock> ReceivedNameBlock(std::uint8_t dumpType);

//! The checksum byte the sender appends for a nibble sum: (256 - S) AND 0x7F.
inline std::uint8_t BlockChecksum(unsigned nibbleSum) {
    return static_cast<std::uint8_t>((256u - (nibbleSum & 0xFFu)) & 0x7Fu);
}
//! The receiver's rule: the block is good when (S + checksum) AND 0x7F is 0.
inline bool ChecksumGood(unsigned nibbleSum, std::uint8_t checksum) {
    return ((nibbleSum + checksum) & 0x7Fu) == 0;
}

//! The 136-byte data block carrying 64 data bytes, low nibble first.
Bytes BuildDataBlock(int channel, const std::uint8_t* data64);

struct DecodedBlock {
    std::array<std::uint8_t, kBlockDataSize> data{};
    bool checksumGood = false;
};
//! Position of a data block's checksum byte, after its 128 nibble bytes.
constexpr std::size_t kDataBlockChecksumAt = 134;
//! Minimum length of a data block whose nibbles and checksum can be read.
constexpr std::size_t kDataBlockReadLength = kDataBlockChecksumAt + 1;
//! Rebuilds the 64 data bytes ((low) + 16 (high), kept to 8 bits) and checks the sum.
//! nullopt when it is not a data block or is shorter than kDataBlockReadLength.
std::optional<DecodedBlock> DecodeDataBlock(const std::uint8_t* data, std::size_t size);
inline std::optional<DecodedBlock> DecodeDataBlock(const Bytes& message) {
    return DecodeDataBlock(message.data(), message.size());
}

} // namespace morvadel
