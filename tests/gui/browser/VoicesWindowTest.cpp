// Voices as the FZ hears them, in the window: the Settings tab's resampling and memory
// choices stored and used by Convert, the FZ's pitch in the information line, and the
// voices of a bank dump listed in the file menu, converted and played from there.

#include "BrowserHelpers.h"

#include "audio/DumpVoices.h"
#include "audio/SampleStream.h"
#include "audio/fzunit.h"
#include "platform/testing/RecordingHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>

namespace morvadel::testing {
namespace {

// Drives the browser form through its widgets and menu actions, then checks the stored settings,
// the status text and the files written. Voice() saves FZ voice files and returns their bytes; one
// test packs these into a bank dump and later compares a voice taken out of the dump with them.
// Dialogs are counted or answered through dialogs_.Run, and the save dialog is replaced by a
// function that fills in the name and accepts.
class VoicesWindowTest : public BrowserWindowTest {
protected:
    //! An FZ voice file of frames samples at rate named name.
    std::vector<std::uint8_t> Voice(const QString& file, int frames, int rate, const char* name) {
        std::vector<std::uint8_t> pcm(2 * static_cast<std::size_t>(frames));
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7);
        TAudioInfo info{1, 1, rate, 16, 0, frames, "", ""};
        RecordingHost host;
        // SaveFZVoice asks its host for the voice name, so the answer has to be queued before the
        // call.
        host.inputAnswers.push_back(name);
        EXPECT_TRUE(SaveFZVoice(file.toStdString(), info, pcm.data(), host));
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(VoicesWindowTest, ResampleAndMemoryAreStoredWithTheSettingsAndReadBack) {
    {
        auto form = Show();
        EXPECT_FALSE(form->ResampleBox->isChecked()) << "absent: the voice keeps its samples, as always";
        EXPECT_EQ(form->ResampleBox->text(), "Resample to the FZ's rate");
        EXPECT_EQ(form->MemBox->currentIndex(), 0) << "absent: 1 MB";
        form->ResampleBox->setChecked(true);
        form->MemBox->setCurrentIndex(1);
        // The braces end the first form's life here, so the second Show() below can get the
        // choices only from the stored settings.
        EXPECT_TRUE(dialogs_.Run([&] { form->SaveSettButtClick(); }).empty());
    }
    EXPECT_EQ(ReadSetting("RESAMPLE"), "1");
    // The setting holds megabytes, not the list index: index 1 is stored as 2.
    EXPECT_EQ(ReadSetting("FZMEMORY"), "2");
    auto form = Show();
    EXPECT_TRUE(form->ResampleBox->isChecked());
    EXPECT_EQ(form->MemBox->currentIndex(), 1);
    EXPECT_TRUE(form->VoiceSettings().resample);
    // A sample takes two bytes, so 1 MB holds 524288 samples and 2 MB twice that.
    EXPECT_EQ(form->VoiceSettings().memorySamples, 2u * 524288u);
}

TEST_F(VoicesWindowTest, TheInformationLineSaysWhatTheFzHearsAndConvertResamplesWhenChosen) {
    WriteWav(Path("cd.wav"), 44100, 44100);
    auto form = Show();
    ClickFile(*form, "cd.wav");
    // The FZ plays the samples at 36000 Hz: 12 * log2(44100 / 36000) is 3.51 semitones.
    EXPECT_TRUE(form->StatusText().endsWith(",  44100 Hz: plays 3.5 semitones lower on the FZ")) << form->StatusText().toStdString();

    // The settings are not saved in this test, so Convert has to follow the box as it stands.
    form->ResampleBox->setChecked(true);
    form->SaveDialogExecute = [&](TSaveDialog& dialog) {
        dialog.FileName = Path("cd.fzv");
        dialog.FilterIndex = 1;
        return true;
    };
    // The one dialog expected is the question for the voice name.
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }, {Dialogs::Type("CD")}).size(), 1u);
    TAudioInfo info;
    std::unique_ptr<SampleSource> samples;
    ASSERT_TRUE(OpenSoundFile(SoundFormats(), Path("cd.fzv").toStdString(), info, samples));
    EXPECT_EQ(info.SampleRate, 36000);
    // A voice is stored in whole blocks of 512 samples: 36000 samples need 71 blocks, which is
    // 36352, so the count may be up to a block off.
    EXPECT_NEAR(info.SampleCount, 36000, 512) << "one second at 36 kHz";
}

TEST_F(VoicesWindowTest, ABankDumpsVoicesAreListedAndConvertedFromTheFileMenu) {
    // The two voices differ in length, rate and name, so taking the wrong one out of the dump
    // would show.
    const std::vector<std::vector<std::uint8_t>> voices = {Voice(Path("one.fzv"), 1000, 36000, "ONE"),
                                                           Voice(Path("two.fzv"), 600, 18000, "TWO")};
    const std::vector<std::uint8_t> dump = BuildBankDump(voices, {});
    QFile out(Path("pair.fzb"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(dump.data()), static_cast<qint64>(dump.size()));
    out.close();

    auto form = Show();
    ClickFile(*form, "pair.fzb");   // a right-click keeps the selection
    ClickFile(*form, "pair.fzb", Qt::RightButton);
    ASSERT_TRUE(form->VoicesMenu->menuAction()->isVisible());
    std::vector<QString> listed;
    for (QAction* action : form->VoicesMenu->actions()) listed.push_back(action->text());
    EXPECT_EQ(listed, (std::vector<QString>{"1  ONE", "2  TWO"}));

    form->SaveDialogExecute = [&](TSaveDialog& dialog) {
        // The name has no extension; the file is expected as again.fzv, the extension coming from
        // the chosen filter.
        dialog.FileName = Path("again");
        dialog.FilterIndex = 1;
        return true;
    };
    QAction* convert = form->findChild<QAction*>("ConvertVoice2");
    ASSERT_NE(convert, nullptr);
    // No dialog appears, unlike when a WAV file is converted: the voice already carries its name.
    EXPECT_TRUE(dialogs_.Run([&] { convert->trigger(); }).empty());
    QFile again(Path("again.fzv"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const QByteArray bytes = again.readAll();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), voices[1]) << "the voice it was built from";

    // Any other file has no voices to offer.
    ClickFile(*form, "one.fzv");
    ClickFile(*form, "one.fzv", Qt::RightButton);
    EXPECT_FALSE(form->VoicesMenu->menuAction()->isVisible());

    // The menu follows the selected file, so the dump is selected again before its first voice is
    // played.
    ClickFile(*form, "pair.fzb");
    ClickFile(*form, "pair.fzb", Qt::RightButton);
    // Played: the voice is loaded and goes to the wave output.
    QAction* play = form->findChild<QAction*>("PlayVoice1");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(dialogs_.Run([&] { play->trigger(); }).empty());
    EXPECT_TRUE(form->Sound().Playing());
    EXPECT_EQ(form->StatusText(), TForm1::kPlayingNotice);
    // 1000 samples need two blocks of 512, and the loaded count includes the filling.
    EXPECT_EQ(form->Sound().AudioInfo().SampleCount, 1024) << "voice 1's two blocks";
}

} // namespace
} // namespace morvadel::testing
