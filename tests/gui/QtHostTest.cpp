// The desktop program's host: its dialogs, the status line, busy and the browser.

#include "GuiFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QListWidget>
#include <QMessageBox>

namespace morvadel::testing {
namespace {

using QtHostTest = GuiTest;

// Cancel gives back the preset, so a caller cannot tell it from an unchanged name confirmed with
// OK. The answer holds "Snare.wav" before the second run, which shows that Cancel really returned
// "Kick.wav" and did not just leave the variable alone.
TEST_F(QtHostTest, InputBoxGivesTheAnswerOrThePresetOnCancel) {
    auto form = Open();
    Host& host = form->host();
    std::string answer;
    auto seen = dialogs_.Run([&] { answer = host.InputBox("Rename file", "New name of the file",
                                                          "Kick.wav"); },
                             {Dialogs::Type("Snare.wav")});
    EXPECT_EQ(answer, "Snare.wav");
    EXPECT_EQ(seen, (std::vector<QString>{"New name of the file"}));
    dialogs_.Run([&] { answer = host.InputBox("Rename file", "New name", "Kick.wav"); },
                 {Dialogs::Cancel()});
    EXPECT_EQ(answer, "Kick.wav");
}

TEST_F(QtHostTest, ConfirmIsYesOrNo) {
    auto form = Open();
    bool yes = false;
    // The variable starts false and is true before the second run, so each answer has to change it
    // to pass.
    auto seen = dialogs_.Run([&] { yes = form->host().ConfirmYesNo("Delete a.wav?"); },
                             {Dialogs::Press(QMessageBox::Yes)});
    EXPECT_TRUE(yes);
    EXPECT_EQ(seen, (std::vector<QString>{"Delete a.wav?"}));
    dialogs_.Run([&] { yes = form->host().ConfirmYesNo("Delete a.wav?"); },
                 {Dialogs::Press(QMessageBox::No)});
    EXPECT_FALSE(yes);
}

// A message of hundreds of lines fits the screen: its first lines show, all of it
// is in the details.
TEST_F(QtHostTest, ALongMessageFitsTheScreenAndKeepsAllItsLines) {
    auto form = Open();
    QStringList lines;
    for (int i = 1; i <= 300; ++i) lines << QStringLiteral("file%1.wav: The sound holds no samples.").arg(i);
    // The heading and 300 file lines make 301 lines. The notice expected below counts 276 more,
    // which leaves 25 in the box itself.
    const QString text = QStringLiteral("Could not convert 300 of 300 files:\n") + lines.join('\n');
    QString shown, details;
    int height = 0;
    // This answer reads the box while it is open, since its text and size are out of reach once
    // the call returns. It must press OK itself, or the modal call would go on waiting.
    dialogs_.Run([&] { form->host().ShowMessage(text.toStdString()); }, {[&](QWidget* dialog) {
                     auto* box = qobject_cast<QMessageBox*>(dialog);
                     ASSERT_NE(box, nullptr);
                     shown = box->text();
                     details = box->detailedText();
                     height = box->sizeHint().height();
                     box->button(QMessageBox::Ok)->click();
                 }});
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Could not convert 300 of 300 files:\nfile1.wav: "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("276 more lines: see Show Details."))) << shown.toStdString();
    EXPECT_EQ(details, text);
    // The limit is 40 text lines in the window's font, far below what 301 lines would take.
    EXPECT_LT(height, 40 * form->fontMetrics().height());
    // A short one is as it was.
    auto seen = dialogs_.Run([&] { form->host().ShowMessage("Timeout"); });
    EXPECT_EQ(seen, (std::vector<QString>{"Timeout"}));
}

TEST_F(QtHostTest, BusyShowsTheHourglassAndDisablesTheWindow) {
    auto form = Open();
    Host& host = form->host();
    host.SetBusy(true);
    // Qt keeps override cursors on a stack, and each one set needs its own restore. A second push
    // here would leave the hourglass showing after the single SetBusy(false) below.
    host.SetBusy(true);   // once is enough to undo
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Everything but the status line, which holds the progress and Cancel.
    EXPECT_TRUE(form->Locked());
    // The pages are disabled and not the whole window, because a disabled parent would disable the
    // Cancel button too.
    EXPECT_FALSE(form->PageControl1->isEnabled());
    EXPECT_TRUE(form->CancelButt->isEnabled());
    // A message while busy can still be answered.
    auto seen = dialogs_.Run([&] { host.ShowMessage("Timeout"); });
    EXPECT_EQ(seen, (std::vector<QString>{"Timeout"}));
    host.SetBusy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(form->Locked());
}

TEST_F(QtHostTest, StatusAndBrowser) {
    // The file is there before Open(), so it is item 0 of the list selected from below.
    MakeTree(programDir_.path(), {"a.wav"});
    auto form = Open();
    Host& host = form->host();
    host.SetStatus("Receiving voice 3");
    EXPECT_EQ(form->StatusText(), "Receiving voice 3");
    EXPECT_EQ(form->Directory(), programDir_.path());
    EXPECT_EQ(form->FileListSelectedFile(), "");
    form->FileListBox1->item(0)->setSelected(true);
    EXPECT_EQ(form->FileListSelectedFile(), programDir_.path() + "/a.wav");
    // The engine's file notice re-reads the file list.
    MakeTree(programDir_.path(), {"b.fzv"});
    // The notice is called directly, in place of a transfer that writes a file. b.fzv was made
    // after the list was read, so it can show only if the folder is read again.
    form->Transfer().OnFilesChanged();
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"a.wav", "b.fzv"}));
}

} // namespace
} // namespace morvadel::testing
