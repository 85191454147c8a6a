// morvadel-cli bank, extract and info as whole processes: a bank built from sounds and
// voice files gives back each voice as it was made, its SFZ instrument reads as the bank
// says, the limits are refused with their reason, and fzsim stores a built bank byte for
// byte.

#include "tests/integration/transfer/Harness.h"
#include "tests/support/Wav.h"

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <sstream>

namespace morvadel::testing {
namespace {

// The program path comes first and args follow unchanged, so a test names just the subcommand and
// its options. The exit status and both output streams come back in the result, and the caller
// checks them.
ProcessResult Cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv{MORVADEL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

// Gives interleaved 16-bit frames, low byte first, as WAV data needs them: frames * channels * 2
// bytes, with the same value in every channel of a frame. The peak of 16000 stays well inside the
// 16-bit range, so lround's result fits the cast. A value of -2 becomes FE FF; going through
// uint16_t keeps the shift off a negative number.
Bytes Sine(double hz, int rate, int channels, int frames) {
    Bytes out;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * hz * i / rate)));
        for (int c = 0; c < channels; ++c) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    }
    return out;
}

//! A 16-bit WAV file with a smpl chunk: one forward loop, a unity note.
Bytes WavWithLoop(int rate, const Bytes& frames, std::uint32_t start, std::uint32_t end, std::uint32_t note) {
    Bytes wav = PcmWav(rate, 1, 16, frames);
    // 8 bytes of chunk header, 36 of fixed fields and 24 for one loop make 68. Fields left at zero
    // matter too: loop type 0 is a forward loop and play count 0 repeats without end.
    Bytes smpl(8 + 36 + 24, 0);
    std::memcpy(smpl.data(), "smpl", 4);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) smpl[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The chunk size leaves out its own 8-byte header: 36 + 24 = 60. The offsets below count from
    // the chunk's start, so the unity note, 12 bytes into the data, is at 8 + 12 = 20.
    put(4, 60);
    put(20, note);
    // The loop count must agree with the single 24-byte loop record that follows at offset 44; its
    // start and end are at 52 and 56.
    put(36, 1);
    put(52, start);
    // The end is the last sample played, not one past it: 1000 to 2999 loops 2000 samples.
    put(56, end);
    wav.insert(wav.end(), smpl.begin(), smpl.end());
    // The RIFF size at byte 4 was written before the chunk was appended. It has to grow with the
    // file, or a reader that trusts it stops before the smpl chunk.
    const auto riff = static_cast<std::uint32_t>(wav.size() - 8);
    for (std::size_t i = 0; i < 4; ++i) wav[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return wav;
}

//! The regions of an SFZ file as an SFZ player reads them: headers in <>, opcodes
//! name=value (a sample name may hold blanks, up to the next opcode), comments from //;
//! a <group>'s opcodes are the defaults of its regions.
std::vector<std::map<std::string, std::string>> ReadSfz(const std::string& text) {
    std::vector<std::map<std::string, std::string>> regions;
    std::map<std::string, std::string> group;
    // Where the next opcode goes: the group's defaults, the newest region, or nowhere while null.
    std::map<std::string, std::string>* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto comment = line.find("//"); comment != std::string::npos) line.erase(comment);
        std::istringstream words(line);
        std::string word;
        // Starts as null on every line, so a value can go on over blanks but not over a line end.
        // "sample=My pad.wav lokey=0" gives sample "My pad.wav" and lokey "0"; a run of blanks
        // comes back as one.
        std::string* value = nullptr;
        while (words >> word) {
            if (word == "<region>") {
                // The region takes a copy of the group's opcodes, which its own then overwrite.
                // Growing the vector may move the earlier regions, so current is taken again right
                // after the push.
                regions.push_back(group);
                current = &regions.back();
            } else if (word == "<group>") {
                // A new group starts from nothing; regions already read keep their copies of the
                // old defaults.
                group.clear();
                current = &group;
            } else if (word.front() == '<') {
                // Opcodes under another header belong to no region and are passed over.
                current = nullptr;
            } else if (const auto eq = word.find('='); eq != std::string::npos && current) {
                value = &((*current)[word.substr(0, eq)] = word.substr(eq + 1));
            } else if (value) {
                *value += " " + word;
            }
        }
    }
    return regions;
}

//! The key=value lines of an info output.
std::map<std::string, std::string> InfoLines(const std::string& out) {
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    std::string line;
    // Splits at the first '=', so a value may hold more of them. Lines without one are skipped,
    // and a repeated key keeps its last value.
    while (std::getline(in, line))
        if (const auto eq = line.find('='); eq != std::string::npos) lines[line.substr(0, eq)] = line.substr(eq + 1);
    return lines;
}

// Sources that differ in what the bank must carry: loop.wav has a loop and a note at 36 kHz,
// pad.wav is stereo at a rate that --resample changes, and bass.fzv is a finished voice with a
// name of its own.
class VoicesCli : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(Path("loop.wav"), WavWithLoop(36000, Sine(440, 36000, 1, 5000), 1000, 2999, 64));
        WriteBytes(Path("pad.wav"), PcmWav(22050, 2, 16, Sine(220, 22050, 2, 6000)));
        WriteBytes(Path("low.wav"), PcmWav(9000, 1, 16, Sine(110, 9000, 1, 2000)));
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on
        // bass.fzv being there.
        ASSERT_EQ(Cli({"convert", Path("low.wav"), Path("bass.fzv"), "--voice-name", "BASS"}).status, 0);
    }
    std::string Path(const std::string& name) const { return (folder_.Path() / name).string(); }

    TempFolder folder_{"voices"};
};

// Compares extract with convert: a voice taken out of the bank must equal, byte for byte, the
// voice file convert makes from the same source with the same options. Voices are numbered from 1
// in the order the inputs were given.
TEST_F(VoicesCli, EachVoiceOfABuiltFullDumpComesOutAsTheVoiceItWasBuiltFrom) {
    ProcessResult built = Cli({"bank", Path("set.fzf"), Path("loop.wav"), Path("pad.wav"), Path("bass.fzv"),
                               "--resample", "--name", "SET", "--keys", "unity"});
    ASSERT_EQ(built.status, 0) << built.Describe();

    ProcessResult info = Cli({"info", Path("set.fzf")});
    ASSERT_EQ(info.status, 0) << info.Describe();
    std::map<std::string, std::string> lines = InfoLines(info.out);
    EXPECT_EQ(lines["DumpType"], "0");
    EXPECT_EQ(lines["Bank.1.Name"], "SET");
    EXPECT_EQ(lines["Bank.1.Voices"], "1,2,3");
    EXPECT_EQ(lines["Voice.1.Name"], "loop");
    EXPECT_EQ(lines["Voice.1.Loop"], "1000-2999");
    EXPECT_EQ(lines["Voice.2.SampleRate"], "18000") << "22050 Hz resampled to the FZ's 18 kHz";
    EXPECT_EQ(lines["Voice.2.Loop"], "none");
    EXPECT_EQ(lines["Voice.3.Name"], "BASS");
    EXPECT_EQ(lines["Voice.3.SampleRate"], "9000");

    // What convert makes of each source, under the name the bank gave it.
    ASSERT_EQ(Cli({"convert", Path("loop.wav"), Path("ref1.fzv"), "--resample", "--voice-name", "loop"}).status, 0);
    ASSERT_EQ(Cli({"convert", Path("pad.wav"), Path("ref2.fzv"), "--resample", "--voice-name", "pad"}).status, 0);
    // bass.fzv is its own reference, since it went into the bank as a voice file and must come out
    // unchanged, name included.
    const std::vector<std::string> references{Path("ref1.fzv"), Path("ref2.fzv"), Path("bass.fzv")};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string out = Path("out" + std::to_string(n) + ".fzv");
        ProcessResult extracted = Cli({"extract", Path("set.fzf"), std::to_string(n), out});
        ASSERT_EQ(extracted.status, 0) << extracted.Describe();
        EXPECT_TRUE(SameBytes(ReadBytes(out), ReadBytes(references[static_cast<std::size_t>(n - 1)])));
    }
    // And as a WAV: the loop and centre key in its smpl chunk.
    ASSERT_EQ(Cli({"extract", Path("set.fzf"), "1", Path("out1.wav")}).status, 0);
    // Replaces the map read from the dump, so the keys checked next can only come from the WAV.
    lines = InfoLines(Cli({"info", Path("out1.wav")}).out);
    EXPECT_EQ(lines["Loop"], "1000-2999");
    EXPECT_EQ(lines["UnityNote"], "64");
}

TEST_F(VoicesCli, TheSfzInstrumentCarriesTheBanksRangesKeysAndLoops) {
    ASSERT_EQ(Cli({"bank", Path("set.fzb"), Path("loop.wav"), Path("pad.wav"), Path("bass.fzv"), "--keys", "unity",
                   "--name", "SET"}).status, 0);
    ProcessResult sfz = Cli({"extract", Path("set.fzb"), "--sfz", Path("sfz")});
    ASSERT_EQ(sfz.status, 0) << sfz.Describe();
    const fs::path dir = folder_.Path() / "sfz";
    EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"01_loop.wav", "02_pad.wav", "03_BASS.wav", "bank1_SET.sfz"}));
    const auto regions = ReadSfz(ReadText(dir / "bank1_SET.sfz"));
    ASSERT_EQ(regions.size(), 3u);

    // The fields are text because they are compared with opcodes as written. An empty string
    // stands for an opcode that is absent, as looking up a missing key in the region's map gives
    // an empty string.
    struct Expected {
        const char* sample;
        const char* lokey;
        const char* hikey;
        const char* keycenter;
        const char* loopMode;
        const char* loopStart;
        const char* loopEnd;
    };
    // Centre keys 64 (the smpl note), 72 and 72 (no note: the voice's default): split at 68.
    const Expected expected[] = {
        {"01_loop.wav", "0", "68", "64", "loop_continuous", "1000", "2999"},
        {"02_pad.wav", "69", "127", "72", "no_loop", "", ""},
        {"03_BASS.wav", "69", "127", "72", "no_loop", "", ""},
    };
    // The midpoint of 64 and 72 is 68, so the first voice ends there and the next range starts at
    // 69. The two voices centred on 72 share 69 to 127, and the outer ranges reach keys 0 and 127.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A copy, because operator[] inserts missing keys and so cannot be used on the const list.
        auto region = regions[i];
        const Expected& e = expected[i];
        EXPECT_EQ(region["sample"], e.sample);
        EXPECT_TRUE(fs::exists(dir / region["sample"]));
        EXPECT_EQ(region["lokey"], e.lokey);
        EXPECT_EQ(region["hikey"], e.hikey);
        EXPECT_EQ(region["pitch_keycenter"], e.keycenter);
        EXPECT_EQ(region["lovel"], "1");
        EXPECT_EQ(region["hivel"], "127");
        EXPECT_EQ(region["loop_mode"], e.loopMode);
        EXPECT_EQ(region["loop_start"], e.loopStart);
        EXPECT_EQ(region["loop_end"], e.loopEnd);
        // The sample's own smpl chunk says the same.
        auto lines = InfoLines(Cli({"info", (dir / region["sample"]).string()}).out);
        // Tests the first character: "1000" gives "1000-2999", and an empty start expects no Loop
        // line at all. For a WAV info leaves the line out, where for a dump's voice it says
        // "none".
        EXPECT_EQ(lines["Loop"], *e.loopStart ? std::string(e.loopStart) + "-" + e.loopEnd : "");
    }
}

// One row of the limits table. The sign of inputs picks the file and its absolute value the number
// of copies: 65 is loop.wav 65 times, -1 is long.wav once.
struct BankRefusal {
    const char* label;
    std::vector<std::string> extra;   // after OUT
    int inputs;                       // copies of loop.wav, or of long.wav when negative
    int status;
    const char* message;
};
// GoogleTest finds this by its name and prints the label for a parameter instead of the struct's
// raw bytes.
void PrintTo(const BankRefusal& c, std::ostream* os) { *os << c.label; }
class BankRefused : public VoicesCli, public ::testing::WithParamInterface<BankRefusal> {};

// Status 1 goes with a bank beyond the limits and 2 with options that are wrong. The row that fits
// runs through the same checks: its empty message is found in any text, and its file must exist.
TEST_P(BankRefused, WithTheReasonAndNoFile) {
    const BankRefusal& c = GetParam();
    // 20 s at 36 kHz: 720000 samples, more than 1 MB (524288) holds, less than 2 MB.
    WriteBytes(Path("long.wav"), PcmWav(36000, 1, 16, Bytes(2 * 720000, 0)));
    std::vector<std::string> args{"bank", Path("out.fzb")};
    for (int i = 0; i < std::abs(c.inputs); ++i) args.push_back(Path(c.inputs < 0 ? "long.wav" : "loop.wav"));
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProcessResult r = Cli(args);
    EXPECT_EQ(r.status, c.status) << r.Describe();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(Path("out.fzb")), c.status == 0);
}

// The sample count in the message is of whole blocks of 512 samples: 720000 fills 1406.25, so 1407
// blocks or 720384 samples are needed, and 720384 - 524288 = 196096. At two bytes a sample that is
// 1.37 MB against 1.00 MB.
INSTANTIATE_TEST_SUITE_P(
    Limits, BankRefused,
    ::testing::Values(
        BankRefusal{.label = "SixtyFiveVoices", .extra = {}, .inputs = 65, .status = 1,
                    .message = "A bank holds at most 64 voices; 65 were given."},
        BankRefusal{.label = "MoreThanOneMegabyte", .extra = {}, .inputs = -1, .status = 1,
                    .message = "The bank needs 1.37 MB of wave memory, but the FZ holds 1.00 MB: it is 0.37 MB "
                               "(196096 samples) too large."},
        BankRefusal{.label = "FitsTwoMegabytes", .extra = {"--memory", "2"}, .inputs = -1, .status = 0, .message = ""},
        BankRefusal{.label = "KeysUnknown", .extra = {"--keys", "up"}, .inputs = 1, .status = 2,
                    .message = "--keys is spread or unity"},
        BankRefusal{.label = "BothRateOptions", .extra = {"--resample", "--rate", "9000"}, .inputs = 1, .status = 2,
                    .message = "--resample and --rate exclude each other"}));

// Both refusals name the same output file, so the one check at the end covers them both.
TEST_F(VoicesCli, ExtractRefusesAVoiceTheDumpDoesNotHoldAndAFileThatIsNoDump) {
    ASSERT_EQ(Cli({"bank", Path("one.fzb"), Path("loop.wav")}).status, 0);
    ProcessResult r = Cli({"extract", Path("one.fzb"), "2", Path("x.fzv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The dump holds voices 1 to 1, not '2'"), std::string::npos) << r.err;
    r = Cli({"extract", Path("loop.wav"), "1", Path("x.fzv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is no full or bank dump file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.fzv")));
}

class VoicesSend : public VoicesCli {
protected:
    // The JACK requirement comes before the sources are built. This override replaces the base
    // SetUp, which therefore has to be called by hand.
    void SetUp() override {
        MORVADEL_REQUIRE_JACK();
        VoicesCli::SetUp();
    }
};

TEST_F(VoicesSend, FzsimStoresABuiltBankByteForByte) {
    ASSERT_EQ(Cli({"bank", Path("set.fzb"), Path("loop.wav"), Path("bass.fzv"), "--resample"}).status, 0);
    // The arguments are built in a callback because the port names come from the fzsim process.
    // The ports cross over: what fzsim sends out is the program's input.
    Exchange exchange = RunExchange(folder_.Path(), {}, [&](const FzSimProcess& fz) {
        return std::vector<std::string>{"send", Path("set.fzb"), "--in", fz.OutPort(), "--out", fz.InPort()};
    });
    ASSERT_EQ(exchange.result.status, 0) << exchange.result.Describe();
    const fs::path stored = exchange.fz->SaveDir() / "received-1.fzb";
    ASSERT_TRUE(fs::exists(stored));
    EXPECT_TRUE(FileHolds(stored, ReadBytes(Path("set.fzb"))));
}

TEST_F(VoicesSend, ADumpFileBeyondTheMemoryIsRefusedBeforeAnythingGoesAndOneThatFitsSaysItsMidiTime) {
    // 20 s at 36 kHz: a bank that 2 MB holds and 1 MB does not.
    WriteBytes(Path("long.wav"), PcmWav(36000, 1, 16, Bytes(2 * 720000, 0)));
    // --memory 2 lets the bank be built; the send below leaves the option out and so meets the 1
    // MB limit.
    ASSERT_EQ(Cli({"bank", Path("big.fzb"), Path("long.wav"), "--memory", "2"}).status, 0);
    Exchange exchange = RunExchange(folder_.Path(), {}, [&](const FzSimProcess& fz) {
        return std::vector<std::string>{"send", Path("big.fzb"), "--in", fz.OutPort(), "--out", fz.InPort()};
    });
    EXPECT_EQ(exchange.result.status, 1) << exchange.result.Describe();
    EXPECT_NE(exchange.result.err.find("The bank needs 1.37 MB of wave memory, but the FZ holds 1.00 MB: it is 0.37 MB "
                                       "(196096 samples) too large."),
              std::string::npos) << exchange.result.err;
    EXPECT_TRUE(exchange.fz->Incoming().empty()) << "nothing was sent";

    ASSERT_EQ(Cli({"bank", Path("set.fzb"), Path("loop.wav"), Path("bass.fzv")}).status, 0);
    const ProcessResult info = Cli({"info", Path("set.fzb")});
    const std::size_t at = info.out.find("DumpSize=");
    ASSERT_NE(at, std::string::npos) << info.out;
    // "DumpSize=" is 9 characters long, so the value starts at at + 9 and runs to the line's end.
    // For "DumpSize=37" at 0 the newline is at 11, and 11 - 0 - 9 = 2 characters are taken.
    const std::string kilobytes = info.out.substr(at + 9, info.out.find('\n', at) - at - 9);
    // A folder of its own, so that the first fzsim's files cannot start this run early.
    exchange = RunExchange(folder_.Path() / "fits", {}, [&](const FzSimProcess& fz) {
        return std::vector<std::string>{"send", Path("set.fzb"), "--in", fz.OutPort(), "--out", fz.InPort()};
    });
    ASSERT_EQ(exchange.result.status, 0) << exchange.result.Describe();
    const std::size_t cost = exchange.result.err.find("Bank: " + kilobytes + " KB, ");
    ASSERT_NE(cost, std::string::npos) << exchange.result.err;
    // Searching from cost makes the time follow the size in the output; the time's own value is
    // left open.
    EXPECT_NE(exchange.result.err.find(" over MIDI\n", cost), std::string::npos) << exchange.result.err;
}

TEST_F(VoicesSend, ASoundIsResampledForTheSendAndOneTooLargeForTheMemoryIsRefusedBeforeIt) {
    WriteBytes(Path("cd.wav"), PcmWav(44100, 2, 16, Sine(440, 44100, 2, 22050)));
    Exchange exchange = RunExchange(folder_.Path(), {}, [&](const FzSimProcess& fz) {
        return std::vector<std::string>{"send", Path("cd.wav"), "--resample", "--in", fz.OutPort(), "--out", fz.InPort()};
    });
    ASSERT_EQ(exchange.result.status, 0) << exchange.result.Describe();
    // Half a second at 36 kHz: 18000 samples in 36 blocks.
    EXPECT_NE(exchange.result.err.find("Voice: 0.50 s at 36000 Hz, 18000 samples, 37 KB; about 25.8 s over MIDI\n"),
              std::string::npos) << exchange.result.err;
    const fs::path stored = exchange.fz->SaveDir() / "received-1.fzv";
    ASSERT_TRUE(fs::exists(stored));
    ProcessResult info = Cli({"info", stored.string()});
    // The stored voice is whole blocks: 18000 samples need 36 blocks of 512, which is 18432. With
    // the 1024 bytes ahead of the data that makes the 37 KB the send announced.
    EXPECT_NE(info.out.find("SampleRate=36000\nBitsPerSample=16\nDataOffset=1024\nSampleCount=18432\n"), std::string::npos)
        << info.out;

    // 20 s at 36 kHz: more than 1 MB. Refused before a message goes; with 2 MB it would fit.
    WriteBytes(Path("long.wav"), PcmWav(36000, 1, 16, Bytes(2 * 720000, 0)));
    exchange = RunExchange(folder_.Path(), {}, [&](const FzSimProcess& fz) {
        return std::vector<std::string>{"send", Path("long.wav"), "--in", fz.OutPort(), "--out", fz.InPort()};
    });
    // The excess is the same as for a bank of this one sound, since it takes the same 1407 blocks;
    // only the first words of the message differ.
    EXPECT_EQ(exchange.result.status, 1) << exchange.result.Describe();
    EXPECT_NE(exchange.result.err.find("The voice needs 1.37 MB of wave memory, but the FZ holds 1.00 MB: it is 0.37 MB "
                                       "(196096 samples) too large."),
              std::string::npos) << exchange.result.err;
    EXPECT_TRUE(exchange.fz->Incoming().empty()) << "nothing was sent";
}

} // namespace
} // namespace morvadel::testing
