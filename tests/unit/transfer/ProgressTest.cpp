// Progress and Cancel: the numbers the engine reports while a dump goes in or out (time
// from the manual clock), the summary at a successful end, and Cancel in each phase.

#include "TransferHarness.h"

#include "transfer/TransferText.h"

namespace morvadel::testing {
namespace {

const Bytes kErrorOnChannel1 = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x73, 0xF7};

class Progress : public EngineTest {
protected:
    Progress() {
        engine.OnProgress = [this](const TransferProgress& p) { reports.push_back(p); };
    }
    std::string SelectVoiceFile(const FzDump& voice, const std::string& name) {
        std::string path = folder / name;
        WriteFile(path, ExpectedFile(voice));
        return path;
    }
    bool SendFile(const std::string& path) {
        SendChoices choices = SendTo();
        choices.file = path;
        return engine.SendButtClick(choices).started;
    }
    std::vector<TransferProgress> reports;
};

TEST_F(Progress, ReceivingReportsEveryBlockAndTheTimeLeftFromTheMeasuredRate) {
    // Every answer of the FZ comes 10 ms after the program's message: one block per 10 ms.
    fz.memory[{kDumpVoice, kNoNumber}] = MakeVoice("PIANO 1", 3);   // K = 4: 64 blocks
    fz.delayMs = 10;
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice)));
    RunToEnd();
    ASSERT_EQ(finished, std::vector<bool>{true});

    ASSERT_GE(reports.size(), 2u + 64u);
    // The request: nothing known yet; the header: the size; then one report per block.
    EXPECT_EQ(reports[0].bytesTotal, 0);
    EXPECT_EQ(ProgressLine(reports[0]), "waiting for the FZ");
    EXPECT_EQ(reports[1].bytesTotal, 4096);
    EXPECT_EQ(reports[1].bytesDone, 0);
    for (int n = 1; n <= 64; ++n) {
        const TransferProgress& p = reports[static_cast<std::size_t>(1 + n)];
        SCOPED_TRACE("block " + std::to_string(n));
        EXPECT_EQ(p.bytesDone, 64 * n);
        EXPECT_EQ(p.dumpName, n >= 3 ? "PIANO 1" : " ");   // the name is in the third block
        // The rate is one block per 10 ms from the second block on: 10 ms per block left.
        EXPECT_EQ(p.msLeft, n >= 2 ? 10 * (64 - n) : -1);
        EXPECT_EQ(p.runCount, 0);
    }
    const TransferProgress& half = reports[1 + 32];
    EXPECT_EQ(ProgressLine(half), "2 of 4 kB, 50%, 0:00 left");
    EXPECT_EQ(half.elapsedMs, 10 + 32 * 10);   // the header came 10 ms after the request

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].bytes, 4096);
    EXPECT_EQ(results[0].summary, "Received PIANO 1.fzv, 4 kB in 0:01");
    EXPECT_EQ(host.LastStatus(), "Ready");   // the status line keeps its texts
}

TEST_F(Progress, ARunSaysWhichVoiceOfHowManyAndTheSummaryCountsThem) {
    fz.memory[{kDumpVoice, 0}] = MakeVoice("STRINGS", 1, 1);
    fz.memory[{kDumpVoice, 1}] = MakeVoice("BASS", 1, 2);
    fz.memory[{kDumpVoice, 2}] = MakeVoice("DRUMS", 1, 3);
    ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice, 1, 3)));
    RunToEnd();
    ASSERT_EQ(finished, std::vector<bool>{true});
    std::vector<int> places;
    for (const auto& p : reports) {
        EXPECT_EQ(p.runCount, 3);
        if (places.empty() || places.back() != p.runIndex) places.push_back(p.runIndex);
    }
    EXPECT_EQ(places, (std::vector<int>{1, 2, 3}));
    // No time passes on this clock without a delay: no rate, no time left.
    EXPECT_EQ(ProgressLine(reports.back()), "voice 3 of 3, 2 of 2 kB, 100%");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].bytes, 3 * 2048);
    EXPECT_EQ(results[0].summary, "Received 3 voices, 6 kB in 0:00");
}

TEST_F(Progress, SendingKnowsTheSizeFromTheFileAndSumsUpWhatWasSent) {
    const std::string path = SelectVoiceFile(MakeVoice("PIANO", 3), "PIANO.fzv");
    fz.delayMs = 20;
    ASSERT_TRUE(SendFile(path));
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports[0].sending);
    EXPECT_EQ(reports[0].bytesTotal, 4096);   // before anything went out
    EXPECT_EQ(reports[0].bytesDone, 0);
    RunToEnd();
    ASSERT_EQ(finished, std::vector<bool>{true});
    EXPECT_EQ(reports.back().bytesDone, 4096);
    // One block per 20 ms after the header: the 32nd block leaves 32 blocks of 20 ms each.
    const auto at32 = std::find_if(reports.begin(), reports.end(),
                                   [](const TransferProgress& p) { return p.bytesDone == 32 * 64; });
    ASSERT_NE(at32, reports.end());
    EXPECT_EQ(at32->msLeft, 32 * 20);
    ASSERT_EQ(results.size(), 1u);
    // 800 ms before the header, then 65 acknowledges 20 ms apart.
    EXPECT_EQ(results[0].elapsedMs, 800 + 65 * 20);
    EXPECT_EQ(results[0].summary, "Sent PIANO.fzv, 4 kB in 0:02");
}

TEST_F(Progress, DurationsAndSizesAsTheUserReadsThem) {
    EXPECT_EQ(DurationText(0), "0:00");
    EXPECT_EQ(DurationText(4499), "0:04");
    EXPECT_EQ(DurationText(754000), "12:34");
    EXPECT_EQ(DurationText(3723000), "1:02:03");
    EXPECT_EQ(KilobytesText(100), "1 kB");
    EXPECT_EQ(KilobytesText(2 * 1024 * 1024), "2048 kB");
}

// Cancel in each phase: what the FZ is told, what stays, what the user is told.
struct CancelCase {
    const char* label;
    bool sending;
    std::function<void(ScriptedFz&)> setUp;
    std::int64_t cancelAfterMs;   // time run after the start before Cancel
    std::vector<std::string> files;   // what the receive folder holds after it
    std::string note;             // the message after kCancelledMessage ("" = none)
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.label; }

class CancelTest : public Progress, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, EndsAsAFailureDoesWithTheFzToldAndTheCompletedFilesKept) {
    const CancelCase& c = GetParam();
    fz.memory[{kDumpVoice, 0}] = MakeVoice("STRINGS", 3, 1);
    fz.memory[{kDumpVoice, 1}] = MakeVoice("BASS", 3, 2);
    fz.delayMs = 10;
    c.setUp(fz);
    if (c.sending) {
        ASSERT_TRUE(SendFile(SelectVoiceFile(MakeVoice("PIANO", 3), "PIANO.fzv")));
    } else {
        ASSERT_TRUE(engine.RecButtClick(Receive(kDumpVoice, 1, 2)));
    }
    Run(c.cancelAfterMs);
    ASSERT_TRUE(engine.IsBusy());
    const std::size_t sentBefore = out->sent.size();
    engine.Cancel();

    EXPECT_FALSE(engine.IsBusy());
    ASSERT_EQ(out->sent.size(), sentBefore + 1);
    EXPECT_EQ(out->sent.back(), kErrorOnChannel1);   // the FZ is told, then the ports close
    EXPECT_TRUE(PortsClosed());
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.LastStatus(), "Ready");
    EXPECT_EQ(finished, std::vector<bool>{false});
    ASSERT_EQ(host.messages.size(), 2u);
    const std::string note = c.note == "kept"
                                 ? "The dump completed before is kept: " + Quoted(folder / "STRINGS.fzv") + "."
                                 : c.note;
    EXPECT_EQ(host.messages[1], std::string(kCancelledMessage) + (note.empty() ? "" : "\n" + note));
    if (!c.sending) {
        EXPECT_EQ(FileNames(folder.Path()), c.files);
    }
    // Nothing more goes out afterwards, whatever was pending.
    RunToEnd();
    EXPECT_EQ(out->sent.size(), sentBefore + 1);
    EXPECT_EQ(finished, std::vector<bool>{false});
    engine.Cancel();   // no transfer: nothing happens
    EXPECT_EQ(host.messages.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, CancelTest,
    ::testing::Values(
        CancelCase{"ReceiveBeforeTheHeader", false, [](ScriptedFz& f) { f.silent = true; }, 1000, {}, ""},
        CancelCase{"ReceiveMidDumpOfTheFirstVoice", false, [](ScriptedFz&) {}, 300, {},
                   "The incomplete dump was removed; no file was kept."},
        CancelCase{"ReceiveMidDumpOfTheSecondVoice", false, [](ScriptedFz&) {}, 700 + 50 + 300,
                   {"STRINGS.fzv"}, "kept"},
        CancelCase{"SendDuringTheHeaderPause", true, [](ScriptedFz&) {}, 400, {}, ""},
        CancelCase{"SendMidDump", true, [](ScriptedFz&) {}, 800 + 300, {}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace morvadel::testing
