#pragma once
// The virtual FZ's memory: 64 voices, 8 banks, a full dump and the effect settings,
// each held as the bytes of its dump exactly as they travel.

#include "fz/DumpLayout.h"
#include "transfer/FzProtocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace morvadel::fzsim {

constexpr int kVoiceSlots = fz::kMaxVoices;
constexpr int kBankSlots = fz::kMaxBanks;

//! One dump: its header fields and K x 1024 data bytes.
struct Dump {
    std::uint8_t dumpType = kDumpVoice;
    std::uint8_t bankCount = 0;
    std::uint8_t voiceCount = 0;
    std::uint16_t waveSize = 0;
    Bytes data;

    int BlockCount() const { return static_cast<int>(data.size() / kBlockDataSize); }
};

//! A voice named name with w kilobytes of samples; the same arguments give the same bytes.
Dump MakeVoice(const std::string& name, int w, std::uint32_t seed);
//! A bank named name with voiceCount voices and w kilobytes of samples.
Dump MakeBank(const std::string& name, int w, int voiceCount, std::uint32_t seed);
//! A full dump with the given counts and wave size.
Dump MakeFull(int bankCount, int voiceCount, int w, std::uint32_t seed);
//! Effect settings with w kilobytes beyond the first (normally 0).
Dump MakeEffect(int w, std::uint32_t seed);

//! The dump file a receiver writes for this dump: its bytes with the file header.
Bytes DumpFileBytes(const Dump& dump);

//! Reads a dump file; its bytes travel unchanged, the counts and W come from its header.
//! nullopt with error set when the file cannot be read or is no dump file.
std::optional<Dump> LoadDump(const std::string& path, std::string& error);

struct FzMemory {
    std::array<std::optional<Dump>, kVoiceSlots> voices;
    std::array<std::optional<Dump>, kBankSlots> banks;
    std::optional<Dump> full;
    std::optional<Dump> effect;
    int currentVoice = 0;   // 0-based, answers requests for voice 7F
    int currentBank = 0;    // 0-based, answers requests for bank 7F
};

} // namespace morvadel::fzsim
