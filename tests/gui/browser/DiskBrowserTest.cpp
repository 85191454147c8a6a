// FZ disk images in the window: an image opens like a folder (double click or Enter) and
// lists its files; a voice of it plays into the test wave output and converts; a file is
// removed after a question; going up leaves the image; a sound or dump file is copied
// onto a new or an existing image; a damaged image is refused with the reason.

#include "BrowserHelpers.h"

#include "app/FileInfo.h"
#include "audio/Resample.h"
#include "audio/SampleStream.h"
#include "fz/Disk.h"
#include "fz/DiskDump.h"
#include "platform/testing/RecordingHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QMenu>
#include <QTreeWidget>

#include <fstream>
#include <iterator>

namespace morvadel::testing {
namespace {

constexpr int kFrames = 1500;   // the voice's samples: WriteWav's ramp

std::vector<std::uint8_t> ReadAll(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<QString> Column(TForm1& form, int column) {
    std::vector<QString> texts;
    for (int row = 0; row < form.FileListBox1->count(); ++row)
        texts.push_back(form.FileListBox1->item(row)->text(column));
    return texts;
}

class DiskBrowserTest : public BrowserWindowTest {
protected:
    void SetUp() override {
        // The voice: a sound converted as the browser's Convert converts it, named PIANO.
        WriteWav(Path("piano.wav"), kFrames, 36000);
        RecordingHost host;
        host.inputAnswers = {"PIANO"};
        ASSERT_TRUE(ConvertSoundFile(SoundFormats(), Path("piano.wav").toStdString(),
                                     Path("piano.fzv").toStdString(), host));
        voiceDump_ = ReadAll(Path("piano.fzv"));

        fz::DiskImage image = fz::DiskImage::Format(*fz::MakeDiskName("MY DISK"));
        const fz::DiskContent voice = fz::DumpFileToDiskContent(voiceDump_, "piano");
        image.Add(voice.name, voice.type, voice.counts, voice.blocks);
        image.Add(*fz::MakeDiskName("HALL"), fz::kDumpEffect, {}, std::vector<std::uint8_t>(fz::kSectorSize, 3));
        image.Add(*fz::MakeDiskName("SONG"), fz::kDiskSequence, {}, std::vector<std::uint8_t>(2 * fz::kSectorSize, 9));
        fz::WriteDiskImage(Path("disk.img").toStdString(), image);
        WriteBytes(Path("pc.img"), 1474560);   // a PC floppy, not an FZ disk
    }

    std::unique_ptr<TForm1> ShowImage() {
        auto form = Show();
        DoubleClickFile(*form, "disk.img");
        EXPECT_EQ(form->DiskImagePath(), Path("disk.img"));
        return form;
    }

    void RereadFilesAndClick(TForm1& form, const QString& name) {
        form.RereadFiles();
        ClickFile(form, name);
    }

    fz::DiskImage Image(const QString& name) { return fz::ReadDiskImage(Path(name).toStdString()); }

    std::vector<std::uint8_t> voiceDump_;
};

TEST_F(DiskBrowserTest, AnImageOpensLikeAFolderAndUpLeavesIt) {
    auto form = Show();
    EXPECT_EQ(Column(*form, TFileList::kName),
              (std::vector<QString>{"disk.img", "pc.img", "piano.fzv", "piano.wav"}));

    // Enter on the image opens it: its files as the dump files they are, with types and
    // sizes; what no dump carries is listed by its type.
    ClickFile(*form, "disk.img");
    EXPECT_EQ(form->SelectedFile(), Path("disk.img").toStdString());
    Key(form->FileListBox1, Qt::Key_Return);
    ASSERT_EQ(form->DiskImagePath(), Path("disk.img"));
    EXPECT_EQ(form->SelectedFile(), "") << "the image itself is no longer the chosen file";
    EXPECT_EQ(Column(*form, TFileList::kName), (std::vector<QString>{"HALL.fze", "PIANO.fzv", "SONG"}));
    EXPECT_EQ(Column(*form, TFileList::kType),
              (std::vector<QString>{"FZ effect dump", "FZ voice", "FZ sequence"}));
    const std::vector<QString> sizes = Column(*form, TFileList::kSize);
    EXPECT_EQ(sizes[1], QString::fromStdString(SizeText(voiceDump_.size())));
    EXPECT_EQ(sizes[2], QString::fromStdString(SizeText(2 * fz::kSectorSize)));
    EXPECT_EQ(form->FileListBox1->item(1)->text(TFileList::kFzName), "PIANO");
    EXPECT_EQ(form->StatusText().left(20), "Disk MY DISK: 3 file");
    EXPECT_EQ(form->DirectoryListBox1->currentItem()->text(0), "disk.img");
    EXPECT_EQ(form->Directory(), programDir_.path()) << "receiving and converting go to the image's folder";

    // A file of the image is the dump file receiving it would give.
    ClickFile(*form, "PIANO.fzv");
    const QString extracted = QString::fromStdString(form->SelectedFile());
    EXPECT_EQ(QFileInfo(extracted).fileName(), "PIANO.fzv");
    EXPECT_EQ(ReadAll(extracted), fz::DiskFileToDumpFile(Image("disk.img"), *Image("disk.img").FileNumber(1)));
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("PIANO.fzv,  %1KB ").arg(voiceDump_.size() / 1024.0, 0, 'f', 2)))
        << form->StatusText().toStdString();

    // Up: Backspace leaves it, the image chosen in the folder's list; the written files go.
    Key(form->FileListBox1, Qt::Key_Backspace);
    EXPECT_EQ(form->DiskImagePath(), "");
    EXPECT_EQ(form->FileListSelectedFile(), Path("disk.img"));
    EXPECT_EQ(form->SelectedFile(), "");
    EXPECT_FALSE(QFileInfo::exists(extracted));

    // The folder above it in the directory list leaves it too; a double click opens it.
    DoubleClickFile(*form, "disk.img");
    ASSERT_EQ(form->DiskImagePath(), Path("disk.img"));
    form->DirectoryListBox1Activate(form->DirectoryListBox1->currentItem());   // the image's node
    EXPECT_EQ(form->DiskImagePath(), Path("disk.img"));
    form->DirectoryListBox1Activate(form->DirectoryListBox1->currentItem()->parent());
    EXPECT_EQ(form->DiskImagePath(), "");
    EXPECT_EQ(Column(*form, TFileList::kName).size(), 4u);
}

TEST_F(DiskBrowserTest, AVoicePlaysAndConvertsOtherFilesAreSentOrRemovedOnly) {
    auto form = ShowImage();
    ClickFile(*form, "PIANO.fzv", Qt::RightButton);
    form->PopupMenu1->hide();
    ClickFile(*form, "PIANO.fzv");
    ClickFile(*form, "", Qt::RightButton);
    EXPECT_EQ(VisibleItems(*form), (std::vector<QString>{"PlayFile", "ConvertFile", "DelFile"}));
    form->PopupMenu1->hide();

    // Played into the wave output: the sound's own samples.
    DoubleClickFile(*form, "PIANO.fzv");
    ASSERT_TRUE(form->Sound().Playing());
    EXPECT_EQ(form->StatusText(), TForm1::kPlayingNotice);
    // A voice holds whole wave blocks of 512 samples: the sound, then silence.
    EXPECT_EQ(form->Sound().AudioInfo().SampleCount, 3u * 512u);
    const std::vector<std::uint8_t> wav = ReadAll(Path("piano.wav"));
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), form->Sound().Samples()));
    EXPECT_NE(std::find(waveCalls_.begin(), waveCalls_.end(), "write"), waveCalls_.end());
    // ESC in the list stops it.
    Key(form->FileListBox1, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return form->StatusText() == "Ready"; }));

    // Converted into the image's folder through the save dialog.
    TSaveDialog seen;
    form->SaveDialogExecute = [&](TSaveDialog& dialog) {
        seen = dialog;
        dialog.FileName = Path("back");
        dialog.FilterIndex = 4;   // WAV
        return true;
    };
    EXPECT_TRUE(dialogs_.Run([&] { form->ConvertFileClick(); }).empty());
    EXPECT_EQ(seen.InitialDir, programDir_.path());
    const std::vector<std::uint8_t> back = ReadAll(Path("back.wav"));
    ASSERT_GE(back.size(), wav.size());
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), back.begin() + 44));

    // The effect is sent, not played; the sequence can only be removed.
    ClickFile(*form, "HALL.fze");
    ClickFile(*form, "", Qt::RightButton);
    EXPECT_EQ(VisibleItems(*form), (std::vector<QString>{"DelFile"}));
    form->PopupMenu1->hide();
    EXPECT_EQ(QFileInfo(QString::fromStdString(form->SelectedFile())).fileName(), "HALL.fze");
    EXPECT_TRUE(dialogs_.Run([&] { form->PlayFileClick(); }).empty());
    ClickFile(*form, "SONG");
    EXPECT_EQ(form->SelectedFile(), "");
    EXPECT_EQ(dialogs_.Run([&] { form->RenFileClick(); }), std::vector<QString>{});
}

TEST_F(DiskBrowserTest, AFileIsRemovedFromTheImageAfterAYes) {
    auto form = ShowImage();
    const std::vector<std::uint8_t> before = ReadAll(Path("disk.img"));
    ClickFile(*form, "SONG");
    EXPECT_EQ(dialogs_.Run([&] { form->DelFileClick(); }, {Dialogs::Press(QMessageBox::No)}),
              (std::vector<QString>{"Do you really want to remove SONG from disk.img?"}));
    EXPECT_EQ(ReadAll(Path("disk.img")), before);
    EXPECT_EQ(Column(*form, TFileList::kName).size(), 3u);

    ClickFile(*form, "PIANO.fzv");
    dialogs_.Run([&] { form->DelFileClick(); }, {Dialogs::Press(QMessageBox::Yes)});
    EXPECT_EQ(Column(*form, TFileList::kName), (std::vector<QString>{"HALL.fze", "SONG"}));
    const fz::DiskImage image = Image("disk.img");
    ASSERT_EQ(image.Files().size(), 2u);
    EXPECT_EQ(image.FileNumber(1), nullptr);
    EXPECT_EQ(image.FreeSectors(), fz::kDiskSectors - 2 - 2 - 3) << "the voice's sectors are free again";
    EXPECT_TRUE(QFileInfo::exists(Path("piano.fzv"))) << "nothing outside the image is touched";

    // The image spoilt meanwhile: the browser goes back to its folder and says why.
    WriteBytes(Path("disk.img"), 1000);
    const auto seen = dialogs_.Run([&] { form->RereadFiles(); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].startsWith("Could not read the disk image disk.img: ")) << seen[0].toStdString();
    EXPECT_EQ(form->DiskImagePath(), "");
}

TEST_F(DiskBrowserTest, SoundAndDumpFilesAreCopiedOntoAnImage) {
    auto form = Show();
    ClickFile(*form, "piano.wav");
    ClickFile(*form, "", Qt::RightButton);
    EXPECT_EQ(VisibleItems(*form),
              (std::vector<QString>{"PlayFile", "ConvertFile", "RenFile", "DelFile", "CopyToDisk"}));
    form->PopupMenu1->hide();
    ClickFile(*form, "disk.img");
    ClickFile(*form, "", Qt::RightButton);
    EXPECT_EQ(VisibleItems(*form), (std::vector<QString>{"RenFile", "DelFile"}));
    form->PopupMenu1->hide();

    // A sound onto a new image: asked whether to make it, then for the voice's name.
    ClickFile(*form, "piano.wav");
    QStringList asked;
    form->DiskImageDialogExecute = [&](const QString& dir) {
        asked << dir;
        return Path("new.img");
    };
    EXPECT_EQ(dialogs_.Run([&] { form->CopyToDiskClick(); },
                           {Dialogs::Press(QMessageBox::Yes), Dialogs::Type("STRINGS")}),
              (std::vector<QString>{"new.img does not exist.\nDo you want to make a new disk image?",
                                    "Please enter a voice name (max 12 characters)"}));
    EXPECT_EQ(asked, QStringList{programDir_.path()});
    fz::DiskImage made = Image("new.img");
    EXPECT_EQ(made.Name(), "new");
    ASSERT_EQ(made.Files().size(), 1u);
    EXPECT_EQ(made.Files()[0].Name(), "STRINGS");
    EXPECT_EQ(made.Files()[0].type, fz::kDumpVoice);
    EXPECT_EQ(form->StatusText(), "piano.wav is file 1 of new.img: voice STRINGS");
    EXPECT_TRUE(form->FileListBox1->findItems("new.img", Qt::MatchExactly).size() == 1);

    // A dump file onto the image that holds it already: refused, the image as it was.
    ClickFile(*form, "piano.fzv");
    form->DiskImageDialogExecute = [&](const QString&) { return Path("disk.img"); };
    const std::vector<std::uint8_t> before = ReadAll(Path("disk.img"));
    const auto refused = dialogs_.Run([&] { form->CopyToDiskClick(); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].startsWith("Could not copy piano.fzv to disk.img: ")) << refused[0].toStdString();
    EXPECT_EQ(ReadAll(Path("disk.img")), before);
    // ... and onto the new one, where it goes beside the first voice, block for block.
    form->DiskImageDialogExecute = [&](const QString&) { return Path("new.img"); };
    EXPECT_TRUE(dialogs_.Run([&] { form->CopyToDiskClick(); }).empty());
    made = Image("new.img");
    ASSERT_EQ(made.Files().size(), 2u);
    EXPECT_EQ(fz::DiskFileToDumpFile(made, made.Files()[1]), voiceDump_);

    // With "Resample to the FZ's rate" ticked, a 44.1 kHz sound goes on at 36 kHz: its
    // 1,100 samples as 898, two wave blocks where it would take three.
    WriteWav(Path("fast.wav"), 1100, 44100);
    RereadFilesAndClick(*form, "fast.wav");
    form->ResampleBox->setChecked(true);
    dialogs_.Run([&] { form->CopyToDiskClick(); }, {Dialogs::Type("FAST")});
    made = Image("new.img");
    ASSERT_EQ(made.Files().size(), 3u);
    EXPECT_EQ(made.Files()[2].counts.waveBlocks, 2u);

    // Cancelled, or answered No: nothing is made.
    form->DiskImageDialogExecute = [&](const QString&) { return QString(); };
    EXPECT_TRUE(dialogs_.Run([&] { form->CopyToDiskClick(); }).empty());
    form->DiskImageDialogExecute = [&](const QString&) { return Path("other.img"); };
    dialogs_.Run([&] { form->CopyToDiskClick(); }, {Dialogs::Press(QMessageBox::No)});
    EXPECT_FALSE(QFileInfo::exists(Path("other.img")));
}

TEST_F(DiskBrowserTest, AForeignImageIsRefusedWithTheReason) {
    auto form = Show();
    const auto seen = dialogs_.Run([&] { DoubleClickFile(*form, "pc.img"); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].startsWith("Could not open the disk image pc.img: ")) << seen[0].toStdString();
    EXPECT_TRUE(seen[0].contains("1474560") || seen[0].contains("1,474,560")) << seen[0].toStdString();
    EXPECT_EQ(form->DiskImagePath(), "");
    EXPECT_EQ(Column(*form, TFileList::kName).size(), 4u);
}

} // namespace
} // namespace morvadel::testing
