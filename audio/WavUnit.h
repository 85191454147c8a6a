#pragma once
// RIFF WAVE files: the loader, the saver and the names of WAVE format tags.
#include "audio/Audio.h"

namespace morvadel {

//! True when the file exists and its first 201 bytes (all of them in a shorter file)
//! hold "RIFF" before their first zero byte and "WAVE" anywhere.
bool IsWaveFile(const std::string& fileName);
//! Reads the header: the whole record, and a source of the samples.
HandlerResult OpenWave(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples);
HandlerResult LoadWave(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer);
//! Writes the canonical 44-byte header and the samples as they come.
HandlerResult SaveWave(const std::string& fileName, const TAudioInfo& info, SampleSource& samples, Host& host);
HandlerResult SaveWave(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer,
                       Host& host);
//! The name of a WAVE format tag, or an empty text for a tag not in the table.
std::string FormatTagName(std::int32_t tag);
//! Loads and saves "wav"; lists and plays .WAV; associates .wav.
TFileFormat WaveFormat();

} // namespace morvadel
