#pragma once
// FZ floppy disks as raw images (.img): 1,280 sectors of 1,024 bytes in logical sector
// order (16 x track + 8 x side + sector - 1). Sector 0 holds the disk name and the sector
// allocation table, sector 1 the directory of 64 entries. A file is a head sector (its
// runs of sectors and its bank, voice and wave counts) and content sectors that hold,
// in order, the same blocks a dump of its kind carries over MIDI.

#include "fz/DumpLayout.h"
#include "fz/Names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvadel::fz {

constexpr std::size_t kSectorSize = kBlockSize;
constexpr int kDiskSectors = 1280;                       // 80 tracks, 2 sides, 8 sectors
constexpr std::size_t kDiskImageSize = kSectorSize * kDiskSectors;   // 1,310,720
constexpr int kFirstFileSector = 2;                      // 0: disk name and table, 1: directory
constexpr int kDiskFiles = 64;
constexpr std::size_t kDiskNameLength = kNameLength;
//! The most content blocks one file can have: every file sector but its head.
constexpr int kMaxFileBlocks = kDiskSectors - kFirstFileSector - 1;
//! Runs a writer puts in a head sector at most.
constexpr int kMaxWrittenRuns = 64;
//! The name the FZ looks for when it loads a full dump from disk.
constexpr const char* kFullDumpFileName = "FULL-DATA-FZ";

// Directory type codes; 0 to 3 are the dump types.
constexpr std::uint8_t kDiskSequence = 4;
constexpr std::uint8_t kDiskProgram = 5;

//! A refused image or a refused change; the text says what is wrong.
class DiskError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

//! A run of consecutive sectors, first and last included.
struct SectorRun {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

//! The counts of a file's head sector, in the order the FZ writes them (1018, 1020, 1022).
struct DiskCounts {
    std::uint16_t banks = 0;
    std::uint16_t voices = 0;
    std::uint16_t waveBlocks = 0;
};

using DiskName = std::array<std::uint8_t, kDiskNameLength>;

//! One live directory entry and the sectors of its file.
struct DiskFile {
    int number = 0;                  // 1 to 64: the directory slot, counted from 1
    DiskName name{};                 // as stored, padded with spaces
    std::uint8_t type = 0;           // dump type 0 to 3, or 4 (sequence), 5 (program)
    std::uint8_t diskNumber = 0;     // 1 for the second disk of a two-disk save
    std::uint16_t headSector = 0;
    std::vector<SectorRun> runs;     // as the head lists them
    std::vector<std::uint16_t> content;   // content sectors in order, the head left out
    DiskCounts counts;
    //! The first disk of a two-disk full dump: fewer blocks here than its counts need.
    bool firstOfTwoDisks = false;

    //! The name without its padding.
    std::string Name() const;
    //! Bytes of content on this disk.
    std::size_t Size() const { return content.size() * kSectorSize; }
};

//! The content blocks that counts call for in a file of this type: bank, voice and
//! wave blocks for full and bank files, a voice block and its wave blocks, the effect
//! block, the program's blocks; nullopt for a sequence, whose layout is not known.
std::optional<int> ContentBlocks(std::uint8_t type, const DiskCounts& counts);

//! "full", "voice", "bank", "effect", or the type code in digits.
std::string DiskTypeName(std::uint8_t type);

//! A name padded with spaces to 12 bytes; nullopt when it is longer, empty, or holds a
//! byte outside printable ASCII.
std::optional<DiskName> MakeDiskName(const std::string& text);

//! Bytes outside printable ASCII replaced by '?', for printing names read from a disk.
std::string PrintableName(const std::string& bytes);

//! A disk image held in memory, checked when it is read and kept consistent by every
//! change. Changes are made to the copy in memory; WriteDiskImage puts it on disk.
class DiskImage {
public:
    //! A freshly formatted disk, written the way hardware-tested tools write one:
    //! name and its copy in sector 0, sectors 0 and 1 in use, unused sectors 0x5A.
    static DiskImage Format(const DiskName& label);
    //! Checks an image and reads its directory and file heads. Throws DiskError naming
    //! what is wrong; what a reader may accept is added to warnings.
    static DiskImage Parse(std::vector<std::uint8_t> bytes, std::vector<std::string>* warnings = nullptr);

    //! The disk name without its padding.
    std::string Name() const;
    //! The live files in directory order.
    const std::vector<DiskFile>& Files() const { return files_; }
    //! The file in slot `number` (1 to 64); nullptr for a blank slot.
    const DiskFile* FileNumber(int number) const;
    //! The files with this name (padding ignored), in directory order.
    std::vector<const DiskFile*> FilesNamed(const std::string& name) const;
    int FreeSectors() const;
    //! The content a new file could have: the free sectors less one for its head.
    std::size_t FreeBytes() const;

    //! The blocks of a file that its counts call for, in order (all of them when the
    //! counts give no number, the ones on this disk for the first of two disks).
    std::vector<std::uint8_t> ReadContent(const DiskFile& file) const;

    //! Adds a file: a head in the lowest free sector, content in the next free ones,
    //! the first blank directory slot. Throws DiskError, leaving the image as it was,
    //! when all 64 slots are taken, a file of that name and type is there, the disk
    //! has no room, or the blocks do not match the counts.
    const DiskFile& Add(const DiskName& name, std::uint8_t type, const DiskCounts& counts,
                        std::span<const std::uint8_t> blocks);
    //! Removes file `number`, as the FZ does: the entry's first byte zeroed, its sectors
    //! freed. False when the slot is blank.
    bool Remove(int number);

    //! The whole image, 1,310,720 bytes.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    DiskImage() = default;
    void Reread();
    bool Used(int sector) const { return used_[static_cast<std::size_t>(sector)]; }
    void SetUsed(int sector, bool used);

    std::vector<std::uint8_t> bytes_;
    std::vector<DiskFile> files_;
    std::vector<bool> used_;   // the allocation table, with every sector a file claims
};

//! Reads and checks an image file; its size is checked before anything is read.
DiskImage ReadDiskImage(const std::string& path, std::vector<std::string>* warnings = nullptr);

//! Puts bytes at path so that a reader sees either the old file or the complete new one:
//! a new file of a unique name is created beside it, written, flushed to the disk unless
//! flush is false, and renamed over it. An existing file keeps its permissions. Throws
//! DiskError on failure, leaving the old file as it was.
void ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, bool flush = true);
inline void WriteDiskImage(const std::string& path, const DiskImage& image) {
    ReplaceFile(path, image.Bytes());
}

} // namespace morvadel::fz
