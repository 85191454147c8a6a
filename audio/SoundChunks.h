#pragma once
// The chunk chains of RIFF WAVE (also RF64 and BW64) and AIFF / AIFF-C files, walked
// through the whole file from their headers, so that chunks of any number and size
// (LIST, bext, JUNK, iXML, ID3, MARK, INST, APPL...) are stepped over, and the bytes
// inside a chunk are never taken for a tag.

#include "audio/HandlerFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvadel {

//! One chunk of a chain.
struct TFileChunk {
    std::string Id;              // the four bytes of its tag as they stand
    std::uint64_t Start = 0;     // offset of its header
    std::uint64_t Offset = 0;    // offset of its body
    std::uint64_t Size = 0;      // bytes of its body that the file holds
    std::uint64_t Claimed = 0;   // bytes its size field (or ds64) claims
};

//! The chunks of one file in file order.
struct TChunkChain {
    bool Valid = false;        // the file begins with a header of its kind
    bool Broken = false;       // the walk met a chunk that cannot be (a tag that is no
                               // text, or a chunk running past the end of the file that
                               // is not the sound data), and stopped there
    bool Aiff = false;
    bool AiffC = false;        // FORM type "AIFC"
    std::vector<TFileChunk> Chunks;

    //! The first chunk whose tag is id (WAV tags compared without regard to case), or null.
    const TFileChunk* Find(const char* id) const;
    //! True when offset lies inside the body of a chunk the walk accounted for, so a tag
    //! found there is not one.
    bool Inside(std::uint64_t offset) const;
};

//! A loader's refusal of a file it knows but cannot take: "Could not load the file
//! 'name': reason", with the name without its folder.
std::string LoadRefusalText(const std::string& fileName, const std::string& reason);

//! Walks a RIFF, RF64 or BW64 WAVE file's chain from offset 12. Sizes that RF64 and BW64
//! keep in their ds64 chunk are used. The data chunk may claim more than the file holds
//! (a recording cut short, a streaming writer's 0xFFFFFFFF): Size is then what is there
//! and the walk ends with it.
TChunkChain WaveChunks(InputFile& file);
//! Walks a FORM AIFF or AIFC file's chain from offset 12; an SSND chunk may run past the
//! end of the file as WAV's data chunk may.
TChunkChain AiffChunks(InputFile& file);

} // namespace morvadel
