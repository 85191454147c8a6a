#pragma once
// Files of an FZ disk as dump files (.fzf, .fzv, .fzb, .fze). The content of a disk file
// is the block stream of a dump of its kind; the head's counts are the counts of the
// dump header. A dump file is that stream with the file header at 999..1015, where every
// kind of dump has padding.

#include "fz/Disk.h"
#include "fz/DumpFileHeader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvadel::fz {

//! The dump file that receiving this file's dump over MIDI would give. Throws DiskError
//! for what no dump carries: sequences, programs, and either disk of a two-disk save.
std::vector<std::uint8_t> DiskFileToDumpFile(const DiskImage& image, const DiskFile& file);

//! What a dump file puts on a disk: its type, the counts of its header and its blocks,
//! with the file header's bytes zeroed.
struct DiskContent {
    std::uint8_t type = 0;
    DiskCounts counts;
    std::vector<std::uint8_t> blocks;
    //! The name the file gets: FULL-DATA-FZ for a full dump, the voice or bank name
    //! of the data, or the fallback given (an effect dump carries no name).
    DiskName name{};
};

//! Reads a dump file's header and blocks. Throws DiskError when the bytes are no dump
//! file, are shorter than their header says, or hold a dump that no disk file holds.
//! fallbackName names the file when its data has no name (at most 12 characters used).
DiskContent DumpFileToDiskContent(std::span<const std::uint8_t> dumpFile, const std::string& fallbackName);

//! Reads a dump file that is to go on a disk: nullopt when the file has no dump file
//! header (a sound file, for one). A dump larger than a disk is refused from its header,
//! before its data is read. Throws DiskError when the file is missing or cannot be read.
std::optional<std::vector<std::uint8_t>> ReadDumpFileForDisk(const std::string& path);

} // namespace morvadel::fz
