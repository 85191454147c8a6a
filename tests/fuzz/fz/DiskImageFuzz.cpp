// The FZ floppy image reader on damaged images: the input is a list of 3-byte patches
// (where, as an index into the bytes that hold the disk's structure, and what) applied
// to a valid image (an input of exactly an image's size is taken whole), then
// every file the reader accepts is extracted, put back as a dump file and removed. The
// reader must refuse with DiskError or accept, and every image written here after a
// change must be one it accepts again.

#include "fz/Disk.h"
#include "fz/DiskDump.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace morvadel::fz;

namespace {

//! A disk with a voice, a full dump in split runs and a bank, as the writer makes them.
const std::vector<std::uint8_t>& BaseImage() {
    static const std::vector<std::uint8_t> base = [] {
        DiskImage image = DiskImage::Format(*MakeDiskName("FUZZ"));
        std::vector<std::uint8_t> blocks(4 * kSectorSize, 0x11);
        image.Add(*MakeDiskName("VOICE"), kDumpVoice, {0, 1, 3}, blocks);
        image.Add(*MakeDiskName("GAP"), kDumpEffect, {0, 0, 0}, std::vector<std::uint8_t>(kSectorSize, 0x22));
        blocks.assign(6 * kSectorSize, 0x33);
        image.Add(*MakeDiskName(kFullDumpFileName), kDumpFull, {1, 2, 4}, blocks);
        image.Remove(2);
        blocks.assign(3 * kSectorSize, 0x44);
        image.Add(*MakeDiskName("BANK"), kDumpBank, {1, 3, 1}, blocks);
        return image.Bytes();
    }();
    return base;
}

//! The bytes that hold the structure: sector 0, the directory, and the run lists and
//! counts of the base image's head sectors.
const std::vector<std::size_t>& StructureBytes() {
    static const std::vector<std::size_t> where = [] {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < 2 * kSectorSize; ++i) at.push_back(i);
        DiskImage image = DiskImage::Parse(BaseImage());
        for (const DiskFile& file : image.Files()) {
            const std::size_t head = file.headSector * kSectorSize;
            for (std::size_t i = 0; i < 64; ++i) at.push_back(head + i);
            for (std::size_t i = 1010; i < kSectorSize; ++i) at.push_back(head + i);
        }
        return at;
    }();
    return where;
}

void MustReadBack(const DiskImage& image) {
    try {
        DiskImage::Parse(image.Bytes());
    } catch (const DiskError&) {
        std::abort();   // a change left an image the reader refuses
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    if (size == kDiskImageSize) {
        bytes.assign(data, data + size);
    } else {
        bytes = BaseImage();
        const auto& where = StructureBytes();
        for (std::size_t i = 0; i + 3 <= size; i += 3)
            bytes[where[(data[i] | data[i + 1] << 8) % where.size()]] = data[i + 2];
        try {
            DumpFileToDiskContent(std::span<const std::uint8_t>(data, size), "FUZZ");
        } catch (const DiskError&) {
        }
    }
    std::vector<std::string> warnings;
    try {
        DiskImage image = DiskImage::Parse(std::move(bytes), &warnings);
        std::vector<int> numbers;
        for (const DiskFile& file : image.Files()) numbers.push_back(file.number);
        for (int number : numbers) {
            const DiskFile* file = image.FileNumber(number);
            if (!file) continue;
            (void)image.ReadContent(*file);
            try {
                std::vector<std::uint8_t> dump = DiskFileToDumpFile(image, *file);
                DiskContent content = DumpFileToDiskContent(dump, "COPY");
                DiskName copy = content.name;
                copy[kDiskNameLength - 1] = '~';
                image.Add(copy, content.type, content.counts, content.blocks);
                MustReadBack(image);
            } catch (const DiskError&) {
            }
        }
        if (!numbers.empty() && image.Remove(numbers.front())) MustReadBack(image);
        (void)image.FreeBytes();
    } catch (const DiskError&) {
    }
    return 0;
}
