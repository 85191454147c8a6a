#pragma once
// What a voice costs the FZ: wave memory, and the time its dump takes over MIDI.

#include "fz/DumpFileHeader.h"

#include <cstdint>
#include <string>

namespace morvadel {

//! Wave memory of an FZ in samples: 1 MB (a stock FZ-1) or 2 MB (expanded, FZ-10M, FZ-20M).
inline constexpr std::uint64_t kSamplesPerMegabyte = 524288;
inline constexpr int kDefaultFzMemory = 1;
std::uint64_t FzMemorySamples(int megabytes);

//! Seconds a dump of dumpBlocks kilobytes takes at MIDI speed (31250 baud, ten bits a
//! byte): the data blocks as the sender's messages, each kilobyte in 16 of 136 bytes,
//! with the dump's opening and closing messages.
double MidiTransferSeconds(std::uint64_t dumpBlocks);

//! The blocks a voice of frames samples takes: its wave blocks, and the dump's size K.
std::uint64_t VoiceWaveBlocks(std::uint64_t frames);

//! "Voice: 2.50 s at 36000 Hz, 90000 samples, 176 KB; about 2 min 3 s over MIDI" for a
//! voice of frames samples at rate.
std::string VoiceCostText(std::uint64_t frames, std::int32_t rate);
//! "12 min 20 s", "3.5 s", "2 h 5 min".
std::string DurationText(double seconds);

//! Empty when a voice of frames samples fits memorySamples; otherwise the refusal, which
//! says by how much it is too large.
std::string VoiceTooLargeText(std::uint64_t frames, std::uint64_t memorySamples);
//! The same for the wave area of a bank of waveBlocks blocks.
std::string DumpTooLargeText(std::uint64_t waveBlocks, std::uint64_t memorySamples);

//! What a dump file sent as it is costs the FZ, from its header: "Bank: 1025 KB, 1.00 MB
//! of wave data; about 11 min 54 s over MIDI".
std::string DumpFileCostText(const fz::DumpFileHeader& header);
//! Empty when the wave area of a dump file (W blocks of its header) fits memorySamples;
//! otherwise the refusal, named after the dump's type.
std::string DumpFileTooLargeText(const fz::DumpFileHeader& header, std::uint64_t memorySamples);

} // namespace morvadel
