#pragma once
// PCM WAVE files made by hand, so that a test does not read its input with the code
// it tests.

#include "tests/support/Files.h"

#include <cstdint>
#include <vector>

namespace morvadel::testing {

//! A canonical 44-byte-header PCM WAVE file around frames (interleaved, 8-bit unsigned
//! or little-endian signed), padded to an even size as RIFF wants.
Bytes PcmWav(int rate, int channels, int bits, const Bytes& frames);
//! The same for 16-bit mono samples.
Bytes PcmWav16(int rate, const std::vector<std::int16_t>& samples);
//! A 16-bit mono sawtooth of frames samples, a sound any player or converter takes.
Bytes SawtoothWav16(int rate, int frames);

} // namespace morvadel::testing
