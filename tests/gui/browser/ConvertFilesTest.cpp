// Convert with several files of the browser selected: one folder and one format asked
// for all of them, each file under its own base name, the settings of a single Convert,
// no file replaced unasked, and one message for the files that failed.

#include "BrowserHelpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>

namespace morvadel::testing {
namespace {

QByteArray Contents(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

class ConvertFilesTest : public BrowserWindowTest {
protected:
    void SetUp() override {
        WriteWav(Path("a.wav"), 22050);
        WriteWav(Path("b.wav"), 11025, 44100);
        WriteWav(Path("c.wav"), 1000);
        QFile broken(Path("broken.wav"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a sound\n");
    }
    //! Selects the names with Ctrl-clicks, the last one clicked the current file.
    void Select(TForm1& form, const std::vector<QString>& names) {
        for (std::size_t i = 0; i < names.size(); ++i)
            ClickFile(form, names[i], Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    //! The dialog for several files answers with folder and the format whose filter
    //! names extension; what it was shown is kept in shown.
    void Choose(TForm1& form, const QString& folder, const QString& extension) {
        form.ConvertFilesDialogExecute = [this, folder, extension](TConvertFilesDialog& dialog) {
            shown = dialog;
            ++asked;
            dialog.Folder = folder;
            for (qsizetype i = 0; i < dialog.Formats.size(); ++i)
                if (dialog.Formats[i].endsWith("(*." + extension + ")")) dialog.FormatIndex = static_cast<int>(i) + 1;
            return true;
        };
    }
    TConvertFilesDialog shown;
    int asked = 0;
};

TEST_F(ConvertFilesTest, SelectedFilesGoIntoTheChosenFolderAndTheBrokenOneIsNamed) {
    auto form = Show();
    form->ResampleBox->setChecked(true);   // applied to each file as to a single one
    Select(*form, {"a.wav", "broken.wav", "b.wav"});
    EXPECT_EQ(form->FileListBox1->selectedItems().size(), 3);
    EXPECT_EQ(form->FileListSelectedFile(), Path("b.wav")) << "the last one clicked is the current file";
    ClickFile(*form, "a.wav", Qt::RightButton);
    EXPECT_EQ(form->FileListBox1->selectedItems().size(), 3) << "a right-click keeps the selection";
    form->PopupMenu1->hide();
    EXPECT_EQ(form->SelectedFile(), Path("b.wav").toStdString());

    Choose(*form, Path("out"), "FZV");
    const auto seen = dialogs_.Run([&] { form->ConvertFileClick(); });
    EXPECT_EQ(shown.Formats, (QStringList{"Casio FZ Voice File (*.FZV)", "TX16W Wave File (*.TXW)",
                                          "microsoft Wave file (*.WAV)"}));
    EXPECT_EQ(shown.Folder, programDir_.path());
    EXPECT_EQ(shown.FileCount, 3);
    ASSERT_EQ(seen.size(), 1u) << "no voice name asked, one message at the end";
    EXPECT_TRUE(seen[0].startsWith("Could not convert 1 of 3 files:\n")) << seen[0].toStdString();
    EXPECT_TRUE(seen[0].contains("broken.wav")) << seen[0].toStdString();
    EXPECT_FALSE(seen[0].contains("a.wav") || seen[0].contains("b.wav")) << seen[0].toStdString();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files), (QStringList{"a.fzv", "b.fzv"}));
    EXPECT_TRUE(form->StatusText().startsWith("Converted 2 of 3 files")) << form->StatusText().toStdString();
    EXPECT_TRUE(form->FileListBox1->isEnabled());

    // Each file as a single Convert makes it with the same settings, its voice named
    // after the file.
    form->SaveDialogExecute = [&](TSaveDialog& dialog) {
        dialog.FileName = Path("single/b");
        dialog.FilterIndex = 1;
        return true;
    };
    ASSERT_TRUE(QDir().mkpath(Path("single")));
    ClickFile(*form, "b.wav");
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }, {Dialogs::Type("b")}).size(), 1u);
    EXPECT_EQ(asked, 1) << "one file selected: the save dialog, as ever";
    EXPECT_EQ(Contents(Path("out/b.fzv")), Contents(Path("single/b.fzv")));
    EXPECT_FALSE(Contents(Path("out/b.fzv")).isEmpty());
}

// The targets that exist are replaced after one question for all of them, or kept; a
// file is never converted into itself.
TEST_F(ConvertFilesTest, ExistingFilesAreReplacedOnlyWhenTheUserSaysSo) {
    MakeTree(programDir_.path(), {"out/"});
    const QByteArray kept("a received voice, not to be lost");
    for (const char* name : {"out/a.wav", "out/b.wav"}) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept);
    }
    auto form = Show();
    Select(*form, {"a.wav", "b.wav", "c.wav"});
    Choose(*form, Path("out"), "WAV");
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }, {Dialogs::Press(QMessageBox::No)}),
              (std::vector<QString>{"a.wav and b.wav already exist in " + Path("out") + ".\nDo you want to replace them?"}));
    EXPECT_EQ(Contents(Path("out/a.wav")), kept);
    EXPECT_EQ(Contents(Path("out/b.wav")), kept);
    EXPECT_EQ(Contents(Path("out/c.wav")).left(4), "RIFF");
    EXPECT_TRUE(form->StatusText().contains("Converted 1 of 3 files")) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().contains("2 kept")) << form->StatusText().toStdString();

    Select(*form, {"a.wav", "b.wav", "c.wav"});   // the list was read again
    EXPECT_EQ(dialogs_.Run([&] { form->ConvertFileClick(); }, {Dialogs::Press(QMessageBox::Yes)}).size(), 1u);
    EXPECT_EQ(Contents(Path("out/a.wav")).left(4), "RIFF");
    EXPECT_EQ(Contents(Path("out/b.wav")).left(4), "RIFF");

    // Into their own folder as WAV: each one would be its own target.
    const QByteArray source = Contents(Path("a.wav"));
    Select(*form, {"a.wav", "b.wav", "c.wav"});
    Choose(*form, programDir_.path(), "WAV");
    const auto seen = dialogs_.Run([&] { form->ConvertFileClick(); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contains("a.wav: A file cannot be converted into itself.")) << seen[0].toStdString();
    EXPECT_EQ(Contents(Path("a.wav")), source);
}

// Convert converts the current file alone when it is the only one selected, and when the
// file it is asked for is not among the selected ones (a command-line request).
TEST_F(ConvertFilesTest, OneFileTakesTheSaveDialog) {
    struct Row {
        const char* what;
        std::vector<QString> selected;
        QString requested;   // SelectedFile when Convert runs; "" leaves the browser's
    };
    const Row rows[] = {
        {"one selected", {"a.wav"}, ""},
        {"another file requested", {"a.wav", "b.wav"}, "c.wav"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto form = Show();
        Select(*form, row.selected);
        if (!row.requested.isEmpty()) form->SetSelectedFile(Path(row.requested).toStdString());
        Choose(*form, Path("out"), "WAV");
        int saves = 0;
        form->SaveDialogExecute = [&](TSaveDialog& dialog) {
            ++saves;
            dialog.FileName = Path("single.wav");
            return true;
        };
        EXPECT_TRUE(dialogs_.Run([&] { form->ConvertFileClick(); }).empty());
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(QFileInfo::exists(Path("out")));
        EXPECT_EQ(Contents(Path("single.wav")).left(4), "RIFF");
        ASSERT_TRUE(QFile::remove(Path("single.wav")));
    }
}

} // namespace
} // namespace morvadel::testing
