#pragma once
// The audio record, the sample buffer and the two process-wide tables of format
// handlers through which the sound component reaches every file format.

#include "platform/Host.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace morvadel {

//! Describes one sound in memory.
struct TAudioInfo {
    std::int32_t FormatTag = 0;      // WAVE format tag; 1 = PCM
    std::int32_t Channels = 0;
    std::int32_t SampleRate = 0;
    std::int32_t BitsPerSample = 0;  // 8 (unsigned, 128 = silence) or 16 (signed LE)
    std::int32_t DataOffset = 0;     // where the samples began in the source file
    std::int32_t SampleCount = 0;    // samples over all channels: frames x Channels
    std::string FileName;
    std::string FormatName;
};

//! Bytes of sample data the record describes: SampleCount x (BitsPerSample div 8).
inline std::int64_t DataSize(const TAudioInfo& info) {
    return static_cast<std::int64_t>(info.SampleCount) * (info.BitsPerSample / 8);
}

//! One block of interleaved samples in the layout of a PCM WAVE data chunk. Every
//! block comes from malloc, so handlers, converters and the sound component can
//! release each other's blocks.
struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using SampleBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

//! A zero-filled block of size bytes (at least 1), or null when memory is short.
inline SampleBuffer AllocateSamples(std::size_t size) {
    return SampleBuffer(static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1)));
}

//! Decides from the content whether the file is its format; on success fills all of
//! info and buffer and returns true. On false it leaves no block behind.
using LoadProc = bool (*)(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer,
                          Host& host);
//! Writes the sound to fileName; never changes info or the block.
using SaveProc = bool (*)(const std::string& fileName, const TAudioInfo& info,
                          const std::uint8_t* buffer, Host& host);

struct TSoundFormats {
    std::string Extension;     // upper-cased, without the dot; may hold "?"
    std::string Description;
    LoadProc Handler = nullptr;
};

struct TSoundSaveFormats {
    std::string Extension;
    std::string Description;
    SaveProc Handler = nullptr;
};

using TAudioFormats = std::vector<TSoundFormats>;
using TAudioSaveFormats = std::vector<TSoundSaveFormats>;

extern TAudioFormats LoadFormats;
extern TAudioSaveFormats SaveFormats;

void RegisterLoadFormat(const std::string& extension, const std::string& description,
                        LoadProc handler);
void RegisterSaveFormat(const std::string& extension, const std::string& description,
                        SaveProc handler);
//! Index of the first entry whose extension equals the upper-cased argument, or -1.
int FindLoadFormat(const std::string& extension);
int FindSaveFormat(const std::string& extension);
std::string BuildLoadFilter();
std::string BuildSaveFilter();

//! Registers the four format units in their fixed order: AIFF, FZ voice, TX16W, WAV.
//! Called once at start-up by each program, before any window exists.
void RegisterSoundFormats();

} // namespace morvadel
