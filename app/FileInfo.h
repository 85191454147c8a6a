#pragma once
// What the file list shows beside a file's name, read from the file's header alone:
// the type, the size, and for a sound its rate, channels and length; for an FZ dump
// file the voice or bank name it holds.

#include "audio/Audio.h"

#include <cstdint>
#include <optional>
#include <string>

namespace morvadel {

struct TFileDescription {
    std::string Type;               // "WAV", "FZ bank dump", ...; "" when unknown
    std::uint64_t Size = 0;         // bytes
    std::int32_t SampleRate = 0;    // 0 when not a sound
    std::int32_t Channels = 0;
    std::optional<double> Seconds;  // length of a sound
    std::string FzName;             // voice or bank name, or "3 banks, 40 voices"
};

//! Reads the headers of path: the sound opener of its format, and the FZ dump file
//! header with the first voice or bank record. No sample data is read.
TFileDescription DescribeFile(const TFormatTable& formats, const std::string& path);

//! "1.50 KB", "2.3 MB": the size as the list shows it.
std::string SizeText(std::uint64_t bytes);
//! "0.52 s", "1:04.2": a sound's length.
std::string LengthText(double seconds);

} // namespace morvadel
