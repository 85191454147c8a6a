#pragma once
// A dump as the FZ sends it and stores it on disk: a stream of 1024-byte blocks, bank
// blocks first, then voice blocks of four voice slots, then wave blocks of 512 samples.

#include <cstddef>
#include <cstdint>

namespace morvadel::fz {

// Dump types: the type byte of the transfer request, of the dump header and of the file header.
constexpr std::uint8_t kDumpFull = 0;
constexpr std::uint8_t kDumpVoice = 1;
constexpr std::uint8_t kDumpBank = 2;
constexpr std::uint8_t kDumpEffect = 3;

//! One block; a dump's sizes K and W count blocks, that is kilobytes.
constexpr std::size_t kBlockSize = 1024;
//! A voice record takes a 256-byte slot in a voice block; only its first 192 bytes count.
constexpr std::size_t kVoiceSlotSize = 256;
constexpr int kVoicesPerBlock = 4;
//! 16-bit little-endian samples per wave block.
constexpr std::size_t kSamplesPerWaveBlock = kBlockSize / 2;
//! The 24-byte effect record, at this offset of an effect dump's block (and of a full
//! dump's first block).
constexpr std::size_t kEffectRecordOffset = 960;
constexpr std::size_t kEffectRecordSize = 24;

constexpr int kMaxVoices = 64;
constexpr int kMaxBanks = 8;
//! The largest K a dump file can carry: its header holds K as a signed 16-bit number.
constexpr int kMaxDumpSize = 32767;

//! Voice blocks for a number of voices: ceil(voiceCount / 4).
constexpr int VoiceBlocks(int voiceCount) {
    return (voiceCount + kVoicesPerBlock - 1) / kVoicesPerBlock;
}

//! The blocks of one dump, in the order they travel.
struct DumpLayout {
    int bankBlocks = 0;
    int voiceBlocks = 0;
    int effectBlocks = 0;   // the block of an effect dump
    int waveBlocks = 0;

    //! K: the dump's size in blocks (kilobytes).
    constexpr int Blocks() const { return bankBlocks + voiceBlocks + effectBlocks + waveBlocks; }
    //! Byte offset of bank record `bank` (0-based): one bank record per block.
    constexpr std::size_t BankOffset(int bank) const {
        return static_cast<std::size_t>(bank) * kBlockSize;
    }
    //! Byte offset of voice record `voice` (0-based): four slots per voice block.
    constexpr std::size_t VoiceOffset(int voice) const {
        return static_cast<std::size_t>(bankBlocks + voice / kVoicesPerBlock) * kBlockSize +
               static_cast<std::size_t>(voice % kVoicesPerBlock) * kVoiceSlotSize;
    }
    //! Byte offset of the first wave block.
    constexpr std::size_t WaveOffset() const {
        return static_cast<std::size_t>(bankBlocks + voiceBlocks + effectBlocks) * kBlockSize;
    }
};

//! The layout a dump of this type has for the counts and wave size of its header. A bank
//! dump holds one bank block whatever its bank count, a voice dump one voice block; types
//! above 3 are laid out as effect dumps.
constexpr DumpLayout LayoutOf(std::uint8_t dumpType, int bankCount, int voiceCount, int waveSize) {
    switch (dumpType) {
    case kDumpFull: return {bankCount, VoiceBlocks(voiceCount), 0, waveSize};
    case kDumpVoice: return {0, 1, 0, waveSize};
    case kDumpBank: return {1, VoiceBlocks(voiceCount), 0, waveSize};
    default: return {0, 0, 1, waveSize};
    }
}

//! K, the dump size in kilobytes: W + ceil(VC / 4) + BC for a full dump, W + 1 +
//! ceil(VC / 4) for a bank, W + 1 for a voice or effect dump.
constexpr int DumpSizeK(std::uint8_t dumpType, int bankCount, int voiceCount, int waveSize) {
    return LayoutOf(dumpType, bankCount, voiceCount, waveSize).Blocks();
}

} // namespace morvadel::fz
