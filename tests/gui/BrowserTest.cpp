// The browser panel: the directory list, the masked file list and the drive box.

#include "GuiFixture.h"

#include "app/FileList.h"
#include "fz/BankRecord.h"
#include "fz/DumpFileHeader.h"
#include "tests/support/Files.h"
#include "tests/support/Wav.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

namespace morvadel::testing {
namespace {

class BrowserTest : public GuiTest {
protected:
    void SetUp() override {
        // Only the first eight plain files vary in extension: A.FZV, b.wav, d.a01, e.W00, f.txw,
        // g.aif and h.fzf pass the mask, the seven names the tests count. The others each miss for
        // one reason, such as three digits in j.a012, a further extension in k.wav.bak, or being
        // hidden or a folder. Sub/ has to stand before Sub/inner.aif, because MakeTree makes no
        // parent folder for a file.
        MakeTree(programDir_.path(),
                 {"b.wav", "A.FZV", "c.txt", "d.a01", "e.W00", "f.txw", "g.aif", "h.fzf",
                  "i.fz", "j.a012", "k.wav.bak", "noext", ".hidden.wav", "Sub/", "alpha/",
                  ".hiddendir/", "dir.wav/", "Sub/inner.aif", "Sub/Deeper/"});
    }

    // Direct children only, in the order the tree shows them, so comparisons check the sorting as
    // well as the names.
    static std::vector<QString> Children(QTreeWidgetItem* item) {
        std::vector<QString> names;
        for (int i = 0; i < item->childCount(); ++i) names.push_back(item->child(i)->text(0));
        return names;
    }
    // Searches every level for the exact name and takes the first match; null when there is none.
    static QTreeWidgetItem* Find(QTreeWidget* tree, const QString& name) {
        auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
};

// Beside each name what its headers say; a file no opener takes shows its size alone.
TEST_F(BrowserTest, FileListDescribesEachFileFromItsHeaders) {
    const QDir dir(programDir_.path() + "/Sub");
    // 4410 frames of 4 bytes (two channels of 16 bits) last 4410 / 22050 = 0.20 s. With the usual
    // 44-byte header the file has 17684 bytes, shown as 17.27 KB.
    WriteBytes(dir.filePath("stereo.wav").toStdString(), PcmWav(22050, 2, 16, Bytes(4410 * 4, 0)));
    Bytes bank(2048, 0);
    // The record writes the name straight into bank's bytes, so it has to be set before the file
    // is written.
    fz::BankRecord(bank.data()).SetName("DRUM KIT");
    // dumpSize counts kilobytes and agrees with the 2048 bytes of the buffer.
    fz::PutFileHeader(bank, {.dumpType = fz::kDumpBank, .bankCount = 1, .voiceCount = 1,
                             .dumpSize = 2, .waveSize = 0});
    WriteBytes(dir.filePath("kit.fzb").toStdString(), bank);
    // The extension passes the mask but no header can be read, so the row keeps its size, 3000 /
    // 1024 = 2.93 KB, and leaves the other columns empty.
    WriteBytes(dir.filePath("broken.wav").toStdString(), Bytes(3000, 'x'));
    auto form = Open();
    form->ShowDirectory(dir.path());
    struct Row {
        const char* name;
        const char* type;
        const char* size;
        const char* rate;
        const char* channels;
        const char* length;
        const char* fzName;
    };
    // In name order, as the list starts out. A null type accepts any text that is not empty; an
    // empty string demands an empty column. inner.aif holds the single byte from MakeTree, which
    // rounds to 0.00 KB.
    const Row rows[] = {
        {.name = "broken.wav", .type = "", .size = "2.93 KB", .rate = "", .channels = "", .length = "", .fzName = ""},
        {.name = "inner.aif", .type = "", .size = "0.00 KB", .rate = "", .channels = "", .length = "", .fzName = ""},
        {.name = "kit.fzb", .type = "FZ bank dump", .size = "2.00 KB", .rate = "", .channels = "", .length = "",
         .fzName = "DRUM KIT"},
        {.name = "stereo.wav", .type = nullptr, .size = "17.27 KB", .rate = "22050 Hz", .channels = "stereo",
         .length = "0.20 s", .fzName = ""},
    };
    // Stops here on a wrong count, since the loop uses item(i) without a null check.
    ASSERT_EQ(form->FileListBox1->count(), 4);
    for (int i = 0; i < 4; ++i) {
        const Row& row = rows[i];
        QTreeWidgetItem* item = form->FileListBox1->item(i);
        EXPECT_EQ(item->text(TFileList::kName), row.name);
        if (row.type) EXPECT_EQ(item->text(TFileList::kType), row.type) << row.name;
        else EXPECT_FALSE(item->text(TFileList::kType).isEmpty()) << row.name;
        EXPECT_EQ(item->text(TFileList::kSize), row.size) << row.name;
        EXPECT_EQ(item->text(TFileList::kRate), row.rate) << row.name;
        EXPECT_EQ(item->text(TFileList::kChannels), row.channels) << row.name;
        EXPECT_EQ(item->text(TFileList::kLength), row.length) << row.name;
        EXPECT_EQ(item->text(TFileList::kFzName), row.fzName) << row.name;
    }
    // Sorting by size, largest first, and back to names.
    form->FileListBox1->sortByColumn(TFileList::kSize, Qt::DescendingOrder);
    // The order proves that sizes compare as numbers: as text, "2.93 KB" would come before "17.27
    // KB" in a descending sort.
    EXPECT_EQ(Items(form->FileListBox1),
              (std::vector<QString>{"stereo.wav", "broken.wav", "kit.fzb", "inner.aif"}));
    form->FileListBox1->sortByColumn(TFileList::kName, Qt::AscendingOrder);
    EXPECT_EQ(Items(form->FileListBox1),
              (std::vector<QString>{"broken.wav", "inner.aif", "kit.fzb", "stereo.wav"}));
}

TEST_F(BrowserTest, FileListShowsMaskedFilesSortedByName) {
    auto form = Open();
    EXPECT_EQ(Items(form->FileListBox1),
              (std::vector<QString>{"A.FZV", "b.wav", "d.a01", "e.W00", "f.txw", "g.aif",
                                    "h.fzf"}));
    // An unchanged mask does not re-read; a new file shows after a re-read.
    MakeTree(programDir_.path(), {"z.wav"});
    form->SetFileMask(TForm1::kFileMask);
    // z.wav is already on disk, so a count still at 7 shows that setting the same mask read
    // nothing.
    EXPECT_EQ(form->FileListBox1->count(), 7);
    form->RereadFiles();
    EXPECT_EQ(form->FileListBox1->count(), 8);
}

TEST_F(BrowserTest, DirectoryListShowsThePathAndTheSubdirectories) {
    auto form = Open();
    QTreeWidget* tree = form->DirectoryListBox1;
    // The path is a single chain from the root down to the current directory, whose subdirectories
    // hang below it.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "/");
    QTreeWidgetItem* current = tree->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), QDir(programDir_.path()).dirName());
    // Sorting ignores case, otherwise Sub would come first. dir.wav belongs here despite its
    // extension, and .hiddendir is left out.
    EXPECT_EQ(Children(current), (std::vector<QString>{"alpha", "dir.wav", "Sub"}));
    form->resize(1100, 600);
    // Widths mean something only once the window is laid out on screen, so it is exposed first and
    // the directory is then shown again before measuring.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->ShowDirectory(form->Directory());
    // Whole folder names: given the room, the pane is at least as wide as its widest name.
    EXPECT_GE(tree->viewport()->width(), tree->header()->sectionSize(0));
}

TEST_F(BrowserTest, ActivatingADirectoryMovesThere) {
    auto form = Open();
    // The move has to refresh both panes: the files become those of Sub, and the current tree item
    // is now Sub with its own child.
    form->DirectoryListBox1Activate(Find(form->DirectoryListBox1, "Sub"));
    EXPECT_EQ(form->Directory(), programDir_.path() + "/Sub");
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"inner.aif"}));
    EXPECT_EQ(Children(form->DirectoryListBox1->currentItem()), (std::vector<QString>{"Deeper"}));
    // A move leaves no file selected, and the selected file is then an empty string rather than
    // the bare directory path.
    EXPECT_EQ(form->FileListSelectedFile(), "");
    form->FileListBox1->item(0)->setSelected(true);
    EXPECT_EQ(form->FileListSelectedFile(), programDir_.path() + "/Sub/inner.aif");

    // Up again through the path shown above it.
    form->DirectoryListBox1Activate(Find(form->DirectoryListBox1, QDir(programDir_.path()).dirName()));
    EXPECT_EQ(form->Directory(), programDir_.path());
    EXPECT_EQ(form->FileListBox1->count(), 7);
}

TEST_F(BrowserTest, VanishedDirectoryGivesWayToItsParent) {
    auto form = Open();
    form->ShowDirectory(programDir_.path() + "/Sub/Deeper");
    // The folder disappears while it is shown; the window notices only at the re-read and then
    // falls back to Sub, which still exists.
    ASSERT_TRUE(QDir(programDir_.path() + "/Sub/Deeper").removeRecursively());
    form->RereadDirectories();
    EXPECT_EQ(form->Directory(), programDir_.path() + "/Sub");
}

TEST_F(BrowserTest, DriveBoxListsTheDrivesAndMovesToTheChosenOne) {
    // Set before Open so that the first listing has both. The roots overlap on purpose: the
    // program directory lies only under "/", so System is current, while paths in Sub match both
    // roots and the longer one, Samples, wins.
    drives_ = {{"System", "/"}, {"Samples", programDir_.path().toStdString() + "/Sub"}};
    auto form = Open();
    EXPECT_EQ(Items(form->DriveComboBox1), (std::vector<QString>{"System", "Samples"}));
    EXPECT_EQ(form->DriveComboBox1->currentText(), "System");

    form->DriveComboBox1->setCurrentIndex(1);
    form->DriveComboBox1Change();
    EXPECT_EQ(form->Directory(), programDir_.path() + "/Sub");
    // The tree of that drive starts at its root.
    EXPECT_EQ(form->DirectoryListBox1->topLevelItem(0)->text(0), programDir_.path() + "/Sub");

    form->ShowDirectory(programDir_.path() + "/Sub/Deeper");
    // Deeper still belongs to Samples by its longest matching root, so choosing that drive again
    // must not jump back to the drive's root.
    form->DriveComboBox1Change();   // the same drive: the directory stays
    EXPECT_EQ(form->Directory(), programDir_.path() + "/Sub/Deeper");
    EXPECT_EQ(form->DriveComboBox1->currentText(), "Samples");

    form->DriveComboBox1->setCurrentIndex(0);
    form->DriveComboBox1Change();
    EXPECT_EQ(form->Directory(), "/");
}

TEST_F(BrowserTest, WithoutADriveListTheBoxHoldsTheShownDrive) {
    auto form = Open();
    // No listed root holds the path, so the fixture's driveOf answers with its fallback drive,
    // named "/" with root "/".
    EXPECT_EQ(Items(form->DriveComboBox1), (std::vector<QString>{"/"}));
}

} // namespace
} // namespace morvadel::testing
