#pragma once
// Yamaha TX16W wave files: a 32-byte header, then 12-bit mono samples packed two
// to three bytes.
#include "audio/Audio.h"

namespace morvadel {

//! The most samples the saver takes, counted over all channels of the source.
inline constexpr std::int32_t kTX16WMaxSamples = 262016;
//! The rate given to a file whose rate code names none of the three rates.
inline constexpr std::int32_t kTX16WUnknownRate = 33000;

bool LoadTX16W(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer, Host& host);
bool SaveTX16W(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer, Host& host);
void RegisterTX16WFormats();

} // namespace morvadel
