// A file of an FZ disk image sent from the window: opened in the browser, chosen with the
// mouse, sent through the engine to the virtual FZ as the dump file it is.

#include "FakeFz.h"
#include "GuiFixture.h"

#include "app/FileList.h"
#include "fz/Disk.h"
#include "fz/DiskDump.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace morvadel::testing {
namespace {

// Replaces the fixture's list-only MIDI drivers with ones wired to a virtual FZ. The drivers keep
// a reference to fz_, so a window must be gone before the fixture is; each test holds its window
// in a local variable for that.
class DiskSendTest : public GuiTest {
protected:
    std::unique_ptr<MidiInDriver> CreateMidiIn() override { return fz_.CreateIn(midiIns_); }
    std::unique_ptr<MidiOutDriver> CreateMidiOut() override { return fz_.CreateOut(midiOuts_); }
    std::string Path(const QString& name) const { return QDir(programDir_.path()).filePath(name).toStdString(); }

    FakeFz fz_;
};

TEST_F(DiskSendTest, AVoiceOfAnImageReachesTheFzAsItsDumpFile) {
    const fzsim::Dump voice = fzsim::MakeVoice("PIANO 1", 3, 7);
    // The reference for the whole trip: these bytes go into the image and must come out at the FZ
    // unchanged, file header included.
    const Bytes file = ExpectedFile(voice);
    fz::DiskImage image = fz::DiskImage::Format(*fz::MakeDiskName("SENDS"));
    // The row found below is named after the voice, PIANO 1, and not after the "x" passed here.
    const fz::DiskContent content = fz::DumpFileToDiskContent(file, "x");
    image.Add(content.name, content.type, content.counts, content.blocks);
    fz::WriteDiskImage(Path("disk.img"), image);

    auto form = Open();
    ASSERT_TRUE(form->OpenDiskImage(QString::fromStdString(Path("disk.img"))));
    const auto rows = form->FileListBox1->findItems("PIANO 1.fzv", Qt::MatchExactly, TFileList::kName);
    ASSERT_EQ(rows.size(), 1);
    form->FileListBox1->setCurrentItem(rows.front());
    form->FileListBox1MouseUp(Qt::LeftButton);
    const std::string sent = form->SelectedFile();
    ASSERT_EQ(QFileInfo(QString::fromStdString(sent)).fileName(), "PIANO 1.fzv");

    // The click only starts the transfer; qWait runs the event loop that carries it on. The
    // 30-second limit turns a stuck transfer into a failed check below, and Run closes a message
    // box that would otherwise block the test.
    dialogs_.Run([&] {
        form->SendButt->click();
        QDeadlineTimer deadline(30000);
        while (form->Transfer().IsBusy() && !deadline.hasExpired()) QTest::qWait(5);
    });
    EXPECT_FALSE(form->Transfer().IsBusy());
    // Exactly one dump, checked before the first element is read.
    ASSERT_EQ(fz_.Stored().size(), 1u);
    EXPECT_EQ(fz_.Stored()[0].dump.data, file);
    EXPECT_EQ(form->SelectedFile(), sent) << "the image's file stays chosen for another send";
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(sent)));
    EXPECT_EQ(fz::ReadDiskImage(Path("disk.img")).Bytes(), image.Bytes()) << "a send leaves the image alone";
}

} // namespace
} // namespace morvadel::testing
