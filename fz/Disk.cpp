/*
 * Reads, checks, builds and changes FZ disk images held as one block of bytes, and writes files to
 * the host's disk. Parsing turns the raw bytes into a map of used sectors and a list of files;
 * formatting, adding and removing edit the bytes and then parse them again, so map and list always
 * follow from the bytes. Damage that makes a file's data uncertain throws DiskError, while
 * oddities that can still be read become warnings. Each change replaces the file list, so pointers
 * and references into it last only until the next change. Replacing a host file goes through a
 * temporary file and a rename.
 */
#include "fz/Disk.h"

#include "fz/LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace morvadel::fz {

namespace {

// Sector 0: the disk ID, then the allocation table, one bit per sector (LSB first).
constexpr std::size_t kNameOffset = 0x000;
constexpr std::size_t kSignatureOffset = 0x00C;
constexpr std::array<std::uint8_t, 4> kSignature = {0x00, 0x00, 0x02, 0x00};
constexpr std::size_t kPasswordOffset = 0x010;   // a copy of the disk name
// Sector s is bit s % 8 of the byte at kCatOffset + s / 8: sector 10 is bit 2 (0x04) of byte
// 0x081.
constexpr std::size_t kCatOffset = 0x080;
// 1280 / 8 = 160 bytes, so the table ends at 0x120 and the spare bytes run from there to the end
// of sector 0.
constexpr std::size_t kCatBytes = kDiskSectors / 8;
//! Bits past sector 1279 stand for sectors that do not exist; a format sets them.
constexpr std::size_t kCatSpareOffset = kCatOffset + kCatBytes;
constexpr std::uint8_t kUnusedFill = 0x5A;

// Sector 1: 64 entries of 16 bytes; an entry whose first byte is 0 is blank.
constexpr std::size_t kDirectoryOffset = kSectorSize;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kEntryType = 12;
// Counted from 0: 0 is the first or only disk, 1 the second disk of a set.
constexpr std::size_t kEntryDisk = 13;
// The file's head sector number, 16 bits, in the last two bytes of the entry.
constexpr std::size_t kEntryHead = 14;

// Head sector: (first, last) pairs of 16-bit sector numbers ending at 0/0, the counts
// in its last six bytes. Pairs past 64 are read as long as they end before the counts.
constexpr std::size_t kHeadBanks = 1018;
constexpr std::size_t kHeadVoices = 1020;
constexpr std::size_t kHeadWaves = 1022;
constexpr int kCasioRuns = 64;
constexpr int kMaxReadRuns = static_cast<int>(kHeadBanks / 4);   // 254 pairs fit before 1018

constexpr int kMaxWaveBlocks = kMaxFileBlocks;

// A comma goes before each digit that has a multiple of three digits left, itself included:
// 1310720 gets one at index 1 (6 left) and index 4 (3 left), giving 1,310,720.
std::string Thousands(std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Printable means ASCII 0x20 to 0x7E. Zero bytes in a row of length 0 pass too, so a caller that
// refuses empty text must test for it separately.
bool Printable(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

std::string SizeHint(std::uintmax_t size) {
    switch (size) {
    case 1474560: return " (the size of a PC 1.44 MB disk)";
    case 737280: return " (the size of a PC 720 KB disk)";
    case 1261568: return " (a disk of 77 tracks)";
    case 1638400: return " (a disk of 10 sectors a track)";
    default: return "";
    }
}

std::string SizeMessage(std::uintmax_t size) {
    return "Not an FZ disk image: it is " + Thousands(size) + " bytes" + SizeHint(size) +
           "; an FZ disk image is exactly " + Thousands(kDiskImageSize) +
           " bytes (80 tracks, 2 sides, 8 sectors of 1,024 bytes)";
}

// Uses the file's number and name, so both must be filled in before a message is built. The name
// goes through PrintableName because it may hold arbitrary disk bytes.
std::string FileLabel(const DiskFile& file) {
    return "file " + std::to_string(file.number) + " (" + PrintableName(file.Name()) + ")";
}

std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

//! Whether counts fit the fixed counts of their file type.
bool CountsFit(std::uint8_t type, std::uint16_t banks, std::uint16_t voices, std::uint16_t waves) {
    // Wave blocks are limited here only for effect files, which have none; for the others the
    // callers compare them with kMaxWaveBlocks themselves.
    switch (type) {
    case kDumpFull: return banks <= kMaxBanks && voices <= kMaxVoices;
    case kDumpVoice: return banks == 0 && voices == 1;
    case kDumpBank: return banks == 1 && voices >= 1 && voices <= kMaxVoices;
    case kDumpEffect: return banks == 0 && voices == 0 && waves == 0;
    case kDiskProgram: return banks == 0 && voices == 0;
    default: return true;
    }
}

// A null list means the caller does not want the warnings; the text is dropped and reading goes
// on.
void Warn(std::vector<std::string>* warnings, std::string text) {
    if (warnings) warnings->push_back(std::move(text));
}

} // namespace

// Trailing blanks and zero bytes are padding and are cut; those inside the name stay. A name of
// padding alone gives an empty string.
std::string DiskFile::Name() const {
    std::string text(name.begin(), name.end());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// The number of content sectors the counts call for: a dump's size in kilobytes equals its
// sectors, as a sector is 1,024 bytes. The head sector is not included. A type without a known
// layout gives nullopt, and callers then skip the size check.
std::optional<int> ContentBlocks(std::uint8_t type, const DiskCounts& counts) {
    switch (type) {
    case kDumpFull:
    case kDumpVoice:
    case kDumpBank:
    case kDumpEffect:
        return DumpSizeK(type, counts.banks, counts.voices, counts.waveBlocks);
    case kDiskProgram: return counts.waveBlocks;
    default: return std::nullopt;
    }
}

std::string DiskTypeName(std::uint8_t type) {
    switch (type) {
    case kDumpFull: return "full";
    case kDumpVoice: return "voice";
    case kDumpBank: return "bank";
    case kDumpEffect: return "effect";
    default: return std::to_string(type);
    }
}

// Text that is empty, too long or not printable is refused, not cut or altered; shorter text is
// filled up with blanks, because the stored name has a fixed length.
std::optional<DiskName> MakeDiskName(const std::string& text) {
    if (text.empty() || text.size() > kDiskNameLength ||
        !Printable(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
        return std::nullopt;
    DiskName name;
    name.fill(' ');
    std::copy(text.begin(), text.end(), name.begin());
    return name;
}

// Works byte by byte and keeps the length, so a character stored as two bytes outside ASCII shows
// as two question marks.
std::string PrintableName(const std::string& bytes) {
    std::string out = bytes;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return out;
}

DiskImage DiskImage::Format(const DiskName& label) {
    DiskImage image;
    image.bytes_.assign(kDiskImageSize, kUnusedFill);
    std::uint8_t* head = image.bytes_.data();
    // Sectors 0 and 1 must not keep the fill byte: in the directory a nonzero first byte would
    // make each entry look like a file, and in the table set bits would mark sectors in use.
    std::fill(head, head + 2 * kSectorSize, 0);
    std::copy(label.begin(), label.end(), head + kNameOffset);
    std::copy(kSignature.begin(), kSignature.end(), head + kSignatureOffset);
    std::copy(label.begin(), label.end(), head + kPasswordOffset);
    std::fill(head + kCatSpareOffset, head + kSectorSize, 0xFF);
    // Bits 0 and 1 mark the ID sector and the directory in use; Parse refuses an image without
    // them.
    head[kCatOffset] = 0x03;
    // Fills the sector map and the file list from the bytes just written, and so puts a fresh disk
    // through the same checks as one read from outside.
    image.Reread();
    return image;
}

DiskImage DiskImage::Parse(std::vector<std::uint8_t> bytes, std::vector<std::string>* warnings) {
    // The offsets below rely on this size: once it holds, any sector number under kDiskSectors
    // lies within the buffer.
    if (bytes.size() != kDiskImageSize) throw DiskError(SizeMessage(bytes.size()));
    // Points into bytes, which is therefore handed to the image only at the very end.
    const std::uint8_t* disk = bytes.data();

    // A PC disk of the same size: a boot sector with its jump and its 55 AA mark.
    if (((disk[0] == 0xEB && disk[2] == 0x90) || disk[0] == 0xE9) && disk[510] == 0x55 && disk[511] == 0xAA)
        throw DiskError("Not an FZ disk: it starts with a PC boot sector");
    if (!std::equal(kSignature.begin(), kSignature.end(), disk + kSignatureOffset))
        throw DiskError("Not an FZ disk: sector 0 does not hold the bytes 00 00 02 00 at offset 12");
    if (!Printable(disk + kNameOffset, kDiskNameLength))
        Warn(warnings, "The disk name holds characters that are not printable");
    if ((disk[kCatOffset] & 0x03) != 0x03)
        throw DiskError("Damaged FZ disk: the allocation table does not mark sectors 0 and 1 in use");
    // Only a warning, because these bits stand for no sector and do not affect how the files are
    // read.
    if (!std::all_of(disk + kCatSpareOffset, disk + kSectorSize, [](std::uint8_t b) { return b == 0xFF; }))
        Warn(warnings, "Sector 0 past the allocation table is not all FF (a tool that leaves it 0 wrote the disk)");

    DiskImage image;
    image.used_.resize(kDiskSectors);
    for (int s = 0; s < kDiskSectors; ++s) image.used_[static_cast<std::size_t>(s)] = (disk[kCatOffset + s / 8] >> (s % 8)) & 1;

    // Which file claims each sector, to find sectors claimed twice and chains that loop.
    std::vector<int> owner(kDiskSectors, 0);
    // Books one content sector for a file. Finding the file's own number means its chain comes
    // back on itself; another number means two files share the sector. Owner 0 is free to take,
    // which works because file numbers start at 1.
    auto claim = [&](int sector, const DiskFile& file) {
        const int other = owner[static_cast<std::size_t>(sector)];
        if (other == file.number)
            throw DiskError("Damaged FZ disk: the sector chain of " + FileLabel(file) + " loops: sector " +
                            std::to_string(sector) + " comes twice");
        if (other != 0)
            throw DiskError("Damaged FZ disk: sector " + std::to_string(sector) + " belongs to both " +
                            FileLabel(image.files_[static_cast<std::size_t>(other - 1)]) + " and " + FileLabel(file));
        owner[static_cast<std::size_t>(sector)] = file.number;
        if (!image.Used(sector) && sector != file.headSector) {
            Warn(warnings, Capitalised(FileLabel(file)) + ": sector " + std::to_string(sector) +
                               " is marked free in the allocation table; it is taken as used");
            // Corrects only the map in memory, so that the sector is not given to a new file; the
            // table in the image keeps its bit until the next Add or Remove writes it out.
            image.used_[static_cast<std::size_t>(sector)] = true;
        }
    };

    // files_ is indexed by slot while reading, so that claim() can name the other file.
    image.files_.resize(kDiskFiles);
    // The first pass reads every directory entry and books its head sector before any chain is
    // followed. Thus a run of file 1 that crosses the head of file 5 is noticed, although file 5
    // comes later.
    for (int slot = 0; slot < kDiskFiles; ++slot) {
        const std::uint8_t* entry = disk + kDirectoryOffset + kEntrySize * static_cast<std::size_t>(slot);
        // A blank slot leaves number at 0, which the second pass and the final erase take as no
        // file.
        if (entry[0] == 0) continue;
        DiskFile& file = image.files_[static_cast<std::size_t>(slot)];
        // The number is tied to the directory slot, so it stays the same when other files are
        // removed, and the numbers may have gaps.
        file.number = slot + 1;
        std::copy(entry, entry + kDiskNameLength, file.name.begin());
        file.type = entry[kEntryType];
        file.diskNumber = entry[kEntryDisk];
        file.headSector = Get16(entry + kEntryHead);
        const std::string label = FileLabel(file);
        if (!Printable(entry, kDiskNameLength)) Warn(warnings, Capitalised(label) + ": the name is not printable");
        if (file.type > kDiskProgram)
            throw DiskError("Damaged FZ disk: " + label + " has the unknown type " + std::to_string(file.type));
        // The stored number counts from 0, the message from 1: a stored 2 is reported as disk 3.
        if (file.diskNumber > 1)
            throw DiskError("Damaged FZ disk: " + label + " says it is on disk " + std::to_string(file.diskNumber + 1) +
                            " of a set; a save takes two disks at most");
        // Must come before the next two checks, which use the head sector as an index into the map
        // and the owner list.
        if (file.headSector < kFirstFileSector || file.headSector >= kDiskSectors)
            throw DiskError("Damaged FZ disk: the head sector " + std::to_string(file.headSector) + " of " + label +
                            " is outside the disk's file sectors 2 to 1279");
        // Stricter than for content sectors, where a free mark only gives a warning.
        if (!image.Used(file.headSector))
            throw DiskError("Damaged FZ disk: " + label + " starts at sector " + std::to_string(file.headSector) +
                            ", which the allocation table marks free");
        if (owner[file.headSector] != 0)
            throw DiskError("Damaged FZ disk: " + label + " and " +
                            FileLabel(image.files_[static_cast<std::size_t>(owner[file.headSector] - 1)]) +
                            " have the same head sector " + std::to_string(file.headSector));
        if (file.type == kDumpFull && file.Name() != kFullDumpFileName)
            Warn(warnings, Capitalised(label) + ": a full dump not named " + kFullDumpFileName +
                               " is not found by the FZ");
        owner[file.headSector] = file.number;
    }

    // The second pass follows each file's chain, then compares its counts with the sectors found.
    for (DiskFile& file : image.files_) {
        if (file.number == 0) continue;
        const std::string label = FileLabel(file);
        const std::uint8_t* head = disk + static_cast<std::size_t>(file.headSector) * kSectorSize;
        // The chain ends at 0/0 or, without one, after 64 pairs; a longer list is read
        // when every pair in it is valid and it ends before the counts.
        auto pairAt = [&](int i) { return SectorRun{Get16(head + 4 * i), Get16(head + 4 * i + 2)}; };
        // Since first must be at least 2, the 0/0 end mark is not valid either, so the search for
        // more pairs below stops at it.
        auto valid = [](const SectorRun& r) {
            return r.first >= kFirstFileSector && r.first <= r.last && r.last < kDiskSectors;
        };
        // Only 0/0 ends the list. A pair such as 0/5 is counted as a run and then refused by the
        // range check.
        int count = 0;
        while (count < kCasioRuns && (pairAt(count).first != 0 || pairAt(count).last != 0)) ++count;
        // With 64 pairs and no end mark yet, the list may go on. 70 valid pairs followed by 0/0
        // give a count of 70; if pair 67 is invalid, or no 0/0 comes before the counts, the count
        // stays at 64 and the rest is ignored.
        if (count == kCasioRuns) {
            int more = count;
            while (more < kMaxReadRuns && valid(pairAt(more)) ) ++more;
            if (more < kMaxReadRuns && pairAt(more).first == 0 && pairAt(more).last == 0 && more > count) {
                Warn(warnings, Capitalised(label) + ": " + std::to_string(more) +
                                   " runs of sectors, more than the 64 the FZ documents");
                count = more;
            }
        }
        for (int i = 0; i < count; ++i) {
            SectorRun run = pairAt(i);
            // Catches a reversed run such as 20 to 10 as well as sectors off the disk, so the
            // loops below can index by sector without further checks.
            if (!valid(run))
                throw DiskError("Damaged FZ disk: run " + std::to_string(i + 1) + " of " + label + " (sectors " +
                                std::to_string(run.first) + " to " + std::to_string(run.last) +
                                ") is outside the disk's file sectors 2 to 1279");
            file.runs.push_back(run);
        }
        // The FZ lists its head as the first sector of the first run; some tools leave
        // it out, and then every sector of the runs is content.
        const bool headInChain = !file.runs.empty() && file.runs.front().first == file.headSector;
        if (!headInChain)
            Warn(warnings, Capitalised(label) + ": its head sector is not the first of its runs; "
                                                "every sector of the runs is read as content");
        // The head may be passed over once only; meeting it again, or meeting it at all when it
        // does not open the chain, is an error.
        bool headSkipped = false;
        for (const SectorRun& run : file.runs) {
            for (int s = run.first; s <= run.last; ++s) {
                if (s == file.headSector && headInChain && !headSkipped) {
                    headSkipped = true;
                    continue;
                }
                if (s == file.headSector)
                    throw DiskError("Damaged FZ disk: the sector chain of " + label + " loops back to its head sector " +
                                    std::to_string(s));
                claim(s, file);
                // The order of content is the order of the data, so sectors are added in run order
                // and not sorted.
                file.content.push_back(static_cast<std::uint16_t>(s));
            }
        }

        std::uint16_t banks = Get16(head + kHeadBanks);
        std::uint16_t voices = Get16(head + kHeadVoices);
        const std::uint16_t waves = Get16(head + kHeadWaves);
        // A writer that follows the order of the diagram swaps the bank and voice counts.
        // Either order fits a full dump: there the swapped one is taken when only it
        // accounts for the sectors.
        auto blocksFor = [&](std::uint16_t b, std::uint16_t v) {
            // The -1 for an unknown size can never equal a number of sectors, so such a type does
            // not match by accident.
            return ContentBlocks(file.type, {b, v, waves}).value_or(-1);
        };
        const int sectors = static_cast<int>(file.content.size());
        // First case: the stored order is impossible and the other is not, as in a full dump with
        // 20 banks and 3 voices, read as 3 and 20. Second case: both orders fit, as with 2 and 8,
        // and only the swapped one gives exactly the sectors present. If both or neither match,
        // the stored order is kept. A second disk is left out of the second case because it holds
        // only part of the dump.
        const bool swapped =
            (!CountsFit(file.type, banks, voices, waves) && CountsFit(file.type, voices, banks, waves)) ||
            (file.type == kDumpFull && file.diskNumber == 0 && CountsFit(file.type, voices, banks, waves) &&
             blocksFor(banks, voices) != sectors && blocksFor(voices, banks) == sectors);
        if (swapped) {
            Warn(warnings, Capitalised(label) + ": its bank and voice counts are in the swapped order; read as swapped");
            std::swap(banks, voices);
        }
        // Built after the swap, so messages show the counts as they were taken.
        const std::string counts = "(banks " + std::to_string(banks) + ", voices " + std::to_string(voices) +
                                   ", wave blocks " + std::to_string(waves) + ")";
        // Needed besides CountsFit, which sets no upper limit on the wave blocks of most types.
        if (banks > kMaxBanks || voices > kMaxVoices || waves > kMaxWaveBlocks)
            throw DiskError("Damaged FZ disk: the counts of " + label + " " + counts +
                            " are beyond 8 banks, 64 voices or 1,277 wave blocks");
        if (!CountsFit(file.type, banks, voices, waves))
            throw DiskError("Damaged FZ disk: the counts of " + label + " " + counts + " do not fit a " +
                            DiskTypeName(file.type) + " file");
        file.counts = {banks, voices, waves};

        const auto need = ContentBlocks(file.type, file.counts);
        const std::size_t have = file.content.size();
        if (!need || file.diskNumber == 1) continue;   // a second disk holds the rest of the waves
        const auto needed = static_cast<std::size_t>(*need);
        if (have > needed) {
            // The surplus sectors stay in the content list: ReadContent stops before them, while
            // Remove frees them with the rest.
            Warn(warnings, Capitalised(label) + ": " + std::to_string(have) + " sectors of content, " +
                               std::to_string(needed) + " needed; the rest is left out");
        } else if (have < needed && file.type == kDumpFull &&
                   have >= static_cast<std::size_t>(file.counts.banks + VoiceBlocks(file.counts.voices))) {
            // A save on two disks has every bank and voice block on the first.
            file.firstOfTwoDisks = true;
            // Reached when every bank and voice block is present and only wave blocks are lacking;
            // a dump that is shorter still falls through to the error.
            Warn(warnings, Capitalised(label) + " is the first disk of a full dump saved on two disks");
        } else if (have < needed) {
            throw DiskError("Damaged FZ disk: " + label + " has " + std::to_string(have) + " sectors of content; its counts " +
                            counts + " need " + std::to_string(needed));
        }
    }
    // From here on a file's place in the list no longer follows from its number, so look it up
    // with FileNumber. The order is still that of the directory.
    std::erase_if(image.files_, [](const DiskFile& file) { return file.number == 0; });
    image.bytes_ = std::move(bytes);
    return image;
}

// Rebuilds the map and the list from bytes_ and must end each change to the image. On success all
// earlier pointers into files_ are invalid. On failure the bytes have been moved away, so the
// object must not be used further.
void DiskImage::Reread() {
    try {
        *this = Parse(std::move(bytes_));
    } catch (const DiskError& e) {
        // Every change keeps an image readable; an image refused now is a fault here.
        throw std::logic_error(std::string("A changed disk image fails its own checks: ") + e.what());
    }
}

// Keeps the two records of a sector together, the map in memory and the bit in the image. For
// sector 10 the bit is 1 << 2 = 0x04 in byte 0x081; the other seven bits of that byte stay.
void DiskImage::SetUsed(int sector, bool used) {
    used_[static_cast<std::size_t>(sector)] = used;
    std::uint8_t& byte = bytes_[kCatOffset + static_cast<std::size_t>(sector) / 8];
    const auto bit = static_cast<std::uint8_t>(1u << (sector % 8));
    byte = used ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

std::string DiskImage::Name() const {
    std::string text(bytes_.begin() + kNameOffset, bytes_.begin() + kNameOffset + kDiskNameLength);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Searches, because removed files leave gaps in the numbers. Null when there is no such file.
const DiskFile* DiskImage::FileNumber(int number) const {
    for (const DiskFile& file : files_)
        if (file.number == number) return &file;
    return nullptr;
}

// Can give more than one file, since Add refuses a repeated name only within the same type.
// Trailing blanks are cut from the wanted name because Name() cuts them too.
std::vector<const DiskFile*> DiskImage::FilesNamed(const std::string& name) const {
    std::string wanted = name;
    while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
    std::vector<const DiskFile*> found;
    for (const DiskFile& file : files_)
        if (file.Name() == wanted) found.push_back(&file);
    return found;
}

// Counts from the map in memory, so sectors that a file holds despite a free mark are not offered.
int DiskImage::FreeSectors() const {
    int free = 0;
    for (int s = kFirstFileSector; s < kDiskSectors; ++s) free += Used(s) ? 0 : 1;
    return free;
}

// One free sector is set aside for the head of the new file: 10 free sectors leave room for 9 *
// 1,024 = 9,216 bytes. With 0 free the guard avoids a negative size.
std::size_t DiskImage::FreeBytes() const {
    const int free = FreeSectors();
    return free > 0 ? static_cast<std::size_t>(free - 1) * kSectorSize : 0;
}

// Joins the content sectors in chain order and leaves out those beyond the counts. A second disk
// is read whole, as its counts describe the entire dump; a first disk of two gives just the
// sectors it has. The file must belong to this image.
std::vector<std::uint8_t> DiskImage::ReadContent(const DiskFile& file) const {
    std::size_t blocks = file.content.size();
    if (auto need = ContentBlocks(file.type, file.counts); need && file.diskNumber == 0)
        blocks = std::min(blocks, static_cast<std::size_t>(*need));
    std::vector<std::uint8_t> out;
    out.reserve(blocks * kSectorSize);
    for (std::size_t i = 0; i < blocks; ++i) {
        auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(file.content[i] * kSectorSize);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(kSectorSize));
    }
    return out;
}

// Makes all its checks before the first byte changes, so a DiskError leaves the image as it was.
// The data must already be padded to whole sectors. The returned reference lasts until the next
// Add or Remove.
const DiskFile& DiskImage::Add(const DiskName& name, std::uint8_t type, const DiskCounts& counts,
                               std::span<const std::uint8_t> blocks) {
    const std::string shown = PrintableName(std::string(name.begin(), name.end()));
    std::string label = shown;
    while (!label.empty() && label.back() == ' ') label.pop_back();
    // A first byte of 0 would mark the directory entry as blank, and the file would vanish on the
    // next read.
    if (name[0] == 0 || std::all_of(name.begin(), name.end(), [](std::uint8_t c) { return c == ' '; }))
        throw DiskError("A file on an FZ disk needs a name");
    if (type > kDiskProgram) throw DiskError("The type " + std::to_string(type) + " does not exist on an FZ disk");
    if (files_.size() >= static_cast<std::size_t>(kDiskFiles))
        throw DiskError("The disk is full: it holds 64 files, the most an FZ disk can hold");
    for (const DiskFile& file : files_)
        if (file.name == name && file.type == type)
            throw DiskError("The disk holds a " + (type == kDumpFull ? std::string("full dump") : DiskTypeName(type)) +
                            " named " + label + " already");
    if (blocks.size() % kSectorSize != 0) throw DiskError("The data of " + label + " is not a whole number of kilobytes");
    const std::size_t count = blocks.size() / kSectorSize;
    // The same limits as in Parse, so that Reread does not refuse the file just written.
    if (!CountsFit(type, counts.banks, counts.voices, counts.waveBlocks) || counts.banks > kMaxBanks ||
        counts.voices > kMaxVoices || counts.waveBlocks > kMaxWaveBlocks)
        throw DiskError("The counts of " + label + " do not fit a " + DiskTypeName(type) + " file");
    if (auto need = ContentBlocks(type, counts); need && static_cast<std::size_t>(*need) != count)
        throw DiskError("The data of " + label + " is " + std::to_string(count) + " kilobytes; its counts need " +
                        std::to_string(*need));
    if (count > static_cast<std::size_t>(kMaxFileBlocks))
        throw DiskError(label + " is " + Thousands(blocks.size()) + " bytes, more than an FZ disk holds (" +
                        Thousands(kMaxFileBlocks * kSectorSize) + " bytes)");
    const int free = FreeSectors();
    // The extra sector is for the head: 20 kilobytes of data need 21 free sectors.
    if (static_cast<std::size_t>(free) < count + 1)
        throw DiskError("Not enough room on the disk: " + label + " needs " + std::to_string(count + 1) +
                        " sectors (its head and " + std::to_string(count) + " of data), " + std::to_string(free) +
                        (free == 1 ? " is free" : " are free"));

    // Lowest free sectors first, each run as long as the free sectors go on.
    std::vector<int> sectors;
    for (int s = kFirstFileSector; s < kDiskSectors && sectors.size() < count + 1; ++s)
        if (!Used(s)) sectors.push_back(s);
    std::vector<SectorRun> runs;
    // Joins neighbouring sectors: 2, 3, 4, 9, 10 become the runs 2 to 4 and 9 to 10. The lowest
    // sector becomes the head, so it opens the first run, as Parse expects.
    for (int s : sectors) {
        if (!runs.empty() && runs.back().last + 1 == s) runs.back().last = static_cast<std::uint16_t>(s);
        else runs.push_back({static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(s)});
    }
    if (runs.size() > static_cast<std::size_t>(kMaxWrittenRuns))
        throw DiskError("The free space on the disk is split into too many pieces for " + label + " (" +
                        std::to_string(runs.size()) + " runs of sectors, 64 at most)");
    // The search ends within the directory because fewer than 64 files are present, so at least
    // one entry is blank.
    int slot = 0;
    while (bytes_[kDirectoryOffset + kEntrySize * static_cast<std::size_t>(slot)] != 0) ++slot;

    // Everything is checked: from here on the image changes.
    std::uint8_t* disk = bytes_.data();
    std::uint8_t* head = disk + static_cast<std::size_t>(sectors[0]) * kSectorSize;
    // Clearing the whole sector also supplies the 0/0 pair that ends the list of runs.
    std::fill(head, head + kSectorSize, 0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Put16(head + 4 * i, runs[i].first);
        Put16(head + 4 * i + 2, runs[i].last);
    }
    Put16(head + kHeadBanks, counts.banks);
    Put16(head + kHeadVoices, counts.voices);
    Put16(head + kHeadWaves, counts.waveBlocks);
    // Block i goes to sectors[i + 1], as sectors[0] is the head.
    for (std::size_t i = 0; i < count; ++i)
        std::copy_n(blocks.begin() + static_cast<std::ptrdiff_t>(i * kSectorSize), kSectorSize,
                    disk + static_cast<std::size_t>(sectors[i + 1]) * kSectorSize);
    // The whole table is written from what is in use, so that sectors a damaged table
    // showed free while a file held them are marked in use from now on.
    for (int s = 0; s < kDiskSectors; ++s) SetUsed(s, Used(s));
    for (int s : sectors) SetUsed(s, true);
    std::uint8_t* entry = disk + kDirectoryOffset + kEntrySize * static_cast<std::size_t>(slot);
    std::copy(name.begin(), name.end(), entry);
    entry[kEntryType] = type;
    entry[kEntryDisk] = 0;
    Put16(entry + kEntryHead, static_cast<std::uint16_t>(sectors[0]));
    Reread();
    // Looked up again because Reread made a new list; the entry's nonzero first byte makes sure it
    // is found.
    return *FileNumber(slot + 1);
}

// False, with nothing changed, when no file has this number. The numbers of the other files stay
// as they are.
bool DiskImage::Remove(int number) {
    const DiskFile* file = FileNumber(number);
    if (!file) return false;
    for (int s = 0; s < kDiskSectors; ++s) SetUsed(s, Used(s));
    // The file pointer leads into files_, so both lines that use it must come before Reread.
    SetUsed(file->headSector, false);
    for (std::uint16_t s : file->content) SetUsed(s, false);
    // One zero byte makes the slot blank; the rest of the entry and the data sectors keep their
    // bytes.
    bytes_[kDirectoryOffset + kEntrySize * static_cast<std::size_t>(number - 1)] = 0;
    Reread();
    return true;
}

DiskImage ReadDiskImage(const std::string& path, std::vector<std::string>* warnings) {
    std::error_code ec;
    // If the path cannot be examined this gives false, and file_size then reports the reason.
    if (std::filesystem::is_directory(path, ec)) throw DiskError("'" + path + "' is a folder, not a disk image");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw DiskError("Cannot open '" + path + "': " + ec.message());
    // Checked before reading, so that a huge file is not loaded merely to be refused.
    if (size != kDiskImageSize) throw DiskError(SizeMessage(size));
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DiskError("Cannot open '" + path + "'");
    // One byte more than an image, so that a file that grew meanwhile is not taken.
    std::vector<std::uint8_t> bytes(kDiskImageSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // Asking for one byte too many makes even a good read end at the end of the file, which sets
    // the fail state; hence only bad() is tested here, and the length below.
    if (in.bad()) throw DiskError("Cannot read '" + path + "'");
    if (got != kDiskImageSize) throw DiskError(SizeMessage(got));
    bytes.resize(got);
    return DiskImage::Parse(std::move(bytes), warnings);
}

// Writes a temporary file beside the target and renames it over the target, so that a reader finds
// either the old file or the complete new one. Any failure throws DiskError. With flush the data
// is forced to the disk before the rename.
void ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, bool flush) {
    namespace fs = std::filesystem;
    fs::path target = path;
    std::error_code ec;
    // Through a link the file it names is replaced, and the link stays.
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::weakly_canonical(target, ec);
        if (!ec) target = real;
    }
    auto fail = [&](int error) { return DiskError("Could not write '" + path + "': " + std::strerror(error)); };
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // The rename would otherwise put an ordinary file in the place of a device or a pipe.
    if (exists && !S_ISREG(old.st_mode)) throw DiskError("Could not write '" + path + "': it is not a regular file");

    // The temporary file must be in the target's own folder, because a rename does not work across
    // file systems. A bare file name has an empty parent, which means the current folder.
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::random_device random;
    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name that exists, so no other file is overwritten; only that error leads to
    // another try with a new suffix, up to 100 times.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", random());
        temp = (dir / ("." + target.filename().string() + "." + suffix + ".tmp")).string();
        // Owner only until it is complete; then it takes the old file's permissions.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) throw fail(errno);
    }
    if (fd < 0) throw fail(EEXIST);

    // Holds the first error. Later steps are skipped once it is set, except the close, which must
    // always run.
    int error = 0;
    std::size_t done = 0;
    while (error == 0 && done < bytes.size()) {
        // A write may take only part of the data, so the loop goes on from done. A result of 0 is
        // treated as a full disk, or the loop might never end.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : ENOSPC;
        else done += static_cast<std::size_t>(n);
    }
    // Done before the rename, so the new file never appears under the target's name with the wrong
    // permissions. The mask 07777 drops the file type bits from the mode.
    if (error == 0 && exists && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
    if (error == 0 && flush && ::fsync(fd) != 0) error = errno;
    // Some file systems report a failed write only here, so this error counts too, unless an
    // earlier one is already held.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        // Uses the saved error, since unlink may have changed errno.
        throw fail(error);
    }
    // The folder is not flushed: until it is, a crash leaves the old file whole, which
    // is all the rename promises.
}

} // namespace morvadel::fz
