// Sound files as today's tools write them: SoX, ffmpeg and libsndfile's sndfile-convert
// make each flavour from one stereo signal, and every sample we read is compared with
// the decoding of SoX (ffmpeg's where SoX cannot read the container). Then many of them
// converted at once by morvadel-cli. Skips without the tools, unless CI=true.

#include "audio/SampleStream.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/Skip.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace morvadel {
namespace {

using testing::RunProcess;
using testing::TempFolder;

// Has SoX, ffmpeg and sndfile-convert write one stereo signal in many containers and encodings,
// and checks our reading of each against an outside decoder. Flavours() is the table: each row has
// the command that makes the file, the decoder to trust for it and the expected record. The
// parameterised test fills in the paths, runs the command, reads the file through OpenSoundFile,
// turns both decodings into doubles of full scale 1.0 and looks for the largest difference. A last
// test uses the same fixture to convert a folder with morvadel-cli.
bool Have(const char* tool, const char* versionFlag) { return RunProcess({tool, versionFlag}).status == 0; }

// The rows are written by position, so the order of the fields matters: a new field belongs at the
// end, with a default.
struct Flavour {
    const char* name;
    std::vector<std::string> make;   // "$SRC" and "$OUT" stand for the source and the file made
    const char* file;
    const char* decoder = "sox";     // whose decoding the samples are compared with
    // SoX works in steps of 1 / 2^31, about 4.7e-10, so 1e-9 leaves room for two of them.
    double tolerance = 1e-9;         // largest difference per sample, full scale 1.0
    // 1 is PCM and 3 is floating point, as in WAV files; 0 leaves the check out, and the same goes
    // for bits.
    std::int32_t formatTag = 0;      // what the record says, when a row checks it
    std::int32_t bits = 0;
};

void PrintTo(const Flavour& f, std::ostream* os) { *os << f.name; }

// Lossless rows are exact up to SoX's own 32-bit integer step; lossy ones differ by the
// decoders' rounding.
constexpr double kLossy = 2e-3;

// Builds argument lists only and runs none of them, so the table can be made while the tests are
// being registered, before SetUp has looked for the tools.
std::vector<Flavour> Flavours() {
    const std::vector<std::string> sox = {"sox", "-D", "$SRC"};
    // SoX applies options to the file that follows them, so these must stand between $SRC and $OUT
    // to describe the output.
    const auto Sox = [&](std::vector<std::string> options) {
        std::vector<std::string> argv = sox;
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("$OUT");
        return argv;
    };
    // ffmpeg likewise takes options after -i as meant for the output; -y stops it from asking
    // before it overwrites a file.
    const auto Ffmpeg = [](std::vector<std::string> options) {
        std::vector<std::string> argv = {"ffmpeg", "-loglevel", "error", "-y", "-i", "$SRC"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("$OUT");
        return argv;
    };
    // sndfile-convert wants its options ahead of both file names.
    const auto Sndfile = [](std::vector<std::string> options) {
        std::vector<std::string> argv = {"sndfile-convert"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("$SRC");
        argv.push_back("$OUT");
        return argv;
    };
    // Mu-law and A-law rows expect 16-bit PCM because the reader expands them, and Ogg rows 32-bit
    // float. The FLAC made by ffmpeg without a sample format keeps the source's 24 bits. The tag
    // rows put long texts and the word "data" into the metadata, which a reader looking for those
    // letters instead of stepping from chunk to chunk would take for the sound.
    return {
        {"SoxWav8", Sox({"-b", "8", "-e", "unsigned"}), "x.wav", "sox", 1e-9, 1, 8},
        {"SoxWav16", Sox({"-b", "16"}), "x.wav", "sox", 1e-9, 1, 16},
        {"SoxWav24", Sox({"-b", "24"}), "x.wav", "sox", 1e-9, 1, 24},
        {"SoxWav32", Sox({"-b", "32", "-e", "signed"}), "x.wav", "sox", 1e-9, 1, 32},
        {"SoxWavFloat", Sox({"-b", "32", "-e", "floating-point"}), "x.wav", "sox", 1e-9, 3, 32},
        {"SoxWavDouble", Sox({"-b", "64", "-e", "floating-point"}), "x.wav", "sox", 1e-9, 3, 64},
        {"SoxAiff8", Sox({"-b", "8"}), "x.aiff", "sox", 1e-9, 1, 8},
        {"SoxAiff16", Sox({"-b", "16"}), "x.aiff", "sox", 1e-9, 1, 16},
        {"SoxAiff24", Sox({"-b", "24"}), "x.aiff", "sox", 1e-9, 1, 24},
        // SoX writes no companded AIFF-C: asked for mu-law, it writes 8-bit NONE.
        {"SoxAifc8", Sox({"-t", "aifc", "-e", "u-law"}), "x.aif", "sox", 1e-9, 1, 8},
        {"SoxAifcFloat", Sox({"-t", "aifc", "-e", "floating-point", "-b", "32"}), "x.aif", "sox", 1e-9, 3, 32},
        {"SoxFlac16", Sox({"-b", "16"}), "x.flac", "sox", 1e-9, 1, 16},
        {"SoxFlac24", Sox({"-b", "24"}), "x.flac", "sox", 1e-9, 1, 24},
        {"SoxW64", Sox({"-b", "24"}), "x.w64", "sox", 1e-9, 1, 24},
        {"SoxOgg", Sox({}), "x.ogg", "sox", kLossy, 3, 32},
        {"FfmpegAiffSowt", Ffmpeg({"-c:a", "pcm_s16le"}), "x.aiff", "sox", 1e-9, 1, 16},
        {"FfmpegAiffFl32", Ffmpeg({"-c:a", "pcm_f32be"}), "x.aiff", "ffmpeg", 1e-9, 3, 32},
        {"FfmpegAiffFl64", Ffmpeg({"-c:a", "pcm_f64be"}), "x.aiff", "ffmpeg", 1e-9, 3, 64},
        // SoX reads no companded AIFF-C: ffmpeg decodes these.
        {"FfmpegAiffUlaw", Ffmpeg({"-c:a", "pcm_mulaw"}), "x.aiff", "ffmpeg", 1e-9, 1, 16},
        {"FfmpegAiffAlaw", Ffmpeg({"-c:a", "pcm_alaw"}), "x.aiff", "ffmpeg", 1e-9, 1, 16},
        {"FfmpegAiffTags", Ffmpeg({"-c:a", "pcm_s24be", "-write_id3v2", "1", "-metadata", "title=A long title " + std::string(400, 'x')}),
         "x.aiff", "sox", 1e-9, 1, 24},
        {"FfmpegWavBext", Ffmpeg({"-c:a", "pcm_s24le", "-write_bext", "1", "-metadata", "comment=data data data", "-metadata",
                                  "originator=data"}),
         "x.wav", "sox", 1e-9, 1, 24},
        {"FfmpegWavTags", Ffmpeg({"-c:a", "pcm_s16le", "-metadata", "title=data " + std::string(300, 't'), "-metadata", "artist=me"}),
         "x.wav", "sox", 1e-9, 1, 16},
        {"FfmpegWavFloat", Ffmpeg({"-c:a", "pcm_f32le"}), "x.wav", "sox", 1e-9, 3, 32},
        {"FfmpegRf64", Ffmpeg({"-c:a", "pcm_s16le", "-rf64", "always"}), "x.wav", "ffmpeg", 1e-9, 1, 16},
        {"FfmpegW64", Ffmpeg({"-c:a", "pcm_s16le"}), "x.w64", "sox", 1e-9, 1, 16},
        {"FfmpegCaf", Ffmpeg({"-c:a", "pcm_s24be"}), "x.caf", "ffmpeg", 1e-9, 1, 24},
        {"FfmpegFlac", Ffmpeg({"-c:a", "flac"}), "x.flac", "sox", 1e-9, 1, 24},
        {"SndfileAiff24", Sndfile({"-pcm24"}), "x.aiff", "sox", 1e-9, 1, 24},
        {"SndfileAifcFloat", Sndfile({"-float32"}), "x.aiff", "sox", 1e-9, 3, 32},
        {"SndfileAifcUlaw", Sndfile({"-ulaw"}), "x.aiff", "ffmpeg", 1e-9, 1, 16},
        {"SndfileAifcAlaw", Sndfile({"-alaw"}), "x.aiff", "ffmpeg", 1e-9, 1, 16},
        {"SndfileRf64", Sndfile({"-pcm24"}), "x.rf64", "ffmpeg", 1e-9, 1, 24},
        {"SndfileCaf", Sndfile({"-pcm16"}), "x.caf", "ffmpeg", 1e-9, 1, 16},
        {"SndfileW64", Sndfile({"-pcm32"}), "x.w64", "sox", 1e-9, 1, 32},
        {"SndfileFlac", Sndfile({"-pcm16"}), "x.flac", "sox", 1e-9, 1, 16},
        {"SndfileOgg", Sndfile({"-vorbis"}), "x.ogg", "sox", kLossy, 3, 32},
    };
}

// Our samples as doubles, full scale 1.0.
std::vector<double> AsDoubles(const TAudioInfo& info, const std::vector<std::uint8_t>& bytes) {
    const std::size_t width = static_cast<std::size_t>(info.BitsPerSample / 8);
    std::vector<double> out(bytes.size() / width);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = bytes.data() + i * width;
        // memcpy is used because a sample need not lie at an address aligned for a float.
        if (info.FormatTag == 3 && width == 4) {
            float f;
            std::memcpy(&f, p, 4);
            out[i] = f;
        } else if (info.FormatTag == 3) {
            std::memcpy(&out[i], p, 8);
        } else if (width == 1) {
            // 8-bit samples are unsigned with silence at 128: 0 gives -1.0 and 255 gives 127 /
            // 128.
            out[i] = (p[0] - 128) / 128.0;
        } else {
            // The highest byte comes last and carries the sign, so it alone is read as signed; the
            // lower bytes are then added from the top down.
            std::int64_t v = static_cast<std::int8_t>(p[width - 1]);
            for (std::size_t b = width - 1; b-- > 0;) v = v * 256 + p[b];
            // Divides by 2^(bits - 1). The 24-bit sample 00 00 80 starts as -128, becomes -8388608
            // after two more bytes, and over 2^23 gives -1.0.
            out[i] = static_cast<double>(v) / std::ldexp(1.0, static_cast<int>(8 * width - 1));
        }
    }
    return out;
}

// Has the chosen tool write 64-bit little-endian floats to its standard output and copies them
// into doubles, which relies on a little-endian machine. A tool that fails gives an empty vector,
// which the caller has to check for.
std::vector<double> Decoded(const std::string& decoder, const std::string& file) {
    const testing::ProcessResult run =
        decoder == "sox" ? RunProcess({"sox", "-D", file, "-t", "raw", "-e", "floating-point", "-b", "64", "-L", "-"})
                         : RunProcess({"ffmpeg", "-loglevel", "error", "-i", file, "-f", "f64le", "-"});
    std::vector<double> out(run.status == 0 ? run.out.size() / 8 : 0);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!out.empty()) std::memcpy(out.data(), run.out.data(), out.size() * 8);
    return out;
}

class ToolFiles : public ::testing::TestWithParam<Flavour> {
protected:
    // Must not call GetParam(): ManyFilesConvertIntoAFolder is a plain TEST_F on this fixture and
    // runs without a parameter, where GoogleTest would stop the program.
    void SetUp() override {
        MORVADEL_REQUIRE(Have("sox", "--version"), "sox is missing");
        MORVADEL_REQUIRE(Have("ffmpeg", "-version"), "ffmpeg is missing");
        // Run without arguments the tool may well end with an error status; any status from zero
        // up is enough to count it as present.
        MORVADEL_REQUIRE(Have("sndfile-convert", "--version") || RunProcess({"sndfile-convert"}).status >= 0,
                         "sndfile-convert is missing");
        // 0.3 s of two tones in stereo at 44100 Hz, 24-bit, near full scale.
        source_ = (folder_ / "source.wav").string();
        // -n means no input file; synth makes the tones, one for each channel, so swapped channels
        // would show. The gain of -1 dB brings the peak to about 0.89, and 0.3 s gives 13230
        // frames.
        ASSERT_EQ(RunProcess({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "24", source_, "synth", "0.3", "sine",
                              "440", "sine", "1230", "gain", "-1"})
                      .status,
                  0);
    }
    TempFolder folder_{"toolfiles"};
    std::string source_;
};

TEST_P(ToolFiles, ReadSampleForSampleAsSoxDecodesThem) {
    const Flavour& f = GetParam();
    const std::string file = (folder_ / f.file).string();
    std::vector<std::string> argv;
    // Only a whole argument is replaced, so a placeholder inside a longer argument would reach the
    // tool as it stands.
    for (std::string a : f.make) argv.push_back(a == "$SRC" ? source_ : a == "$OUT" ? file : a);
    const testing::ProcessResult made = RunProcess(argv);
    // A tool built without some encoder is handled like a missing tool and not as an error of our
    // reader.
    MORVADEL_REQUIRE(made.status == 0, f.name + std::string(" could not be made: ") + made.Describe());

    TAudioInfo info;
    std::unique_ptr<SampleSource> samples;
    const HandlerResult opened = OpenSoundFile(SoundFormats(), file, info, samples);
    ASSERT_TRUE(opened.IsDone()) << opened.message;
    if (f.formatTag) {
        EXPECT_EQ(info.FormatTag, f.formatTag);
    }
    if (f.bits) {
        EXPECT_EQ(info.BitsPerSample, f.bits);
    }
    EXPECT_EQ(info.Channels, 2);
    // SampleCount covers both channels: 13230 frames are 26460 samples, or 79380 bytes at 24 bits.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.SampleCount) * static_cast<std::size_t>(info.BitsPerSample / 8));
    // Read counts in samples, not bytes, and has to deliver all of them in this one call.
    ASSERT_EQ(samples->Read(bytes.data(), static_cast<std::size_t>(info.SampleCount)), static_cast<std::size_t>(info.SampleCount));
    const std::vector<double> ours = AsDoubles(info, bytes);
    const std::vector<double> theirs = Decoded(f.decoder, file);
    ASSERT_FALSE(theirs.empty()) << f.decoder << " could not decode " << file;
    // The loop below indexes both vectors by the length of ours, so the lengths must agree first.
    ASSERT_EQ(ours.size(), theirs.size());
    double worst = 0;
    std::size_t at = 0;
    // Keeps the largest difference and its place, so that a failure names one sample instead of
    // thousands. Comparing the tolerance with kLossy exactly works because the lossy rows hold
    // that very constant.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // A lossy decoder's floats may pass full scale where SoX's 16-bit decoding clips.
        const double mine = f.tolerance == kLossy ? std::clamp(ours[i], -1.0, 32767.0 / 32768) : ours[i];
        if (std::fabs(mine - theirs[i]) > worst) {
            worst = std::fabs(mine - theirs[i]);
            at = i;
        }
    }
    EXPECT_LE(worst, f.tolerance) << "sample " << at << ": " << ours[at] << " against " << theirs[at];
}

INSTANTIATE_TEST_SUITE_P(Made, ToolFiles, ::testing::ValuesIn(Flavours()),
                         [](const auto& p) { return std::string(p.param.name); });

// Many files at once: each keeps its base name in the folder, a file that fails is named
// while the others are written, and the exit status says that one failed.
TEST_F(ToolFiles, ManyFilesConvertIntoAFolder) {
    const auto in = folder_ / "in";
    std::filesystem::create_directories(in);
    for (const char* name : {"a.aiff", "b.flac", "c.wav"})
        ASSERT_EQ(RunProcess({"sox", "-D", source_, "-b", "16", (in / name).string()}).status, 0);
    // The name ends in .wav, so the file is tried like the others and fails only by its content.
    testing::WriteText(in / "d.wav", "not a sound\n");
    // The folder is not created here; the files expected in it below show that the command makes
    // it.
    const auto out = folder_ / "out";
    const testing::ProcessResult run = RunProcess({MORVADEL_CLI, "convert", in.string(), out.string(), "--to", "fzv"});
    // One bad file among four is enough for status 1, although the other three are written.
    EXPECT_EQ(run.status, 1) << run.Describe();
    EXPECT_NE(run.err.find("'d.wav': not a sound file"), std::string::npos) << run.err;
    for (const char* name : {"a.fzv", "b.fzv", "c.fzv"}) {
        TAudioInfo info;
        std::unique_ptr<SampleSource> samples;
        ASSERT_TRUE(OpenSoundFile(SoundFormats(), (out / name).string(), info, samples)) << name;
        // The stereo source becomes one channel, so its 13230 frames count once: they need 26
        // blocks of 512 samples, which is 13312.
        EXPECT_EQ(info.SampleCount, 13312) << name;   // 13230 frames, whole kilobytes
    }
    EXPECT_FALSE(std::filesystem::exists(out / "d.fzv"));

    // With a file as the target the format comes from its extension, so an unknown one is refused.
    const testing::ProcessResult unknown = RunProcess({MORVADEL_CLI, "convert", (in / "c.wav").string(), (out / "x.xyz").string()});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no format saves \".xyz\""), std::string::npos) << unknown.err;
}

} // namespace
} // namespace morvadel
