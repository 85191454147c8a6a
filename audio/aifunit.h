#pragma once
// AIFF sound files, read only.
#include "audio/Audio.h"

namespace morvadel {

bool LoadAiff(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer, Host& host);
//! The 80-bit extended sample rate at p, rounded half to even and held within 32 bits.
std::int32_t AiffSampleRate(const std::uint8_t* p);
void RegisterAiffFormats();

} // namespace morvadel
