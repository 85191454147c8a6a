// The browser's context menu, its shortcuts and the commands that need no sound:
// the menu's visibility, the file information line, rename, delete, new directory,
// F5 and the drive box's fallback.

#include "BrowserHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace morvadel::testing {
namespace {

// Sound and dump files can also be copied onto an FZ disk image.
const std::vector<QString> kPlayable = {"PlayFile", "ConvertFile", "RenFile", "DelFile", "CopyToDisk"};
// Dump files lose Play and Convert; the other three commands still apply to them.
const std::vector<QString> kDumpOnly = {"RenFile", "DelFile", "CopyToDisk"};

// Lists plain files only, sorted by name. A folder made for a case, such as "Sub/", therefore
// never shows up in the result.
std::vector<QString> Files(const QString& dir) {
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    return {names.begin(), names.end()};
}

// An empty visible list also means that the popup must not open at all.
struct MenuCase {
    const char* file;   // selected with the mouse first; "" for none
    std::vector<QString> visible;
    // GoogleTest picks this up by name and prints it for a failing case, in place of the raw bytes
    // of the struct.
    friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << '"' << c.file << '"'; }
};

class MenuTest : public BrowserWindowTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuTest, RightClickOnTheFileListShapesTheMenu) {
    // The files must exist before Show, since the list is filled when the window opens and nothing
    // rereads it here.
    MakeTree(programDir_.path(), {"a.wav", "b.aif", "c.txw", "d.fzv", "e.a03", "f.w00", "g.fzf",
                                  "h.fzb", "i.fze"});
    auto form = Show();
    const QString file = QString::fromLatin1(GetParam().file);
    if (!file.isEmpty()) ClickFile(*form, file);
    ClickFile(*form, "", Qt::RightButton);   // below the items: the selection stays

    EXPECT_EQ(form->SelectedFile(), file.isEmpty() ? "" : Path(file).toStdString());
    EXPECT_EQ(VisibleItems(*form), GetParam().visible);
    // With every item hidden there is nothing to offer, so the menu must stay closed.
    EXPECT_EQ(form->PopupMenu1->isVisible(), !GetParam().visible.empty());
    form->PopupMenu1->hide();
}

INSTANTIATE_TEST_SUITE_P(Browser, MenuTest,
                         ::testing::Values(MenuCase{"", {}}, MenuCase{"a.wav", kPlayable},
                                           MenuCase{"b.aif", kPlayable},
                                           MenuCase{"c.txw", kPlayable},
                                           MenuCase{"d.fzv", kPlayable},
                                           MenuCase{"e.a03", kPlayable},
                                           MenuCase{"f.w00", kPlayable},
                                           MenuCase{"g.fzf", kDumpOnly},
                                           MenuCase{"h.fzb", kDumpOnly},
                                           MenuCase{"i.fze", kDumpOnly}));

using FileCommandsTest = BrowserWindowTest;

// Before the first right-click no item is hidden. A right-click on the directory list then narrows
// the same menu to a single item.
TEST_F(FileCommandsTest, MenuStartsWhole_DirectoryListOffersNewDirectoryOnly) {
    MakeTree(programDir_.path(), {"a.wav", "h.fzb"});
    auto form = Show();
    EXPECT_EQ(VisibleItems(*form),
              (std::vector<QString>{"PlayFile", "ConvertFile", "NewDir", "RenFile", "DelFile", "CopyToDisk"}));
    const std::vector<std::pair<QString, QString>> captions = {
        {"&Play file", "Ctrl+P"}, {"&Convert file", "Ctrl+C"}, {"&New directory", "Ctrl+N"},
        {"&Rename file", "Ctrl+R"}, {"&Delete file", "Ctrl+D"}};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // Captions are matched by position, so reordering the menu breaks this test even if no
        // item is lost. The sixth item, CopyToDisk, lies beyond the table and has no caption
        // check.
        QAction* action = form->PopupMenu1->actions().at(static_cast<qsizetype>(i));
        EXPECT_EQ(action->text(), captions[i].first);
        EXPECT_EQ(action->shortcut().toString(), captions[i].second);
    }

    ClickDirectories(*form, Qt::RightButton);
    EXPECT_EQ(VisibleItems(*form), (std::vector<QString>{"NewDir"}));
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    form->PopupMenu1->hide();

    // A right-click over another item neither moves the selection nor changes the file.
    ClickFile(*form, "a.wav");
    // The two files call for different menus, which makes the outcome telling: h.fzb under the
    // mouse would give kDumpOnly, but the selected a.wav gives kPlayable.
    ClickFile(*form, "h.fzb", Qt::RightButton);
    EXPECT_EQ(form->FileListSelectedFile(), Path("a.wav"));
    EXPECT_EQ(form->SelectedFile(), Path("a.wav").toStdString());
    EXPECT_EQ(VisibleItems(*form), kPlayable);
    form->PopupMenu1->hide();
}

// One key press with Ctrl held, the widget it is sent to, and the first text that must come up in
// answer.
struct ShortcutCase {
    Qt::Key key;
    const char* focus;   // object name of the focused widget
    const char* shown;   // the first dialog's text
    friend void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.shown << " from " << c.focus; }
};

class ShortcutTest : public BrowserWindowTest, public ::testing::WithParamInterface<ShortcutCase> {};

// Nothing is selected and every item is hidden, so only the window's shortcuts can act,
// and each command makes its own check.
TEST_P(ShortcutTest, ActsAnywhereInTheWindow) {
    MakeTree(programDir_.path(), {"a.wav"});
    auto form = Show();
    // A right-click with nothing selected hides every item. The assertion after it guards that
    // precondition, because the test is meant to show that shortcuts work without a visible menu
    // item.
    ClickFile(*form, "", Qt::RightButton);
    ASSERT_TRUE(VisibleItems(*form).empty());
    // Widgets are found by object name, so renaming one in the form stops the test at the next
    // assertion.
    QWidget* focus = form->findChild<QWidget*>(QString::fromLatin1(GetParam().focus));
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    const auto seen = dialogs_.Run([&] { Key(focus, GetParam().key, Qt::ControlModifier); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], GetParam().shown);
}

// New directory needs no file and goes straight to its input box, while the other commands stop at
// the missing selection. Qt's item views handle the copy key themselves, so Ctrl+C sent to both
// lists shows that the window's shortcut wins there.
INSTANTIATE_TEST_SUITE_P(
    Browser, ShortcutTest,
    ::testing::Values(ShortcutCase{Qt::Key_P, "FileListBox1", "No file selected"},
                      ShortcutCase{Qt::Key_C, "FileListBox1", "No file selected"},
                      ShortcutCase{Qt::Key_C, "DirectoryListBox1", "No file selected"},
                      ShortcutCase{Qt::Key_N, "DirectoryListBox1", "Name of new directory"},
                      ShortcutCase{Qt::Key_R, "RecButt", "No file selected"},
                      ShortcutCase{Qt::Key_D, "DriveComboBox1", "No file selected"}));

// Sizes are shown in units of 1024 bytes with two decimals: 1536 / 1024 gives 1.50. The two spaces
// after the comma and the one at the end are part of the expected text.
TEST_F(FileCommandsTest, FileInformationLine) {
    WriteBytes(Path("kick.wav"), 1536);
    WriteBytes(Path("zap.wav"), 0);
    auto form = Show();
    ClickFile(*form, "kick.wav");
    EXPECT_EQ(form->StatusText(), "kick.wav,  1.50KB ");
    Key(form->FileListBox1, Qt::Key_Down);   // the keyboard moves the selection too
    EXPECT_EQ(form->StatusText(), "zap.wav,  0.00KB ");
    // The line now describes zap.wav, yet SelectedFile still names the file last clicked. The two
    // can differ, and commands that read one must not assume the other.
    EXPECT_EQ(form->SelectedFile(), Path("kick.wav").toStdString());

    // A file that has gone: a message, and the line keeps its text.
    ASSERT_TRUE(QFile::remove(Path("kick.wav")));
    // The list has not been reread since the removal, so the vanished file still has an item to
    // click.
    const auto seen = dialogs_.Run([&] { ClickFile(*form, "kick.wav"); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].startsWith("Cannot open file")) << seen[0].toStdString();
    EXPECT_EQ(form->StatusText(), "zap.wav,  0.00KB ");
}

// One rename: the file clicked, what is typed into the box, and the state expected on disk and in
// the list afterwards.
struct RenameCase {
    const char* name;
    std::vector<QString> files;   // in the folder beforehand; name among them
    Dialogs::Answer answer;
    std::vector<QString> after;
    std::vector<QString> messages;   // after the input box
    const char* label;
    friend void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.label; }
};

class RenameTest : public BrowserWindowTest, public ::testing::WithParamInterface<RenameCase> {};

// Runs the command on a clicked file and compares three things: the dialogs in order, the folder
// on disk and the list in the window.
TEST_P(RenameTest, KeepsTheExtension) {
    const RenameCase& c = GetParam();
    MakeTree(programDir_.path(), c.files);
    auto form = Show();
    ClickFile(*form, c.name);
    QString preset;
    const auto seen = dialogs_.Run([&] { form->RenFileClick(); },
                                   {[&](QWidget* widget) {
                                       auto* input = qobject_cast<QInputDialog*>(widget);
                                       // An ASSERT inside a lambda leaves only the lambda. If
                                       // another kind of dialog appears, preset stays empty and
                                       // the comparison after Run fails as well.
                                       ASSERT_NE(input, nullptr);
                                       EXPECT_EQ(input->windowTitle(), "Rename file");
                                       preset = input->textValue();
                                       // The box is inspected first and only then handed to the
                                       // case's own answer, which may close it.
                                       c.answer(widget);
                                   }});
    EXPECT_EQ(preset, c.name);
    // The range starting at begin() + 1 below is valid only when at least one dialog was seen.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "New name of the file");
    EXPECT_EQ(std::vector<QString>(seen.begin() + 1, seen.end()), c.messages);
    EXPECT_EQ(Files(programDir_.path()), c.after);
    // Comparing the list with the same names as the disk shows that the window reread the folder
    // after a rename.
    EXPECT_EQ(Items(form->FileListBox1), c.after);
}

// The file's own extension wins: "Snare" and "Snare.aif" both end as Snare.wav. An extension that
// differs only in case counts as the same and is kept as typed, hence Snare.WAV. Only the last
// extension is carried over, so a.wav.wav renamed to "b" becomes b.wav. A new name that differs
// from the old only in case changes nothing. The failure messages quote the old name without its
// extension.
INSTANTIATE_TEST_SUITE_P(
    Browser, RenameTest,
    ::testing::Values(
        RenameCase{"Kick.wav", {"Kick.wav"}, Dialogs::Type("Snare"), {"Snare.wav"}, {}, "Snare"},
        RenameCase{"Kick.wav", {"Kick.wav"}, Dialogs::Type("Snare.aif"), {"Snare.wav"}, {},
                   "other extension"},
        RenameCase{"Kick.wav", {"Kick.wav"}, Dialogs::Type("Snare.WAV"), {"Snare.WAV"}, {},
                   "extension in other case"},
        RenameCase{"Kick.wav", {"Kick.wav"}, Dialogs::Type("KICK.WAV"), {"Kick.wav"}, {},
                   "case only"},
        RenameCase{"Kick.wav", {"Kick.wav"}, Dialogs::Cancel(), {"Kick.wav"}, {}, "cancel"},
        RenameCase{"a.wav.wav", {"a.wav.wav"}, Dialogs::Type("b"), {"b.wav"}, {}, "two dots"},
        RenameCase{"Kick.wav", {"Kick.wav", "Snare.wav"}, Dialogs::Type("Snare"),
                   {"Kick.wav", "Snare.wav"}, {"The file does already exist"}, "target exists"},
        RenameCase{"Kick.wav", {"Kick.wav", "Sub/"}, Dialogs::Type("Sub/Kick"), {"Kick.wav"},
                   {"Could not rename the file 'Kick'"}, "into another directory"},
        RenameCase{"Kick.wav", {"Kick.wav"}, Dialogs::Type(".wav"), {"Kick.wav"},
                   {"Could not rename the file 'Kick'"}, "no name left"}));

// Two rounds on the same file: No must leave it on disk, Yes must remove it, and the list is
// reread after both.
TEST_F(FileCommandsTest, DeleteAsksFirstAndRereadsTheList) {
    MakeTree(programDir_.path(), {"it's.wav"});
    auto form = Show();
    ClickFile(*form, "it's.wav");
    // Created after Show, so the list does not know this file yet. Its appearance after the answer
    // No proves that the list is reread even when nothing was deleted.
    MakeTree(programDir_.path(), {"later.wav"});

    auto seen = dialogs_.Run([&] { form->DelFileClick(); }, {Dialogs::Press(QMessageBox::No)});
    // The apostrophe appears once here, exactly as in the file name.
    EXPECT_EQ(seen, (std::vector<QString>{"Do you really want to delete it's.wav?"}));
    EXPECT_TRUE(QFile::exists(Path("it's.wav")));
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"it's.wav", "later.wav"}));

    ClickFile(*form, "it's.wav");
    seen = dialogs_.Run([&] { form->DelFileClick(); }, {Dialogs::Press(QMessageBox::Yes)});
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(QFile::exists(Path("it's.wav")));
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"later.wav"}));
}

// An empty created field expects the set of directories to stay exactly as it was.
struct NewDirCase {
    Dialogs::Answer answer;
    const char* created;   // the directory expected afterwards; "" for none
    std::vector<QString> messages;
    const char* label;
    friend void PrintTo(const NewDirCase& c, std::ostream* os) { *os << c.label; }
};

class NewDirTest : public BrowserWindowTest, public ::testing::WithParamInterface<NewDirCase> {};

// Sub exists beforehand, for the case that types a name already taken. The input box is read
// before the case answers it, and whatever follows the box is compared with messages.
TEST_P(NewDirTest, CreatesOneLevelUnlessNew) {
    MakeTree(programDir_.path(), {"Sub/"});
    auto form = Show();
    // Taken before the command, so that a case that creates nothing can be checked against the
    // full list of directories rather than one name.
    const auto before = QDir(programDir_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QString title, preset;
    const auto seen = dialogs_.Run([&] { form->NewDirClick(); },
                                   {[&](QWidget* widget) {
                                       title = widget->windowTitle();
                                       preset = qobject_cast<QInputDialog*>(widget)->textValue();
                                       GetParam().answer(widget);
                                   }});
    EXPECT_EQ(title, "Create new directory");
    EXPECT_EQ(preset, "New");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::vector<QString>(seen.begin() + 1, seen.end()), GetParam().messages);
    auto after = QDir(programDir_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QString created = QString::fromLatin1(GetParam().created);
    if (created.isEmpty()) {
        EXPECT_EQ(after, before);
    } else {
        EXPECT_TRUE(after.contains(created));
        // The search has to be recursive: the new directory sits below its parents in the tree,
        // and a flat search would look at top-level items only.
        EXPECT_FALSE(form->DirectoryListBox1->findItems(created, Qt::MatchExactly | Qt::MatchRecursive)
                         .isEmpty());
    }
}

// Accepting the preset "New" unchanged creates nothing and gives no message, and neither does a
// name that exists. The check against the preset respects case, so "new" is an ordinary name and
// is created.
INSTANTIATE_TEST_SUITE_P(
    Browser, NewDirTest,
    ::testing::Values(NewDirCase{Dialogs::Cancel(), "", {}, "cancel"},
                      NewDirCase{Dialogs::Type("New"), "", {}, "typed New"},
                      NewDirCase{Dialogs::Type("Sub"), "", {}, "existing"},
                      NewDirCase{Dialogs::Type("new"), "new", {}, "other case"},
                      NewDirCase{Dialogs::Type("Samples"), "Samples", {}, "created"}));

// The message names the whole path, which only the fixture knows.
TEST_F(FileCommandsTest, NewDirectoryFailureNamesThePath) {
    MakeTree(programDir_.path(), {"it's/"});
    auto form = Show();
    form->ShowDirectory(Path("it's"));
    // The parent x does not exist, and only one level is created at a time, so "x/y" must fail.
    // The two texts seen are the input box and the error.
    const auto seen = dialogs_.Run([&] { form->NewDirClick(); }, {Dialogs::Type("x/y")});
    ASSERT_EQ(seen.size(), 2u);
    // The apostrophe in the folder name is doubled in this message, so it's becomes it''s, unlike
    // in the question asked before a delete.
    EXPECT_EQ(seen[1], "Could not create the directory '" + programDir_.path() + "/it''s/x/y'");
}

// The parameter is the object name of the list that has the focus when F5 is pressed.
class RereadTest : public BrowserWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RereadTest, F5RereadsBothLists) {
    auto form = Show();
    // Both entries are made after Show, so neither list can contain them until F5 rereads the
    // folder. Whichever list has the focus, both must be brought up to date.
    MakeTree(programDir_.path(), {"later.wav", "Later/"});
    QWidget* list = form->findChild<QWidget*>(QString::fromLatin1(GetParam()));
    list->setFocus();
    Key(list, Qt::Key_F5);
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"later.wav"}));
    EXPECT_FALSE(form->DirectoryListBox1->findItems("Later", Qt::MatchExactly | Qt::MatchRecursive)
                     .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Browser, RereadTest, ::testing::Values("FileListBox1", "DirectoryListBox1"));

TEST_F(FileCommandsTest, InaccessibleDriveFallsBackToTheSystemDrive) {
    MakeTree(programDir_.path(), {"Card/", "Card/x.wav"});
    const std::string card = Path("Card").toStdString();
    drives_ = {{"System", "/"}, {"Card", card}};
    // The drive is offered in the box but marked as not answering, although its folder exists on
    // disk.
    inaccessibleDrives_ = {card};
    auto form = Show();
    form->DriveComboBox1->setCurrentIndex(1);
    // The handler is called inside Run so that its messages are collected. In this first round
    // only the card fails, which gives one message.
    const auto seen = dialogs_.Run([&] { form->DriveComboBox1Change(); });
    EXPECT_EQ(seen, (std::vector<QString>{QString::fromStdString("Could not access drive " + card)}));
    EXPECT_EQ(form->DriveComboBox1->currentText(), "System");
    // The fallback must end in the program folder and not in the card's folder below it.
    EXPECT_EQ(form->Directory(), programDir_.path());

    // Even the system drive not answering ends on it, after one more message.
    inaccessibleDrives_ = {card, "/"};
    form->DriveComboBox1->setCurrentIndex(1);
    // One message for the card and one for the system drive. The count also shows that the
    // fallback does not try the system drive over and over.
    EXPECT_EQ(dialogs_.Run([&] { form->DriveComboBox1Change(); }).size(), 2u);
    EXPECT_EQ(form->DriveComboBox1->currentText(), "System");
}

} // namespace
} // namespace morvadel::testing
