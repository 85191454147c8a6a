#pragma once
// AIFF sound files, read only.
#include "audio/Audio.h"

namespace morvadel {

//! Reads the header: the whole record, and a source of the samples, turned little-endian.
HandlerResult OpenAiff(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples);
HandlerResult LoadAiff(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer);
//! The 80-bit extended sample rate at p, rounded half to even and held within 32 bits.
std::int32_t AiffSampleRate(const std::uint8_t* p);
//! Loads "aif", "aiff" and "a0?"; lists and plays .AIF and .A0?; associates .aif and .aiff.
TFileFormat AiffFormat();

} // namespace morvadel
