// Receive and Send pressed on the main window, against a virtual FZ behind fake MIDI
// drivers: the messages that go out, the files left behind, the status line, the
// window locked while the transfer runs and unlocked at every end.

#include "FakeFz.h"
#include "GuiFixture.h"

#include "app/RadioGroup.h"
#include "audio/Audio.h"
#include "audio/Sound.h"
#include "transfer/DumpFile.h"
#include "transfer/TransferEngine.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace morvadel::testing {
namespace {

namespace fs = std::filesystem;

// Shown before a transfer starts. Its absence from the dialogs seen tells that the request was
// refused earlier.
constexpr const char* kReminder = "Make sure DUMP DEV = MIDI and your FZ is set to REMOTE MODE.";

// Ties the window to one virtual FZ: the overridden driver factories hand out its ports, Press
// runs a transfer to its end while answering dialogs, and the tests then compare what the FZ was
// sent, what it stored and which files remain. ExpectIdle closes the tests that transfer
// something, since success, failure and cancelling must leave the window alike.
class TransferButtonsTest : public GuiTest {
protected:
    TransferButtonsTest() {
        // The temporary voice goes to this test's own folder.
        qputenv("TMPDIR", tmpDir_.path().toUtf8());
    }

    // The port names are the fixture's lists, so an index chosen in InBox or OutBox is the index
    // the FZ reports as opened.
    std::unique_ptr<MidiInDriver> CreateMidiIn() override { return fz_.CreateIn(midiIns_); }
    std::unique_ptr<MidiOutDriver> CreateMidiOut() override { return fz_.CreateOut(midiOuts_); }

    std::unique_ptr<TForm1> OpenWindow() {
        auto form = Open();
        // The probe keeps a bare pointer to the window and is valid just as long as that window
        // lives. Through it the FZ collects the status texts that Statuses() returns.
        fz_.statusProbe = [f = form.get()] { return f->StatusText(); };
        return form;
    }

    //! Clicks button, runs during() once the transfer has started, waits for its end;
    //! the texts of the dialogs answered meanwhile.
    std::vector<QString> Press(TForm1& form, QPushButton* button,
                               std::deque<Dialogs::Answer> answers = {},
                               const std::function<void()>& during = {}) {
        return dialogs_.Run(
            [&] {
                button->click();
                // A refused transfer is never busy, so during() may not run at all. Tests that
                // rely on it set a variable inside it and check that variable afterwards.
                if (during && form.Transfer().IsBusy()) during();
                // The transfer advances through the event loop, which qWait keeps turning. After
                // 30 s the loop gives up and the test fails instead of hanging.
                QDeadlineTimer deadline(30000);
                while (form.Transfer().IsBusy() && !deadline.hasExpired()) QTest::qWait(5);
                EXPECT_FALSE(form.Transfer().IsBusy()) << "the transfer did not end";
            },
            std::move(answers));
    }

    //! What every end leaves: ports closed, window enabled, normal cursor, the progress
    //! and Cancel gone, and "Ready" (a failure) or the summary that begins with status.
    void ExpectIdle(TForm1& form, const QString& status = QStringLiteral("Ready")) {
        EXPECT_FALSE(fz_.InOpen());
        EXPECT_FALSE(fz_.OutOpen());
        EXPECT_TRUE(form.isEnabled());
        EXPECT_FALSE(form.Locked());
        // isHidden tells whether the widget itself was hidden. isVisible would be false for any
        // child of a window that was never shown, as in most of these tests, and would prove
        // nothing.
        EXPECT_TRUE(form.ProgressBar1->isHidden());
        EXPECT_TRUE(form.CancelButt->isHidden());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // A summary ends with the time taken, which varies, so its beginning is compared; "Ready"
        // has to match in full.
        if (status == "Ready")
            EXPECT_EQ(form.StatusText(), "Ready");
        else
            EXPECT_TRUE(form.StatusText().startsWith(status)) << form.StatusText().toStdString();
    }

    //! Waits until ready() holds (the transfer runs meanwhile); false after 10 s.
    static bool WaitFor(const std::function<bool()>& ready) {
        QDeadlineTimer deadline(10000);
        while (!ready() && !deadline.hasExpired()) QTest::qWait(5);
        // Asked once more, so a condition that came true during the last wait still counts.
        return ready();
    }

    //! Sent messages as hex, those of one command only (byte 5).
    std::vector<std::string> SentOf(std::uint8_t command) const {
        // Byte 5 is the sixth, counted from 0: in "F0 44 02 00 70 7F ..." it is 7F, while byte 4
        // carries the channel. The length is tested first, as shorter messages have no such byte.
        std::vector<std::string> out;
        for (const Bytes& m : fz_.Sent())
            if (m.size() > 5 && m[5] == command) out.push_back(Hex(m));
        return out;
    }

    std::string Path(const QString& name) const {
        return QDir(programDir_.path()).filePath(name).toStdString();
    }

    // True if the wanted texts occur in this order, whatever stands between them. Statuses may
    // therefore be more numerous than a test lists, but a countdown that ran backwards would fail.
    static bool StatusesInclude(const std::vector<QString>& seen,
                                const std::vector<QString>& wanted) {
        auto at = seen.begin();
        for (const QString& text : wanted) {
            // Searching from the last match instead of the beginning is what enforces the order.
            at = std::find(at, seen.end(), text);
            if (at == seen.end()) return false;
        }
        return true;
    }

    // Its folder is removed with the fixture, together with a temporary voice that a failed send
    // left there.
    QTemporaryDir tmpDir_;
    // Memory, faults and the record of messages last for the whole test, so a test that presses
    // twice sees both transfers added up.
    FakeFz fz_;
};

TEST_F(TransferButtonsTest, ReceiveTheCurrentVoice) {
    fz_.memory.voices[0] = fzsim::MakeVoice("PIANO 1", 3, 7);
    auto form = OpenWindow();
    form->BVGrp->Button(0)->click();   // Current

    // Stays false if the transfer never starts, which makes the check below fail.
    bool lockedDuring = false;
    auto seen = Press(*form, form->RecButt, {}, [&] {
        lockedDuring = form->Locked() && !form->PageControl1->isEnabled() && QApplication::overrideCursor() &&
                       QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });

    EXPECT_EQ(seen, (std::vector<QString>{kReminder}));
    EXPECT_TRUE(lockedDuring);
    // The two bytes before "01 00" name the voice: 7F 7F stands for the current one, as no number
    // was chosen.
    EXPECT_EQ(SentOf(0x7F), (std::vector<std::string>{"F0 44 02 00 70 7F 7F 7F 01 00 F7"}));
    // The file takes its name from the voice, and the temporary fz_tmp.fz is gone once the dump is
    // complete.
    EXPECT_EQ(ReadBytes(Path("PIANO 1.fzv")), ExpectedFile(*fz_.memory.voices[0]));
    EXPECT_FALSE(fs::exists(Path("fz_tmp.fz")));
    // The browser lists the new file without being refreshed by hand.
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"PIANO 1.fzv"}));
    EXPECT_TRUE(StatusesInclude(fz_.Statuses(),
                                {"Receiving voice [ PIANO 1 ], 3 kB left,  0 voices left",
                                 "Receiving voice [ PIANO 1 ], 2 kB left,  0 voices left",
                                 "Receiving voice [ PIANO 1 ], 1 kB left,  0 voices left"}));
    ExpectIdle(*form, "Received PIANO 1.fzv, 4 kB in ");
}

TEST_F(TransferButtonsTest, ReceiveARunOfVoicesOnTheChosenPortsAndChannel) {
    fz_.memory.voices[1] = fzsim::MakeVoice("STRINGS", 1, 2);
    fz_.memory.voices[2] = fzsim::MakeVoice("BASS", 2, 3);
    auto form = OpenWindow();
    form->InBox->setCurrentIndex(1);
    form->OutBox->setCurrentIndex(1);
    form->ChBox->setCurrentIndex(2);   // channel 3
    // UpDown1 holds the first number of the run and UpDown2 the last: voices 2 to 3.
    form->UpDown2->setValue(3);
    form->UpDown1->setValue(2);

    auto seen = Press(*form, form->RecButt);

    // The reminder comes once for the run, not once for each voice.
    EXPECT_EQ(seen, (std::vector<QString>{kReminder}));
    EXPECT_EQ(fz_.InIndex(), 1);
    EXPECT_EQ(fz_.OutIndex(), 1);
    // One request for each voice. Channel 3 turns 70 into 72, and voices 2 and 3 go out as 01 and
    // 02, counted from 0.
    EXPECT_EQ(SentOf(0x7F), (std::vector<std::string>{"F0 44 02 00 72 7F 7F 01 01 00 F7",
                                                       "F0 44 02 00 72 7F 7F 02 01 00 F7"}));
    EXPECT_EQ(ReadBytes(Path("STRINGS.fzv")), ExpectedFile(*fz_.memory.voices[1]));
    EXPECT_EQ(ReadBytes(Path("BASS.fzv")), ExpectedFile(*fz_.memory.voices[2]));
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"BASS.fzv", "STRINGS.fzv"}));
    EXPECT_TRUE(StatusesInclude(fz_.Statuses(),
                                {"Receiving voice [ STRINGS ], 1 kB left,  1 voices left",
                                 "Receiving voice [ BASS ], 1 kB left,  0 voices left"}));
    // The sizes are added up: 2 kB for STRINGS with one wave block and 3 kB for BASS with two,
    // each including 1 kB ahead of the waves.
    ExpectIdle(*form, "Received 2 voices, 5 kB in ");
}

struct ReceiveFailure {
    const char* name;
    int errorAt;               // the data block replaced by an error; 0 for none
    int badChecksum;           // the data block with a wrong checksum; 0 for none
    int voice;                 // 1-based number asked for with From = To
    const char* message;
    // Whether fz_tmp.fz is still there after the failure.
    bool temporaryFileStays;
    const char* kept;          // the line after the message; "%F" stands for the folder
    friend void PrintTo(const ReceiveFailure& c, std::ostream* os) { *os << c.name; }
};

class ReceiveFailureTest : public TransferButtonsTest,
                           public ::testing::WithParamInterface<ReceiveFailure> {};

TEST_P(ReceiveFailureTest, EndsWithItsMessageAndTheWindowUnlocked) {
    const ReceiveFailure& c = GetParam();
    fz_.memory.voices[0] = fzsim::MakeVoice("PIANO 1", 3, 7);
    if (c.errorAt) fz_.faults.errorAt = {{c.errorAt, 0}};
    // With each repeat of the block damaged as well, asking for it again cannot rescue the dump.
    if (c.badChecksum) fz_.faults.badChecksum = {{c.badChecksum, 0, true}};   // every copy
    auto form = OpenWindow();
    // Equal ends make a run of one voice.
    form->UpDown2->setValue(c.voice);
    form->UpDown1->setValue(c.voice);

    auto seen = Press(*form, form->RecButt);

    QString message = QString::fromUtf8(c.message);
    // The second line tells what became of the incomplete dump. Where nothing had arrived, kept is
    // empty and the message stands alone.
    if (*c.kept) message += "\n" + QString::fromUtf8(c.kept).replace("%F", programDir_.path());
    EXPECT_EQ(seen, (std::vector<QString>{kReminder, message}));
    EXPECT_EQ(fs::exists(Path("fz_tmp.fz")), c.temporaryFileStays);
    EXPECT_FALSE(fs::exists(Path("PIANO 1.fzv")));
    ExpectIdle(*form);
}

// An error from the FZ removes the incomplete dump, while a checksum error keeps it under its
// temporary name. The third case asks for voice 3 although just voice 1 is filled, so no file is
// ever begun.
INSTANTIATE_TEST_SUITE_P(
    TransferButtons, ReceiveFailureTest,
    ::testing::Values(
        ReceiveFailure{"ErrorFromTheFz", 5, 0, 1,
                       "Data transfer error reported from FZ while transferring PIANO 1", false,
                       "The incomplete dump was removed; no file was kept."},
        ReceiveFailure{"BadChecksum", 0, 5, 1,
                       "Error while transferring PIANO 1  : Checksum error.", true,
                       "The incomplete dump was kept as '%F/fz_tmp.fz'."},
        ReceiveFailure{"EmptyVoice", 0, 0, 3,
                       "No data sent. There is probably no voice in the FZ in Voice #3", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferButtonsTest, SendADumpFileUnchanged) {
    const fzsim::Dump voice = fzsim::MakeVoice("PIANO 1", 3, 7);
    const std::string file = Path("PIANO 1.fzv");
    {
        // The inner block closes the stream, so the whole file is on disk before it is sent.
        std::ofstream out(file, std::ios::binary);
        Bytes bytes = ExpectedFile(voice);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto form = OpenWindow();
    form->SetSelectedFile(file);

    auto seen = Press(*form, form->SendButt);

    EXPECT_EQ(seen, (std::vector<QString>{kReminder}));
    // Differs from the request of a receive in the byte before F7: 01 to send, 00 to receive.
    EXPECT_EQ(SentOf(0x7F), (std::vector<std::string>{"F0 44 02 00 70 7F 7F 7F 01 01 F7"}));
    ASSERT_EQ(SentOf(0x70).size(), 1u);
    EXPECT_TRUE(SentOf(0x70)[0].ends_with("7F 7F F7")) << SentOf(0x70)[0];
    // The voice has 4096 bytes and a data message carries 64 of them: 4096 / 64 = 64 messages,
    // between one header and one closing message.
    EXPECT_EQ(SentOf(0x74).size(), 64u);
    EXPECT_EQ(SentOf(0x71).size(), 1u);
    ASSERT_EQ(fz_.Stored().size(), 1u);
    // Byte for byte what is on disk: a dump file is not converted.
    EXPECT_EQ(fz_.Stored()[0].dump.data, ReadBytes(file));
    // Unlike a voice converted for sending, the user's own file is neither removed nor deselected
    // afterwards.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(form->SelectedFile(), file);
    EXPECT_TRUE(StatusesInclude(fz_.Statuses(), {"Sending voice [ PIANO 1.fzv ],  4 kB left",
                                                 "Sending voice [ PIANO 1.fzv ],  1 kB left"}));
    ExpectIdle(*form, "Sent PIANO 1.fzv, 4 kB in ");
}

TEST_F(TransferButtonsTest, SendAWavFileConvertedToTheNumberChosen) {
    // A second file, so that the browser's selection can differ from the file sent.
    MakeTree(programDir_.path(), {"other.wav"});
    const std::string wav = Path("kick.wav");
    // A sawtooth from -15000 to 14700, repeated every 100 samples. 3000 samples are 6000 bytes and
    // fill six blocks of 1 kB; with the 1 kB before them this makes the 7 kB of the summary.
    std::vector<std::int16_t> samples(3000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>((i % 100) * 300 - 15000);
    WriteWav(wav, samples, 36000);
    auto form = OpenWindow();
    form->PageControl1->setCurrentWidget(form->SendTab);
    form->BVGrps->Button(1)->click();   // Send to
    form->UpDown3->setValue(5);
    // The browser shows another file selected than the one sent.
    form->FileListBox1->item(Items(form->FileListBox1)[0] == "kick.wav" ? 1 : 0)->setSelected(true);
    // Set after the browser's selection, so that this file is the one to be sent.
    form->SetSelectedFile(wav);

    std::string selectedDuring;
    auto seen = Press(*form, form->SendButt, {Dialogs::Type("KICK")},
                      [&] { selectedDuring = form->SelectedFile(); });

    const std::string temporaryVoice = form->Transfer().TemporaryVoicePath();
    EXPECT_EQ(seen, (std::vector<QString>{"Please enter a voice name (max 12 characters)", kReminder}));
    // While the transfer runs, the converted voice takes the place of the WAV file as the selected
    // file.
    EXPECT_EQ(selectedDuring, temporaryVoice);
    // Proves that the folder put into TMPDIR by the constructor is the one used.
    EXPECT_TRUE(temporaryVoice.starts_with(tmpDir_.path().toStdString() + "/")) << temporaryVoice;
    // Number 5 on the window is 04 in the message and voices[4] in the memory.
    EXPECT_EQ(SentOf(0x7F), (std::vector<std::string>{"F0 44 02 00 70 7F 7F 04 01 01 F7"}));
    ASSERT_EQ(SentOf(0x70).size(), 1u);
    EXPECT_TRUE(SentOf(0x70)[0].ends_with("7F 04 F7")) << SentOf(0x70)[0];
    ASSERT_EQ(fz_.Stored().size(), 1u);
    ASSERT_TRUE(fz_.memory.voices[4].has_value());
    // The name typed in the dialog is part of the voice itself, in the 15 bytes from offset 177;
    // it does not come from the file name.
    EXPECT_EQ(SetDumpName(fz_.memory.voices[4]->data.data() + 177, 15), "KICK");
    // After a successful send the converted voice has done its work and is deleted. The selection
    // then returns to the file marked in the browser.
    EXPECT_FALSE(fs::exists(temporaryVoice));
    EXPECT_EQ(form->SelectedFile(), Path("other.wav"));   // the browser's selection
    // The status names the file the user picked, not the temporary voice.
    EXPECT_TRUE(StatusesInclude(fz_.Statuses(), {"Sending voice [ kick.wav ],  1 kB left"}));
    ExpectIdle(*form, "Sent kick.wav, 7 kB in ");
}

TEST_F(TransferButtonsTest, AfterAnErrorFromTheFzTheConvertedVoiceIsSentAgain) {
    const std::string wav = Path("kick.wav");
    WriteWav(wav, std::vector<std::int16_t>(2000, 1000), 36000);
    fz_.faults.errorAt = {{3, 1, true}};   // every copy of block 3, in the first send only
    auto form = OpenWindow();
    form->SetSelectedFile(wav);

    auto seen = Press(*form, form->SendButt, {Dialogs::Type("KICK")});
    const std::string temporaryVoice = form->Transfer().TemporaryVoicePath();
    EXPECT_EQ(seen, (std::vector<QString>{"Please enter a voice name (max 12 characters)", kReminder,
                                          "Data transfer error reported from FZ while transferring kick.wav"}));
    // A failed send keeps the converted voice and leaves it selected, so pressing Send again needs
    // no second conversion.
    EXPECT_TRUE(fs::exists(temporaryVoice));
    EXPECT_EQ(form->SelectedFile(), temporaryVoice);
    ExpectIdle(*form);

    // No voice name is asked for: the voice is already converted.
    seen = Press(*form, form->SendButt);
    EXPECT_EQ(seen, (std::vector<QString>{kReminder}));
    ASSERT_EQ(fz_.Stored().size(), 1u);
    EXPECT_FALSE(fs::exists(temporaryVoice));
    EXPECT_EQ(form->SelectedFile(), "");   // nothing is selected in the browser
    // The second send starts from the temporary voice as an ordinary dump file, so the summary
    // names that file. 2000 samples fill four blocks of 1 kB, plus 1 kB before them: 5 kB.
    ExpectIdle(*form, "Sent tmp.fzv, 5 kB in ");
}

TEST_F(TransferButtonsTest, ADumpFileBeyondTheChosenMemoryIsRefusedBeforeAPortOpens) {
    // 1025 wave blocks: one more than 1 MB holds.
    const fzsim::Dump bank = fzsim::MakeBank("BIG", 1025, 1, 3);
    const std::string file = Path("BIG.fzb");
    WriteBytes(file, ExpectedFile(bank));
    auto form = OpenWindow();
    form->SetSelectedFile(file);
    auto seen = Press(*form, form->SendButt);
    // 1025 blocks of 512 samples are 524800 samples, and 1 MB holds 524288. The excess of 512
    // samples is 1 kB, which rounds to 0.00 MB, so the message gives the samples as well.
    EXPECT_EQ(seen, (std::vector<QString>{"The bank needs 1.00 MB of wave memory, but the FZ holds 1.00 MB: it is "
                                          "0.00 MB (512 samples) too large."}));
    EXPECT_TRUE(fz_.Sent().empty());
    // -1 means that no input port has been opened since the test began.
    EXPECT_EQ(fz_.InIndex(), -1);
    ExpectIdle(*form);

    // 2 MB chosen on the Settings tab: it goes, its size and MIDI time shown as it starts.
    form->MemBox->setCurrentIndex(1);
    // The refusal left the file selected, so the same button sends it once the memory is larger.
    seen = Press(*form, form->SendButt);
    EXPECT_EQ(seen, (std::vector<QString>{kReminder}));
    ASSERT_EQ(fz_.Stored().size(), 1u);
    EXPECT_EQ(fz_.Stored()[0].dump.data, ReadBytes(file));
    ASSERT_FALSE(fz_.Statuses().empty());
    // 1025 wave blocks and 2 kB besides make 1027 KB. The beginning and the end of the text are
    // checked separately, which leaves the rest of the time estimate open.
    EXPECT_TRUE(fz_.Statuses().front().startsWith("Bank: 1027 KB, 1.00 MB of wave data; about 11 min "))
        << fz_.Statuses().front().toStdString();
    EXPECT_TRUE(fz_.Statuses().front().endsWith(" over MIDI")) << fz_.Statuses().front().toStdString();
    ExpectIdle(*form, "Sent BIG.fzb, 1027 kB in ");
}

// Three refusals follow each other in one window: nothing selected, a file that is gone, a file
// that is no sound. The checks at the end cover them together, since the record of the FZ spans
// the whole test.
TEST_F(TransferButtonsTest, SendRefusalsOpenNoPort) {
    auto form = OpenWindow();
    auto seen = Press(*form, form->SendButt);
    EXPECT_EQ(seen, (std::vector<QString>{"No file selected"}));

    form->SetSelectedFile(Path("gone.wav"));
    seen = Press(*form, form->SendButt);
    EXPECT_EQ(seen, (std::vector<QString>{QString::fromStdString(Path("gone.wav")) + " does not exist"}));

    MakeTree(programDir_.path(), {"noise.wav"});   // one byte: no sound component loads it
    form->SetSelectedFile(Path("noise.wav"));
    seen = Press(*form, form->SendButt);
    // The last dialog is the one compared, as loading the sound may show messages of its own
    // before it.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), QString::fromStdString("Could not load " + Path("noise.wav") +
                                                  ", file transfer aborted."));
    // A conversion that fails leaves the selection on the user's file.
    EXPECT_EQ(form->SelectedFile(), Path("noise.wav"));

    EXPECT_TRUE(fz_.Sent().empty());
    EXPECT_EQ(fz_.InIndex(), -1);
    ExpectIdle(*form);
}

TEST_F(TransferButtonsTest, ATemporaryVoiceThatCannotBeWrittenIsReported) {
    const std::string wav = Path("kick.wav");
    WriteWav(wav, std::vector<std::int16_t>(2000, 1000), 36000);
    auto form = OpenWindow();
    // A folder in the temporary voice's place: the voice saver raises a file error.
    const std::string temporaryVoice = form->Transfer().TemporaryVoicePath();
    // The path is known before a send is tried. create_directory returns false if something
    // already stands there, so the check also proves that the place was free.
    ASSERT_TRUE(fs::create_directory(temporaryVoice));
    form->SetSelectedFile(wav);

    auto seen = Press(*form, form->SendButt, {Dialogs::Type("KICK")});

    // Three dialogs: the voice name, the file error with the path, and the abort. The reminder is
    // missing because no transfer began.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Please enter a voice name (max 12 characters)");
    EXPECT_TRUE(seen[1].contains(QString::fromStdString(temporaryVoice))) << seen[1].toStdString();
    EXPECT_EQ(seen[2], "Could not create temporary file, file transfer aborted.");
    EXPECT_EQ(form->SelectedFile(), temporaryVoice);
    // The WAV file loaded for the conversion is let go in spite of the failure.
    EXPECT_FALSE(form->Sound().FileIsLoaded());
    EXPECT_TRUE(fz_.Sent().empty());
    ExpectIdle(*form);
}

// Cancel at each phase of a transfer: the FZ gets the error message, the window says what
// happened and what was kept, and unlocks. The progress bar and Cancel are live meanwhile.
struct CancelPhase {
    const char* name;
    bool sending;
    // Makes the FZ fall silent at the chosen point, so that the transfer stands still there until
    // it is cancelled.
    std::function<void(fzsim::Faults&)> fault;
    //! Holds once the transfer has reached the phase; the bar is checked there.
    std::function<bool(TForm1&)> reached;
    QString barText;       // the bar's text at that point ("" = not checked)
    bool byEscape;         // Esc rather than the button
    QString message;       // shown after the reminder
};

// GoogleTest finds this by the type's namespace and prints the case's name instead of its bytes.
void PrintTo(const CancelPhase& c, std::ostream* os) { *os << c.name; }

class CancelPhaseTest : public TransferButtonsTest, public ::testing::WithParamInterface<CancelPhase> {};

TEST_P(CancelPhaseTest, EndsTheTransferAsAFailureAndUnlocksTheWindow) {
    const CancelPhase& c = GetParam();
    fz_.memory.voices[0] = fzsim::MakeVoice("PIANO 1", 3, 7);   // 64 blocks, 4 kB
    c.fault(fz_.faults);
    // Named differently from "PIANO 1.fzv", which a finished receive would write: the checks below
    // can then tell that one is absent while this one remains.
    const std::string file = Path("PIANO.fzv");
    WriteBytes(file, ExpectedFile(*fz_.memory.voices[0]));
    auto form = OpenWindow();
    form->BVGrp->Button(0)->click();   // Current
    form->SetSelectedFile(file);
    // Shown and active, as Esc reaches a window the user works in.
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    bool live = false;
    QString barText;
    auto seen = Press(*form, c.sending ? form->SendButt : form->RecButt, {}, [&] {
        // An ASSERT inside a lambda leaves the lambda alone, not the test. If the phase is never
        // reached, live stays false and the test fails at the check after Press.
        ASSERT_TRUE(WaitFor([&] { return c.reached(*form); }));
        live = form->Locked() && !form->PageControl1->isEnabled() && !form->Panel1->isEnabled() &&
               form->CancelButt->isVisible() && form->CancelButt->isEnabled() &&
               form->ProgressBar1->isVisible();
        barText = form->ProgressBar1->format();
        // The browser's shortcuts are off meanwhile: no new directory is asked for.
        QApplication::setActiveWindow(form.get());
        // If this shortcut still worked, its dialog would turn up among those seen, and the
        // comparison with exactly two texts would fail.
        QTest::keyClick(form->windowHandle(), Qt::Key_N, Qt::ControlModifier);
        if (c.byEscape)
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(form->CancelButt, Qt::LeftButton);
    });

    EXPECT_TRUE(live);
    // An empty barText matches whatever the bar shows.
    EXPECT_TRUE(barText.startsWith(c.barText)) << barText.toStdString();
    EXPECT_EQ(seen, (std::vector<QString>{kReminder, c.message}));
    ASSERT_FALSE(fz_.Sent().empty());
    EXPECT_EQ(Hex(fz_.Sent().back()), "F0 44 02 00 70 73 F7");   // the FZ is told
    // Nothing follows the error, also not the dump header a send was pausing for.
    const std::size_t sent = fz_.Sent().size();
    // A send pauses before its dump header, so the wait there is longer: a header that was still
    // due would have gone out by then and changed the count.
    QTest::qWait(c.sending ? 1000 : 100);
    EXPECT_EQ(fz_.Sent().size(), sent);
    EXPECT_TRUE(fz_.Stored().empty());
    EXPECT_FALSE(fs::exists(Path("fz_tmp.fz")));
    EXPECT_FALSE(fs::exists(Path("PIANO 1.fzv")));
    EXPECT_TRUE(fs::exists(file));   // the file sent stays
    ExpectIdle(*form);
}

// The silent FZ fixes the numbers on the bar: 20 blocks of 64 bytes are 1280 of 4096, so 1 kB and
// 31%; 30 blocks are 1920, still 1 kB, and 46%, both rounded down. The pause before a send's
// header needs no fault, because the transfer is busy from the start. The receive stopped in
// mid-dump alone has an incomplete file to report.
INSTANTIATE_TEST_SUITE_P(
    TransferButtons, CancelPhaseTest,
    ::testing::Values(
        CancelPhase{"ReceiveBeforeTheHeader", false, [](fzsim::Faults& f) { f.noAnswer = true; },
                    [](TForm1& form) { return !form.ProgressBar1->format().isEmpty(); },
                    "waiting for the FZ", true, "The transfer was cancelled."},
        CancelPhase{"ReceiveMidDump", false, [](fzsim::Faults& f) { f.silentAfter = {fzsim::Fault{20, 0}}; },
                    [](TForm1& form) { return form.Transfer().Progress().bytesDone == 20 * 64; },
                    "1 of 4 kB, 31%", false,
                    "The transfer was cancelled.\nThe incomplete dump was removed; no file was kept."},
        CancelPhase{"SendDuringThePauseBeforeTheHeader", true, [](fzsim::Faults&) {},
                    [](TForm1& form) { return form.Transfer().IsBusy(); }, "0 of 4 kB, 0%", false,
                    "The transfer was cancelled."},
        CancelPhase{"SendMidDump", true, [](fzsim::Faults& f) { f.silentAfter = {fzsim::Fault{30, 0}}; },
                    [](TForm1& form) { return form.Transfer().Progress().bytesDone == 30 * 64; },
                    "1 of 4 kB, 46%", true, "The transfer was cancelled."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferButtonsTest, TheBarShowsARunsPlaceTheSizeAndTheTimeLeft) {
    auto form = OpenWindow();
    TransferProgress progress;
    progress.dumpType = kDumpVoice;
    progress.bytesDone = 1280;
    progress.bytesTotal = 4096;
    progress.runIndex = 2;
    progress.runCount = 3;
    // Called directly, with no transfer running, so the text depends on nothing but the values set
    // above. The bar itself counts in kB: 1280 bytes make 1, and 4096 make the maximum of 4.
    form->ShowProgress(progress);
    EXPECT_EQ(form->ProgressBar1->format(), "voice 2 of 3, 1 of 4 kB, 31%");
    EXPECT_EQ(form->ProgressBar1->maximum(), 4);
    EXPECT_EQ(form->ProgressBar1->value(), 1);
    // 95 seconds appear as 1:35. The text above has no time left because none was set yet.
    progress.msLeft = 95 * 1000;
    progress.bytesDone = 2048;
    form->ShowProgress(progress);
    EXPECT_EQ(form->ProgressBar1->format(), "voice 2 of 3, 2 of 4 kB, 50%, 1:35 left");
    // Size, percentage and time disappear together, although bytesDone and msLeft still hold their
    // old values. A maximum of 0, with the minimum also 0, makes QProgressBar show a moving busy
    // bar.
    progress.bytesTotal = 0;   // the next voice's header is not in yet
    form->ShowProgress(progress);
    EXPECT_EQ(form->ProgressBar1->format(), "voice 2 of 3, waiting for the FZ");
    EXPECT_EQ(form->ProgressBar1->maximum(), 0);
}

} // namespace
} // namespace morvadel::testing
