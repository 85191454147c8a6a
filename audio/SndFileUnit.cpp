/*
 * Reads sound files through libsndfile, bound at run time, and hands their samples on in the
 * little-endian buffer layout. OpenSndFile fetches the shared function table, opens the file,
 * picks a layout from its coding, fills the record and gives the open handle to an SndFileSource,
 * whose Read decodes a slice whenever its staged samples run out. LoadSndFile takes the same path
 * through LoadWhole. The table is filled once per process, and a handle exists only after that
 * succeeded, so code holding a handle does not check the table again.
 */
#include "audio/SndFileUnit.h"

#include "audio/SampleStream.h"
#include "audio/SoundChunks.h"
#include "audio/a_cnvrt.h"

#include <sndfile.h>

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace morvadel {

namespace {

// libsndfile is loaded when a file first needs it: most runs read only WAV, AIFF, TX16W
// and FZ files, and the library with its codecs takes some 2 ms to load at start.
struct SndFileApi {
    decltype(&::sf_open) open = nullptr;
    decltype(&::sf_close) close = nullptr;
    decltype(&::sf_seek) seek = nullptr;
    decltype(&::sf_command) command = nullptr;
    decltype(&::sf_readf_short) readShort = nullptr;
    decltype(&::sf_readf_int) readInt = nullptr;
    decltype(&::sf_readf_float) readFloat = nullptr;
    decltype(&::sf_readf_double) readDouble = nullptr;
    std::string error;   // why it could not be loaded; empty when it was
};

SndFileApi LoadSndFile() {
    SndFileApi api;
    // Never closed: its decoders may be in use until the program ends.
    void* library = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror gives its text once and then clears it, and it may give null, from which a
        // std::string must not be built.
        const char* why = ::dlerror();
        api.error = why ? why : "libsndfile.so.1 cannot be loaded";
        return api;
    }
    bool complete = true;
    auto resolve = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        complete = complete && function;
    };
    resolve(api.open, "sf_open");
    resolve(api.close, "sf_close");
    resolve(api.seek, "sf_seek");
    resolve(api.command, "sf_command");
    resolve(api.readShort, "sf_readf_short");
    resolve(api.readInt, "sf_readf_int");
    resolve(api.readFloat, "sf_readf_float");
    resolve(api.readDouble, "sf_readf_double");
    // The whole table is replaced, so pointers already found become null again, and OpenSndFile
    // can test open on behalf of them all.
    if (!complete) api = {.error = "libsndfile.so.1 lacks a function this program needs"};
    return api;
}

const SndFileApi& SndFile() {
    // The first call loads the library and later calls reuse the result; a failure is kept as
    // well, so it is not tried again in the same run.
    static const SndFileApi api = LoadSndFile();
    return api;
}

// How decoded samples are laid out in the buffer.
enum class Layout { kUnsigned8, kInt16, kInt24, kInt32, kFloat32, kFloat64 };

// Only the coding bits count; container and byte order are masked off. A 24-bit FLAC file carries
// SF_FORMAT_PCM_24 and gives kInt24, while 16-bit ALAC has no case of its own and falls to kInt16.
Layout LayoutOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return Layout::kUnsigned8;
    case SF_FORMAT_PCM_24: return Layout::kInt24;
    case SF_FORMAT_PCM_32: return Layout::kInt32;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32: return Layout::kFloat32;
    case SF_FORMAT_DOUBLE: return Layout::kFloat64;
    default: return Layout::kInt16;   // 16-bit PCM, the companded and ADPCM codings
    }
}

std::size_t WidthOf(Layout layout) {
    switch (layout) {
    case Layout::kUnsigned8: return 1;
    case Layout::kInt16: return 2;
    case Layout::kInt24: return 3;
    case Layout::kInt32:
    case Layout::kFloat32: return 4;
    case Layout::kFloat64: return 8;
    }
    return 2;
}

struct SndFileCloser {
    void operator()(SNDFILE* file) const { SndFile().close(file); }
};
using SndFileHandle = std::unique_ptr<SNDFILE, SndFileCloser>;

// Decodes whole frames a slice at a time; a caller may ask for any number of samples.
class SndFileSource final : public SampleSource {
public:
    SndFileSource(SndFileHandle file, Layout layout, int channels, std::size_t count)
        : SampleSource(WidthOf(layout)), file_(std::move(file)), layout_(layout), channels_(channels), left_(count) {
        // Eight bytes is the widest sample, so the slice size suits every layout: stereo gives
        // 1048576 / 8 / 2 = 65536 frames, which take 262144 bytes as 16-bit samples. The lower
        // bound of 1 keeps a frame when the channels are so many that the division gives 0.
        frames_ = std::max<std::size_t>(kSliceBytes / 8 / static_cast<std::size_t>(channels), 1);
        staged_.resize(frames_ * static_cast<std::size_t>(channels) * width_);
    }

    // Serves what is staged before decoding more and keeps the rest for the next call, so count
    // need not be a multiple of the channels: after 3 samples of a stereo sound the next call
    // starts at the second channel of the second frame.
    std::size_t Read(std::uint8_t* dest, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            if (next_ < end_) {
                const std::size_t n = std::min(end_ - next_, count - done);
                std::memcpy(dest + done * width_, staged_.data() + next_ * width_, n * width_);
                next_ += n;
                done += n;
                continue;
            }
            if (left_ == 0 || !Decode()) break;
        }
        return done;
    }

private:
    // Decodes the next frames into staged_ in the buffer layout; false at the end.
    bool Decode() {
        const auto channels = static_cast<std::size_t>(channels_);
        // Rounded up to whole frames, since the library decodes no part of a frame: 5 samples left
        // in stereo ask for 3 frames, and end_ is later cut from 6 to 5.
        const std::size_t frames = std::min(frames_, (left_ + channels - 1) / channels);
        const auto want = static_cast<sf_count_t>(frames);
        sf_count_t got = 0;
        std::uint8_t* out = staged_.data();
        switch (layout_) {
        case Layout::kUnsigned8:
        case Layout::kInt16: {
            shorts_.resize(frames * channels);
            got = SndFile().readShort(file_.get(), shorts_.data(), want);
            // A negative result is taken as 0 here, as the cast to an unsigned type would turn it
            // into a huge loop bound.
            const std::size_t n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * channels;
            for (std::size_t i = 0; i < n; ++i) {
                const auto v = static_cast<std::uint16_t>(shorts_[i]);
                if (layout_ == Layout::kUnsigned8) {
                    // The library scales 8-bit samples up to the high byte of a short; flipping
                    // the top bit moves silence from 0 to 0x80, so 0x8000 becomes 0x00 and 0x7F00
                    // becomes 0xFF.
                    out[i] = static_cast<std::uint8_t>((v >> 8) ^ 0x80);
                } else {
                    out[2 * i] = static_cast<std::uint8_t>(v);
                    out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
            break;
        }
        case Layout::kInt24:
        case Layout::kInt32: {
            ints_.resize(frames * channels);
            got = SndFile().readInt(file_.get(), ints_.data(), want);
            const std::size_t n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * channels;
            for (std::size_t i = 0; i < n; ++i) {
                const auto v = static_cast<std::uint32_t>(ints_[i]);
                if (layout_ == Layout::kInt24) {
                    // A 24-bit sample arrives in the upper three bytes of the int: 0x12345600 is
                    // stored as 56 34 12.
                    WriteLE16(out + 3 * i, v >> 8);
                    out[3 * i + 2] = static_cast<std::uint8_t>(v >> 24);
                } else {
                    WriteLE32(out + 4 * i, v);
                }
            }
            break;
        }
        case Layout::kFloat32: {
            floats_.resize(frames * channels);
            got = SndFile().readFloat(file_.get(), floats_.data(), want);
            const std::size_t n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * channels;
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t bits;
                std::memcpy(&bits, &floats_[i], 4);
                WriteLE32(out + 4 * i, bits);
            }
            break;
        }
        case Layout::kFloat64: {
            doubles_.resize(frames * channels);
            got = SndFile().readDouble(file_.get(), doubles_.data(), want);
            const std::size_t n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * channels;
            for (std::size_t i = 0; i < n; ++i) {
                std::uint64_t bits;
                std::memcpy(&bits, &doubles_[i], 8);
                WriteLE32(out + 8 * i, static_cast<std::uint32_t>(bits));
                WriteLE32(out + 8 * i + 4, static_cast<std::uint32_t>(bits >> 32));
            }
            break;
        }
        }
        // End of file and a decoding error look the same here. Clearing left_ makes the end final,
        // so later reads return 0 without calling the library again.
        if (got <= 0) {
            left_ = 0;
            return false;
        }
        next_ = 0;
        end_ = std::min(static_cast<std::size_t>(got) * channels, left_);
        left_ -= end_;
        return true;
    }

    SndFileHandle file_;
    Layout layout_;
    int channels_;
    // Samples, over all channels, that are still to be decoded; staged ones are already taken off.
    std::size_t left_;
    std::size_t frames_ = 0;
    std::vector<std::uint8_t> staged_;
    // next_ and end_ are sample indexes into staged_, not bytes or frames; when they are equal
    // nothing is staged.
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::vector<short> shorts_;
    std::vector<int> ints_;
    std::vector<float> floats_;
    std::vector<double> doubles_;
};

std::string MajorName(int format) {
    SF_FORMAT_INFO about{};
    about.format = format & SF_FORMAT_TYPEMASK;
    // This query needs no open file, hence the null handle, and returns 0 on success.
    if (SndFile().command(nullptr, SFC_GET_FORMAT_INFO, &about, sizeof about) == 0 && about.name) return about.name;
    return "Sound file";
}

// Frames of a file whose header gives no exact count (MPEG streams), counted by decoding.
sf_count_t CountFrames(SNDFILE* file, int channels) {
    std::vector<float> scratch(static_cast<std::size_t>(channels) * 16384);
    sf_count_t frames = 0;
    for (sf_count_t got; (got = SndFile().readFloat(file, scratch.data(), 16384)) > 0;) frames += got;
    // Counting has used up the stream, so it must go back to the first frame, or the source made
    // from this handle would start at the end.
    SndFile().seek(file, 0, SEEK_SET);
    return frames;
}

} // namespace

HandlerResult OpenSndFile(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples) {
    const SndFileApi& api = SndFile();
    if (!api.open)
        return HandlerResult::Failed(LoadRefusalText(fileName, "only libsndfile could read it, and it could not be loaded (" +
                                                                   api.error + ")"));
    SF_INFO about{};
    SndFileHandle file(api.open(fileName.c_str(), SFM_READ, &about));
    if (!file) return HandlerResult::Declined();
    const int major = about.format & SF_FORMAT_TYPEMASK;
    // WAV and AIFF files are the program's own loaders' to read or to decline.
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF || major == SF_FORMAT_RF64 ||
        major == SF_FORMAT_RAW)
        return HandlerResult::Declined();
    if (about.channels < 1) return HandlerResult::Failed(LoadRefusalText(fileName, "it has no channel"));
    if (about.samplerate <= 0)
        return HandlerResult::Failed(LoadRefusalText(fileName, "its sample rate cannot be (" +
                                                                   std::to_string(about.samplerate) + " Hz)"));
    const Layout layout = LayoutOf(about.format);
    sf_count_t frames = about.frames;
    // MPEG files are counted even when the library gives a length. Counting decodes the whole
    // sound, so opening a long file takes time.
    if (major == SF_FORMAT_MPEG || frames < 0 || frames == SF_COUNT_MAX) frames = CountFrames(file.get(), about.channels);
    const auto channels = static_cast<std::int64_t>(about.channels);
    // SampleCount is 32 bits wide, so a longer sound is cut at a whole frame. Dividing before
    // multiplying avoids overflow: stereo allows 2147483647 / 2 = 1073741823 frames, hence
    // 2147483646 samples.
    const std::int64_t count = std::min<std::int64_t>(frames, INT32_MAX / channels) * channels;

    info.FormatTag = layout == Layout::kFloat32 || layout == Layout::kFloat64 ? kFloatFormatTag : kPcmFormatTag;
    info.Channels = about.channels;
    info.SampleRate = about.samplerate;
    info.BitsPerSample = static_cast<std::int32_t>(WidthOf(layout) * 8);
    info.DataOffset = 0;
    info.SampleCount = static_cast<std::int32_t>(count);
    info.FileName = fileName;
    info.FormatName = MajorName(about.format);
    // The source takes over the handle, and the file stays open until the source is destroyed.
    samples = std::make_unique<SndFileSource>(std::move(file), layout, about.channels, static_cast<std::size_t>(count));
    return HandlerResult::Done();
}

HandlerResult LoadSndFile(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer) {
    return LoadWhole(OpenSndFile, fileName, info, buffer);
}

TFileFormat SndFileFormat() {
    TFileFormat format;
    format.Description = "FLAC, Ogg, CAF, W64 or MP3 Sound File";
    format.LoadExtensions = {"flac", "ogg", "oga", "opus", "caf", "w64", "mp3"};
    format.Opener = OpenSndFile;
    format.Loader = LoadSndFile;
    format.ListPatterns = {"FLAC", "OGG", "OGA", "OPUS", "CAF", "W64", "MP3"};
    return format;
}

} // namespace morvadel
