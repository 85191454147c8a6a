// The browser panel: the directory list, the masked file list and the drive box.

#include "GuiFixture.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QSplitter>
#include <QTreeWidget>

namespace morvadel::testing {
namespace {

class BrowserTest : public GuiTest {
protected:
    void SetUp() override {
        MakeTree(programDir_.path(),
                 {"b.wav", "A.FZV", "c.txt", "d.a01", "e.W00", "f.txw", "g.aif", "h.fzf",
                  "i.fz", "j.a012", "k.wav.bak", "noext", ".hidden.wav", "Sub/", "alpha/",
                  ".hiddendir/", "dir.wav/", "Sub/inner.aif", "Sub/Deeper/"});
    }

    static std::vector<QString> Children(QTreeWidgetItem* item) {
        std::vector<QString> names;
        for (int i = 0; i < item->childCount(); ++i) names.push_back(item->child(i)->text(0));
        return names;
    }
    static QTreeWidgetItem* Find(QTreeWidget* tree, const QString& name) {
        auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
};

TEST_F(BrowserTest, FileListShowsMaskedFilesSortedByName) {
    auto form = Open();
    EXPECT_EQ(Items(form->FileListBox1),
              (std::vector<QString>{"A.FZV", "b.wav", "d.a01", "e.W00", "f.txw", "g.aif",
                                    "h.fzf"}));
    // An unchanged mask does not re-read; a new file shows after a re-read.
    MakeTree(programDir_.path(), {"z.wav"});
    form->SetFileMask(TForm1::kFileMask);
    EXPECT_EQ(form->FileListBox1->count(), 7);
    form->RereadFiles();
    EXPECT_EQ(form->FileListBox1->count(), 8);
}

TEST_F(BrowserTest, DirectoryListShowsThePathAndTheSubdirectories) {
    auto form = Open();
    QTreeWidget* tree = form->DirectoryListBox1;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "/");
    QTreeWidgetItem* current = tree->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), QDir(programDir_.path()).dirName());
    EXPECT_EQ(Children(current), (std::vector<QString>{"alpha", "dir.wav", "Sub"}));
    form->show();
    EXPECT_EQ(form->DirectoryListBox1->width(), 177);
}

TEST_F(BrowserTest, ActivatingADirectoryMovesThere) {
    auto form = Open();
    form->DirectoryListBox1Activate(Find(form->DirectoryListBox1, "Sub"));
    EXPECT_EQ(form->Directory(), programDir_.path() + "/Sub");
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"inner.aif"}));
    EXPECT_EQ(Children(form->DirectoryListBox1->currentItem()), (std::vector<QString>{"Deeper"}));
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
    ASSERT_TRUE(QDir(programDir_.path() + "/Sub/Deeper").removeRecursively());
    form->RereadDirectories();
    EXPECT_EQ(form->Directory(), programDir_.path() + "/Sub");
}

TEST_F(BrowserTest, DriveBoxListsTheDrivesAndMovesToTheChosenOne) {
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
    form->DriveComboBox1Change();   // the same drive: the directory stays
    EXPECT_EQ(form->Directory(), programDir_.path() + "/Sub/Deeper");
    EXPECT_EQ(form->DriveComboBox1->currentText(), "Samples");

    form->DriveComboBox1->setCurrentIndex(0);
    form->DriveComboBox1Change();
    EXPECT_EQ(form->Directory(), "/");
}

TEST_F(BrowserTest, WithoutADriveListTheBoxHoldsTheShownDrive) {
    auto form = Open();
    EXPECT_EQ(Items(form->DriveComboBox1), (std::vector<QString>{"/"}));
}

} // namespace
} // namespace morvadel::testing
