#pragma once
// FZ voice files (.fzv): the dump file of one voice, read and written as a sound.

#include "audio/Audio.h"
#include "fz/DumpFileHeader.h"

namespace morvadel {

inline constexpr const char* kFZVoiceFormatName = "Casio FZ Voice File";
inline constexpr const char* kCompressedSaveText = "Compressed file formats are not supported yet :(";
inline constexpr const char* kFZUnsupportedSampleText =
    "Only PCM sounds of 8 to 32 bits and 32-bit or 64-bit float sounds can be saved as an FZ voice file.";
inline constexpr const char* kFZEmptySoundText = "The sound holds no samples.";   // every saver's
inline constexpr const char* kFZTooLongText =
    "The sound is too long to be saved as an FZ voice file.";

//! Largest wave size in kilobytes a voice file can carry: the file size W + 1 is read
//! back as a signed 16-bit number.
inline constexpr std::int32_t kFZMaxWaveSize = fz::kMaxVoiceWaveSize;
//! The rate a voice file with an unknown rate code is played at: the FZ's own rate.
inline constexpr std::int32_t kFZDefaultRate = 36000;

//! Loads the 16-bit mono samples of a one-voice dump file; false when the file is
//! not one. A file cut short inside its samples loads the samples it holds.
HandlerResult LoadFZVoice(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer);
//! Reads the header: the whole record, and a source of the samples.
HandlerResult OpenFZVoice(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples);
//! Asks for a voice name and writes the sound as 16-bit mono into a one-voice dump file;
//! a sound too long for one is refused before a sample is read.
HandlerResult SaveFZVoice(const std::string& fileName, const TAudioInfo& info, SampleSource& samples,
                          Host& host);
HandlerResult SaveFZVoice(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer,
                          Host& host);
//! Loads and saves "fzv"; lists and plays .FZV; associates .fzv.
TFileFormat FZVoiceFormat();

//! The rate code the voice record holds for a sampling rate.
std::uint8_t FZRateCode(std::int32_t sampleRate);
//! The sampling rate a rate code stands for.
std::int32_t FZSampleRate(std::uint8_t rateCode);

} // namespace morvadel
