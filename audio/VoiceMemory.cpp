/*
 * Works out what a voice or dump costs the FZ and words it for the user. Sample counts are rounded
 * up to whole wave blocks, blocks become message bytes and then seconds, and the texts are built
 * from those. The too-large functions all end in Refusal, whose empty result means that the sound
 * fits.
 */
#include "audio/VoiceMemory.h"

#include "fz/DumpMessages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace morvadel {

namespace {

constexpr double kMidiBytesPerSecond = 31250.0 / 10.0;
constexpr double kMessagesPerBlock = fz::kBlocksPerKilobyte;
constexpr double kDataMessageBytes = fz::kDataBlockLength;
// The transfer request and the dump header open a dump, the end message closes it.
constexpr double kOpeningBytes = fz::kTransferRequestLength + fz::kDumpHeaderLength;
constexpr double kClosingBytes = fz::kShortMessageLength;
constexpr std::uint64_t kBlockSamples = fz::kSamplesPerWaveBlock;

std::string Megabytes(std::uint64_t samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(samples) / kSamplesPerMegabyte);
    return text;
}

std::string Refusal(const std::string& what, std::uint64_t samples, std::uint64_t memorySamples) {
    // An exact fit is accepted, and the test keeps the unsigned subtraction below from wrapping.
    if (samples <= memorySamples) return {};
    const std::uint64_t over = samples - memorySamples;
    // The excess is also given in samples because two decimals can hide it: 1024 samples read as
    // "0.00 MB".
    return what + " needs " + Megabytes(samples) + " of wave memory, but the FZ holds " + Megabytes(memorySamples) +
           ": it is " + Megabytes(over) + " (" + std::to_string(over) + " samples) too large.";
}

// The kind of dump a file header names, as the cost text begins.
const char* DumpKind(std::uint8_t dumpType) {
    switch (dumpType) {
    case fz::kDumpFull: return "Full dump";
    case fz::kDumpVoice: return "Voice";
    case fz::kDumpBank: return "Bank";
    // Any type other than the three above is worded as an effect dump.
    default: return "Effect dump";
    }
}

} // namespace

std::uint64_t FzMemorySamples(int megabytes) {
    // Any value but 2 counts as 1 MB, so 4 gives 524288 samples, not more.
    return static_cast<std::uint64_t>(megabytes == 2 ? 2 : 1) * kSamplesPerMegabyte;
}

double MidiTransferSeconds(std::uint64_t dumpBlocks) {
    // Each block adds 16 x 136 = 2176 bytes, about 0.7 s at 3125 bytes a second, so 100 blocks
    // take some 70 s.
    return (kOpeningBytes + static_cast<double>(dumpBlocks) * kMessagesPerBlock * kDataMessageBytes + kClosingBytes) /
           kMidiBytesPerSecond;
}

// Rounds up: one sample takes a whole block, and no samples take none.
std::uint64_t VoiceWaveBlocks(std::uint64_t frames) { return (frames + kBlockSamples - 1) / kBlockSamples; }

std::string DurationText(double seconds) {
    char text[48];
    // Rounding to whole seconds before splitting carries into the minutes: 119.6 s reads "2 min 0
    // s", never "1 min 60 s".
    const auto whole = static_cast<long long>(std::llround(seconds));
    if (seconds < 60) std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (whole < 3600) std::snprintf(text, sizeof text, "%lld min %lld s", whole / 60, whole % 60);
    else std::snprintf(text, sizeof text, "%lld h %lld min", whole / 3600, whole / 60 % 60);
    return text;
}

std::string VoiceCostText(std::uint64_t frames, std::int32_t rate) {
    const std::uint64_t blocks = VoiceWaveBlocks(frames);
    char text[160];
    // The size and the time both count one block beyond the wave blocks. A rate of 0 or less shows
    // a length of 0.00 s instead of dividing by it.
    std::snprintf(text, sizeof text, "Voice: %.2f s at %d Hz, %llu samples, %llu KB; about %s over MIDI",
                  rate > 0 ? static_cast<double>(frames) / rate : 0.0, rate,
                  static_cast<unsigned long long>(frames), static_cast<unsigned long long>(blocks + 1),
                  DurationText(MidiTransferSeconds(blocks + 1)).c_str());
    return text;
}

std::string VoiceTooLargeText(std::uint64_t frames, std::uint64_t memorySamples) {
    // The voice is measured by the whole blocks it fills, so the samples named can exceed its
    // frames.
    return Refusal("The voice", VoiceWaveBlocks(frames) * kBlockSamples, memorySamples);
}

std::string DumpTooLargeText(std::uint64_t waveBlocks, std::uint64_t memorySamples) {
    return Refusal("The bank", waveBlocks * kBlockSamples, memorySamples);
}

std::string DumpFileCostText(const fz::DumpFileHeader& header) {
    // K as the sender reads it: no block goes for K <= 0.
    const auto blocks = static_cast<std::uint64_t>(std::max<int>(header.dumpSize, 0));
    return std::string(DumpKind(header.dumpType)) + ": " + std::to_string(blocks) + " KB, " +
           Megabytes(header.waveSize * kBlockSamples) + " of wave data; about " +
           DurationText(MidiTransferSeconds(blocks)) + " over MIDI";
}

std::string DumpFileTooLargeText(const fz::DumpFileHeader& header, std::uint64_t memorySamples) {
    std::string what = "The ";
    what += DumpKind(header.dumpType);
    // Index 4 is the first letter after "The ", so "Full dump" reads "The full dump" inside the
    // sentence. std::tolower needs the unsigned char cast, as a negative char is outside its
    // range.
    what[4] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[4])));
    return Refusal(what, header.waveSize * kBlockSamples, memorySamples);
}

} // namespace morvadel
