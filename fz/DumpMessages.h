#pragma once
// How a dump travels over MIDI: the lengths of the FZ's system-exclusive messages and
// the data each data block message carries. The messages themselves are built and
// parsed in transfer/FzProtocol.h; the sizes are here for whoever estimates a transfer.

#include "fz/DumpLayout.h"

#include <cstddef>

namespace morvadel::fz {

// Message lengths, F0 to F7 inclusive.
constexpr std::size_t kTransferRequestLength = 11;
constexpr std::size_t kDumpHeaderLength = 16;
constexpr std::size_t kShortMessageLength = 7;   // end, acknowledge, error
constexpr std::size_t kDataBlockLength = 136;

//! Data bytes carried by one data block message; 16 of them make one block of the dump.
constexpr std::size_t kBlockDataSize = 64;
constexpr int kBlocksPerKilobyte = static_cast<int>(kBlockSize / kBlockDataSize);

} // namespace morvadel::fz
