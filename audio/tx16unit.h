#pragma once
// Yamaha TX16W wave files: a 32-byte header, then 12-bit mono samples packed two
// to three bytes.
#include "audio/Audio.h"

namespace morvadel {

//! The most samples the saver takes, counted over all channels of the source.
inline constexpr std::int32_t kTX16WMaxSamples = 262016;
//! The rate given to a file whose rate code names none of the three rates.
inline constexpr std::int32_t kTX16WUnknownRate = 33000;

HandlerResult LoadTX16W(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer);
HandlerResult SaveTX16W(const std::string& fileName, const TAudioInfo& info,
                        const std::uint8_t* buffer, Host& host);
//! Loads "W0?" and "TXW", saves "W00" and "TXW"; lists and plays .W0? and .TXW;
//! associates .txw, .w00 and .a00.
TFileFormat TX16WFormat();

} // namespace morvadel
