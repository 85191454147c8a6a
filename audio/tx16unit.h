#pragma once
// Yamaha TX16W wave files: a 32-byte header, then 12-bit mono samples packed two
// to three bytes.
#include "audio/Audio.h"

namespace morvadel {

//! The most samples the saver takes, counted over all channels of the source.
inline constexpr std::int32_t kTX16WMaxSamples = 262016;
//! The rate given to a file whose rate code names none of the three rates.
inline constexpr std::int32_t kTX16WUnknownRate = 33000;

//! Reads the header: the whole record, its sample count from the file size, the loop of a
//! looped wave as its sustain loop, and a source of the unpacked samples.
HandlerResult OpenTX16W(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples);
HandlerResult LoadTX16W(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer);
//! Packs the sound as 12-bit mono; a sound too long is refused before a sample is read.
//! A sustain loop whose start and length fit the header's 17-bit lengths makes a looped
//! wave (attack up to the loop, then the loop); any other sound is written as a one-shot.
HandlerResult SaveTX16W(const std::string& fileName, const TAudioInfo& info, SampleSource& samples, Host& host);
HandlerResult SaveTX16W(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer,
                        Host& host);
//! Loads "W0?" and "TXW", saves "W00" and "TXW"; lists and plays .W0? and .TXW;
//! associates .txw, .w00 and .a00.
TFileFormat TX16WFormat();

} // namespace morvadel
