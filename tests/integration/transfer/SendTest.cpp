// morvadel-cli send against fzsim over JACK: each kind of dump file arrives byte for
// byte with the request and header the FZ expects; a WAV goes as a temporary voice.

#include "Harness.h"
#include "tests/support/Wav.h"

#include "transfer/DumpFile.h"

#include <algorithm>
#include <unistd.h>

namespace morvadel::testing {
namespace {

using fzsim::Dump;

// Sends one file per call and keeps the simulator for the checks. MakeFile() writes the dump file,
// Send() plays it to a fresh simulator and leaves that in fz_, and the tests read what it stored
// in SaveDir() and what it logged. Each Send() replaces fz_, so anything needed from an earlier
// exchange has to be copied out first.
class SendTest : public ::testing::Test {
protected:
    void SetUp() override { MORVADEL_REQUIRE_JACK(); }

    // Ends the simulator before the temporary folder that holds its files is removed.
    void TearDown() override { fz_.reset(); }

    //! `morvadel-cli send file` with args to fzsim with fzOptions, its runs in runsIn
    //! (the test's folder when empty; a second exchange of a test needs a folder of its own).
    ProcessResult Send(const fs::path& file, const std::vector<std::string>& fzOptions,
                       const std::vector<std::string>& args, const fs::path& runsIn = {}) {
        Exchange exchange = RunExchange(runsIn.empty() ? dir_ : runsIn, fzOptions, [&](const FzSimProcess& fz) {
            // The file is the command's positional argument; the ports come last because they are
            // known only once the simulator exists.
            std::vector<std::string> all{"send", file.string()};
            all.insert(all.end(), args.begin(), args.end());
            all.insert(all.end(), {"--in", fz.OutPort(), "--out", fz.InPort()});
            return all;
        });
        fz_ = std::move(exchange.fz);
        return exchange.result;
    }

    //! A dump file as the program stores it: the dump with its file header.
    fs::path MakeFile(const std::string& name, const Dump& dump) {
        fs::path path = dir_ / name;
        WriteBytes(path, fzsim::DumpFileBytes(dump));
        return path;
    }

    // dir_ is initialised from folder_ and must be declared after it; fz_ comes last and is
    // therefore destroyed first.
    TempFolder folder_{"transfer"};
    fs::path dir_ = folder_.Path();
    std::unique_ptr<FzSimProcess> fz_;
};

// One successful send: the file to make, the options, and the messages the FZ must see. make is a
// plain function pointer, so the dump is built when the test runs and not when the table is set
// up.
struct SendCase {
    const char* label;
    const char* fileName;
    Dump (*make)();
    std::vector<std::string> fzOptions = {};
    std::vector<std::string> cliOptions = {};
    const char* request;
    const char* headerEnd;    // bytes 13 and 14 of the dump header, then F7
    const char* progress = "";   // the status text as the first block goes, or ""
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.label; }

class SendKind : public SendTest, public ::testing::WithParamInterface<SendCase> {};

// Follows one file to the FZ: what was stored first, then the order, timing and number of the
// messages. The same seeded dump serves for the file and for the expected block count.
TEST_P(SendKind, FzStoresTheFileByteForByte) {
    const SendCase& c = GetParam();
    Dump dump = c.make();
    fs::path file = MakeFile(c.fileName, dump);
    ProcessResult result = Send(file, c.fzOptions, c.cliOptions);
    ASSERT_EQ(result.status, 0) << result.err;

    // The simulator numbers what it stores, so 1 is the first dump it took, and the extension
    // follows from the dump's type, not from the name of the file sent.
    fs::path stored = fz_->SaveDir() / ("received-1" + DumpExtensionFor(dump.dumpType));
    ASSERT_TRUE(fs::exists(stored));
    EXPECT_TRUE(FileHolds(stored, ReadBytes(file)));
    EXPECT_TRUE(fs::exists(file)) << "a dump file is sent, not moved";

    auto messages = fz_->Messages();
    // Request, header and end are the least a send can consist of; the checks below index into the
    // list.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, c.request);
    // Any simulator option is taken to mean --ack-request, which puts the acknowledge at index 1
    // and moves the header to 2. A new case with another option needs this line changed.
    std::size_t header = c.fzOptions.empty() ? 1 : 2;   // after fzsim's acknowledge of the request
    ASSERT_GT(messages.size(), header);
    const std::string& h = messages[header].text;
    EXPECT_EQ(h.substr(0, 21), "in F0 44 02 00 70 70 ");
    // The last eight characters are three bytes with the spaces between them: the bank number, the
    // voice number and F7.
    EXPECT_EQ(h.substr(h.size() - 8), c.headerEnd) << h;
    // 10 ms of tolerance for the times in the log. Without the pause the header would follow the
    // request at once and this check would fail.
    EXPECT_GE(messages[header].us - messages[0].us, 790000) << "the header came before the 800 ms pause";
    EXPECT_EQ(messages.back().text, "in F0 44 02 00 70 71 F7");
    std::size_t blocks = std::count_if(messages.begin(), messages.end(), [](const LoggedMessage& m) {
        return m.text.rfind("in F0 44 02 00 70 74", 0) == 0;
    });
    // Each block carries 64 bytes, so a voice of 4 kB needs exactly 64 of them. A block sent twice
    // would show here even if the stored file were right.
    EXPECT_EQ(blocks, dump.data.size() / 64);
    if (*c.progress) {
        EXPECT_NE(result.err.find(std::string(c.progress) + "\n"), std::string::npos) << result.err;
    }
    EXPECT_NE(result.err.find("Ready\n"), std::string::npos);
}

// The request ends with the kind and the operation, 01 for load and 02 for merge; an effect goes
// as a load even with --merge. Numbers count from 0 on the wire: --to 5 puts 04 in the voice byte,
// --to 2 for a bank puts 01 in the bank byte, and an unset one is 7F. Progress counts the kB
// before the first block is sent, so a voice of wave size 3 starts at 4, and it shows the file's
// name rather than the voice's.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SendKind,
    ::testing::Values(
        SendCase{.label = "VoiceCurrent",
                 .fileName = "SENDV.fzv",
                 .make = [] { return fzsim::MakeVoice("SENDV", 3, 11); },
                 .request = "in F0 44 02 00 70 7F 7F 7F 01 01 F7",
                 .headerEnd = "7F 7F F7",
                 .progress = "Sending voice [ SENDV.fzv ],  4 kB left"},
        SendCase{.label = "VoiceTo5",
                 .fileName = "five.FZV",
                 .make = [] { return fzsim::MakeVoice("FIVE", 1, 12); },
                 .cliOptions = {"--to", "5"},
                 .request = "in F0 44 02 00 70 7F 7F 04 01 01 F7",
                 .headerEnd = "7F 04 F7",
                 .progress = "Sending voice [ five.FZV ],  2 kB left"},
        SendCase{.label = "BankTo2",
                 .fileName = "bank.fzb",
                 .make = [] { return fzsim::MakeBank("BANK", 2, 5, 13); },
                 .cliOptions = {"--to", "2"},
                 .request = "in F0 44 02 00 70 7F 01 7F 02 01 F7",
                 .headerEnd = "01 7F F7",
                 .progress = "Sending bank [ bank.fzb ],  5 kB left"},
        SendCase{.label = "FullLoad",
                 .fileName = "all.fzf",
                 .make = [] { return fzsim::MakeFull(2, 5, 3, 14); },
                 .request = "in F0 44 02 00 70 7F 7F 7F 00 01 F7",
                 .headerEnd = "7F 7F F7",
                 .progress = "Sending [ all.fzf ], 7 kB left"},
        SendCase{.label = "FullMerge",
                 .fileName = "all.fzf",
                 .make = [] { return fzsim::MakeFull(1, 1, 1, 15); },
                 .cliOptions = {"--merge"},
                 .request = "in F0 44 02 00 70 7F 7F 7F 00 02 F7",
                 .headerEnd = "7F 7F F7",
                 .progress = "Sending [ all.fzf ], 3 kB left"},
        SendCase{.label = "EffectMergeIsLoad",
                 .fileName = "fx.fze",
                 .make = [] { return fzsim::MakeEffect(0, 16); },
                 .cliOptions = {"--merge"},
                 .request = "in F0 44 02 00 70 7F 7F 7F 03 01 F7",
                 .headerEnd = "7F 7F F7"},
        SendCase{.label = "VoiceToAnFzThatAcknowledgesTheRequest",
                 .fileName = "ack.fzv",
                 .make = [] { return fzsim::MakeVoice("ACK", 2, 17); },
                 .fzOptions = {"--ack-request"},
                 .cliOptions = {"--channel", "1"},
                 .request = "in F0 44 02 00 70 7F 7F 7F 01 01 F7",
                 .headerEnd = "7F 7F F7"}),
    [](const auto& info) { return std::string(info.param.label); });

// 1000 samples of 16-bit mono at 36000 Hz.
std::vector<std::uint8_t> MakeWav(std::vector<std::int16_t>& samples) {
    samples.resize(1000);
    // The values rise from -16000 to 999 * 37 - 16000 = 20963, so both signs occur and all fit in
    // 16 bits. The sum is unsigned and wraps for small i; the cast brings back the negative value.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 37 - 16000);
    return PcmWav16(36000, samples);
}

// The program has to build a voice from the samples before it can send, so the checks go from the
// stored voice's size, name and header to its samples, and then to the cleaning up.
TEST_F(SendTest, WavGoesAsATemporaryVoiceThatIsRemovedAfterwards) {
    std::vector<std::int16_t> samples;
    fs::path wav = dir_ / "snare.wav";
    WriteBytes(wav, MakeWav(samples));
    ProcessResult result = Send(wav, {}, {"--voice-name", "SNARE"});
    ASSERT_EQ(result.status, 0) << result.err;

    auto stored = ReadBytes(fz_->SaveDir() / "received-1.fzv");
    // 1000 samples are 2000 bytes, which round up to 2 kB of wave; the kilobyte in front of them
    // makes 3.
    ASSERT_EQ(stored.size(), 3u * 1024);   // W = 2, K = 3
    // The name field has 12 characters, so "SNARE" is filled up with seven spaces.
    EXPECT_EQ(std::string(stored.begin() + 178, stored.begin() + 190), "SNARE       ");
    EXPECT_EQ(stored[177], 0);
    auto header = ParseFileHeader(stored.data() + kFileHeaderOffset);
    // An unreadable header gives an empty result, which must not be dereferenced below.
    ASSERT_TRUE(header);
    EXPECT_EQ(header->dumpType, kDumpVoice);
    EXPECT_EQ(header->voiceCount, 1);
    EXPECT_EQ(header->dumpSize, 3);
    EXPECT_EQ(header->waveSize, 2);
    // Samples begin at byte 1024, low byte first: sample 1 is made of bytes 1026 and 1027. The
    // last one ends at byte 3023, inside the 3072 asserted above.
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(static_cast<std::int16_t>(stored[1024 + 2 * i] | stored[1025 + 2 * i] << 8), samples[i]) << i;
    EXPECT_NE(result.err.find("Sending voice [ snare.wav ],  3 kB left\n"), std::string::npos) << result.err;

    // The temporary voice was made in the program's private temporary folder (inside
    // this test's TMPDIR) and is gone from it; the WAV stays.
    EXPECT_TRUE(fs::is_directory(dir_ / "tmp" / ("morvadel-" + std::to_string(geteuid()))));
    // Counts in all subfolders, because the name of the folder the voice was made in is not known
    // here.
    std::size_t left = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "tmp"))
        left += entry.path().filename() == "tmp.fzv";
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(fs::exists(wav));
}

struct SendFailureCase {
    const char* label;
    std::vector<std::string> fzOptions;
    const char* message;
};

// Shows the label instead of raw bytes when a case fails.
void PrintTo(const SendFailureCase& c, std::ostream* os) { *os << c.label; }

class SendFailure : public SendTest, public ::testing::WithParamInterface<SendFailureCase> {};

// All cases send the same voice of 64 blocks, so the places in the table, blocks 3 and 10, lie
// well inside the dump.
TEST_P(SendFailure, EndsWithItsMessageAndStatus1) {
    const SendFailureCase& c = GetParam();
    fs::path file = MakeFile("fail.fzv", fzsim::MakeVoice("FAIL", 3, 21));
    ProcessResult result = Send(file, c.fzOptions, {});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find(std::string(c.message) + "\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Ready\n"), std::string::npos);
    // A broken-off dump must not count as stored, and the user's file must survive the failure.
    EXPECT_FALSE(fs::exists(fz_->SaveDir() / "received-1.fzv"));
    EXPECT_TRUE(fs::exists(file));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendFailure,
    ::testing::Values(
        // The FZ refuses every copy of block 3: the third error ends the send.
        SendFailureCase{.label = "ErrorFromFz",
                        .fzOptions = {"--error-at-always", "3"},
                        .message = "Data transfer error reported from FZ while transferring fail.fzv"},
        SendFailureCase{.label = "FzStopsAcknowledging",
                        .fzOptions = {"--silent-after", "10"},
                        .message = "Timeout error. Make sure DUMP DEV = MIDI and your FZ is set to REMOTE MODE."},
        SendFailureCase{.label = "FzNeverAnswers",
                        .fzOptions = {"--no-answer"},
                        .message = "Timeout error. Make sure DUMP DEV = MIDI and your FZ is set to REMOTE MODE."}),
    [](const auto& info) { return std::string(info.param.label); });

// The FZ answers block 3 with an error once: the program sends it again and the FZ
// stores the whole file.
TEST_F(SendTest, ABlockTheFzRefusedIsSentAgain) {
    const fzsim::Dump voice = fzsim::MakeVoice("AGAIN", 3, 22);
    fs::path file = MakeFile("again.fzv", voice);
    ProcessResult result = Send(file, {"--error-at", "3"}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadBytes(fz_->SaveDir() / "received-1.fzv"), ReadBytes(file));
    std::size_t blocks = 0;
    // Incoming() gives the texts without the "in " that MessageTexts() has, so the pattern starts
    // at F0.
    for (const std::string& m : fz_->Incoming()) blocks += m.rfind("F0 44 02 00 70 74", 0) == 0;
    // The voice has 4 kB and so 64 blocks; the one more is block 3 sent again.
    EXPECT_EQ(blocks, 64u + 1u);
    EXPECT_NE(result.err.find("Error from FZ at block 3 of [ again.fzv ]: sent it again (try 2 of 3)\n"),
              std::string::npos)
        << result.err;
}

// A voice as disk tools write it (the record, zeros to 1024, the samples; no file header)
// goes with the dump header that the same voice with its file header gets, and the FZ
// stores its blocks as they are.
TEST_F(SendTest, VoiceWithoutItsFileHeaderGoesWithTheHeaderItsContentGives) {
    std::vector<std::uint8_t> withHeader = fzsim::DumpFileBytes(fzsim::MakeVoice("NOHEAD", 3, 18));
    // Both files get zeros from byte 192 to 999, and the bare one also from 1000 to 1023. They
    // differ only in that last stretch, so equal dump headers cannot come from anything else in
    // the files.
    std::fill(withHeader.begin() + 192, withHeader.begin() + 1000, std::uint8_t{0});
    std::vector<std::uint8_t> bare = withHeader;
    std::fill(bare.begin() + 1000, bare.begin() + 1024, std::uint8_t{0});
    // Looks at fz_ at the moment of the call, so it always reads the latest exchange. Without a
    // dump header in the log it returns an empty string, which the test rules out before
    // comparing.
    const auto dumpHeader = [this] {
        for (const auto& m : fz_->MessageTexts())
            if (m.rfind("in F0 44 02 00 70 70 ", 0) == 0) return m;
        return std::string();
    };
    const fs::path headed = dir_ / "headed.fzv", file = dir_ / "nohead.fzv";
    WriteBytes(headed, withHeader);
    WriteBytes(file, bare);
    ProcessResult result = Send(headed, {}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    // Kept as a copy, because the second Send() replaces the simulator and its log.
    const std::string expected = dumpHeader();
    ASSERT_FALSE(expected.empty());

    result = Send(file, {}, {}, dir_ / "second");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(dumpHeader(), expected);
    // Compared with the bare bytes: the program works out the dump header but adds no file header
    // to what it sends.
    EXPECT_TRUE(FileHolds(fz_->SaveDir() / "received-1.fzv", bare));
    EXPECT_TRUE(FileHolds(file, bare)) << "the file sent is left as it was";
}

TEST_F(SendTest, FileWithoutAHeaderIsRefusedBeforeAnythingIsSent) {
    fs::path file = dir_ / "plain.fzv";
    // The right extension and a whole number of kB, but content that is no voice, so only a look
    // at the content can refuse it.
    WriteBytes(file, std::vector<std::uint8_t>(2048, 0x11));
    ProcessResult result = Send(file, {}, {});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Not a valid FZ file\n"), std::string::npos) << result.err;
    // The simulator was running and reachable, so an empty log shows that not even the request
    // went out.
    EXPECT_TRUE(fz_->MessageTexts().empty());
}

} // namespace
} // namespace morvadel::testing
