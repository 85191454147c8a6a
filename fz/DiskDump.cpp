/*
 * Turns a disk file into a dump file, and a dump file into the type, counts, blocks and name a
 * disk file needs. One way, the content blocks come from the image and a file header is laid over
 * their padding. The other way, the header is checked against its own counts, its bytes are zeroed
 * and a name is chosen. ReadDumpFileForDisk loads no more of a file than its header calls for and
 * leaves the consistency checks to DumpFileToDiskContent.
 */
#include "fz/DiskDump.h"

#include "fz/BankRecord.h"
#include "fz/VoiceRecord.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace morvadel::fz {

namespace {

// Reads 12 bytes, so the caller must have that many. Zeros become spaces, which lets Blank
// recognise a name of zeros; other bytes are kept as they are.
DiskName NameFrom(const std::uint8_t* bytes) {
    DiskName name;
    std::transform(bytes, bytes + kDiskNameLength, name.begin(),
                   [](std::uint8_t c) { return c == 0 ? std::uint8_t(' ') : c; });
    return name;
}

// Works on bytes, not characters: a two-byte UTF-8 letter becomes two underscores. Empty text
// gives "NO NAME" padded to 12.
DiskName FallbackName(const std::string& text) {
    DiskName name;
    name.fill(' ');
    std::string shown = text.substr(0, std::min(text.size(), kDiskNameLength));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        name[i] = c >= 0x20 && c <= 0x7E ? c : '_';
    }
    if (shown.empty()) std::copy_n("NO NAME", 7, name.begin());
    return name;
}

bool Blank(const DiskName& name) {
    return std::all_of(name.begin(), name.end(), [](std::uint8_t c) { return c == ' '; });
}

} // namespace

std::vector<std::uint8_t> DiskFileToDumpFile(const DiskImage& image, const DiskFile& file) {
    const std::string label = "File " + std::to_string(file.number) + " (" + PrintableName(file.Name()) + ")";
    if (file.type > kDumpEffect)
        throw DiskError(label + " is of type " + std::to_string(file.type) + ", which no dump carries");
    if (file.diskNumber == 1)
        throw DiskError(label + " is the second disk of a full dump saved on two disks; its first disk holds the rest");
    if (file.firstOfTwoDisks)
        throw DiskError(label + " is the first disk of a full dump saved on two disks; the rest of it is on another disk");
    std::vector<std::uint8_t> dump = image.ReadContent(file);
    DumpFileHeader header;
    header.dumpType = file.type;
    header.bankCount = static_cast<std::uint8_t>(file.counts.banks);
    header.voiceCount = static_cast<std::uint8_t>(file.counts.voices);
    header.waveSize = file.counts.waveBlocks;
    // K comes from the blocks actually read, and is taken before the header goes in. One bank,
    // five voices and 10 wave blocks give 1 + 2 + 10 = 13.
    header.dumpSize = static_cast<std::int16_t>(dump.size() / kBlockSize);
    PutFileHeader(dump, header);
    return dump;
}

DiskContent DumpFileToDiskContent(std::span<const std::uint8_t> dumpFile, const std::string& fallbackName) {
    // The length test must come first, as the magic is read at offset 1000. Passing both tests
    // also means ParseFileHeader returns a value to dereference.
    if (dumpFile.size() < kFileHeaderEnd || !HasDumpMagic(dumpFile.data() + kFileHeaderOffset))
        throw DiskError("Not a dump file: it has no dump file header at offset 1000");
    const DumpFileHeader header = *ParseFileHeader(dumpFile.data() + kFileHeaderOffset);
    if (header.dumpType > kDumpEffect)
        throw DiskError("The dump file holds the unknown dump type " + std::to_string(header.dumpType));
    const int k = DumpSizeK(header.dumpType, header.bankCount, header.voiceCount, header.waveSize);
    if (header.dumpSize != k)
        throw DiskError("The dump file's header is inconsistent: its size is " + std::to_string(header.dumpSize) +
                        " kilobytes, its counts make " + std::to_string(k));
    // Only a full dump with all counts zero gets here; the other types have at least one block.
    if (k <= 0) throw DiskError("The dump file holds an empty dump");
    const std::size_t size = static_cast<std::size_t>(k) * kBlockSize;
    // A longer file is accepted, and what follows the K blocks is left out of the content.
    if (dumpFile.size() < size)
        throw DiskError("The dump file is cut short: " + std::to_string(dumpFile.size()) + " bytes, its header says " +
                        std::to_string(size));

    DiskContent content;
    content.type = header.dumpType;
    switch (header.dumpType) {
    case kDumpFull: content.counts = {header.bankCount, header.voiceCount, header.waveSize}; break;
    // The size check ignores the header's bank and voice counts for a voice dump, and its bank
    // count for a bank dump, so fixed values are stored instead.
    case kDumpVoice: content.counts = {0, 1, header.waveSize}; break;
    case kDumpBank: content.counts = {1, header.voiceCount, header.waveSize}; break;
    default:
        if (header.waveSize != 0)
            throw DiskError("The effect dump is " + std::to_string(k) + " kilobytes; on a disk an effect file is one");
        content.counts = {0, 0, 0};
        break;
    }
    content.blocks.assign(dumpFile.begin(), dumpFile.begin() + static_cast<std::ptrdiff_t>(size));
    // The header is this program's, not the FZ's: the dump had padding there.
    if (content.blocks.size() >= kFileHeaderEnd)
        std::fill_n(content.blocks.begin() + kFileHeaderLeadOffset, kFileHeaderLeadSize, 0);

    if (header.dumpType == kDumpFull) content.name = *MakeDiskName(kFullDumpFileName);
    else if (header.dumpType == kDumpVoice) content.name = NameFrom(content.blocks.data() + VoiceField::kName);
    else if (header.dumpType == kDumpBank) content.name = NameFrom(content.blocks.data() + BankField::kName);
    // An effect dump needs its own test: its name is still all zeros here, which Blank does not
    // count as blank.
    if (header.dumpType == kDumpEffect || Blank(content.name)) content.name = FallbackName(fallbackName);
    return content;
}

std::optional<std::vector<std::uint8_t>> ReadDumpFileForDisk(const std::string& path) {
    std::error_code ec;
    // With the error code overload a failed lookup gives false instead of throwing, so it ends in
    // a DiskError too.
    if (!std::filesystem::is_regular_file(path, ec)) throw DiskError("File not found: '" + path + "'");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DiskError("Cannot read '" + path + "'");
    std::vector<std::uint8_t> bytes(kFileHeaderEnd);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short file does not set bad(); gcount() below tells it apart from a read error.
    if (in.bad()) throw DiskError("Cannot read '" + path + "'");
    if (static_cast<std::size_t>(in.gcount()) != kFileHeaderEnd || !HasDumpMagic(bytes.data() + kFileHeaderOffset))
        return std::nullopt;
    const auto header = ParseFileHeader(bytes.data() + kFileHeaderOffset);
    if (header->dumpSize > kMaxFileBlocks)
        throw DiskError("'" + path + "' is a dump of " + std::to_string(header->dumpSize) +
                        " kilobytes, more than an FZ disk holds (1,277)");
    // A negative K counts as 0, and the size never drops below the 1016 bytes already read, so the
    // subtraction below cannot wrap. K = 3 gives 3072 bytes, 2056 of them still to read.
    const std::size_t size =
        std::max<std::size_t>(kFileHeaderEnd, static_cast<std::size_t>(std::max<int>(header->dumpSize, 0)) * kBlockSize);
    bytes.resize(size);
    in.read(reinterpret_cast<char*>(bytes.data() + kFileHeaderEnd), static_cast<std::streamsize>(size - kFileHeaderEnd));
    if (in.bad()) throw DiskError("Cannot read '" + path + "'");
    // A file cut short keeps what it has; DumpFileToDiskContent says what is missing.
    bytes.resize(kFileHeaderEnd + static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace morvadel::fz
