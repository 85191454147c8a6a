// Sending scenarios: dump files and converted sample files to the scripted FZ.

#include "TransferHarness.h"

namespace morvadel::testing {
namespace {

// Fixture for the send scenarios. A test selects a file, calls Send, which reaches the engine at
// once, and then moves the clock with Run or RunToEnd. Only then do messages reach the scripted FZ
// and its answers come back. Checks read what the FZ recorded in fz, the raw messages in
// out->sent, the texts in host, and the outcomes in finished and results.
class Sending : public EngineTest {
protected:
    // Two stages at which the scripted converter can fail: reading the sound file, or writing the
    // temporary voice.
    enum class Conversion { kConverted, kCouldNotLoad, kCouldNotCreate };

    //! Writes the dump as a dump file in the test's folder and selects it.
    std::string Select(const FzDump& dump, const std::string& name) {
        std::string path = folder / name;
        WriteFile(path, ExpectedFile(dump));
        selected = path;
        return path;
    }
    //! A converter that writes this voice and records its calls.
    void ConvertTo(const FzDump& voice, Conversion result = Conversion::kConverted) {
        // Conversion has two steps, as the engine sees it: the outer call stands for loading the
        // source and yields a writer, and the writer creates the target. An empty writer means the
        // source could not be loaded, which is recorded with an empty target. The voice is
        // captured by value because the converter outlives this call.
        engine.SetConverter([this, voice, result](const std::string& source) -> TransferEngine::VoiceWriter {
            if (result == Conversion::kCouldNotLoad) {
                conversions.push_back({source, ""});
                return {};
            }
            return [this, voice, result, source](const std::string& target) {
                // Recorded before the failure check, so a failed creation still shows which target
                // the engine asked for.
                conversions.push_back({source, target});
                if (result == Conversion::kCouldNotCreate) return false;
                WriteFile(target, ExpectedFile(voice));
                return true;
            };
        });
    }
    // The path the engine is expected to use for a converted voice: EngineTest gives it tempFolder
    // as its temporary directory.
    std::string TempVoice() const { return tempFolder / "tmp.fzv"; }
    //! The Send tab's choices for the selected file.
    SendChoices SendTo(int number = 0, bool merge = false) const {
        // The base version leaves the file unset, so it is filled in here from selected. A test
        // that changes selected between two sends therefore needs no other step.
        SendChoices choices = EngineTest::SendTo(number, merge);
        choices.file = selected;
        return choices;
    }
    //! SendButtClick with those choices; its result is kept in started.
    bool Send(int number = 0, bool merge = false) {
        // The whole result is stored before the flag is returned, so a test can look at
        // started.temporaryVoice after a refused send as well.
        started = engine.SendButtClick(SendTo(number, merge));
        return started.started;
    }
    std::string selected;   // the file the next send is given
    TransferResult started;
    std::vector<std::pair<std::string, std::string>> conversions;
};

// One form of dump with the choices made for it, and the bytes that must follow in the request and
// the dump header.
struct AnnounceCase {
    const char* label;
    FzDump dump;
    int sendTo;   // 0: "Current"
    bool merge;
    // Bytes 5 to 9 of the request. In the table byte 6 carries the bank, byte 7 the voice, byte 8
    // the dump type and byte 9 the operation, 1 for load and 2 for merge. 0x7F stands where no
    // number applies.
    Bytes request5to9;
    // Bytes 6 to 14 of the header: type, bank count, voice count, four nibbles of the wave size
    // with the lowest first, then bank and voice number. A wave size of 0x123 goes out as 03 02 01
    // 00.
    Bytes header6to14;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const AnnounceCase& c, std::ostream* os) { *os << c.label; }

class SendAnnounce : public Sending, public ::testing::WithParamInterface<AnnounceCase> {};

TEST_P(SendAnnounce, RequestAndHeaderFollowTheFileAndTheChoices) {
    const AnnounceCase& c = GetParam();
    std::string path = Select(c.dump, "dump.fz");
    ASSERT_TRUE(Send(c.sendTo, c.merge));
    // The reminder is already there before the clock has moved, so it comes from the button click
    // itself and not from the first message.
    EXPECT_EQ(host.messages, std::vector<std::string>{kRemoteModeReminder});
    Run(kPortSettleMs);   // the request goes once the ports have settled
    ASSERT_EQ(out->sent.size(), 1u);
    EXPECT_EQ(Bytes(out->sent[0].begin() + 5, out->sent[0].begin() + 10), c.request5to9);
    Run(799);
    EXPECT_EQ(out->sent.size(), 1u);   // the header waits 800 ms
    Run(1);
    // At least two, not exactly two: the FZ answers without delay here, so the first data block
    // can follow the header within the same millisecond.
    ASSERT_GE(out->sent.size(), 2u);
    // An absolute clock time, which works because the send began when the fixture's clock still
    // stood at zero.
    EXPECT_EQ(fz.headerTime, kPortSettleMs + 800);
    const Bytes& header = out->sent[1];
    ASSERT_EQ(header.size(), kDumpHeaderLength);
    EXPECT_EQ(Bytes(header.begin() + 5, header.begin() + 6), Bytes{kCmdDumpHeader});
    EXPECT_EQ(Bytes(header.begin() + 6, header.begin() + 15), c.header6to14);
    RunToEnd();
    // Blocks joined in order of arrival must give the whole file, including the file header stored
    // inside its first kilobyte.
    EXPECT_EQ(fz.receivedData, ReadFile(path));
    EXPECT_TRUE(fz.receivedEnd);
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.LastStatus(), "Ready");
    EXPECT_TRUE(fs::exists(path));
    ASSERT_EQ(results.size(), 1u);
    // A dump file is sent from where it lies, so no temporary voice is named and the file itself
    // must survive the send.
    EXPECT_EQ(results[0].sentFile, path);
    EXPECT_EQ(results[0].temporaryVoice, "");
}

// Numbers count from 1 in the choices and from 0 on the wire: voice 5 becomes 0x04 and bank 2
// becomes 0x01. Full and effect dumps have no number, so 4 and 3 are dropped in favour of 0x7F.
// Merge changes the operation byte only for a full dump; voice and effect still ask for a load.
INSTANTIATE_TEST_SUITE_P(
    Forms, SendAnnounce,
    ::testing::Values(
        AnnounceCase{"VoiceCurrent", MakeVoice("V", 3), 0, false, {0x7F, 0x7F, 0x7F, 0x01, 0x01},
                     {0x01, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x7F, 0x7F}},
        AnnounceCase{"VoiceSendTo5", MakeVoice("V", 3), 5, false, {0x7F, 0x7F, 0x04, 0x01, 0x01},
                     {0x01, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x7F, 0x04}},
        AnnounceCase{"VoiceMergeIsLoad", MakeVoice("V", 1), 0, true, {0x7F, 0x7F, 0x7F, 0x01, 0x01},
                     {0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x7F, 0x7F}},
        AnnounceCase{"BankSendTo2", MakeDump(kDumpBank, 1, 5, 0x123, "B"), 2, false,
                     {0x7F, 0x01, 0x7F, 0x02, 0x01},
                     {0x02, 0x01, 0x05, 0x03, 0x02, 0x01, 0x00, 0x01, 0x7F}},
        AnnounceCase{"FullLoad", MakeDump(kDumpFull, 2, 5, 10), 4, false,
                     {0x7F, 0x7F, 0x7F, 0x00, 0x01},
                     {0x00, 0x02, 0x05, 0x0A, 0x00, 0x00, 0x00, 0x7F, 0x7F}},
        AnnounceCase{"FullMerge", MakeDump(kDumpFull, 2, 5, 10), 0, true,
                     {0x7F, 0x7F, 0x7F, 0x00, 0x02},
                     {0x00, 0x02, 0x05, 0x0A, 0x00, 0x00, 0x00, 0x7F, 0x7F}},
        AnnounceCase{"EffectMergeIsLoad", MakeDump(kDumpEffect, 0, 0, 0), 3, true,
                     {0x7F, 0x7F, 0x7F, 0x03, 0x01},
                     {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x7F}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Sending, OneBlockPerAcknowledgeAndEndForTheLastOne) {
    Select(MakeVoice("PIANO", 3), "PIANO.fzv");   // K = 4: 64 blocks
    // The acknowledge of the header counts as the first one, so the FZ falls silent when block 1
    // arrives.
    fz.stopAckingAfter = 1;
    ASSERT_TRUE(Send());
    Run(kPortSettleMs + 800);
    // The FZ has acknowledged the header only: exactly one block is out.
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 1u);
    // Aborting reports an unsuccessful end, which is the leading false in finished at the bottom
    // of this test.
    engine.Abort();

    // Statuses and sent messages pile up over sends, so both are emptied to let the counts below
    // cover the second send alone. Reset also lifts the limit on acknowledges.
    host.statuses.clear();
    out->sent.clear();
    fz.Reset();
    ASSERT_TRUE(Send());
    RunToEnd();
    // 4 kB in blocks of 64 bytes make 64 blocks. Acknowledge 1 answers the header and releases
    // block 1, acknowledge 64 releases block 64, and acknowledge 65 is answered with the end
    // message.
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 64u);
    EXPECT_EQ(fz.receivedBlocks, 64);
    EXPECT_EQ(FzCommand(out->sent.back()), kCmdEnd);
    EXPECT_EQ(Sent(kCmdEnd).size(), 1u);
    // Progress as blocks 1, 17, 33 and 49 go out.
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Sending voice [ PIANO.fzv ],  4 kB left",
                                                       "Sending voice [ PIANO.fzv ],  3 kB left",
                                                       "Sending voice [ PIANO.fzv ],  2 kB left",
                                                       "Sending voice [ PIANO.fzv ],  1 kB left",
                                                       "Ready"}));
    EXPECT_EQ(finished, (std::vector<bool>{false, true}));
}

TEST_F(Sending, ProgressTextsOfBankAndFullDumps) {
    // 2 kB are 32 blocks, and a new text appears every 16 blocks, so blocks 1 and 17 produce the
    // two progress lines.
    Select(MakeDump(kDumpBank, 1, 0, 1, "B"), "b.fzb");   // K = 2
    ASSERT_TRUE(Send());
    RunToEnd();
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Sending bank [ b.fzb ],  2 kB left",
                                                       "Sending bank [ b.fzb ],  1 kB left", "Ready"}));
    host.statuses.clear();
    Select(MakeDump(kDumpFull, 0, 0, 1), "f.fzf");
    ASSERT_TRUE(Send());
    RunToEnd();
    // The text for a full dump has no type word and a single space before the number, unlike the
    // voice and bank texts.
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Sending [ f.fzf ], 1 kB left", "Ready"}));
}

TEST_F(Sending, ADumpOfSizeZeroAnswersTheFirstAcknowledgeWithEnd) {
    Bytes file(1024, 0);
    // The file is 1024 bytes long, but its header gives a dump size of zero. The header decides
    // how much is sent, so there is no block to send.
    PutFileHeader(file, DumpFileHeader{kDumpVoice, 0, 1, 0, 0});
    WriteFile(folder / "empty.fzv", file);
    selected = folder / "empty.fzv";
    ASSERT_TRUE(Send());
    RunToEnd();
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 0u);
    // Request, dump header and end: the acknowledge of the header is answered with the end message
    // straight away.
    ASSERT_EQ(out->sent.size(), 3u);
    EXPECT_EQ(FzCommand(out->sent[2]), kCmdEnd);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

TEST_F(Sending, AnAcknowledgeDuringThePauseWaitsForTheHeader) {
    Select(MakeVoice("EARLY", 1), "early.fzv");
    // With the scripted FZ silent, the acknowledge delivered by hand below is the only one the
    // engine gets.
    fz.silent = true;
    ASSERT_TRUE(Send());
    Run(100);
    fz.Deliver(BuildAcknowledge(0));
    // Stops one millisecond before the header is due, counting the 100 ms already run. The early
    // acknowledge must not have pulled the header forward.
    Run(kPortSettleMs + 800 - 100 - 1);
    EXPECT_EQ(out->sent.size(), 1u);
    Run(1);
    // The early acknowledge was kept, not dropped: once the header is out it counts as the answer
    // to it, and block 1 follows in the same step.
    ASSERT_EQ(out->sent.size(), 3u);
    EXPECT_EQ(FzCommand(out->sent[1]), kCmdDumpHeader);
    EXPECT_EQ(FzCommand(out->sent[2]), kCmdDataBlock);
}

TEST_F(Sending, TimeoutWhenTheFzNeverAnswersOrStopsAcknowledging) {
    Select(MakeVoice("QUIET", 2), "quiet.fzv");
    fz.silent = true;
    ASSERT_TRUE(Send());
    // The 5000 ms of waiting count from the header, not from the click. One millisecond short of
    // that, the send must still be open.
    Run(kPortSettleMs + 800 + 5000 - 1);
    EXPECT_TRUE(finished.empty());
    Run(1);
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(host.messages.back(), kTimeoutMessage);
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.LastStatus(), "Ready");

    // Reset comes before the new settings because it clears silent and puts the other fault
    // settings back to their defaults.
    fz.Reset();
    fz.stopAckingAfter = 10;
    fz.delayMs = 300;
    ASSERT_TRUE(Send());
    std::int64_t start = clock.Now();
    RunToEnd();
    // The header and blocks 1 to 9 are acknowledged, ten in all. Block 10 goes out after the tenth
    // and gets no answer.
    EXPECT_EQ(fz.receivedBlocks, 10);
    // Header after the pauses, ten acknowledges 300 ms apart, then 5000 ms of silence.
    EXPECT_EQ(clock.Now() - start, kPortSettleMs + 800 + 10 * 300 + 5000);
    EXPECT_EQ(finished, (std::vector<bool>{false, false}));
    EXPECT_EQ(host.messages.back(), kTimeoutMessage);
    EXPECT_TRUE(PortsClosed());
}

TEST_F(Sending, ASampleFileGoesThroughTheTemporaryVoiceWhichIsRemovedAtTheEnd) {
    // The folder's own name ends in .fz, so this also shows that the kind of file is taken from
    // the file name and not from somewhere else in the path.
    fs::create_directories(folder.Path() / "samples.fz");
    std::string wav = folder / "samples.fz/song.wav";
    WriteFile(wav, Bytes(100, 1));
    FzDump voice = MakeVoice("SONG", 2);
    ConvertTo(voice);
    selected = wav;
    ASSERT_TRUE(Send());
    // Conversion is finished when the click returns: no time has passed on the clock yet.
    ASSERT_EQ(conversions.size(), 1u);
    EXPECT_EQ(conversions[0].first, wav);
    EXPECT_EQ(conversions[0].second, TempVoice());
    EXPECT_EQ(started.sentFile, TempVoice());
    EXPECT_EQ(started.temporaryVoice, TempVoice());
    // True while the send is under way, since the file is still needed. The final result reports
    // false once the file has been removed.
    EXPECT_TRUE(started.temporaryVoiceKept);
    RunToEnd();
    EXPECT_EQ(fz.receivedData, ExpectedFile(voice));
    // The text names the file the user picked, not the temporary voice that is really read. Wave
    // size 2 gives a dump of 3 kB.
    EXPECT_EQ(host.statuses.front(), "Sending voice [ song.wav ],  3 kB left");
    EXPECT_FALSE(fs::exists(TempVoice()));
    EXPECT_TRUE(fs::exists(wav));
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(results[0].temporaryVoice, TempVoice());
    EXPECT_FALSE(results[0].temporaryVoiceKept);
}

TEST_F(Sending, ADumpFileGoesOnlyWhenTheDumpCheckPassesItAndASoundFileIsNotAskedAbout) {
    std::vector<DumpFileHeader> checked;
    bool pass = false;
    // The check shows its own message when it refuses. The engine adds none, which is why the list
    // of messages below holds that single text.
    engine.SetDumpCheck([&](const DumpFileHeader& header) {
        checked.push_back(header);
        if (!pass) host.ShowMessage("too large");
        return pass;
    });
    const std::string bank = Select(MakeDump(kDumpBank, 1, 5, 0x123, "B"), "big.fzb");
    EXPECT_FALSE(Send(2));
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].dumpType, kDumpBank);
    EXPECT_EQ(checked[0].waveSize, 0x123);
    EXPECT_EQ(host.messages, std::vector<std::string>{"too large"}) << "no reminder: nothing was started";
    EXPECT_TRUE(out->sent.empty());
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_TRUE(finished.empty());
    EXPECT_TRUE(fs::exists(bank));

    // A header the engine refuses itself is not offered to the check.
    EXPECT_FALSE(Send(9));
    EXPECT_EQ(checked.size(), 1u);
    EXPECT_EQ(host.messages.back(), "Bank numbers run from 1 to 8.");

    pass = true;
    ASSERT_TRUE(Send(2));
    RunToEnd();
    EXPECT_EQ(fz.receivedData, ReadFile(bank));
    EXPECT_EQ(finished, std::vector<bool>{true});

    // The temporary voice of a sound file is the converter's to check.
    WriteFile(folder / "a.wav", Bytes(100, 1));
    ConvertTo(MakeVoice("A", 1));
    selected = folder / "a.wav";
    ASSERT_TRUE(Send());
    RunToEnd();
    // Two calls for four clicks: the refused bank and the accepted bank. Neither bank number 9 nor
    // the converted voice reached the check.
    EXPECT_EQ(checked.size(), 2u);
    EXPECT_EQ(finished, (std::vector<bool>{true, true}));
}

TEST_F(Sending, TheTemporaryVoiceGoesAlsoAfterATimeout) {
    WriteFile(folder / "a.wav", Bytes(100, 1));
    ConvertTo(MakeVoice("A", 1));
    selected = folder / "a.wav";
    ASSERT_TRUE(Send());
    RunToEnd();
    EXPECT_FALSE(fs::exists(TempVoice()));
    EXPECT_FALSE(results.back().temporaryVoiceKept);

    selected = folder / "a.wav";
    fz.silent = true;
    ASSERT_TRUE(Send());
    // The voice must exist from the click on, because its blocks are read from the file while the
    // send runs.
    EXPECT_TRUE(fs::exists(TempVoice()));
    RunToEnd();
    EXPECT_EQ(host.messages.back(), kTimeoutMessage);
    // A timeout removes the converted voice just as success does. Only the error reported by the
    // FZ, tested next, leaves it in place.
    EXPECT_FALSE(fs::exists(TempVoice()));
    EXPECT_EQ(results.back().temporaryVoice, TempVoice());
    EXPECT_FALSE(results.back().temporaryVoiceKept);
}

TEST_F(Sending, AnFzErrorKeepsTheConvertedVoiceForASecondSend) {
    WriteFile(folder / "kick.aif", Bytes(100, 1));
    FzDump voice = MakeVoice("KICK", 1);
    ConvertTo(voice);
    selected = folder / "kick.aif";
    fz.errorAt = 5;
    // Zero makes the fault hit each try at block 5, so resending cannot get past it.
    fz.faultCopies = 0;   // every copy of block 5: the third error ends the send
    ASSERT_TRUE(Send());
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(host.messages.back(), "Data transfer error reported from FZ while transferring kick.aif");
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_TRUE(fs::exists(TempVoice()));
    // The result names the temporary voice as the file sent, while the message above names the
    // sound file the user picked.
    EXPECT_EQ(results.back().sentFile, TempVoice());
    EXPECT_TRUE(results.back().temporaryVoiceKept);

    fz.Reset();
    // Sending the kept voice by its own path skips the converter, so conversions stays at one. The
    // engine still treats that path as its temporary voice and removes it after the successful
    // send.
    selected = results.back().temporaryVoice;   // as the window does while the voice is kept
    ASSERT_TRUE(Send());
    RunToEnd();
    EXPECT_EQ(conversions.size(), 1u);
    EXPECT_EQ(fz.receivedData, ExpectedFile(voice));
    EXPECT_EQ(finished, (std::vector<bool>{false, true}));
    EXPECT_FALSE(fs::exists(TempVoice()));
    EXPECT_EQ(results.back().temporaryVoice, TempVoice());
    EXPECT_FALSE(results.back().temporaryVoiceKept);
}

// The FZ answers a data block with an error: the block goes again, up to three copies.
TEST_F(Sending, ABlockTheFzRefusesIsSentAgain) {
    struct Row {
        const char* label;
        int block, errors;
        bool success;
    };
    for (const Row& row : {Row{"FirstBlockOnce", 1, 1, true}, Row{"LastBlockTwice", 32, 2, true},
                           Row{"ThreeTimes", 7, 3, false}}) {
        SCOPED_TRACE(row.label);
        fz.Reset();
        finished.clear();
        host.statuses.clear();
        FzDump voice = MakeVoice("AGAIN", 1);
        WriteFile(folder / "again.fzv", ExpectedFile(voice));
        selected = folder / "again.fzv";
        fz.errorAt = row.block;
        fz.faultCopies = row.errors;
        // Messages of earlier rows are still in out->sent, so the blocks of this row are counted
        // as a difference.
        const std::size_t blocksBefore = Sent(kCmdDataBlock).size();
        ASSERT_TRUE(Send());
        RunToEnd();
        EXPECT_EQ(finished, std::vector<bool>{row.success});
        EXPECT_TRUE(PortsClosed());
        // Each error has the same block sent again, the FZ keeping only the good copy.
        EXPECT_EQ(Sent(kCmdDataBlock).size() - blocksBefore,
                  static_cast<std::size_t>(row.success ? 32 + row.errors : row.block + 2));
        // The scripted FZ records each copy that arrives, refused or not, so the expected bytes
        // repeat the block once per error. For block 32 with two errors, two copies are added at
        // offset 2048, making 2176 bytes. The block is copied out first because insert may move
        // the vector's storage.
        if (row.success) {
            Bytes expected = ExpectedFile(voice);
            auto at = expected.begin() + (row.block - 1) * 64;
            Bytes copy(at, at + 64);
            for (int i = 0; i < row.errors; ++i) expected.insert(expected.begin() + row.block * 64, copy.begin(), copy.end());
            EXPECT_EQ(fz.receivedData, expected);
        } else {
            EXPECT_EQ(host.messages.back(), "Data transfer error reported from FZ while transferring again.fzv");
        }
        // Only errors that lead to another try are announced in the status line. The third one
        // ends the send, so at most two such texts appear.
        EXPECT_EQ(std::count_if(host.statuses.begin(), host.statuses.end(),
                                [&](const std::string& s) {
                                    return s.rfind("Error from FZ at block " + std::to_string(row.block) + " of [ ",
                                                   0) == 0;
                                }),
                  std::min(row.errors, 2));
    }
}

// An error in answer to the dump header refuses the dump: nothing is sent again.
TEST_F(Sending, AnErrorForTheDumpHeaderEndsAtOnce) {
    WriteFile(folder / "head.fzv", ExpectedFile(MakeVoice("HEAD", 1)));
    selected = folder / "head.fzv";
    // Keeps the scripted FZ from acknowledging the header, so that the error delivered below is
    // the first answer to it.
    fz.silent = true;
    ASSERT_TRUE(Send());
    Run(kPortSettleMs + kHeaderPauseMs + 1);
    fz.Deliver(BuildError(0));
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 0u);
    EXPECT_EQ(host.messages.back(), "Data transfer error reported from FZ while transferring head.fzv");
}

TEST_F(Sending, DumpFilesAreSentUnchangedWhateverTheirCaseOrName) {
    ConvertTo(MakeVoice("NEVER", 1));
    // An upper-case extension must still count as a dump file. The second name ends like the
    // temporary voice, tmp.fzv, but must not be taken for it and deleted.
    for (std::string name : {"VOICE.FZV", "mytmp.fzv"}) {
        FzDump voice = MakeVoice("V", 1);
        std::string path = Select(voice, name);
        fz.Reset();
        ASSERT_TRUE(Send()) << name;
        RunToEnd();
        EXPECT_EQ(fz.receivedData, ExpectedFile(voice)) << name;
        EXPECT_TRUE(fs::exists(path)) << name;
        EXPECT_EQ(results.back().sentFile, path);
        EXPECT_EQ(results.back().temporaryVoice, "");
    }
    // A converter was installed, so an empty list proves that it was passed over and not merely
    // absent.
    EXPECT_TRUE(conversions.empty());
}

struct RefusalCase {
    const char* label;
    // A plain function pointer keeps the table simple; lambdas without captures convert to it. It
    // may be null when no file is to be written.
    Bytes (*file)();
    const char* name;   // nullptr: nothing selected; "" : a missing file
    int sendTo;
    std::string message;   // "$" stands for the file's path
};

Bytes VoiceFile(std::uint16_t w) { return ExpectedFile(MakeVoice("V", w)); }

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class SendRefusal : public Sending, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SendRefusal, SendsNothingAndOpensNoPort) {
    const RefusalCase& c = GetParam();
    std::string path;
    if (c.name) {
        // An empty name gives a path that is never written, and the file function, null in that
        // row, is not called.
        path = folder / (*c.name ? c.name : "missing.fzv");
        if (*c.name) WriteFile(path, c.file());
        selected = path;
    }
    EXPECT_FALSE(Send(c.sendTo));
    std::string message = c.message;
    // The test folder's path is known only at run time, so it is put into the expected text here.
    if (auto at = message.find('$'); at != std::string::npos) message.replace(at, 1, path);
    // Exactly one message: the reminder shown for a started send must not appear next to the
    // refusal.
    EXPECT_EQ(host.messages, std::vector<std::string>{message});
    EXPECT_TRUE(out->sent.empty());
    // Looks at the changes and not just the final state, so even a short switch to busy and back
    // would fail.
    EXPECT_TRUE(host.busyChanges.empty());
    EXPECT_TRUE(PortsClosed());
    // Running the clock shows that the refused click left no timer behind that would later report
    // an end.
    RunToEnd();
    EXPECT_TRUE(finished.empty());
}

// The rows go from no file at all, through files that cannot be read as a dump, to a sound file
// with a number out of range. Each row is expected to stop at its own message.
INSTANTIATE_TEST_SUITE_P(
    Table, SendRefusal,
    ::testing::Values(
        RefusalCase{"NoFileSelected", nullptr, nullptr, 0, "No file selected"},
        RefusalCase{"Missing", nullptr, "", 0, "$ does not exist"},
        RefusalCase{"NoHeader", [] { return Bytes(3000, 0x55); }, "noise.fzx", 0, "Not a valid FZ file"},
        RefusalCase{"ShorterThanTheHeader", [] {
                        // The full file is 2048 bytes. Cut at 1015, it no longer holds the
                        // complete file header, so no sizes can be quoted in the message.
                        Bytes file = VoiceFile(1);
                        file.resize(1015);
                        return file;
                    },
                    "short.fzv", 0, "Not a valid FZ file"},
        RefusalCase{"ShorterThanItsHeaderSays",
                    [] {
                        // Wave size 3 makes a file of 4096 bytes. The header survives the cut to
                        // 4000, so the message can give both lengths.
                        Bytes file = VoiceFile(3);
                        file.resize(4000);
                        return file;
                    },
                    "cut.fzv", 0, "Not a valid FZ file (4000 bytes, its header says 4096)"},
        RefusalCase{"UnknownDumpType",
                    [] {
                        Bytes file = VoiceFile(1);
                        // Byte 1006 holds the dump type in the file header. The types used in
                        // these tests are 0 to 3, so 4 is the first unknown one.
                        file[1006] = 4;
                        return file;
                    },
                    "odd.fzv", 0, "Not a valid FZ file (unknown dump type 4)"},
        RefusalCase{"VoiceNumberTooHigh", [] { return VoiceFile(1); }, "v.fzv", 65,
                    "Voice numbers run from 1 to 64."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Sending, ConversionFailuresStopBeforeAnythingIsSent) {
    WriteFile(folder / "bad.wav", Bytes(10, 0));
    ConvertTo(MakeVoice("X", 1), Conversion::kCouldNotLoad);
    selected = folder / "bad.wav";
    EXPECT_FALSE(Send());
    EXPECT_EQ(host.messages.back(), "Could not load " + folder / "bad.wav" + ", file transfer aborted.");
    // Loading failed before a target was chosen, so there is no temporary path to report.
    EXPECT_EQ(started.temporaryVoice, "");

    ConvertTo(MakeVoice("X", 1), Conversion::kCouldNotCreate);
    EXPECT_FALSE(Send());
    EXPECT_EQ(host.messages.back(), "Could not create temporary file, file transfer aborted.");
    // The send names the temporary path still, so that the next Send reports it.
    EXPECT_EQ(started.temporaryVoice, TempVoice());
    EXPECT_TRUE(started.temporaryVoiceKept);

    selected = folder / "bad.wav";
    engine.SetTempDirectory([] { return std::string(); });
    EXPECT_FALSE(Send());
    EXPECT_EQ(host.messages.back(), "Could not create temporary file, file transfer aborted.");
    EXPECT_TRUE(out->sent.empty());
    EXPECT_TRUE(PortsClosed());
}

TEST_F(Sending, AnUnknownDeviceRemovesTheTemporaryVoice) {
    WriteFile(folder / "a.wav", Bytes(100, 1));
    ConvertTo(MakeVoice("A", 1));
    selected = folder / "a.wav";
    SendChoices choices = SendTo();
    choices.outDevice = "Gone";
    // Calls the engine directly because Send would build its own choices with the normal device
    // names.
    TransferResult result = engine.SendButtClick(choices);
    EXPECT_FALSE(result.started);
    EXPECT_EQ(host.messages.back(), "The MIDI output device 'Gone' is not installed.");
    EXPECT_TRUE(PortsClosed());
    EXPECT_TRUE(out->sent.empty());
    // Conversion comes before the ports are opened, so a voice already exists when the device
    // turns out to be missing, and it has to be removed again. The result still names it, but as
    // not kept.
    EXPECT_FALSE(fs::exists(TempVoice()));
    EXPECT_EQ(result.temporaryVoice, TempVoice());
    EXPECT_FALSE(result.temporaryVoiceKept);
}

TEST_F(Sending, AFileThatShrinksDuringTheSendEndsItWithAMessage) {
    std::string path = Select(MakeVoice("SHRINK", 2), "shrink.fzv");
    ASSERT_TRUE(Send());
    // The file passes the length check at the click and shrinks from 3072 to 1000 bytes before the
    // first block is read. This works as a test because the engine reads the file as the send goes
    // on.
    fs::resize_file(path, 1000);
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.messages.back(), "Error while transferring shrink.fzv  : Could not read '" + path +
                                        "': the file is shorter than its header says.");
    // The FZ is still waiting for data at this point, so the engine tells it with one error
    // message that the dump has ended.
    EXPECT_EQ(Sent(kCmdError).size(), 1u);
    // Fifteen blocks take 960 bytes. Block 16 would need 1024, so it is not sent, not even in
    // part.
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 15u);   // 1000 bytes hold 15 whole blocks
}

TEST_F(Sending, MessagesOnlyAReceiverExpectsAreIgnored) {
    FzDump voice = MakeVoice("STRAY", 1);
    Select(voice, "stray.fzv");
    fz.silent = true;
    ASSERT_TRUE(Send());
    Run(kPortSettleMs + 800);
    ASSERT_EQ(out->sent.size(), 2u);
    fz.Deliver(BuildDumpHeader(0, DumpHeader{1, 0, 1, 1, 0x7F, 0x7F}));
    fz.Deliver(BuildDataBlock(0, voice.data.data()));
    fz.Deliver(BuildEnd(0));
    // A message cut off after five bytes, without a command or the closing F7, must be passed over
    // as well.
    fz.Deliver(Bytes{0xF0, 0x44, 0x02, 0x00, 0x70});
    Run();
    EXPECT_EQ(out->sent.size(), 2u);
    // One acknowledge for the header and one for each of the 32 blocks, delivered back to back.
    // Each must count, and the last one brings the end message.
    for (int i = 0; i < 33; ++i) fz.Deliver(Bytes{0xF0, 0x44, 0x02, 0x00, 0x7A, kCmdAcknowledge, 0xF7});
    Run();
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 32u);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

} // namespace
} // namespace morvadel::testing
