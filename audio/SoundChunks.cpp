/*
 * Lists the chunks of WAV and AIFF files from their headers, without reading the sound data.
 * WaveChunks and AiffChunks check the 12-byte form header and then let Walk hop from one chunk
 * header to the next; a file of another form gives a default chain. Broken marks a chain that went
 * wrong part way, and the chunks found until then are kept.
 */
#include "audio/SoundChunks.h"

#include <cstring>
#include <filesystem>

namespace morvadel {

namespace {

std::uint64_t ReadLE64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadLE32(p)) | (static_cast<std::uint64_t>(ReadLE32(p + 4)) << 32);
}

// A tag is four characters of printable text; anything else means the chain went wrong.
bool IsTag(const std::uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

bool SameTag(const std::string& id, const char* tag, bool ignoreCase) {
    for (std::size_t i = 0; i < 4; ++i) {
        char a = id[i];
        char b = tag[i];
        if (ignoreCase) {
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        }
        if (a != b) return false;
    }
    return true;
}

struct Ds64 {
    bool present = false;
    std::uint64_t dataSize = 0;
    std::vector<std::pair<std::string, std::uint64_t>> table;   // sizes of other chunks
};

// Walks chunks from offset 12; `big` reads sizes big-endian (AIFF), `dataTag` names the
// chunk that may run past the end of the file.
TChunkChain Walk(InputFile& file, bool big, const char* dataTag, bool ignoreCase, Ds64* ds64) {
    TChunkChain chain;
    const std::uint64_t end = file.Size();
    std::uint64_t at = 12;
    while (at + 8 <= end) {
        std::uint8_t head[8];
        if (file.ReadAt(at, head, 8) < 8) break;
        if (!IsTag(head)) {
            chain.Broken = true;
            break;
        }
        TFileChunk chunk;
        chunk.Id.assign(reinterpret_cast<const char*>(head), 4);
        chunk.Start = at;
        chunk.Offset = at + 8;
        std::uint64_t size = big ? ReadBE32(head + 4) : ReadLE32(head + 4);
        // All ones stands for a size kept in the ds64 chunk instead. With no entry there for this
        // chunk, the value stays as it is.
        if (ds64 && ds64->present && size == 0xFFFFFFFF) {
            if (SameTag(chunk.Id, "data", true)) {
                size = ds64->dataSize;
            } else {
                for (const auto& [id, tableSize] : ds64->table)
                    if (id == chunk.Id) size = tableSize;
            }
        }
        if (ds64 && chain.Chunks.empty() && chunk.Id == "ds64") {
            // RF64 and BW64: the 64-bit sizes of the RIFF form, the data chunk and others.
            std::uint8_t body[28];
            if (size >= 28 && file.ReadAt(chunk.Offset, body, 28) == 28) {
                ds64->present = true;
                ds64->dataSize = ReadLE64(body + 8);
                const std::uint32_t entries = ReadLE32(body + 24);
                // Entries are 12 bytes each and must lie inside the chunk: a size of 52 leaves
                // room for (52 - 28) / 12 = 2. At most 64 are read, whatever the count claims.
                for (std::uint32_t i = 0; i < entries && 28 + 12 * (i + 1) <= size && i < 64; ++i) {
                    std::uint8_t entry[12];
                    if (file.ReadAt(chunk.Offset + 28 + 12 * i, entry, 12) < 12) break;
                    ds64->table.emplace_back(std::string(reinterpret_cast<const char*>(entry), 4),
                                             ReadLE64(entry + 4));
                }
            }
        }
        chunk.Claimed = size;
        // Cannot wrap, as the loop condition ensures that at + 8 is not past end. A chunk claiming
        // 150 bytes with 100 left gets Size 100 and keeps Claimed 150.
        const std::uint64_t held = end - chunk.Offset;
        chunk.Size = size < held ? size : held;
        chain.Chunks.push_back(chunk);
        if (size > held) {
            // Only the sound data may run short: a recording cut off, a streaming writer.
            if (!SameTag(chunk.Id, dataTag, ignoreCase)) chain.Broken = true;
            break;
        }
        // An odd size is followed by a pad byte that the size does not count: offset 20 and size 5
        // lead to 26.
        at = chunk.Offset + size + (size & 1);
    }
    return chain;
}

} // namespace

std::string LoadRefusalText(const std::string& fileName, const std::string& reason) {
    return "Could not load the file '" + std::filesystem::path(fileName).filename().string() + "': " + reason;
}

const TFileChunk* TChunkChain::Find(const char* id) const {
    // The first of several equal tags wins. The pointer goes into Chunks, so it lasts only as long
    // as the chain stays unchanged.
    for (const TFileChunk& chunk : Chunks)
        if (SameTag(chunk.Id, id, !Aiff)) return &chunk;
    return nullptr;
}

// Only payload bytes that the file holds count: chunk headers, pad bytes and a claimed part beyond
// the end are outside.
bool TChunkChain::Inside(std::uint64_t offset) const {
    for (const TFileChunk& chunk : Chunks)
        if (offset >= chunk.Offset && offset < chunk.Offset + chunk.Size) return true;
    return false;
}

TChunkChain WaveChunks(InputFile& file) {
    std::uint8_t head[12];
    if (file.ReadAt(0, head, 12) < 12 || std::memcmp(head + 8, "WAVE", 4) != 0) return {};
    const bool riff = std::memcmp(head, "RIFF", 4) == 0;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
    if (!riff && !rf64) return {};
    Ds64 ds64;
    // Only the 64-bit forms get a Ds64; in plain RIFF a size of all ones is taken literally.
    TChunkChain chain = Walk(file, false, "data", true, rf64 ? &ds64 : nullptr);
    chain.Valid = true;
    return chain;
}

TChunkChain AiffChunks(InputFile& file) {
    std::uint8_t head[12];
    if (file.ReadAt(0, head, 12) < 12 || std::memcmp(head, "FORM", 4) != 0) return {};
    const bool aiff = std::memcmp(head + 8, "AIFF", 4) == 0;
    const bool aiffc = std::memcmp(head + 8, "AIFC", 4) == 0;
    if (!aiff && !aiffc) return {};
    TChunkChain chain = Walk(file, true, "SSND", false, nullptr);
    // Valid says only that the form was recognised; Broken may be set as well.
    chain.Valid = true;
    chain.Aiff = true;
    chain.AiffC = aiffc;
    return chain;
}

} // namespace morvadel
