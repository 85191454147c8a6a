/*
 * Moves samples from a source to memory or to an output file, and picks the handler that opens or
 * saves a sound by its file extension. An opener gives a record and a SampleSource; the saver then
 * pulls from that source through Read or CopyTo, whose counts are in samples, not bytes. Each
 * source keeps its own position, so a call goes on where the last one stopped, and a count below
 * the one asked for means that the source ended or a write failed.
 */
#include "audio/SampleStream.h"

#include "audio/Sound.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

namespace morvadel {

namespace {

[[noreturn]] void ThrowEndedEarly(const std::string& fileName) {
    throw std::runtime_error(FileErrorText("Could not read file", fileName, 0) + ": it ended before its samples did");
}

} // namespace

void ReadSamples(SampleSource& source, std::uint8_t* dest, std::size_t count, const std::string& fileName) {
    if (source.Read(dest, count) < count) ThrowEndedEarly(fileName);
}

// A short copy has two causes, told apart by the writer's error code: with none the source ran out
// and this throws, otherwise the write failed and false leaves the report to the caller.
bool CopySamples(SampleSource& source, OutputFile& out, std::size_t count, const std::string& fileName) {
    if (source.CopyTo(out, count) == count) return true;
    if (out.ErrorCode() == 0) ThrowEndedEarly(fileName);
    return false;
}

// The general way, through a buffer of at most kSliceBytes, or one sample if that is wider.
// Sources with direct access to their bytes override it.
std::size_t SampleSource::CopyTo(OutputFile& out, std::size_t count) {
    const std::size_t width = width_;
    if (width == 0) return 0;
    std::vector<std::uint8_t> slice(std::min(std::max<std::size_t>(kSliceBytes / width, 1), count) * width);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(slice.size() / width, count - done);
        const std::size_t got = Read(slice.data(), want);
        if (got == 0 || !out.Write(slice.data(), got * width)) break;
        done += got;
        if (got < want) break;
    }
    return done;
}

// The block is borrowed and must outlive the source. A null block or a count of 0 or less makes an
// empty source.
MemorySource::MemorySource(const std::uint8_t* block, const TAudioInfo& info)
    : SampleSource(static_cast<std::size_t>(std::max(info.BitsPerSample / 8, 0))),
      at_(block),
      left_(block && info.SampleCount > 0 ? static_cast<std::size_t>(info.SampleCount) : 0) {}

std::size_t MemorySource::Read(std::uint8_t* dest, std::size_t count) {
    count = std::min(count, left_);
    if (count == 0 || width_ == 0) return 0;
    std::memcpy(dest, at_, count * width_);
    at_ += count * width_;
    left_ -= count;
    return count;
}

std::size_t MemorySource::CopyTo(OutputFile& out, std::size_t count) {
    if (width_ == 0) return 0;
    count = std::min(count, left_);
    std::size_t done = 0;
    // In slices: the system takes a run of 1 MB writes faster than one huge one.
    while (done < count) {
        const std::size_t n = std::min(std::max<std::size_t>(kSliceBytes / width_, 1), count - done);
        if (!out.Write(at_, n * width_)) break;
        at_ += n * width_;
        left_ -= n;
        done += n;
    }
    return done;
}

FileSource::FileSource(std::unique_ptr<InputFile> file, std::uint64_t offset, std::size_t width,
                       std::size_t count, TurnProc turn)
    : SampleSource(width), file_(std::move(file)), offset_(offset), left_(width > 0 ? count : 0), turn_(turn) {}

std::size_t FileSource::Read(std::uint8_t* dest, std::size_t count) {
    count = std::min(count, left_);
    if (width_ == 0) return 0;
    // In slices, so that each is turned while it is still in the cache.
    const std::size_t slice = std::max<std::size_t>(kSliceBytes / width_, 1);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(slice, count - done);
        // The division drops a cut-off sample at the end of the file: 5 bytes at width 2 count as
        // 2 samples.
        const std::size_t got = file_->ReadAt(offset_, dest, want * width_) / width_;
        if (turn_) turn_(dest, got, width_);
        offset_ += got * width_;
        dest += got * width_;
        done += got;
        left_ -= got;
        if (got < want) {
            left_ = 0;  // the file ended early: nothing follows
            break;
        }
    }
    return done;
}

// Samples that need turn_ have to pass through memory, so they take the base class's way, which
// calls Read and has them turned there. Others go through the writer's CopyFrom.
std::size_t FileSource::CopyTo(OutputFile& out, std::size_t count) {
    if (turn_ || width_ == 0) return SampleSource::CopyTo(out, count);
    count = std::min(count, left_);
    const std::size_t done = static_cast<std::size_t>(out.CopyFrom(*file_, offset_, std::uint64_t{count} * width_) / width_);
    offset_ += std::uint64_t{done} * width_;
    left_ = done < count ? 0 : left_ - done;
    return done;
}

// buffer is set only at the end, so when the opener declines or this throws it keeps what it held.
HandlerResult LoadWhole(OpenProc open, const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer) {
    std::unique_ptr<SampleSource> samples;
    HandlerResult result = open(fileName, info, samples);
    if (!result.IsDone()) return result;
    const std::size_t count = static_cast<std::size_t>(std::max(info.SampleCount, 0));
    const std::size_t width = static_cast<std::size_t>(std::max(info.BitsPerSample / 8, 0));
    // A header may claim far more samples than its file holds (a compressed file's frame
    // count is only what the encoder wrote there): the block grows as the samples really
    // come, up to the count the header claims, instead of taking it all at once.
    constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 20;
    std::size_t capacity = std::min(count, std::max<std::size_t>(kFirstBlockBytes / std::max<std::size_t>(width, 1), 1));
    SampleBuffer block = AllocateSamples(capacity * width);
    if (!block) throw std::runtime_error(FileErrorText("Not enough memory to load", fileName, 0));
    std::size_t done = 0;
    for (;;) {
        done += samples->Read(block.get() + done * width, capacity - done);
        if (done < capacity || capacity == count) break;
        // Doubles, but never past count: 100,000,000 16-bit samples start at 33,554,432, go to
        // 67,108,864 and then to the full count. Comparing the difference keeps capacity * 2 from
        // exceeding count.
        const std::size_t grown = count - capacity > capacity ? capacity * 2 : count;
        auto* larger = static_cast<std::uint8_t*>(std::realloc(block.get(), std::max<std::size_t>(grown * width, 1)));
        if (!larger) throw std::runtime_error(FileErrorText("Not enough memory to load", fileName, 0));
        // realloc has already freed or reused the old block, so block must give up its pointer
        // without freeing it. When realloc fails, block still owns the old memory and frees it.
        [[maybe_unused]] std::uint8_t* moved = block.release();
        block.reset(larger);
        capacity = grown;
    }
    info.SampleCount = static_cast<std::int32_t>(done);
    buffer = std::move(block);
    return result;
}

HandlerResult SaveBlock(SaveProc save, const std::string& fileName, const TAudioInfo& info,
                        const std::uint8_t* block, Host& host) {
    MemorySource samples(block, info);
    return save(fileName, info, samples, host);
}

// A known extension tries its own loader only; otherwise the loaders are asked in table order
// until one does not decline. info and samples hold a sound only when the result is done, and are
// cleared in the other cases.
HandlerResult OpenSoundFile(const TFormatTable& formats, const std::string& fileName, TAudioInfo& info,
                            std::unique_ptr<SampleSource>& samples) {
    // Clears both outputs before each try, so that nothing a declining loader left behind reaches
    // the next.
    const auto attempt = [&](const TSoundFormats& entry) {
        info = TAudioInfo{};
        samples.reset();
        if (!entry.Opener) return HandlerResult::Declined();
        HandlerResult result = entry.Opener(fileName, info, samples);
        // A sound without its samples, or with a negative count, is not one to convert.
        if (result.IsDone() && (!samples || info.SampleCount < 0)) return HandlerResult::Declined();
        return result;
    };
    HandlerResult result = HandlerResult::Declined();
    try {
        const TAudioFormats& loaders = formats.LoadFormats();
        const int index = formats.FindLoadFormat(FileExtension(fileName));
        if (index >= 0) {
            result = attempt(loaders[static_cast<std::size_t>(index)]);
        } else {
            for (const TSoundFormats& entry : loaders)
                if (!(result = attempt(entry)).IsDeclined()) break;
        }
    } catch (const std::exception& error) {
        // A file error stops the search: the file is there but cannot be read.
        result = HandlerResult::Failed(error.what());
    }
    if (!result.IsDone()) {
        info = TAudioInfo{};
        samples.reset();
    }
    return result;
}

// An extension without a saver is declined, a name without an extension fails, and an exception
// thrown while saving comes back as a failure with its text.
HandlerResult SaveSoundFile(const TFormatTable& formats, const std::string& fileName, const TAudioInfo& info,
                            SampleSource& samples, Host& host) {
    const std::string extension = FileExtension(fileName);
    if (extension.empty()) return HandlerResult::Failed("No file extension is specified");
    const int index = formats.FindSaveFormat(extension);
    if (index < 0) return HandlerResult::Declined();
    const SaveProc saver = formats.SaveFormats()[static_cast<std::size_t>(index)].Handler;
    if (!saver) return HandlerResult::Declined();
    try {
        return saver(fileName, info, samples, host);
    } catch (const std::exception& error) {
        return HandlerResult::Failed(error.what());
    }
}

// A load that was declined comes back as a failure, so that a decline from here can only concern
// the saving side.
HandlerResult ConvertSoundFile(const TFormatTable& formats, const std::string& source, const std::string& target,
                               Host& host) {
    TAudioInfo info;
    std::unique_ptr<SampleSource> samples;
    const HandlerResult opened = OpenSoundFile(formats, source, info, samples);
    if (!opened) return HandlerResult::Failed(opened.Text(kCouldNotLoadText));
    return SaveSoundFile(formats, target, info, *samples, host);
}

} // namespace morvadel
