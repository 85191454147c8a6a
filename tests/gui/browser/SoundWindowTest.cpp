// The sound component in the window: the device selector, playing from the browser,
// ESC, the end of playback, a device that refuses, and converting through the save
// dialog.

#include "BrowserHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>

namespace morvadel::testing {
namespace {

const std::vector<QString> kPlayable = {"PlayFile", "ConvertFile", "RenFile", "DelFile"};

// Reads at most size bytes from the start. A file that cannot be opened gives an empty array, so
// comparing with expected bytes fails instead of crashing.
QByteArray Head(const QString& file, int size) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.read(size) : QByteArray();
}

// Gives each test two sounds that can be played and one dump that cannot, all in the program
// folder before the window opens.
class SoundWindowTest : public BrowserWindowTest {
protected:
    void SetUp() override {
        WriteWav(Path("a.wav"), 2000);
        WriteWav(Path("b.wav"), 1000);
        MakeTree(programDir_.path(), {"bank.fzb"});
    }
    // The window counts as idle only when all three hold: the status text is back, the device
    // selector is usable and the sound is unloaded. Tests poll this, because the end of playback
    // arrives through the event loop.
    bool Ready(TForm1& form) {
        return form.StatusText() == "Ready" && form.WOutBox->isEnabled() &&
               !form.Sound().FileIsLoaded();
    }
    // Matches the prefix because each entry also carries the device number, as in "open 1".
    // Refused attempts count too, since the fake logs the call before it looks up the result.
    int Opens() const {
        return static_cast<int>(std::count_if(waveCalls_.begin(), waveCalls_.end(),
                                              [](const std::string& c) { return c.rfind("open", 0) == 0; }));
    }
};

TEST_F(SoundWindowTest, StoredDeviceIsChosenAndFollowsTheSelector) {
    // Written before Show, so that the window finds the setting when it starts. The number counts
    // from 0, so "1" means Headphones.
    WriteSetting("WAVEOUT", "1");
    auto form = Show();
    EXPECT_EQ(Items(form->WOutBox), (std::vector<QString>{"Speakers", "Headphones"}));
    EXPECT_EQ(form->WOutBox->currentIndex(), 1);
    EXPECT_EQ(form->Sound().DeviceID(), 1);

    ClickFile(*form, "a.wav");
    form->PlayFileClick();
    EXPECT_EQ(waveCalls_.front(), "open 1");
    wave_->Finish();
    // Finish only posts the notification; the window goes back to idle once the event loop has
    // delivered it.
    ASSERT_TRUE(WaitFor([&] { return Ready(*form); }));

    form->WOutBox->setCurrentIndex(0);
    EXPECT_EQ(form->Sound().DeviceID(), 0);
}

// Follows one playback from start to Escape, checking in between which commands are blocked and
// which still work.
TEST_F(SoundWindowTest, PlayingThenEscapeInTheFileList) {
    auto form = Show();
    ClickDirectories(*form, Qt::RightButton);   // the menu: New directory only
    form->PopupMenu1->hide();
    ClickFile(*form, "a.wav");
    // The focus is put elsewhere on purpose: the check below shows that starting playback moves it
    // to the file list, where Escape is pressed later.
    form->DriveComboBox1->setFocus();
    form->PlayFileClick();
    EXPECT_TRUE(form->Sound().Playing());
    EXPECT_EQ(form->StatusText(), TForm1::kPlayingNotice);
    EXPECT_FALSE(form->WOutBox->isEnabled());
    EXPECT_TRUE(form->FileListBox1->hasFocus());

    // While it plays: the menu keeps its items, Rename, Delete, Convert and a second
    // play do nothing, New directory still asks.
    ClickFile(*form, "a.wav", Qt::RightButton);
    // With a file selected this click would normally bring up the items for a.wav. The directory
    // list's single item proves that the menu is not reshaped during playback.
    EXPECT_EQ(VisibleItems(*form), (std::vector<QString>{"NewDir"}));
    form->PopupMenu1->hide();
    EXPECT_TRUE(dialogs_.Run([&] {
                            form->RenFileClick();
                            form->DelFileClick();
                            form->ConvertFileClick();
                            DoubleClickFile(*form, "b.wav");
                        }).empty());
    // Still one open in the log, so the double-click on b.wav did not reach the device.
    EXPECT_EQ(Opens(), 1);
    EXPECT_EQ(dialogs_.Run([&] { form->NewDirClick(); }).size(), 1u);

    Key(form->FileListBox1, Qt::Key_Escape);
    // Playing ends at once, but the idle state needs the wait that follows, because the fake
    // answers a reset by posting its notification.
    EXPECT_FALSE(form->Sound().Playing());
    ASSERT_TRUE(WaitFor([&] { return Ready(*form); }));
    // The flag is cleared by the device's destructor, so this checks that the window let go of the
    // device object and did not merely stop it.
    EXPECT_FALSE(wave_->deviceOpen);
}

TEST_F(SoundWindowTest, EndOfPlaybackRestoresReadyAndPlaysAgain) {
    auto form = Show();
    ClickFile(*form, "a.wav");
    form->PlayFileClick();
    wave_->Finish();
    ASSERT_TRUE(WaitFor([&] { return Ready(*form); }));
    EXPECT_FALSE(wave_->deviceOpen);

    // No new click comes before this, so the selection has to survive the end of playback.
    form->PlayFileClick();   // the sound was unloaded: it loads again
    EXPECT_TRUE(form->Sound().Playing());
    EXPECT_EQ(Opens(), 2);
}

TEST_F(SoundWindowTest, DoubleClickPlaysButNotATransferDump) {
    auto form = Show();
    // The dump is turned down silently: no message and no attempt to open a device. The click
    // still selects it, as the check on SelectedFile shows.
    EXPECT_TRUE(dialogs_.Run([&] { DoubleClickFile(*form, "bank.fzb"); }).empty());
    EXPECT_EQ(Opens(), 0);
    EXPECT_EQ(form->SelectedFile(), Path("bank.fzb").toStdString());

    DoubleClickFile(*form, "b.wav");
    EXPECT_TRUE(form->Sound().Playing());
    EXPECT_EQ(form->StatusText(), TForm1::kPlayingNotice);
}

TEST_F(SoundWindowTest, FileThatDoesNotLoad) {
    // 100 bytes are 0.098 KB, shown below as 0.10KB. The file information must be back on the line
    // after the message, and the selector must not stay disabled.
    WriteBytes(Path("junk.wav"), 100);
    auto form = Show();
    ClickFile(*form, "junk.wav");
    EXPECT_EQ(dialogs_.Run([&] { form->PlayFileClick(); }),
              (std::vector<QString>{"Could not load the file"}));
    EXPECT_EQ(form->StatusText(), "junk.wav,  0.10KB ");
    EXPECT_TRUE(form->WOutBox->isEnabled());
}

// The call names the step that fails and serves as the key into the fake's table of result codes.
struct RefusalCase {
    const char* call;
    int code;
    const char* text;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.call << " " << c.code; }
};

class RefusedPlaybackTest : public SoundWindowTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedPlaybackTest, RestoresReadyAndTheSelector) {
    auto form = Show();
    ClickFile(*form, "a.wav");
    // Only this step fails; steps without an entry in the table succeed, so playback gets exactly
    // as far as the case intends.
    wave_->codes[GetParam().call] = GetParam().code;
    EXPECT_EQ(dialogs_.Run([&] { form->PlayFileClick(); }),
              (std::vector<QString>{GetParam().text}));
    // Checked directly, without WaitFor: after a refusal the window must have recovered by the
    // time Run returns.
    EXPECT_TRUE(Ready(*form));
    EXPECT_FALSE(form->Sound().Playing());
    // For a refused open no device was ever made. For "prepare" and "write" one was already open,
    // and the window has to release it.
    EXPECT_FALSE(wave_->deviceOpen);
}

// Each code has its own text, and the user sees that text alone.
INSTANTIATE_TEST_SUITE_P(
    Browser, RefusedPlaybackTest,
    ::testing::Values(
        RefusalCase{"open", WAVERR_BADFORMAT, "Attempted to open with an unsupported waveform-audio format."},
        RefusalCase{"open", MMSYSERR_BADDEVICEID, "Specified device identifier is out of range."},
        RefusalCase{"prepare", MMSYSERR_NOMEM, "Unable to allocate or lock memory."},
        RefusalCase{"write", MMSYSERR_NODRIVER, "No device driver is present."}));

TEST_F(SoundWindowTest, ClosingTheWindowStopsPlayback) {
    auto form = Show();
    ClickFile(*form, "a.wav");
    form->PlayFileClick();
    ASSERT_TRUE(form->Sound().Playing());
    // From here on only the log may be used. It outlives the window, which the wave system behind
    // wave_ does not.
    form.reset();
    EXPECT_NE(std::find(waveCalls_.begin(), waveCalls_.end(), "reset"), waveCalls_.end());
    // Closing must be the last call, after the reset that stops the sound.
    EXPECT_EQ(waveCalls_.back(), "close");
}

struct ConvertCase {
    const char* typed;     // relative to the program folder
    int filter;            // 1-based, as the user chose it
    const char* written;   // relative to the program folder
    const char* magic;
    friend void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.typed << " #" << c.filter; }
};

class ConvertTest : public SoundWindowTest, public ::testing::WithParamInterface<ConvertCase> {};

// Converts a.wav through a scripted save dialog, then checks what the dialog was offered, the
// start of the written file and the refreshed list.
TEST_P(ConvertTest, TheTypedExtensionOrTheFilterDecides) {
    MakeTree(programDir_.path(), {"my.dir/"});
    auto form = Show();
    ClickFile(*form, "a.wav");
    TSaveDialog seen;
    form->SaveDialogExecute = [&](TSaveDialog& dialog) {
        // Copied before the answers are filled in, so seen holds what the window offered and not
        // what the case chose.
        seen = dialog;
        dialog.FileName = Path(GetParam().typed);
        dialog.FilterIndex = GetParam().filter;
        return true;
    };
    EXPECT_TRUE(dialogs_.Run([&] { form->ConvertFileClick(); }).empty());

    EXPECT_EQ(seen.Filters, (QStringList{"Casio FZ Voice File (*.FZV)", "TX16W Wave File (*.W00)",
                                         "TX16W Wave File (*.TXW)", "microsoft Wave file (*.WAV)"}));
    EXPECT_EQ(seen.InitialDir, programDir_.path());
    EXPECT_EQ(seen.FileName, "");
    // The first four bytes show that the format really changed and not just the name: RIFF for
    // WAV, LM89 for both TX16W extensions.
    EXPECT_EQ(Head(Path(GetParam().written), 4), QByteArray(GetParam().magic, 4));
    EXPECT_FALSE(form->Sound().FileIsLoaded());
    const QString written = QString::fromLatin1(GetParam().written);
    const auto listed = Items(form->FileListBox1);
    // A file written into a subfolder does not belong in the list, so only names without a slash
    // are looked up.
    if (!written.contains('/')) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), written), listed.end());
    }
}

// Without an extension the filter decides: "loop" with filter 2 becomes loop.w00. A typed one
// wins, so loop.txw stays as it is under filter 1, the FZV filter. The dot in my.dir belongs to
// the folder and must not pass for an extension, so filter 3 still adds .txw.
INSTANTIATE_TEST_SUITE_P(Browser, ConvertTest,
                         ::testing::Values(ConvertCase{"loop", 2, "loop.w00", "LM89"},
                                           ConvertCase{"loop.txw", 1, "loop.txw", "LM89"},
                                           ConvertCase{"loop", 4, "loop.wav", "RIFF"},
                                           ConvertCase{"my.dir/loop", 3, "my.dir/loop.txw", "LM89"}));

TEST_F(SoundWindowTest, ConvertKeepsTheFilterAndReportsFailures) {
    auto form = Show();
    ClickFile(*form, "a.wav");
    std::vector<int> offered;
    // One entry per conversion: a cancelled dialog, a format that cannot be written, and a voice
    // file that succeeds.
    std::deque<std::pair<QString, int>> choices = {{"", 0}, {"out.aif", 3}, {"out", 1}};
    form->SaveDialogExecute = [&](TSaveDialog& dialog) {
        offered.push_back(dialog.FilterIndex);
        auto [name, filter] = choices.front();
        choices.pop_front();
        if (name.isEmpty()) return false;   // cancelled
        dialog.FileName = Path(name);
        dialog.FilterIndex = filter;
        return true;
    };
    EXPECT_TRUE(dialogs_.Run([&] { form->ConvertFileClick(); }).empty());
    EXPECT_FALSE(form->Sound().FileIsLoaded());   // a conversion streams: nothing is held

    // AIFF cannot be written.
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }),
              (std::vector<QString>{"Could not save the file"}));
    // A failed save must not leave an empty or partial file behind.
    EXPECT_FALSE(QFile::exists(Path("out.aif")));

    // The FZ voice saver asks for the voice's name.
    const auto seen = dialogs_.Run([&] { form->ConvertFileClick(); }, {Dialogs::Type("Kick")});
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(QFile::exists(Path("out.fzv")));
    // The cancelled dialog leaves the filter at 1, so the second one offers 1 again. The 3 chosen
    // there is kept although that save failed, and the third dialog offers it.
    EXPECT_EQ(offered, (std::vector<int>{1, 1, 3}));
}

// An existing file is replaced only when the user says so, and a file is never converted
// into itself.
TEST_F(SoundWindowTest, ConvertAsksBeforeReplacingAFile) {
    auto form = Show();
    ClickFile(*form, "a.wav");
    const QByteArray kept("a received voice, not to be lost");
    QFile file(Path("kept.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kept);
    file.close();
    // Three conversions in a row: replacing is declined, then accepted, then the source itself is
    // chosen as the target.
    std::deque<QString> targets = {"kept", "kept", "a.wav"};
    form->SaveDialogExecute = [&](TSaveDialog& dialog) {
        dialog.FileName = Path(targets.front());
        dialog.FilterIndex = 4;   // WAV: "kept" becomes kept.wav, which exists
        targets.pop_front();
        return true;
    };
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }, {Dialogs::Press(QMessageBox::No)}),
              (std::vector<QString>{"kept.wav already exists.\nDo you want to replace it?"}));
    // The whole content is compared here, since after No not a single byte may change.
    EXPECT_EQ(Head(Path("kept.wav"), static_cast<int>(kept.size())), kept);
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }, {Dialogs::Press(QMessageBox::Yes)}).size(), 1u);
    EXPECT_EQ(Head(Path("kept.wav"), 4), QByteArray("RIFF"));
    const QByteArray source = Head(Path("a.wav"), 1 << 20);
    // The target exists here too, yet the refusal comes alone, without the question about
    // replacing. The source must read the same before and after.
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }),
              (std::vector<QString>{"A file cannot be converted into itself."}));
    EXPECT_EQ(Head(Path("a.wav"), 1 << 20), source);
}

// A refusal that the saver or the sound component explains is shown alone, never followed
// by "Could not save the file".
TEST_F(SoundWindowTest, ASaversOwnRefusalIsShownOnce) {
    auto form = Show();
    ClickFile(*form, "a.wav");
    // The first target lies in a folder that does not exist. The second has neither an extension
    // nor a filter to supply one.
    std::deque<QString> targets = {"no/such/folder/out.wav", "out"};
    form->SaveDialogExecute = [&](TSaveDialog& dialog) {
        dialog.FileName = Path(targets.front());
        dialog.FilterIndex = 0;   // no filter: a name without an extension keeps none
        targets.pop_front();
        return true;
    };
    // Comparing the complete list of messages, not just the first, is what rules out a second,
    // general one.
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }), (std::vector<QString>{"Could not create file."}));
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }),
              (std::vector<QString>{"No file extension is specified"}));
    EXPECT_FALSE(form->Sound().FileIsLoaded());
}

} // namespace
} // namespace morvadel::testing
