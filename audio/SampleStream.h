#pragma once
// A sound's samples handed over a slice at a time, so that a conversion from file to
// file never holds the whole sound: a loader's opener reads a file's header and returns
// a source of its samples; a saver pulls its samples from a source, whether that reads
// a file or a block already in memory.

#include "audio/Audio.h"
#include "audio/HandlerFiles.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace morvadel {

//! Bytes of samples a saver or a source works on at a time: small enough that memory
//! stays flat and a slice stays in the cache while it is converted, large enough that
//! each read and write costs little (on the benchmark, reads of 1 MB were never slower
//! than reads of 256 kB, and at times twice as fast).
inline constexpr std::size_t kSliceBytes = std::size_t{1} << 20;

//! Interleaved samples in the sample buffer layout, read front to back.
class SampleSource {
public:
    //! A source of samples of width bytes each.
    explicit SampleSource(std::size_t width) : width_(width) {}
    virtual ~SampleSource() = default;
    std::size_t Width() const { return width_; }
    //! Puts the next samples, up to count, into dest; returns how many. Fewer than asked
    //! only at the end of the sound or where its file ended early.
    virtual std::size_t Read(std::uint8_t* dest, std::size_t count) = 0;
    //! Appends the next samples, up to count, to out as they are; returns how many. Fewer
    //! than asked at the end of the sound, where its file ended early or where a write
    //! failed (out's Commit then fails). Slice by slice through Read unless a source can
    //! do better.
    virtual std::size_t CopyTo(OutputFile& out, std::size_t count);

protected:
    const std::size_t width_;
};

//! Reads exactly count samples of the sound in fileName; throws std::runtime_error
//! naming the file when it ended before them.
void ReadSamples(SampleSource& source, std::uint8_t* dest, std::size_t count, const std::string& fileName);
//! Appends exactly count samples of the sound in fileName to out as they are; throws like
//! ReadSamples when the file ended before them. False when a write failed.
bool CopySamples(SampleSource& source, OutputFile& out, std::size_t count, const std::string& fileName);

//! The samples of a block in memory that info describes.
class MemorySource final : public SampleSource {
public:
    MemorySource(const std::uint8_t* block, const TAudioInfo& info);
    std::size_t Read(std::uint8_t* dest, std::size_t count) override;
    //! Straight from the block.
    std::size_t CopyTo(OutputFile& out, std::size_t count) override;

private:
    const std::uint8_t* at_;
    std::size_t left_;
};

//! Samples that a file holds as one run of count samples of width bytes from offset.
//! `turn`, when given, puts each slice into the buffer layout in place as it arrives.
class FileSource final : public SampleSource {
public:
    using TurnProc = void (*)(std::uint8_t* samples, std::size_t count, std::size_t width);
    FileSource(std::unique_ptr<InputFile> file, std::uint64_t offset, std::size_t width, std::size_t count,
               TurnProc turn = nullptr);
    std::size_t Read(std::uint8_t* dest, std::size_t count) override;
    //! From file to file without passing through this process, when nothing is turned.
    std::size_t CopyTo(OutputFile& out, std::size_t count) override;

private:
    std::unique_ptr<InputFile> file_;
    std::uint64_t offset_;
    std::size_t left_;
    TurnProc turn_;
};

//! Loads a whole sound through a format's opener: the record from the header, then every
//! sample into one new block. A file that ended early gives the samples it held.
HandlerResult LoadWhole(OpenProc open, const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer);

//! Saves the sound of a block in memory with a saver that pulls its samples.
HandlerResult SaveBlock(SaveProc save, const std::string& fileName, const TAudioInfo& info,
                        const std::uint8_t* block, Host& host);

//! Opens a sound file's header through the entry for its extension, or else through
//! every opener in table order until one does not decline, as a whole load would. A file
//! error is a failure with its text.
HandlerResult OpenSoundFile(const TFormatTable& formats, const std::string& fileName, TAudioInfo& info,
                            std::unique_ptr<SampleSource>& samples);

//! Saves the sound that samples hold through the save entry for fileName's extension:
//! declined when there is none; failed, with its text, when the name has no extension,
//! the saver refused or a file error arose.
HandlerResult SaveSoundFile(const TFormatTable& formats, const std::string& fileName, const TAudioInfo& info,
                            SampleSource& samples, Host& host);

//! Converts the sound file source into target, in the format target's extension names,
//! a slice at a time: what a load and a save would do, without holding the sound. A
//! source that no loader takes fails with the load's text; declined when no saver
//! takes the target's extension.
HandlerResult ConvertSoundFile(const TFormatTable& formats, const std::string& source, const std::string& target,
                               Host& host);

} // namespace morvadel
