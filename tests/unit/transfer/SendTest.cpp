// Sending scenarios: dump files and converted sample files to the scripted FZ.

#include "TransferHarness.h"

namespace morvadel::testing {
namespace {

class Sending : public EngineTest {
protected:
    //! Writes the dump as a dump file in the test's folder and selects it.
    std::string Select(const FzDump& dump, const std::string& name) {
        std::string path = folder / name;
        WriteFile(path, ExpectedFile(dump));
        engine.SelectedFile = path;
        return path;
    }
    //! A converter that writes this voice and records its calls.
    void ConvertTo(const FzDump& voice, TransferEngine::ConvertResult result =
                                            TransferEngine::ConvertResult::kConverted) {
        engine.SetConverter([this, voice, result](const std::string& source, const std::string& target) {
            conversions.push_back({source, target});
            if (result == TransferEngine::ConvertResult::kConverted) WriteFile(target, ExpectedFile(voice));
            return result;
        });
    }
    std::string TempVoice() const { return tempFolder / "tmp.fzv"; }

    std::vector<std::pair<std::string, std::string>> conversions;
};

struct AnnounceCase {
    const char* label;
    FzDump dump;
    int sendTo;   // 0: "Current"
    bool merge;
    Bytes request5to9;
    Bytes header6to14;
};

void PrintTo(const AnnounceCase& c, std::ostream* os) { *os << c.label; }

class SendAnnounce : public Sending, public ::testing::WithParamInterface<AnnounceCase> {};

TEST_P(SendAnnounce, RequestAndHeaderFollowTheFileAndTheChoices) {
    const AnnounceCase& c = GetParam();
    std::string path = Select(c.dump, "dump.fz");
    ASSERT_TRUE(engine.SendButtClick(SendTo(c.sendTo, c.merge)));
    EXPECT_EQ(host.messages, std::vector<std::string>{kRemoteModeReminder});
    Run(kPortSettleMs - 1);
    EXPECT_TRUE(out->sent.empty());   // the fresh connection settles first
    Run(1);
    ASSERT_EQ(out->sent.size(), 1u);
    EXPECT_EQ(Bytes(out->sent[0].begin() + 5, out->sent[0].begin() + 10), c.request5to9);
    Run(799);
    EXPECT_EQ(out->sent.size(), 1u);   // the header waits 800 ms
    Run(1);
    ASSERT_GE(out->sent.size(), 2u);
    EXPECT_EQ(fz.headerTime, kPortSettleMs + 800);
    const Bytes& header = out->sent[1];
    ASSERT_EQ(header.size(), kDumpHeaderLength);
    EXPECT_EQ(Bytes(header.begin() + 5, header.begin() + 6), Bytes{kCmdDumpHeader});
    EXPECT_EQ(Bytes(header.begin() + 6, header.begin() + 15), c.header6to14);
    RunToEnd();
    EXPECT_EQ(fz.receivedData, ReadFile(path));
    EXPECT_TRUE(fz.receivedEnd);
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.LastStatus(), "Ready");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(engine.SelectedFile, path);
}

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
    fz.stopAckingAfter = 1;
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    Run(kPortSettleMs + 800);
    // The FZ has acknowledged the header only: exactly one block is out.
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 1u);
    engine.Abort();

    host.statuses.clear();
    out->sent.clear();
    fz.Reset();
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    RunToEnd();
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
    Select(MakeDump(kDumpBank, 1, 0, 1, "B"), "b.fzb");   // K = 2
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    RunToEnd();
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Sending bank [ b.fzb ],  2 kB left",
                                                       "Sending bank [ b.fzb ],  1 kB left", "Ready"}));
    host.statuses.clear();
    Select(MakeDump(kDumpFull, 0, 0, 1), "f.fzf");
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    RunToEnd();
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Sending [ f.fzf ], 1 kB left", "Ready"}));
}

TEST_F(Sending, ADumpOfSizeZeroAnswersTheFirstAcknowledgeWithEnd) {
    Bytes file(1024, 0);
    PutFileHeader(file, DumpFileHeader{kDumpVoice, 0, 1, 0, 0});
    WriteFile(folder / "empty.fzv", file);
    engine.SelectedFile = folder / "empty.fzv";
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    RunToEnd();
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 0u);
    ASSERT_EQ(out->sent.size(), 3u);
    EXPECT_EQ(FzCommand(out->sent[2]), kCmdEnd);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

TEST_F(Sending, AnAcknowledgeDuringThePauseWaitsForTheHeader) {
    Select(MakeVoice("EARLY", 1), "early.fzv");
    fz.silent = true;
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    Run(100);
    fz.Deliver(BuildAcknowledge(0));
    Run(kPortSettleMs + 800 - 100 - 1);
    EXPECT_EQ(out->sent.size(), 1u);
    Run(1);
    ASSERT_EQ(out->sent.size(), 3u);
    EXPECT_EQ(FzCommand(out->sent[1]), kCmdDumpHeader);
    EXPECT_EQ(FzCommand(out->sent[2]), kCmdDataBlock);
}

TEST_F(Sending, TimeoutWhenTheFzNeverAnswersOrStopsAcknowledging) {
    Select(MakeVoice("QUIET", 2), "quiet.fzv");
    fz.silent = true;
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    Run(kPortSettleMs + 800 + 5000 - 1);
    EXPECT_TRUE(finished.empty());
    Run(1);
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(host.messages.back(), kTimeoutMessage);
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.LastStatus(), "Ready");

    fz.Reset();
    fz.stopAckingAfter = 10;
    fz.delayMs = 300;
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    std::int64_t start = clock.Now();
    RunToEnd();
    EXPECT_EQ(fz.receivedBlocks, 10);
    // Header after the pauses, ten acknowledges 300 ms apart, then 5000 ms of silence.
    EXPECT_EQ(clock.Now() - start, kPortSettleMs + 800 + 10 * 300 + 5000);
    EXPECT_EQ(finished, (std::vector<bool>{false, false}));
    EXPECT_EQ(host.messages.back(), kTimeoutMessage);
    EXPECT_TRUE(PortsClosed());
}

TEST_F(Sending, ASampleFileGoesThroughTheTemporaryVoiceWhichIsRemovedAtTheEnd) {
    fs::create_directories(folder.Path() / "samples.fz");
    std::string wav = folder / "samples.fz/song.wav";
    WriteFile(wav, Bytes(100, 1));
    FzDump voice = MakeVoice("SONG", 2);
    ConvertTo(voice);
    engine.SelectedFile = wav;
    host.selectedFile = folder / "other.wav";
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    ASSERT_EQ(conversions.size(), 1u);
    EXPECT_EQ(conversions[0].first, wav);
    EXPECT_EQ(conversions[0].second, TempVoice());
    EXPECT_EQ(engine.SelectedFile, TempVoice());
    RunToEnd();
    EXPECT_EQ(fz.receivedData, ExpectedFile(voice));
    EXPECT_EQ(host.statuses.front(), "Sending voice [ song.wav ],  3 kB left");
    EXPECT_FALSE(fs::exists(TempVoice()));
    EXPECT_EQ(engine.SelectedFile, host.selectedFile);
    EXPECT_TRUE(fs::exists(wav));
    EXPECT_EQ(finished, std::vector<bool>{true});
}

TEST_F(Sending, TheTemporaryVoiceGoesAlsoWhenTheSelectionWasEmptiedAndAfterATimeout) {
    WriteFile(folder / "a.wav", Bytes(100, 1));
    ConvertTo(MakeVoice("A", 1));
    engine.SelectedFile = folder / "a.wav";
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    engine.SelectedFile.clear();   // as the command-line send does
    RunToEnd();
    EXPECT_FALSE(fs::exists(TempVoice()));
    EXPECT_EQ(engine.SelectedFile, "");

    engine.SelectedFile = folder / "a.wav";
    fz.silent = true;
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    EXPECT_TRUE(fs::exists(TempVoice()));
    RunToEnd();
    EXPECT_EQ(host.messages.back(), kTimeoutMessage);
    EXPECT_FALSE(fs::exists(TempVoice()));
}

TEST_F(Sending, AnFzErrorKeepsTheConvertedVoiceForASecondSend) {
    WriteFile(folder / "kick.aif", Bytes(100, 1));
    FzDump voice = MakeVoice("KICK", 1);
    ConvertTo(voice);
    engine.SelectedFile = folder / "kick.aif";
    fz.errorAt = 5;
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(host.messages.back(), "Data transfer error reported from FZ while transferring kick.aif");
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_TRUE(fs::exists(TempVoice()));
    EXPECT_EQ(engine.SelectedFile, TempVoice());

    fz.Reset();
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    RunToEnd();
    EXPECT_EQ(conversions.size(), 1u);
    EXPECT_EQ(fz.receivedData, ExpectedFile(voice));
    EXPECT_EQ(finished, (std::vector<bool>{false, true}));
    EXPECT_FALSE(fs::exists(TempVoice()));
    EXPECT_EQ(engine.SelectedFile, "");
}

TEST_F(Sending, DumpFilesAreSentUnchangedWhateverTheirCaseOrName) {
    ConvertTo(MakeVoice("NEVER", 1));
    for (std::string name : {"VOICE.FZV", "mytmp.fzv"}) {
        FzDump voice = MakeVoice("V", 1);
        std::string path = Select(voice, name);
        fz.Reset();
        ASSERT_TRUE(engine.SendButtClick(SendTo())) << name;
        RunToEnd();
        EXPECT_EQ(fz.receivedData, ExpectedFile(voice)) << name;
        EXPECT_TRUE(fs::exists(path)) << name;
        EXPECT_EQ(engine.SelectedFile, path);
    }
    EXPECT_TRUE(conversions.empty());
}

struct RefusalCase {
    const char* label;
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
        path = folder / (*c.name ? c.name : "missing.fzv");
        if (*c.name) WriteFile(path, c.file());
        engine.SelectedFile = path;
    }
    EXPECT_FALSE(engine.SendButtClick(SendTo(c.sendTo)));
    std::string message = c.message;
    if (auto at = message.find('$'); at != std::string::npos) message.replace(at, 1, path);
    EXPECT_EQ(host.messages, std::vector<std::string>{message});
    EXPECT_TRUE(out->sent.empty());
    EXPECT_TRUE(host.busyChanges.empty());
    EXPECT_TRUE(PortsClosed());
    RunToEnd();
    EXPECT_TRUE(finished.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendRefusal,
    ::testing::Values(
        RefusalCase{"NoFileSelected", nullptr, nullptr, 0, "No file selected"},
        RefusalCase{"Missing", nullptr, "", 0, "$ does not exist"},
        RefusalCase{"NoHeader", [] { return Bytes(3000, 0x55); }, "noise.fzx", 0, "Not a valid FZ file"},
        RefusalCase{"ShorterThanTheHeader", [] {
                        Bytes file = VoiceFile(1);
                        file.resize(1015);
                        return file;
                    },
                    "short.fzv", 0, "Not a valid FZ file"},
        RefusalCase{"ShorterThanItsHeaderSays",
                    [] {
                        Bytes file = VoiceFile(3);
                        file.resize(4000);
                        return file;
                    },
                    "cut.fzv", 0, "Not a valid FZ file (4000 bytes, its header says 4096)"},
        RefusalCase{"UnknownDumpType",
                    [] {
                        Bytes file = VoiceFile(1);
                        file[1006] = 4;
                        return file;
                    },
                    "odd.fzv", 0, "Not a valid FZ file (unknown dump type 4)"},
        RefusalCase{"VoiceNumberTooHigh", [] { return VoiceFile(1); }, "v.fzv", 65,
                    "Voice numbers run from 1 to 64."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Sending, ConversionFailuresStopBeforeAnythingIsSent) {
    WriteFile(folder / "bad.wav", Bytes(10, 0));
    ConvertTo(MakeVoice("X", 1), TransferEngine::ConvertResult::kCouldNotLoad);
    engine.SelectedFile = folder / "bad.wav";
    EXPECT_FALSE(engine.SendButtClick(SendTo()));
    EXPECT_EQ(host.messages.back(), "Could not load " + folder / "bad.wav" + ", file transfer aborted.");
    EXPECT_EQ(engine.SelectedFile, folder / "bad.wav");

    ConvertTo(MakeVoice("X", 1), TransferEngine::ConvertResult::kCouldNotCreate);
    EXPECT_FALSE(engine.SendButtClick(SendTo()));
    EXPECT_EQ(host.messages.back(), "Could not create temporary file, file transfer aborted.");
    EXPECT_EQ(engine.SelectedFile, TempVoice());

    engine.SelectedFile = folder / "bad.wav";
    engine.SetTempDirectory([] { return std::string(); });
    EXPECT_FALSE(engine.SendButtClick(SendTo()));
    EXPECT_EQ(host.messages.back(), "Could not create temporary file, file transfer aborted.");
    EXPECT_TRUE(out->sent.empty());
    EXPECT_TRUE(PortsClosed());
}

TEST_F(Sending, AnUnknownDeviceRemovesTheTemporaryVoice) {
    WriteFile(folder / "a.wav", Bytes(100, 1));
    ConvertTo(MakeVoice("A", 1));
    engine.SelectedFile = folder / "a.wav";
    host.selectedFile = folder / "a.wav";
    SendChoices choices = SendTo();
    choices.outDevice = "Gone";
    EXPECT_FALSE(engine.SendButtClick(choices));
    EXPECT_EQ(host.messages.back(), "The MIDI output device 'Gone' is not installed.");
    EXPECT_TRUE(PortsClosed());
    EXPECT_TRUE(out->sent.empty());
    EXPECT_FALSE(fs::exists(TempVoice()));
    EXPECT_EQ(engine.SelectedFile, folder / "a.wav");
}

TEST_F(Sending, AFileThatShrinksDuringTheSendEndsItWithAMessage) {
    std::string path = Select(MakeVoice("SHRINK", 2), "shrink.fzv");
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    fs::resize_file(path, 1000);
    RunToEnd();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.messages.back(), "Error while transferring shrink.fzv  : Could not read '" + path +
                                        "': the file is shorter than its header says.");
    EXPECT_EQ(Sent(kCmdError).size(), 1u);
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 15u);   // 1000 bytes hold 15 whole blocks
}

TEST_F(Sending, MessagesOnlyAReceiverExpectsAreIgnored) {
    FzDump voice = MakeVoice("STRAY", 1);
    Select(voice, "stray.fzv");
    fz.silent = true;
    ASSERT_TRUE(engine.SendButtClick(SendTo()));
    Run(kPortSettleMs + 800);
    ASSERT_EQ(out->sent.size(), 2u);
    fz.Deliver(BuildDumpHeader(0, DumpHeader{1, 0, 1, 1, 0x7F, 0x7F}));
    fz.Deliver(BuildDataBlock(0, voice.data.data()));
    fz.Deliver(BuildEnd(0));
    fz.Deliver(Bytes{0xF0, 0x44, 0x02, 0x00, 0x70});
    Run();
    EXPECT_EQ(out->sent.size(), 2u);
    for (int i = 0; i < 33; ++i) fz.Deliver(Bytes{0xF0, 0x44, 0x02, 0x00, 0x7A, kCmdAcknowledge, 0xF7});
    Run();
    EXPECT_EQ(Sent(kCmdDataBlock).size(), 32u);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

} // namespace
} // namespace morvadel::testing
