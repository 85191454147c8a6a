// morvadel-cli receive against fzsim over JACK: each kind of dump byte for byte, a run
// of voices, a long dump paced at wire speed, and each way a receive can fail.

#include "Harness.h"

#include "transfer/DumpFile.h"

#include <algorithm>
#include <future>

namespace morvadel::testing {
namespace {
// Strips every newline and space at the end, so a path the program printed on a line of its own
// compares equal to a real path. Text made only of such characters comes back empty, and spaces
// inside a name such as "PIANO 1.fzv" stay.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}
} // namespace
} // namespace morvadel::testing

namespace morvadel::testing {
namespace {

using fzsim::Dump;

// Runs one receive per test and keeps what is left of it for checking. Receive() fills target_
// with the program's files and leaves the simulator in fz_; Requests() and Files() then read the
// simulator's log and the folder. Requests() dereferences fz_, so it may be called only after
// Receive() or after a test has set fz_ itself.
class ReceiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        MORVADEL_REQUIRE_JACK();
        // target_ lies below the test's temporary folder, so all the program writes there goes
        // away with that folder, and the simulator's own files in dir_ do not show up in Files().
        target_ = dir_ / "received";
        fs::create_directories(target_);
    }

    // The simulator goes here, while the folder it was run in still exists.
    void TearDown() override { fz_.reset(); }

    //! fzsim with fzOptions answers `morvadel-cli receive` with args.
    ProcessResult Receive(const std::vector<std::string>& fzOptions, const std::vector<std::string>& args) {
        // The command line is built in a callback because the port names belong to the simulator
        // that RunExchange hands over and are not known before. The second callback empties the
        // target folder, so a file of one run cannot pass for the result of another, or push a new
        // file to a different name.
        Exchange exchange = RunExchange(
            dir_, fzOptions,
            [&](const FzSimProcess& fz) {
                std::vector<std::string> all{"receive"};
                all.insert(all.end(), args.begin(), args.end());
                all.insert(all.end(), {"--in", fz.OutPort(), "--out", fz.InPort(), "--dir", target_.string()});
                return all;
            },
            [&] {
                fs::remove_all(target_);
                fs::create_directories(target_);
            });
        // The simulator outlives the exchange in the fixture, because the tests compare the
        // received files with its memory and search its message log afterwards.
        fz_ = std::move(exchange.fz);
        return exchange.result;
    }

    //! The requests the program sent, in order.
    std::vector<std::string> Requests() const {
        // Log texts are "in " and then hex bytes of three characters each, so byte n starts at
        // character 3 + 3n. Character 18 is byte 5, which must be 7F. Byte 4, which varies with
        // the channel, is not tested: a request starting 7B for channel 12 counts as well as one
        // starting 70. The length test comes before substr, which would throw on a text shorter
        // than its start position.
        std::vector<std::string> requests;
        for (const auto& m : fz_->MessageTexts())
            if (m.rfind("in F0 44 02 00", 0) == 0 && m.size() > 20 && m.substr(18, 2) == "7F")
                requests.push_back(m);
        return requests;
    }

    // The expected lists in the tests are in name order, not in the order in which the files were
    // received.
    std::vector<std::string> Files() const { return FileNames(target_); }

    // Declaration order matters: dir_ is initialised from folder_, and members are destroyed from
    // the last to the first, so fz_ is gone before the folder it works in.
    TempFolder folder_{"transfer"};
    fs::path dir_ = folder_.Path(), target_;
    std::unique_ptr<FzSimProcess> fz_;
};

// One successful receive: how the simulator is set up, what the program is told, and what must
// come out. The cases name the fields they set, in this order, and a case without a progress text
// leaves it at "".
struct KindCase {
    const char* label;
    std::vector<std::string> fzOptions;
    std::vector<std::string> cliOptions;
    const char* fileName;
    const char* request;    // what the program asks for
    const char* progress = "";   // the status text after the first kilobyte, or ""
    // Picks the expected dump out of the simulator's memory. Options count voices and banks from 1
    // while the arrays count from 0, so "7=PIANO 1:3" is voices[6]. It returns a reference into
    // that memory, valid while fz_ lives.
    const Dump& (*dump)(const fzsim::FzMemory&);
};

// GoogleTest finds this overload by the argument's type and prints the label as the parameter,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class ReceiveKind : public ReceiveTest, public ::testing::WithParamInterface<KindCase> {};

// Checks one kind of dump from the file through the messages to the two output streams. The status
// is asserted first, since after a failed receive the file read below may not exist.
TEST_P(ReceiveKind, FileEqualsTheFzMemoryWithTheFileHeaderAt999) {
    const KindCase& c = GetParam();
    ProcessResult result = Receive(c.fzOptions, c.cliOptions);
    ASSERT_EQ(result.status, 0) << result.err;

    EXPECT_EQ(Files(), std::vector<std::string>{c.fileName});
    std::vector<std::uint8_t> file = ReadBytes(target_ / c.fileName);
    const Dump& dump = c.dump(fz_->Options().memory);
    // Equal sizes show that the file header replaces bytes of the dump and adds none. They also
    // keep the index into dump.data within range in the loop.
    ASSERT_EQ(file.size(), dump.data.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        // These 17 bytes are where the file may differ from the FZ's memory, because the file
        // header lies there. The loop is there to name the first wrong byte; the comparison after
        // it covers the whole file, header included.
        if (i >= 999 && i <= 1015) continue;
        ASSERT_EQ(file[i], dump.data[i]) << "first difference at byte " << i;
    }
    EXPECT_TRUE(SameBytes(file, fzsim::DumpFileBytes(dump)));
    // Comparing the whole list also proves that a single dump is asked for once.
    EXPECT_EQ(Requests(), std::vector<std::string>{c.request});
    EXPECT_NE(result.err.find("Make sure DUMP DEV = MIDI and your FZ is set to REMOTE MODE.\n"), std::string::npos);
    if (*c.progress) {
        EXPECT_NE(result.err.find(std::string(c.progress) + "\n"), std::string::npos) << result.err;
    }
    EXPECT_NE(result.err.find("Ready\n"), std::string::npos);
    // Equality, not a search: stdout carries the path of the finished file and nothing else, so a
    // script can use it as it is.
    EXPECT_EQ(result.out, (target_ / c.fileName).string() + "\n");
}

// In the requests, byte 4 is 70 plus the channel less one, so channel 12 gives 7B. Byte 7 is the
// voice counted from 0, so voice 5 gives 04, and 7F stands there when no number is given. Byte 8
// is the kind: 00 full, 01 voice, 02 bank, 03 effect. A voice of wave size 3 is 4 kB long, so 3 kB
// are left after the first. "A/B.C" shows that characters unfit for a file name are replaced: the
// slash by Z and the dot by o.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReceiveKind,
    ::testing::Values(
        KindCase{.label = "Full",
                 .fzOptions = {"--full", "2:5:3"},
                 .cliOptions = {"--type", "full"},
                 .fileName = "Full Dump.fzf",
                 .request = "in F0 44 02 00 70 7F 7F 7F 00 00 F7",
                 .progress = "Receiving [ Full Dump ], 6 kB left",
                 .dump = [](const fzsim::FzMemory& m) -> const Dump& { return *m.full; }},
        KindCase{.label = "VoiceCurrent",
                 .fzOptions = {"--voice", "7=PIANO 1:3", "--current-voice", "7"},
                 .cliOptions = {"--type", "voice"},
                 .fileName = "PIANO 1.fzv",
                 .request = "in F0 44 02 00 70 7F 7F 7F 01 00 F7",
                 .progress = "Receiving voice [ PIANO 1 ], 3 kB left,  0 voices left",
                 .dump = [](const fzsim::FzMemory& m) -> const Dump& { return *m.voices[6]; }},
        KindCase{.label = "BankCurrent",
                 .fzOptions = {"--bank", "2=STRINGS:4:3", "--current-bank", "2"},
                 .cliOptions = {"--type", "bank"},
                 .fileName = "STRINGS.fzb",
                 .request = "in F0 44 02 00 70 7F 7F 7F 02 00 F7",
                 .progress = "Receiving bank [ STRINGS ], 5 kB left,  0 banks left",
                 .dump = [](const fzsim::FzMemory& m) -> const Dump& { return *m.banks[1]; }},
        KindCase{.label = "EffectOfWaveSize0",
                 .fzOptions = {"--effect", "0"},
                 .cliOptions = {"--type", "effect"},
                 .fileName = "Effect Dump.fze",
                 .request = "in F0 44 02 00 70 7F 7F 7F 03 00 F7",
                 .dump = [](const fzsim::FzMemory& m) -> const Dump& { return *m.effect; }},
        KindCase{.label = "VoiceFiveOnChannel12",
                 .fzOptions = {"--voice", "5=A/B.C:1"},
                 .cliOptions = {"--type", "voice", "--from", "5", "--to", "5", "--channel", "12"},
                 .fileName = "AZBoC.fzv",
                 .request = "in F0 44 02 00 7B 7F 7F 04 01 00 F7",
                 .progress = "Receiving voice [ AZBoC ], 1 kB left,  0 voices left",
                 .dump = [](const fzsim::FzMemory& m) -> const Dump& { return *m.voices[4]; }}),
    [](const auto& info) { return std::string(info.param.label); });

// Closes the circle: the file is given to the simulator, sent as a dump and written by the program
// again. Equality of all bytes means that the file header the program makes matches the one in the
// original.
TEST_F(ReceiveTest, VoiceFileGivenToTheFzComesBackAsTheSameFile) {
    fs::path original = dir_ / "original.fzv";
    WriteBytes(original, fzsim::DumpFileBytes(fzsim::MakeVoice("ROUND TRIP", 2, 40)));
    // The "@" makes the simulator take voice 9 from a file instead of making one up. It is also
    // the current voice, which is what a receive without --from asks for.
    ProcessResult result = Receive({"--voice", "9=@" + original.string(), "--current-voice", "9"}, {"--type", "voice"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(FileHolds(target_ / "ROUND TRIP.fzv", ReadBytes(original)));
}

TEST_F(ReceiveTest, RunOfVoicesGivesOneFileEachRequestedAfterThePreviousEnd) {
    ProcessResult result = Receive({"--voice", "1=ONE:1", "--voice", "2=TWO:2", "--voice", "3=THREE:1"},
                                   {"--type", "voice", "--from", "1", "--to", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Sorted by name, THREE comes before TWO; the order of receiving is checked on stdout below.
    EXPECT_EQ(Files(), (std::vector<std::string>{"ONE.fzv", "THREE.fzv", "TWO.fzv"}));
    const auto& memory = fz_->Options().memory;
    EXPECT_TRUE(FileHolds(target_ / "ONE.fzv", fzsim::DumpFileBytes(*memory.voices[0])));
    EXPECT_TRUE(FileHolds(target_ / "TWO.fzv", fzsim::DumpFileBytes(*memory.voices[1])));
    EXPECT_TRUE(FileHolds(target_ / "THREE.fzv", fzsim::DumpFileBytes(*memory.voices[2])));
    EXPECT_EQ(result.out, (target_ / "ONE.fzv").string() + "\n" + (target_ / "TWO.fzv").string() + "\n" +
                              (target_ / "THREE.fzv").string() + "\n");
    // ONE has wave size 1 and so 2 kB, of which 1 kB is left after the first; two of the three
    // voices are still to come.
    EXPECT_NE(result.err.find("Receiving voice [ ONE ], 1 kB left,  2 voices left\n"), std::string::npos);
    EXPECT_NE(result.err.find("Receiving voice [ THREE ], 1 kB left,  0 voices left\n"), std::string::npos);

    // Each request follows the end of the previous dump by at least the 50 ms pause.
    auto messages = fz_->Messages();
    std::vector<std::string> numbers;
    // -1 means that no dump has ended yet, so the first request is not timed.
    long long lastEnd = -1;
    for (const auto& m : messages) {
        // "out" marks what the simulator sent, and 71 is the end message of a dump. Log times are
        // in microseconds.
        if (m.text == "out F0 44 02 00 70 71 F7") lastEnd = m.us;
        if (m.text.rfind("in F0 44 02 00 70 7F", 0) == 0) {
            // Character 24 is byte 7 of the request, the voice number counted from 0, so voices 1
            // to 3 appear as 00, 01 and 02.
            numbers.push_back(m.text.substr(24, 2));
            if (lastEnd >= 0) {
                // The limit is 45 ms, which leaves 5 ms for the difference between the program's
                // clock and the arrival times in the log.
                EXPECT_GE(m.us - lastEnd, 45000) << m.text;
            }
        }
    }
    // Besides the order, this shows that no voice was asked for twice and that the timing loop
    // really saw three requests.
    EXPECT_EQ(numbers, (std::vector<std::string>{"00", "01", "02"}));
}

// The whole dump takes far longer than one reply may, so this passes only if the program's timer
// measures the wait for the next message and not the length of the transfer.
TEST_F(ReceiveTest, LongVoiceAtWireSpeedOutlastsTheReplyTimer) {
    // K = 11: 176 blocks; 25209 bytes cross the cables, 8.07 s at 31250 baud.
    ProcessResult result = Receive({"--wire-speed", "--voice", "1=LONG:10"}, {"--type", "voice"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(FileHolds(target_ / "LONG.fzv", fzsim::DumpFileBytes(*fz_->Options().memory.voices[0])));
    auto messages = fz_->Messages();
    // front() and back() on an empty log would be undefined, so the test has to stop here.
    ASSERT_FALSE(messages.empty());
    // A byte takes 10 bits on a MIDI cable, so 25209 * 10 / 31250 gives 8.07 s. The limit of 8 s
    // lies a little below that, and without it a simulator that sent at full speed would let the
    // test pass without testing anything.
    EXPECT_GE(messages.back().us - messages.front().us, 8000000) << "the dump was not paced";
    EXPECT_NE(result.err.find("Receiving voice [ LONG ], 1 kB left,  0 voices left\n"), std::string::npos);
}

TEST_F(ReceiveTest, InterleavedAcknowledgesForeignAndTruncatedMessagesChangeNothing) {
    // NOISY has wave size 2 and so 3 kB, which is 48 blocks of 64 bytes; the disturbances are
    // spread from the start of the dump to 40.
    ProcessResult result = Receive({"--voice", "1=NOISY:2", "--ack-request", "--extra-ack", "0", "--extra-ack", "9",
                                    "--foreign", "0", "--foreign", "3", "--truncated", "5", "--truncated", "40"},
                                   {"--type", "voice"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"NOISY.fzv"});
    EXPECT_TRUE(FileHolds(target_ / "NOISY.fzv", fzsim::DumpFileBytes(*fz_->Options().memory.voices[0])));
}

// One receive that must fail, with the traces it may leave: the message, the temporary file and
// the messages sent to the FZ. The default of one request also holds for the case of a run,
// because its first voice already fails.
struct FailureCase {
    const char* label;
    std::vector<std::string> fzOptions;
    std::vector<std::string> cliOptions;
    const char* message;
    // Blocks are written whole, so the expected sizes are multiples of 64.
    long long tempFileSize = -1;      // -1: no "fz_tmp.fz" left
    const char* programSends = "";    // a message the program must have sent, or ""
    std::size_t requests = 1;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class ReceiveFailure : public ReceiveTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReceiveFailure, EndsWithItsMessageAndStatus1) {
    const FailureCase& c = GetParam();
    ProcessResult result = Receive(c.fzOptions, c.cliOptions);
    EXPECT_EQ(result.status, 1) << result.err;
    // With the newline in the search, the message has to end its line; extra words after it would
    // fail the test.
    EXPECT_NE(result.err.find(std::string(c.message) + "\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Ready\n"), std::string::npos);
    fs::path temp = target_ / "fz_tmp.fz";
    // When no temporary file is expected the folder must be quite empty, so a half-received dump
    // cannot be left there under a final name either.
    if (c.tempFileSize < 0) {
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_TRUE(Files().empty());
    } else {
        // file_size throws when the file is missing, so its existence is asserted first.
        ASSERT_TRUE(fs::exists(temp));
        EXPECT_EQ(static_cast<long long>(fs::file_size(temp)), c.tempFileSize);
        // This is a copy, so shortening it leaves the simulator's memory alone. It comes from
        // voices[0], so a case that expects a temporary file must put its dump in voice 1. The
        // comparison is with the plain dump, not with DumpFileBytes: even the 2048 bytes of
        // SilentBeforeTheEnd, which reach past byte 1015, carry no file header yet.
        auto prefix = fz_->Options().memory.voices[0]->data;
        prefix.resize(static_cast<std::size_t>(c.tempFileSize));
        EXPECT_TRUE(FileHolds(temp, prefix));
        EXPECT_EQ(Files(), std::vector<std::string>{"fz_tmp.fz"});
    }
    EXPECT_EQ(Requests().size(), c.requests);
    if (*c.programSends) {
        auto texts = fz_->MessageTexts();
        // The table gives messages without direction, so "in " is put in front. The whole text
        // must match, but the message may stand anywhere in the log.
        EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("in ") + c.programSends), texts.end());
    }
}

constexpr const char* kTimeout = "Timeout error. Make sure DUMP DEV = MIDI and your FZ is set to REMOTE MODE.";

// Blocks count from 1: a dump spoilt at block 5 keeps 4 * 64 = 256 bytes, and silence after block
// 6 leaves 384. In SilentBeforeTheEnd the voice has 2 kB, so all 32 blocks have arrived and only
// the end message is missing; that still counts as a failure. For an empty voice the program
// itself sends the end message, 71, and leaves no file.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveFailure,
    ::testing::Values(
        // Every copy of block 5 is spoilt: the third ends the dump, none of them is kept.
        FailureCase{.label = "BadChecksum",
                    .fzOptions = {"--voice", "1=PIANO 1:3", "--bad-checksum-always", "5"},
                    .cliOptions = {"--type", "voice"},
                    .message = "Error while transferring PIANO 1  : Checksum error.",
                    .tempFileSize = 4 * 64,
                    .programSends = "F0 44 02 00 70 73 F7"},
        FailureCase{.label = "ErrorFromFz",
                    .fzOptions = {"--voice", "1=PIANO 1:3", "--error-at", "4"},
                    .cliOptions = {"--type", "voice"},
                    .message = "Data transfer error reported from FZ while transferring PIANO 1"},
        FailureCase{.label = "SilentFz",
                    .fzOptions = {"--voice", "1=PIANO 1:3", "--no-answer"},
                    .cliOptions = {"--type", "voice"},
                    .message = kTimeout},
        FailureCase{.label = "SilentAfterBlock6",
                    .fzOptions = {"--voice", "1=PIANO 1:3", "--silent-after", "6"},
                    .cliOptions = {"--type", "voice"},
                    .message = kTimeout,
                    .tempFileSize = 6 * 64},
        FailureCase{.label = "SilentBeforeTheEnd",
                    .fzOptions = {"--voice", "1=PIANO 1:1", "--silent-after", "32"},
                    .cliOptions = {"--type", "voice"},
                    .message = kTimeout,
                    .tempFileSize = 32 * 64},
        FailureCase{.label = "EmptyCurrentVoice",
                    .fzOptions = {"--voice", "1=PIANO 1:3", "--current-voice", "3"},
                    .cliOptions = {"--type", "voice"},
                    .message = "No data sent. There is probably no voice in the FZ in Voice #127",
                    .programSends = "F0 44 02 00 70 71 F7"},
        FailureCase{.label = "EmptyVoice3OfARun",
                    .fzOptions = {"--voice", "1=PIANO 1:3", "--voice", "4=AFTER:1"},
                    .cliOptions = {"--type", "voice", "--from", "3", "--to", "4"},
                    .message = "No data sent. There is probably no voice in the FZ in Voice #3",
                    .programSends = "F0 44 02 00 70 71 F7"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ReceiveTest, FailureInARunKeepsTheEarlierFilesAndAsksForNoMore) {
    // "20@2" spoils block 20 of the second dump only; TWO has 32 blocks, so the failure comes in
    // the middle of it.
    ProcessResult result = Receive(
        {"--voice", "1=ONE:1", "--voice", "2=TWO:1", "--voice", "3=THREE:1", "--bad-checksum-always", "20@2"},
        {"--type", "voice", "--from", "1", "--to", "3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error while transferring TWO  : Checksum error.\n"), std::string::npos) << result.err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"ONE.fzv", "fz_tmp.fz"}));
    EXPECT_TRUE(FileHolds(target_ / "ONE.fzv", fzsim::DumpFileBytes(*fz_->Options().memory.voices[0])));
    // Two requests for three voices: THREE was never asked for. TWO leaves its temporary file
    // behind, but stdout names only the completed ONE.
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(result.out, (target_ / "ONE.fzv").string() + "\n");
}

// A block spoilt once is answered with an error, sent again by the FZ and taken: the
// file is whole, and the status line said that the block went again.
TEST_F(ReceiveTest, ASpoiltBlockIsTakenWhenSentAgain) {
    ProcessResult result = Receive({"--voice", "1=PIANO 1:3", "--bad-checksum", "5"}, {"--type", "voice"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"PIANO 1.fzv"});
    EXPECT_TRUE(FileHolds(target_ / "PIANO 1.fzv", fzsim::DumpFileBytes(*fz_->Options().memory.voices[0])));
    auto texts = fz_->MessageTexts();
    // Exactly one error message, since a second would mean that a good block was refused too.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("in F0 44 02 00 70 73 F7")), 1);
    EXPECT_NE(result.err.find("Checksum error in block 5 of [ PIANO 1 ]: asked for it again (try 2 of 3)\n"),
              std::string::npos)
        << result.err;
}

// Two receives into one folder at once, from two FZs whose voices have the same name:
// each gets its own temporary file and its own final name, and neither file is the other's.
TEST_F(ReceiveTest, TwoReceivesIntoOneFolderKeepBothDumps) {
    // A run in which JACK lost a message or stalled says nothing about the program: up to
    // kMaxRuns runs, as the other transfer tests make.
    for (int run = 1;; ++run) {
        // Files of a lossy run would take the names that this run expects to get, so every run
        // starts with an empty folder.
        fs::remove_all(target_);
        fs::create_directories(target_);
        const fs::path a = dir_ / ("a" + std::to_string(run)), b = dir_ / ("b" + std::to_string(run));
        fs::create_directories(a);
        fs::create_directories(b);
        // The run number is part of the folders and of the client names, so a repeated run shares
        // neither with the one before.
        FzSimProcess first(a, UniqueName() + "a" + std::to_string(run));
        FzSimProcess second(b, UniqueName() + "b" + std::to_string(run));
        // The voices share a name but not a size, 4 kB against 5 kB, so swapped or mixed files
        // would be noticed. Wire speed stretches each dump to seconds, which makes the two
        // receives overlap.
        first.Start({"--voice", "1=PIANO:3", "--wire-speed"});
        second.Start({"--voice", "1=PIANO:4", "--wire-speed"});
        auto receive = [&](const FzSimProcess& fz, const fs::path& work) {
            return RunCli({"receive", "--type", "voice", "--in", fz.OutPort(), "--out", fz.InPort(), "--dir",
                           target_.string()},
                          work, std::chrono::seconds(60), work / "cli-midi.log");
        };
        // The async policy gives each receive a thread of its own. With the default policy both
        // could be put off until get() and then run one after the other.
        auto runA = std::async(std::launch::async, [&] { return receive(first, a); });
        auto runB = std::async(std::launch::async, [&] { return receive(second, b); });
        ProcessResult ra = runA.get(), rb = runB.get();
        // Both programs have ended by now, and the simulators are stopped before their logs are
        // searched for lost messages.
        const std::string stalledA = StopFzSim(first), stalledB = StopFzSim(second);
        const bool jackFailed = !stalledA.empty() || !stalledB.empty() || !JackRefusal(ra.err).empty() ||
                                !JackRefusal(rb.err).empty() ||
                                !LostInTransit(first.LogFile(), a / "cli-midi.log").empty() ||
                                !LostInTransit(second.LogFile(), b / "cli-midi.log").empty();
        // The decision to repeat comes before any check, because a failed EXPECT of a lossy run
        // could not be taken back.
        if (jackFailed && run < kMaxRuns) {
            PauseAfterLossyRun(run);
            continue;
        }
        if (jackFailed) GTEST_SKIP() << "JACK lost messages or stalled in " << kMaxRuns << " runs";
        ASSERT_EQ(ra.status, 0) << ra.err;
        ASSERT_EQ(rb.status, 0) << rb.err;
        EXPECT_EQ(Files(), (std::vector<std::string>{"PIANO.fzv", "PIANOI.fzv"}));
        // Each printed the file it completed, and that file holds its own FZ's voice.
        fs::path fileA = Trimmed(ra.out), fileB = Trimmed(rb.out);
        EXPECT_NE(fileA, fileB);
        EXPECT_TRUE(FileHolds(fileA, fzsim::DumpFileBytes(*first.Options().memory.voices[0]))) << fileA;
        EXPECT_TRUE(FileHolds(fileB, fzsim::DumpFileBytes(*second.Options().memory.voices[0]))) << fileB;
        // The loop has no end condition: a run that counts leaves it here, and a last lossy one
        // leaves it through the skip above.
        return;
    }
}

// Starts the simulator and the program by hand, since Receive() would always pass ports that
// exist.
TEST_F(ReceiveTest, UnknownPortStartsNothing) {
    fz_ = std::make_unique<FzSimProcess>(dir_, UniqueName());
    fz_->Start({"--voice", "1=ONE:1"});
    ProcessResult result = RunCli({"receive", "--type", "voice", "--in", "no-such-port:out", "--out",
                                   fz_->InPort(), "--dir", target_.string()},
                                  dir_);
    // Stopped before its log is checked, so a message that was still under way would have been
    // recorded.
    EXPECT_TRUE(fz_->Stop());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no-such-port:out"), std::string::npos) << result.err;
    // The output port is a real one, so an empty log means that the program gave up before sending
    // its request.
    EXPECT_TRUE(fz_->MessageTexts().empty());
}

} // namespace
} // namespace morvadel::testing
