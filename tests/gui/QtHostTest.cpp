// The desktop program's host: its dialogs, the status line, busy and the browser.

#include "GuiFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QListWidget>

namespace morvadel::testing {
namespace {

using QtHostTest = GuiTest;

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
    auto seen = dialogs_.Run([&] { yes = form->host().ConfirmYesNo("Delete a.wav?"); },
                             {Dialogs::Press(QMessageBox::Yes)});
    EXPECT_TRUE(yes);
    EXPECT_EQ(seen, (std::vector<QString>{"Delete a.wav?"}));
    dialogs_.Run([&] { yes = form->host().ConfirmYesNo("Delete a.wav?"); },
                 {Dialogs::Press(QMessageBox::No)});
    EXPECT_FALSE(yes);
}

TEST_F(QtHostTest, BusyShowsTheHourglassAndDisablesTheWindow) {
    auto form = Open();
    Host& host = form->host();
    host.SetBusy(true);
    host.SetBusy(true);   // once is enough to undo
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Everything but the status line, which holds the progress and Cancel.
    EXPECT_TRUE(form->Locked());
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
    form->Transfer().OnFilesChanged();
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"a.wav", "b.fzv"}));
}

} // namespace
} // namespace morvadel::testing
