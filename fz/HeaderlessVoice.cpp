/*
 * Decides whether a file without a header can pass for a voice and, if so, builds the header it
 * lacks. The first failed test ends in nullopt.
 */
#include "fz/HeaderlessVoice.h"

#include "fz/DumpLayout.h"
#include "fz/VoiceRecord.h"

#include <algorithm>
#include <string>

namespace morvadel::fz {

std::optional<DumpFileHeader> HeaderlessVoiceHeader(const std::uint8_t* head, std::uint64_t fileSize) {
    // A file of 5000 bytes has 3976 wave bytes: W = 3, K = 4 and 1988 samples.
    const std::uint64_t waveBytes = fileSize > kBlockSize ? fileSize - kBlockSize : 0;
    const std::uint64_t waveSize = waveBytes / kBlockSize;
    if (waveSize < 1 || waveSize > kMaxVoiceWaveSize) return std::nullopt;
    // The range covers offsets 1000 to 1015, so a file that has the magic there is turned down.
    for (std::size_t i = kVoiceRecordSize; i < kFileHeaderEnd; ++i)
        if (head[i] != 0) return std::nullopt;
    const VoiceRecordView voice(head);
    const std::uint64_t samples = waveBytes / 2;
    const std::uint64_t start = voice.WaveStart();
    // Testing the order first keeps the subtraction from wrapping. Only the length is compared
    // with the samples, so the start need not be 0.
    if (voice.WaveEnd() < start || voice.WaveEnd() - start > samples) return std::nullopt;
    if (voice.GenStart() < start || voice.GenEnd() < voice.GenStart() || voice.GenEnd() > voice.WaveEnd())
        return std::nullopt;
    if (voice.RateCode() > kRateCode9k || voice.KeyLow() > voice.KeyHigh() || voice.KeyHigh() > 127) return std::nullopt;
    const std::string name = voice.Name();
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) return std::nullopt;
    DumpFileHeader header;
    header.dumpType = kDumpVoice;
    header.voiceCount = 1;
    header.waveSize = static_cast<std::uint16_t>(waveSize);
    header.dumpSize = static_cast<std::int16_t>(waveSize + 1);
    return header;
}

} // namespace morvadel::fz
