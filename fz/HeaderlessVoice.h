#pragma once
// FZ voices as disk tools and floppy extraction write them: the voice record, zeros up
// to 1024, then the samples, without the 16-byte file header at 1000.

#include "fz/DumpFileHeader.h"

#include <cstdint>
#include <optional>

namespace morvadel::fz {

//! The file header such a voice would have, from its first kFileHeaderEnd bytes and the
//! file's size: one voice, W = the whole kilobytes of samples the file holds, K = W + 1.
//! Nothing unless the record could be a voice's: its addresses in order and inside the
//! samples, a rate code and keys the FZ knows, a name of printable text, only zeros
//! after the record, and at least one kilobyte of samples.
std::optional<DumpFileHeader> HeaderlessVoiceHeader(const std::uint8_t* first1016, std::uint64_t fileSize);

} // namespace morvadel::fz
