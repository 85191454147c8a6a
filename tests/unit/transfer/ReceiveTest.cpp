// Receiving scenarios: the scripted FZ answers, the test checks the bytes that went
// out, the status and message texts, and the files left behind.

#include "TransferHarness.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace morvadel::testing {
namespace {

// Byte 4 is 0x70 plus the channel counted from 0: the tests below expect 0x79 for channel 9 and
// 0x73 for channel 3. Byte 8 is the one that changes with the kind of dump, as the Kinds table
// shows: 0 full, 1 voice, 2 bank, 3 effect.
const Bytes kVoiceCurrentRequest = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x7F, 0x7F, 0x7F, 0x01, 0x00, 0xF7};

class Receiving : public EngineTest {};

TEST_F(Receiving, CurrentVoiceBecomesOneFileNamedAfterTheVoice) {
    // A voice made with wave size 3 is 4 kB long, one more than the number given. At 64 bytes a
    // block that is 64 blocks; sizes 1 and 2 give 32 and 48. The counts in the tests below all
    // rest on this.
    FzDump piano = MakeVoice("PIANO 1", 3);
    fz.memory[{kDumpVoice, kNoNumber}] = piano;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    EXPECT_EQ(host.messages, std::vector<std::string>{kRemoteModeReminder});
    EXPECT_TRUE(host.busy);
    RunToEnd();

    ASSERT_FALSE(out->sent.empty());
    EXPECT_EQ(out->sent.front(), kVoiceCurrentRequest);
    EXPECT_EQ(Sent(kCmdAcknowledge).size(), 1u + 64u);   // the header and every block
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"PIANO 1.fzv"});
    EXPECT_EQ(ReadFile(folder / "PIANO 1.fzv"), ExpectedFile(piano));
    EXPECT_EQ(engine.CompletedFiles(), std::vector<std::string>{folder / "PIANO 1.fzv"});
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_FALSE(engine.IsBusy());
    // The first text comes once 16 blocks, 1 kB, have arrived, so of 4 kB it already reports 3
    // left. It is also the first status of the run: nothing is written to the status line for the
    // request or the header.
    EXPECT_EQ(host.statuses.front(), "Receiving voice [ PIANO 1 ], 3 kB left,  0 voices left");
    EXPECT_EQ(host.LastStatus(), "Ready");
}

TEST_F(Receiving, StatusAtEverySixteenBlocksWithTheVoicesLeft) {
    fz.memory[{kDumpVoice, 0}] = MakeVoice("STRINGS", 3, 1);
    fz.memory[{kDumpVoice, 1}] = MakeVoice("BASS", 3, 2);
    fz.memory[{kDumpVoice, 2}] = MakeVoice("DRUMS", 3, 3);
    // Stop after the first 15 blocks: the status keeps its previous text.
    host.statuses = {"before"};
    // 15 is the largest count that still gives no text, as the 16th block would complete the first
    // kB.
    fz.silentAfter = 15;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice, 1, 3)));
    Run();
    EXPECT_EQ(host.statuses, std::vector<std::string>{"before"});
    // Abort ends the transfer as a failure but shows no message, so the reminder stays the only
    // one.
    engine.Abort();
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(host.messages.size(), 1u);   // the reminder only
    finished.clear();

    host.statuses.clear();
    // 0 takes the limit away, so the same request now runs through all three voices.
    fz.silentAfter = 0;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice, 1, 3)));
    RunToEnd();
    std::vector<std::string> expected;
    // Each voice has 64 blocks and a text after every 16th: 3, 2, 1 and 0 kB left. The second
    // number of each pair counts the voices still to come after this one, so the last voice shows
    // 0.
    for (auto [name, left] : {std::pair{"STRINGS", 2}, std::pair{"BASS", 1}, std::pair{"DRUMS", 0}}) {
        for (int kb : {3, 2, 1, 0})
            expected.push_back("Receiving voice [ " + std::string(name) + " ], " + std::to_string(kb) +
                               " kB left,  " + std::to_string(left) + " voices left");
        expected.push_back("Ready");
    }
    // The end of the run writes its own "Ready" after the one for the last dump, which makes 3 * 5
    // + 1 = 16 texts with two equal ones at the end.
    expected.push_back("Ready");
    EXPECT_EQ(host.statuses, expected);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

TEST_F(Receiving, VoicesOneToThreeAreRequestedInTurnFiftyMillisecondsApart) {
    for (int n = 0; n < 3; ++n) fz.memory[{kDumpVoice, n}] = MakeVoice("V" + std::to_string(n + 1), 1, n);
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice, 1, 3)));
    // The request goes out when the ports have settled. The scripted FZ answers without delay
    // here, so the whole first voice arrives at that same instant of the manual clock and the
    // pause before the second request starts there too.
    Run(kPortSettleMs);
    ASSERT_EQ(fz.requests.size(), 1u);
    Run(49);
    EXPECT_EQ(fz.requests.size(), 1u);   // the pause after the first end is not over
    RunToEnd();
    ASSERT_EQ(fz.requests.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        // Voices are chosen from 1 but numbered from 0 in the request: choosing 1 to 3 asks for 0,
        // 1 and 2.
        EXPECT_EQ(fz.requests[n].voice, n);
        EXPECT_EQ(fz.requests[n].dumpType, kDumpVoice);
        EXPECT_EQ(fz.requests[n].direction, kDirectionFromFz);
        // Since the dumps take no time on this clock, only the pauses separate the requests: 0, 50
        // and 100 ms after the settling time.
        EXPECT_EQ(fz.requestTimes[n], kPortSettleMs + 50 * n);
    }
    EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"V1.fzv", "V2.fzv", "V3.fzv"}));
    EXPECT_EQ(engine.CompletedFiles().size(), 3u);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

// One row per kind of dump: the counts and wave size to build it from, then the file name, request
// bytes and last progress text expected.
struct KindCase {
    const char* label;
    std::uint8_t type;
    std::uint8_t bankCount, voiceCount;
    std::uint16_t waveSize;
    std::string fileName;
    Bytes request5to9;
    std::string lastProgress;
};

// GoogleTest finds this overload through the argument's namespace and prints the label for a
// failing row; without it the raw bytes of the struct would be printed.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class ReceiveKind : public EngineTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ReceiveKind, IsStoredUnderItsNameAndExtension) {
    const KindCase& c = GetParam();
    // Every kind gets the same name, but only the bank's file shows it, with the slash turned into
    // Z. Full and effect dumps are expected under fixed names whatever the dump holds.
    FzDump dump = MakeDump(c.type, c.bankCount, c.voiceCount, c.waveSize, "BANK/ONE");
    fz.memory[{c.type, kNoNumber}] = dump;
    ReceiveChoices choices = Receive(c.type);
    choices.channel = 9;
    ASSERT_TRUE(engine.RecButtClick(choices));
    RunToEnd();
    ASSERT_FALSE(out->sent.empty());
    // These five bytes follow the channel byte, which is checked on its own in the next line for
    // every message sent, the acknowledges included.
    EXPECT_EQ(Bytes(out->sent[0].begin() + 5, out->sent[0].begin() + 10), c.request5to9);
    for (const Bytes& m : out->sent) EXPECT_EQ(m[4], 0x79);
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{c.fileName});
    EXPECT_EQ(ReadFile(folder / c.fileName), ExpectedFile(dump));
    // The last progress text, then "Ready" at the end of the dump and of the run.
    ASSERT_GE(host.statuses.size(), 3u);
    // The two "Ready" texts take the last two places, so the last progress text is third from the
    // end.
    EXPECT_EQ(host.statuses[host.statuses.size() - 3], c.lastProgress);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

// Only the bank's text counts what is left to receive; the full and effect texts stop after the
// kB. The effect row has no banks, voices or waves and must still end at 0 kB left.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReceiveKind,
    ::testing::Values(
        KindCase{"Full", kDumpFull, 2, 5, 10, "Full Dump.fzf", {0x7F, 0x7F, 0x7F, 0x00, 0x00},
                 "Receiving [ Full Dump ], 0 kB left"},
        KindCase{"Effect", kDumpEffect, 0, 0, 0, "Effect Dump.fze", {0x7F, 0x7F, 0x7F, 0x03, 0x00},
                 "Receiving [ Effect Dump ], 0 kB left"},
        KindCase{"Bank", kDumpBank, 1, 5, 10, "BANKZONE.fzb", {0x7F, 0x7F, 0x7F, 0x02, 0x00},
                 "Receiving bank [ BANKZONE ], 0 kB left,  0 banks left"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Receiving, TheSameVoiceThreeTimesGetsAnIMoreEachTime) {
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("PIANO 1", 1);
    // The files of earlier rounds stay in the folder, which is what forces a new name. The letter
    // goes before the extension, and one more is added until the name is free.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
        RunToEnd();
    }
    EXPECT_EQ(FileNames(folder.Path()),
              (std::vector<std::string>{"PIANO 1.fzv", "PIANO 1I.fzv", "PIANO 1II.fzv"}));
}

TEST_F(Receiving, NamesAreMadeSafeForFileNames) {
    // Both characters that matter in a file name are replaced: the slash by Z and the dot by o, so
    // "A/B.C" becomes "AZBoC" before the extension is added.
    fz.memory[{kDumpVoice, 0}] = MakeVoice("A/B.C", 1);
    fz.memory[{kDumpVoice, 1}] = MakeVoice("            ", 1);
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice, 1, 2)));
    RunToEnd();
    // Twelve blanks would give the hidden ".fzv": the voice is named by its number.
    EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"AZBoC.fzv", "Voice 2.fzv"}));
}

// Names are bytes from the other end of a cable: nothing in them may reach a file name or
// a terminal as anything but a printable character.
TEST_F(Receiving, HostileNamesGiveVisiblePrintableFileNames) {
    struct Row {
        const char* label;
        std::string name;
        std::uint8_t type;
        std::string file;
    };
    // Replacement goes byte by byte, not character by character: the four bytes after the X give
    // four underscores, though two of them would form one UTF-8 letter. An ESC at the front is
    // dropped, one in the middle becomes an underscore, and dots become o as for any other name.
    const Row rows[] = {
        {"EscapeSequence", "\x1b[2J\x1b]0;", kDumpVoice, "[2J_]0;.fzv"},   // a leading ESC is trimmed
        {"NewlineAndTab", "A\nB\tC", kDumpVoice, "A_B_C.fzv"},
        {"DelAndHighBytes", "X\x7f\xc3\xa9\xff", kDumpVoice, "X____.fzv"},
        {"DotsOnly", "..", kDumpVoice, "oo.fzv"},
        {"BlankBank", "            ", kDumpBank, "Bank.fzb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(folder.Path());
        fs::create_directories(folder.Path());
        fz.memory.clear();
        fz.memory[{row.type, kNoNumber}] =
            row.type == kDumpBank ? MakeDump(kDumpBank, 1, 1, 1, row.name) : MakeVoice(row.name, 1);
        ASSERT_TRUE(engine.RecButtClick(Receive(row.type)));
        RunToEnd();
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{row.file});
    }
}

// A bad copy of a block is answered with an error and the copy sent again is taken: the
// file is as without the fault, and the status line says that the block went again.
TEST_F(Receiving, ABadBlockIsTakenWhenSentAgain) {
    struct Row {
        const char* label;
        int block, badCopies;
    };
    // The rows take the first block, the last one and the third, which carries the name. Two bad
    // copies are the most a block may have, since the third ends the dump, as the failure table
    // below shows.
    for (const Row& row : {Row{"FirstBlock", 1, 1}, Row{"NameBlock", 3, 2}, Row{"LastBlock", 64, 1}}) {
        SCOPED_TRACE(row.label);
        fs::remove_all(folder.Path());
        fs::create_directories(folder.Path());
        finished.clear();
        // Reset has to come before the memory and the fault are set. It also starts the count of
        // errors from zero, which the check of errorsFromProgram relies on in every row.
        fz.Reset();
        FzDump voice = MakeVoice("RETRY", 3);
        fz.memory[{kDumpVoice, kNoNumber}] = voice;
        fz.badChecksumAt = row.block;
        fz.faultCopies = row.badCopies;
        host.statuses.clear();
        ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
        RunToEnd();
        EXPECT_EQ(finished, std::vector<bool>{true});
        EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"RETRY.fzv"});
        EXPECT_EQ(ReadFile(folder / "RETRY.fzv"), ExpectedFile(voice));
        EXPECT_EQ(fz.errorsFromProgram, row.badCopies);
        // Searching backwards from position 0 can only match at the start, so this counts the
        // texts that begin with the given words. The comparison stops before the voice's name,
        // because that is not known yet while block 1 or 3 is still bad.
        EXPECT_EQ(std::count_if(host.statuses.begin(), host.statuses.end(),
                                [&](const std::string& s) {
                                    return s.rfind("Checksum error in block " + std::to_string(row.block) +
                                                       " of [ ",
                                                   0) == 0;
                                }),
                  row.badCopies);
    }
}

TEST_F(Receiving, AnAcknowledgeFromTheFzIsAnswered) {
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("ACK", 1);
    fz.ackRequest = true;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    RunToEnd();
    // One acknowledge for the FZ's, one for the header, 32 for the blocks.
    EXPECT_EQ(Sent(kCmdAcknowledge).size(), 1u + 1u + 32u);
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"ACK.fzv"});
}

TEST_F(Receiving, ASlowButSteadyFzDoesNotTimeOut) {
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("SLOW", 1);   // 32 blocks, one a second
    fz.delayMs = 1000;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    RunToEnd();
    // The header and 32 blocks come one second apart, 33 s together. That is far more than the 5 s
    // of silence that end a transfer, yet no single gap comes near that limit.
    EXPECT_GE(clock.Now(), 33000);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(FileNames(folder.Path()), std::vector<std::string>{"SLOW.fzv"});
    EXPECT_EQ(finished, std::vector<bool>{true});
}

// The failure table: what goes to the FZ, the message, the files left behind.
struct FailureCase {
    const char* label;
    // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a
    // row needs has to be set on the FZ passed in.
    void (*setUp)(ScriptedFz&);
    int from, to;                       // 0: "Current"
    // 0 means that the moment is not checked and the test just runs until nothing is left to do.
    std::int64_t endsAtMs;              // when the transfer has ended, from the start
    std::string message;
    std::vector<std::string> files;
    std::size_t tempFileSize;           // of fz_tmp.fz when it stays, else 0
    // An end goes out only in the rows where the FZ has no voice to send, and errors only in those
    // with bad checksums, one per bad copy.
    int endsSent, errorsSent;
    // This includes the request that failed. Nothing is asked for after a failure, so a run over
    // voices 1 to 4 that fails at the third makes 3 requests.
    std::size_t requests;
    // The default lets a row leave this out when nothing but the message is expected.
    std::string kept = {};              // the lines after the message: what was kept, where
                                        // ("%F" stands for the folder)
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class ReceiveFailure : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReceiveFailure, EndsAsTheTableSays) {
    const FailureCase& c = GetParam();
    // Wave size 2 makes 48 blocks per voice. The faults in the table are placed against that
    // number, for example an end after 47 blocks, just one short.
    for (int n = 0; n < 4; ++n) fz.memory[{kDumpVoice, n}] = MakeVoice("VOICE" + std::to_string(n + 1), 2, n);
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("CURRENT", 2);
    // This must follow the filling of the memory, because some rows take a voice out again.
    c.setUp(fz);
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice, c.from, c.to)));
    if (c.endsAtMs > 0) {
        // Stopping one millisecond early shows that the transfer is still alive just before the
        // limit; the single millisecond that follows must end it.
        Run(c.endsAtMs - 1);
        EXPECT_TRUE(finished.empty()) << "ended before " << c.endsAtMs << " ms";
        Run(1);
    } else {
        RunToEnd();
    }
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.LastStatus(), "Ready");
    ASSERT_EQ(host.messages.size(), 2u);
    std::string kept = c.kept;
    // The loop replaces every placeholder, as a row that names two files contains it twice.
    for (std::size_t at; (at = kept.find("%F")) != std::string::npos;) kept.replace(at, 2, folder.Path().string());
    EXPECT_EQ(host.messages[1], c.message + (kept.empty() ? "" : "\n" + kept));
    std::vector<std::string> files = c.files;
    if (c.tempFileSize > 0) files.push_back("fz_tmp.fz");
    // The folder's names are compared as an ordered list, so the temporary file has to be sorted
    // in among the expected ones.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(FileNames(folder.Path()), files);
    if (c.tempFileSize > 0) {
        EXPECT_EQ(fs::file_size(folder / "fz_tmp.fz"), c.tempFileSize);
    }
    EXPECT_EQ(Sent(kCmdEnd).size(), static_cast<std::size_t>(c.endsSent));
    EXPECT_EQ(Sent(kCmdError).size(), static_cast<std::size_t>(c.errorsSent));
    EXPECT_EQ(fz.requests.size(), c.requests);
    RunToEnd();
    EXPECT_EQ(fz.requests.size(), c.requests);   // nothing more happens afterwards
    EXPECT_EQ(host.messages.size(), 2u);
}

// What happens to the incomplete file depends on the failure: after silence, a bad checksum or an
// early end it stays, after an error reported by the FZ it is removed. An empty voice is named in
// the message by its number from 1, so slot 2 reads #3, while the current voice reads #127.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveFailure,
    ::testing::Values(
        FailureCase{"SilentFz", [](ScriptedFz& f) { f.silent = true; }, 0, 0, kPortSettleMs + 5000, kTimeoutMessage,
                    {}, 0, 0, 0, 1},
        FailureCase{"SilentAfterHeaderAndTwentyBlocks", [](ScriptedFz& f) { f.silentAfter = 20; }, 0,
                    0, kPortSettleMs + 5000, kTimeoutMessage, {}, 20 * 64, 0, 0, 1,
                    "The incomplete dump was kept as '%F/fz_tmp.fz'."},
        FailureCase{"EmptyVoiceThreeOfMultiple",
                    [](ScriptedFz& f) { f.memory.erase({kDumpVoice, 2}); }, 1, 4, 0,
                    "No data sent. There is probably no voice in the FZ in Voice #3",
                    {"VOICE1.fzv", "VOICE2.fzv"}, 0, 1, 0, 3,
                    "The dumps completed before are kept: '%F/VOICE1.fzv', '%F/VOICE2.fzv'."},
        FailureCase{"EmptyCurrentVoice",
                    [](ScriptedFz& f) { f.memory.erase({kDumpVoice, kNoNumber}); }, 0, 0, 0,
                    "No data sent. There is probably no voice in the FZ in Voice #127", {}, 0, 1, 0,
                    1},
        // Every copy of the block is bad: the third one ends the dump, and none of their
        // bytes reach the file.
        FailureCase{"BadChecksumInBlockFive",
                    [](ScriptedFz& f) {
                        f.badChecksumAt = 5;
                        // 0 sets no limit on the bad copies. Blocks 1 to 4 were already written
                        // and leave 4 * 64 = 256 bytes, and the message can say CURRENT because
                        // the name came with block 3.
                        f.faultCopies = 0;
                    },
                    0, 0, 0, "Error while transferring CURRENT  : Checksum error.", {}, 4 * 64, 0, 3, 1,
                    "The incomplete dump was kept as '%F/fz_tmp.fz'."},
        FailureCase{"BadChecksumBeforeTheName",
                    [](ScriptedFz& f) {
                        // Block 2 comes before the block with the name, so the message has blanks
                        // in its place and just one block of 64 bytes is kept.
                        f.badChecksumAt = 2;
                        f.faultCopies = 0;
                    },
                    0, 0, 0, "Error while transferring    : Checksum error.", {}, 1 * 64, 0, 3, 1,
                    "The incomplete dump was kept as '%F/fz_tmp.fz'."},
        FailureCase{"BadChecksumInTheSecondVoice",
                    [](ScriptedFz& f) {
                        f.badChecksumAt = 40;
                        f.faultCopies = 0;
                        // The fault applies to the second request only. Otherwise the first voice
                        // would fail at block 40 as well, since it has 48 blocks too.
                        f.failOnRequest = 2;
                    },
                    1, 3, 0, "Error while transferring VOICE2  : Checksum error.", {"VOICE1.fzv"},
                    39 * 64, 0, 3, 2,
                    "The dump completed before is kept: '%F/VOICE1.fzv'.\n"
                    "The incomplete dump was kept as '%F/fz_tmp.fz'."},
        FailureCase{"ThreeBadCopiesOfOneBlock",
                    [](ScriptedFz& f) {
                        f.badChecksumAt = 9;
                        // Three bad copies reach the limit exactly. A fourth would be good but is
                        // not waited for, whereas the two bad copies of the name block in the test
                        // above are still survived.
                        f.faultCopies = 3;
                    },
                    0, 0, 0, "Error while transferring CURRENT  : Checksum error.", {}, 8 * 64, 0, 3, 1,
                    "The incomplete dump was kept as '%F/fz_tmp.fz'."},
        FailureCase{"ErrorFromFz", [](ScriptedFz& f) { f.errorAt = 7; }, 0, 0, 0,
                    "Data transfer error reported from FZ while transferring CURRENT", {}, 0, 0, 0, 1,
                    "The incomplete dump was removed; no file was kept."},
        FailureCase{"ErrorFromFzInTheThirdVoice",
                    [](ScriptedFz& f) {
                        // The error comes at the first block, before any name is known, so the
                        // message ends in blanks. The lines after it list just the two completed
                        // voices.
                        f.errorAt = 1;
                        f.failOnRequest = 3;
                    },
                    1, 4, 0, "Data transfer error reported from FZ while transferring  ",
                    {"VOICE1.fzv", "VOICE2.fzv"}, 0, 0, 0, 3,
                    "The dumps completed before are kept: '%F/VOICE1.fzv', '%F/VOICE2.fzv'."},
        FailureCase{"EndBeforeTheLastBlock", [](ScriptedFz& f) { f.endAfter = 47; }, 0, 0, 0,
                    "Error while transferring CURRENT  : Incomplete dump.", {}, 47 * 64, 0, 0, 1,
                    "The incomplete dump was kept as '%F/fz_tmp.fz'."},
        FailureCase{"EndBeforeTheLastBlockOfTheSecondVoice",
                    [](ScriptedFz& f) {
                        f.endAfter = 10;
                        f.failOnRequest = 2;
                    },
                    1, 3, 0, "Error while transferring VOICE2  : Incomplete dump.", {"VOICE1.fzv"},
                    10 * 64, 0, 0, 2,
                    "The dump completed before is kept: '%F/VOICE1.fzv'.\n"
                    "The incomplete dump was kept as '%F/fz_tmp.fz'."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Receiving, TheTimerMeasuresSilenceNotTheWholeTransfer) {
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("LONG", 1);
    fz.delayMs = 4900;   // each answer just inside the limit: 33 answers, far beyond 5 s in all
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{true});
    // This asks for at least 33 * 4900 = 161700 ms, more than thirty times the silence allowed.
    EXPECT_GT(clock.Now(), 33 * 4900 - 1);

    // One millisecond beyond the limit, so already the first answer comes too late. The list of
    // endings is not cleared in between and shows both runs.
    fz.delayMs = 5001;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    RunToEnd();
    EXPECT_EQ(finished, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.messages.back(), kTimeoutMessage);
}

// A device listed at the start but unplugged since cannot be opened: that is said at once,
// with the text of a missing device, and nothing waits for the reply timer.
TEST_F(Receiving, ADeviceThatHasGoneIsReportedAtOnce) {
    for (bool inputGone : {true, false}) {
        SCOPED_TRACE(inputGone ? "input" : "output");
        in->gone = inputGone;
        out->gone = !inputGone;
        // The messages pile up over both rounds, so the check counts from here. The reminder is
        // shown before the ports are opened, which is why a failed start still adds two.
        const std::size_t shown = host.messages.size();
        EXPECT_FALSE(engine.RecButtClick(Receive(kDumpVoice)));
        ASSERT_EQ(host.messages.size(), shown + 2);   // the reminder, then this
        EXPECT_EQ(host.messages.back(), inputGone ? "The MIDI input device 'FZ In' is not installed."
                                                  : "The MIDI output device 'FZ Out' is not installed.");
        EXPECT_TRUE(PortsClosed());
        EXPECT_FALSE(engine.IsBusy());
        EXPECT_TRUE(out->sent.empty());
    }
    // With both devices back, the same engine must start again, which shows that the failed starts
    // left nothing behind in it.
    in->gone = out->gone = false;
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("BACK", 1);
    EXPECT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{true});
}

TEST_F(Receiving, AnUnknownDeviceStartsNothingAndLeavesNoPortOpen) {
    ReceiveChoices choices = Receive(kDumpVoice);
    choices.inDevice = "Nope";
    EXPECT_FALSE(engine.RecButtClick(choices));
    EXPECT_EQ(host.messages.back(), "The MIDI input device 'Nope' is not installed.");
    choices = Receive(kDumpVoice);
    // The apostrophe is doubled in the message, because the name stands between single quotes
    // there.
    choices.outDevice = "It's gone";
    EXPECT_FALSE(engine.RecButtClick(choices));
    EXPECT_EQ(host.messages.back(), "The MIDI output device 'It''s gone' is not installed.");
    EXPECT_TRUE(PortsClosed());
    EXPECT_TRUE(out->sent.empty());
    EXPECT_TRUE(host.busyChanges.empty());
    EXPECT_FALSE(engine.IsBusy());
    // This runs well past the 5 s limit. A reply timer left over from a refused start would report
    // an end here, and a start that was refused must not report one.
    Run(10000);
    EXPECT_TRUE(finished.empty());
}

// Messages the engine does not expect, or that are too short for what their command
// carries, change nothing: the dump goes on as if they had not come.
struct StrayCase {
    const char* label;
    int afterBlocks;   // -1: before the dump header
    Bytes message;
};

// Shortens a well-formed message from the end. The command byte near the front stays, so the
// engine has to notice the missing length by itself.
Bytes Truncated(Bytes message, std::size_t size) {
    message.resize(size);
    return message;
}

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.label; }

class ReceiveStray : public EngineTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(ReceiveStray, IsIgnored) {
    const StrayCase& c = GetParam();
    FzDump voice = MakeVoice("CALM", 1);
    fz.memory[{kDumpVoice, kNoNumber}] = voice;
    // The scripted FZ keeps quiet so that the test alone decides what arrives and when.
    fz.silent = true;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    Run(kPortSettleMs);
    DumpHeader header;
    header.dumpType = kDumpVoice;
    header.voiceCount = 1;
    header.waveSize = 1;
    auto block = [&](int n) { return BuildDataBlock(0, voice.data.data() + n * 64); };
    if (c.afterBlocks >= 0) fz.Deliver(BuildDumpHeader(0, header));
    for (int n = 0; n < c.afterBlocks; ++n) fz.Deliver(block(n));
    // The acknowledges for the header and the blocks must have gone out before the messages are
    // counted, or they would be taken for an answer to the stray one.
    Run();
    std::size_t sentBefore = out->sent.size();
    fz.Deliver(c.message);
    Run();
    // Neither an acknowledge nor an error may go out. An acknowledge would tell the FZ that a
    // block had been taken.
    EXPECT_EQ(out->sent.size(), sentBefore);
    EXPECT_TRUE(engine.IsBusy());
    if (c.afterBlocks < 0) fz.Deliver(BuildDumpHeader(0, header));
    // The dump goes on with the block that was due. With -1 that is block 0, and with 32 all
    // blocks are in and only the end is missing.
    for (int n = std::max(c.afterBlocks, 0); n < 32; ++n) fz.Deliver(block(n));
    fz.Deliver(BuildEnd(0));
    Run();
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(ReadFile(folder / "CALM.fzv"), ExpectedFile(voice));
}

// Some rows would do real harm if they were taken. The second header announces wave size 9, so 32
// blocks would no longer complete the dump. The message with 0x43 instead of 0x44 carries 0x73,
// the error command, which would end the transfer.
INSTANTIATE_TEST_SUITE_P(
    Messages, ReceiveStray,
    ::testing::Values(
        StrayCase{"BlockBeforeHeader", -1, BuildDataBlock(0, Bytes(64, 1).data())},
        StrayCase{"EndBeforeHeader", -1, BuildEnd(0)},
        StrayCase{"ShortHeader", -1, Truncated(BuildDumpHeader(0, DumpHeader{1, 0, 1, 1, 0x7F, 0x7F}), 12)},
        StrayCase{"SixByteMessage", -1, Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x70}},
        StrayCase{"FourByteMessage", 3, Bytes{0xF0, 0x44, 0x02, 0x00}},
        StrayCase{"HeaderWhileReceiving", 3, BuildDumpHeader(0, DumpHeader{1, 0, 1, 9, 0x7F, 0x7F})},
        StrayCase{"ShortBlock", 3, Truncated(BuildDataBlock(0, Bytes(64, 1).data()), 134)},
        StrayCase{"BlockAfterTheLast", 32, BuildDataBlock(0, Bytes(64, 1).data())},
        StrayCase{"OtherManufacturer", 3, Bytes{0xF0, 0x43, 0x02, 0x00, 0x70, 0x73, 0xF7}},
        StrayCase{"UnknownCommand", 3, Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x75, 0xF7}},
        StrayCase{"TransferRequestEcho", 3, BuildTransferRequest(0, TransferRequest{})}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Receiving, MessagesOnAnyChannelAreAccepted) {
    FzDump voice = MakeVoice("CH", 1);
    fz.memory[{kDumpVoice, kNoNumber}] = voice;
    fz.silent = true;
    ReceiveChoices choices = Receive(kDumpVoice);
    choices.channel = 3;
    ASSERT_TRUE(engine.RecButtClick(choices));
    fz.Deliver(BuildDumpHeader(11, DumpHeader{1, 0, 1, 1, 0x7F, 0x7F}));
    // The blocks run through all 16 channels twice, and the header and the end use two others than
    // the one chosen. The program's own messages must still keep to channel 3, as the last check
    // shows.
    for (int n = 0; n < 32; ++n) fz.Deliver(BuildDataBlock(n % 16, voice.data.data() + n * 64));
    fz.Deliver(BuildEnd(5));
    Run(kPortSettleMs);   // what came before the request waited for it
    EXPECT_EQ(finished, std::vector<bool>{true});
    for (const Bytes& m : out->sent) EXPECT_EQ(m[4], 0x73);
}

// File errors end the transfer with the ports closed and a message naming the file.
TEST_F(Receiving, ADirectoryThatCannotBeWrittenEndsWithAMessage) {
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("X", 1);
    // The folder above exists but this one does not, and the engine is expected to fail instead of
    // creating it.
    directory = folder / "missing";
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1], "Error while transferring    : Could not create '" + folder / "missing" +
                                    "/fz_tmp.fz': " + std::strerror(ENOENT) + ".");
    // The FZ is told with an error in place of the acknowledge for the header. The file is
    // therefore created before the header is acknowledged, and no block is ever asked for.
    EXPECT_EQ(Sent(kCmdError).size(), 1u);
    EXPECT_EQ(Sent(kCmdAcknowledge).size(), 0u);
}

TEST_F(Receiving, AFullDiskEndsWithAMessageAndKeepsEarlierDumps) {
    fz.memory[{kDumpVoice, 0}] = MakeVoice("FIRST", 1);    // 2 kB
    fz.memory[{kDumpVoice, 1}] = MakeVoice("SECOND", 3);   // 4 kB: the disk is full at 3 kB
    // A file size limit stands in for the full disk: writes past it fail.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with EFBIG instead, and that is the text the message must carry.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    // Only the soft limit is lowered; the hard one keeps its value, so the old limit can be set
    // again without special rights.
    limit.rlim_cur = 3 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice, 1, 2)));
    RunToEnd();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the signal handling apply to the whole test process, so both are put back
    // before the checks.
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(PortsClosed());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1], "Error while transferring SECOND  : Could not write '" + folder / "fz_tmp.fz" +
                                    "': " + std::strerror(EFBIG) + ".\nThe dump completed before is kept: '" +
                                    folder / "FIRST.fzv" + "'.\nThe incomplete dump was kept as '" +
                                    folder / "fz_tmp.fz" + "'.");
    EXPECT_TRUE(fs::exists(folder / "FIRST.fzv"));
    // A block that cannot be written is not asked for again as a damaged one is: one error goes
    // out and the transfer is over.
    EXPECT_EQ(Sent(kCmdError).size(), 1u);
}

// Whatever stands where the temporary file would go (a link planted there, a file kept
// by an earlier receive) is neither opened, followed nor replaced: the dump goes to a
// free name, and a final name is never taken from a file that is there.
TEST_F(Receiving, NothingInTheFolderIsOpenedFollowedOrReplaced) {
    struct Row {
        const char* label;
        bool link;                      // a symlink planted at fz_tmp.fz, else a plain file
        std::vector<std::string> after;
    };
    for (const Row& row : {Row{"PlantedSymlink", true, {"PIANO.fzv", "fz_tmp.fz", "victim"}},
                           Row{"KeptDumpOfAnEarlierReceive", false, {"PIANO.fzv", "fz_tmp.fz", "victim"}}}) {
        SCOPED_TRACE(row.label);
        fs::remove_all(folder.Path());
        fs::create_directories(folder.Path());
        finished.clear();
        // 3000 bytes are more than the 2048 of the dump, so both overwriting and cutting the file
        // short would show.
        const Bytes precious(3000, 0x5A);
        WriteFile(folder / "victim", precious);
        // Opening the link for writing would change the victim, so its contents are compared
        // afterwards as well as the link itself.
        if (row.link) fs::create_symlink(folder / "victim", folder / "fz_tmp.fz");
        else WriteFile(folder / "fz_tmp.fz", precious);
        FzDump voice = MakeVoice("PIANO", 1);
        fz.memory[{kDumpVoice, kNoNumber}] = voice;
        ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
        RunToEnd();
        EXPECT_EQ(finished, std::vector<bool>{true});
        // The dump was written under another temporary name and then renamed, so no second
        // temporary file may be left in the list.
        EXPECT_EQ(FileNames(folder.Path()), row.after);
        EXPECT_EQ(ReadFile(folder / "victim"), precious);
        EXPECT_EQ(fs::is_symlink(folder / "fz_tmp.fz"), row.link);
        EXPECT_EQ(ReadFile(folder / "fz_tmp.fz"), precious);
        EXPECT_EQ(ReadFile(folder / "PIANO.fzv"), ExpectedFile(voice));
    }
}

// The temporary file's name is free while the dump arrives: a second receive into the
// same folder (or a dump kept earlier) gets the next free one, and the message of a
// failure names the file that exists.
TEST_F(Receiving, AFailureNamesTheTemporaryFileThatExists) {
    WriteFile(folder / "fz_tmp.fz", Bytes(10, 1));
    // With the plain name and number 2 taken, the next free name is "fz_tmp 3.fz".
    WriteFile(folder / "fz_tmp 2.fz", Bytes(10, 2));
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("CUT", 2);
    fz.endAfter = 5;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    RunToEnd();
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1], "Error while transferring CUT  : Incomplete dump.\n"
                                "The incomplete dump was kept as '" + folder / "fz_tmp 3.fz" + "'.");
    EXPECT_EQ(fs::file_size(folder / "fz_tmp 3.fz"), 5u * 64u);
    EXPECT_EQ(ReadFile(folder / "fz_tmp.fz"), Bytes(10, 1));

    // The folder goes while a dump arrives: the message does not name a file kept.
    fz.Reset();
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("GONE", 2);
    fz.silentAfter = 5;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    // Long enough for the header and five blocks to be written, but far below the 5 s of silence,
    // so the folder disappears while the transfer is still waiting.
    Run(kPortSettleMs + 100);
    fs::remove_all(folder.Path());
    RunToEnd();
    ASSERT_EQ(host.messages.size(), 4u);
    // The three earlier temporary files were still there when this dump began, hence number 4.
    EXPECT_EQ(host.messages[3], std::string(kTimeoutMessage) + "\nThe dump written to '" + folder / "fz_tmp 4.fz" +
                                    "' is no longer there; nothing of it was kept.");
}

TEST_F(Receiving, AFinalNameTheFileSystemRefusesKeepsTheDumpAndEarlierFiles) {
    fz.memory[{kDumpVoice, 0}] = MakeVoice("FIRST", 1);
    FzDump second = MakeVoice("LONG", 1);
    fz.memory[{kDumpVoice, 1}] = second;
    fz.memory[{kDumpVoice, 2}] = MakeVoice("THIRD", 1);
    // LONG.fzv, LONGI.fzv, ... up to the longest name allowed: the next one is too long.
    std::string name = "LONG";
    // The extension takes 4 of the 255 characters, so the loop fills every length of name from 4
    // to 251. It leaves the name at 252, which makes 256 with the extension: the first one free
    // and the first one refused.
    while (name.size() + 4 <= 255) {
        WriteFile(folder / (name + ".fzv"), {});
        name += "I";
    }
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice, 1, 3)));
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(PortsClosed());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_NE(host.messages[1].find("Error while transferring " + name + "  : Could not rename '" +
                                    folder / "fz_tmp.fz" + "' to '"),
              std::string::npos)
        << host.messages[1];
    EXPECT_NE(host.messages[1].find(std::strerror(ENAMETOOLONG)), std::string::npos);
    EXPECT_EQ(ReadFile(folder / "fz_tmp.fz"), ExpectedFile(second));
    EXPECT_TRUE(fs::exists(folder / "FIRST.fzv"));
    // The third voice is not requested once the second could not be given its name.
    EXPECT_EQ(fz.requests.size(), 2u);
    EXPECT_EQ(engine.CompletedFiles(), std::vector<std::string>{folder / "FIRST.fzv"});

    // All blocks had arrived, so the text does not call this dump incomplete.
    EXPECT_NE(host.messages[1].find("The dump was kept as '" + folder / "fz_tmp.fz" + "'."),
              std::string::npos);

    // An FZ error before the next dump header does not remove that complete dump.
    fz.silent = true;
    // This transfer fails before it has a temporary file of its own. The clean-up after an error
    // from the FZ must not remove the file of the same name that the earlier run kept.
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    fz.Deliver(BuildError(0));
    RunToEnd();
    EXPECT_EQ(host.messages.back(), "Data transfer error reported from FZ while transferring  ");
    EXPECT_EQ(ReadFile(folder / "fz_tmp.fz"), ExpectedFile(second));
}

TEST_F(Receiving, LostMessagesAreReported) {
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("LOST", 1);
    midiIn.Capacity = 2;
    fz.silent = true;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    // The clock does not move between these calls, so nothing is taken from the queue: two
    // messages fit and the other three are lost.
    for (int i = 0; i < 5; ++i) fz.Deliver(BuildAcknowledge(0));   // three find the queue full
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{false});
    ASSERT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[1], kTimeoutMessage);
    // The loss is reported in a message of its own, after the one that says why the transfer
    // ended.
    EXPECT_EQ(host.messages[2], "3 MIDI messages from the FZ could not be taken in time and were lost.");
}

TEST_F(Receiving, ChoicesOutsideTheirRangesStartNothing) {
    ReceiveChoices voice = Receive(kDumpVoice, 0, 0);
    // From 0 to 0 stands for the current voice. With several voices chosen it is a range, and 0
    // lies below its first number.
    voice.multiple = true;
    EXPECT_FALSE(engine.RecButtClick(voice));
    EXPECT_FALSE(engine.RecButtClick(Receive(kDumpVoice, 1, 65)));
    EXPECT_FALSE(engine.RecButtClick(Receive(kDumpBank, 9, 9)));
    ReceiveChoices channel = Receive(kDumpVoice);
    channel.channel = 16;
    EXPECT_FALSE(engine.RecButtClick(channel));
    EXPECT_FALSE(engine.RecButtClick(Receive(4)));
    EXPECT_TRUE(out->sent.empty());
    EXPECT_TRUE(PortsClosed());
    // One message for each of the five refusals. The reminder is missing, so the choices are
    // checked before it is shown, unlike a device that cannot be opened.
    EXPECT_EQ(host.messages.size(), 5u);
    // 8 is the highest bank number accepted, right below the 9 refused above.
    EXPECT_TRUE(engine.RecButtClick(Receive(kDumpBank, 8, 8)));
}

} // namespace
} // namespace morvadel::testing
