#pragma once
// FZ disk images built by hand, field by field, as the format describes them, so that
// the reader and the writer are checked against the rules and not against each other.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvadel::fz::disktest {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSector = 1024;
constexpr std::size_t kImage = 1280 * kSector;

inline void Put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutText(Bytes& b, std::size_t at, const std::string& text, std::size_t width = 12) {
    for (std::size_t i = 0; i < width; ++i) b[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

//! A freshly formatted disk: name, 00 00 02 00, the name again, CAT 03, FF from 0x120,
//! a zero directory, every other sector 0x5A.
inline Bytes EmptyDisk(const std::string& name = "TESTDISK") {
    Bytes b(kImage, 0x5A);
    std::fill(b.begin(), b.begin() + 2 * kSector, 0);
    PutText(b, 0x000, name);
    b[0x00E] = 0x02;
    PutText(b, 0x010, name);
    b[0x080] = 0x03;
    std::fill(b.begin() + 0x120, b.begin() + 0x400, 0xFF);
    return b;
}

inline void MarkUsed(Bytes& b, int sector, bool used = true) {
    auto bit = static_cast<std::uint8_t>(1u << (sector % 8));
    if (used) b[0x080 + sector / 8] |= bit;
    else b[0x080 + sector / 8] &= static_cast<std::uint8_t>(~bit);
}

inline bool IsUsed(const Bytes& b, int sector) { return (b[0x080 + sector / 8] >> (sector % 8)) & 1; }

inline void PutEntry(Bytes& b, int slot, const std::string& name, int type, int head, int disk = 0) {
    std::size_t at = kSector + 16 * static_cast<std::size_t>(slot);
    PutText(b, at, name);
    b[at + 12] = static_cast<std::uint8_t>(type);
    b[at + 13] = static_cast<std::uint8_t>(disk);
    Put16(b, at + 14, static_cast<unsigned>(head));
}

struct Run {
    int first, last;
};

//! A head sector: its runs, 0/0, and bank, voice and wave counts at 1018, 1020, 1022.
inline void PutHead(Bytes& b, int head, const std::vector<Run>& runs, int banks, int voices, int waves) {
    std::size_t at = static_cast<std::size_t>(head) * kSector;
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + kSector), 0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Put16(b, at + 4 * i, static_cast<unsigned>(runs[i].first));
        Put16(b, at + 4 * i + 2, static_cast<unsigned>(runs[i].last));
    }
    Put16(b, at + 1018, static_cast<unsigned>(banks));
    Put16(b, at + 1020, static_cast<unsigned>(voices));
    Put16(b, at + 1022, static_cast<unsigned>(waves));
}

//! Blocks whose every byte tells block and position apart: block i byte j = i*7 + j*13 + seed.
inline Bytes Blocks(int count, int seed) {
    Bytes b(static_cast<std::size_t>(count) * kSector);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>((i / kSector) * 7 + (i % kSector) * 13 + static_cast<std::size_t>(seed));
    return b;
}

//! Puts a file as the FZ does: head in the first sector of the first run, content in
//! the remaining sectors of the runs in order, every one of them marked in use.
inline void PutFile(Bytes& b, int slot, const std::string& name, int type, const std::vector<Run>& runs,
                    int banks, int voices, int waves, const Bytes& content) {
    int head = runs.front().first;
    PutEntry(b, slot, name, type, head);
    PutHead(b, head, runs, banks, voices, waves);
    std::size_t block = 0;
    for (const Run& run : runs)
        for (int s = run.first; s <= run.last; ++s) {
            MarkUsed(b, s);
            if (s == head) continue;
            std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(block * kSector), kSector,
                        b.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(s) * kSector));
            ++block;
        }
}

//! The dump file a receiver writes for these blocks: the 17 header bytes at 999..1015.
inline Bytes DumpFile(Bytes blocks, int type, int banks, int voices, int waves) {
    const int k = static_cast<int>(blocks.size() / kSector);
    const std::uint8_t header[17] = {0, 0x68, 0x90, 0x67, 0x1C, 1, 0, static_cast<std::uint8_t>(type),
                                     static_cast<std::uint8_t>(banks), static_cast<std::uint8_t>(voices), 0,
                                     static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                     static_cast<std::uint8_t>(waves), static_cast<std::uint8_t>(waves >> 8), 0, 0};
    std::copy(std::begin(header), std::end(header), blocks.begin() + 999);
    return blocks;
}

} // namespace morvadel::fz::disktest
