// The settings: saved by the Settings tab's buttons, restored by the next window.

#include "GuiFixture.h"

#include "audio/Sound.h"
#include "platform/WaveOut.h"
#include "shell/MyReg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <unistd.h>

namespace morvadel::testing {
namespace {

using SettingsTest = GuiTest;

// The store is the one link between the two windows, so the values are checked twice: as stored
// text, then as the state of the second window. Each choice made here differs from what a fresh
// window shows (index 0, the program folder), so a restored value cannot be a default that happens
// to match.
TEST_F(SettingsTest, SavedChoicesComeBackInTheNextWindow) {
    MakeTree(programDir_.path(), {"Samples/", "Samples/snare.wav"});
    {
        // The inner block destroys this window before the next one opens, which leaves the next
        // one just the store to go by.
        auto form = Open();
        form->InBox->setCurrentIndex(1);
        form->OutBox->setCurrentIndex(1);
        // Indexes count from 0 and channels from 1: index 9 is stored as "9" and shows as "10"
        // when it comes back.
        form->ChBox->setCurrentIndex(9);
        form->ShowDirectory(programDir_.path() + "/Samples");
        // Run gives back the texts of the dialogs that appeared, so an empty list means the save
        // was silent.
        EXPECT_TRUE(dialogs_.Run([&] { form->SaveSettButt->click(); }).empty());
        EXPECT_TRUE(dialogs_.Run([&] { form->SaveDirButt->click(); }).empty());
    }
    EXPECT_EQ(ReadSetting("MIDIIN"), "1");
    EXPECT_EQ(ReadSetting("MIDIOUT"), "1");
    EXPECT_EQ(ReadSetting("WAVEOUT"), "-1");   // the empty wave output list
    EXPECT_EQ(ReadSetting("MIDICH"), "9");
    EXPECT_EQ(ReadSetting("DEFAULTDIR"), (programDir_.path() + "/Samples").toStdString());
    // The version stands one key above the settings, whose own key ends in that version, as the
    // path written in the first paint test below shows.
    EXPECT_EQ(ReadSetting("CurrentVersion", "Software\\Pellacor\\Morvadel"), "1.0");

    auto form = Open();
    EXPECT_EQ(form->InBox->currentIndex(), 1);
    EXPECT_EQ(form->OutBox->currentIndex(), 1);
    EXPECT_EQ(form->ChBox->currentText(), "10");
    EXPECT_EQ(form->Directory(), programDir_.path() + "/Samples");
    // The stored folder is also where the save dialog starts, and its files are listed without a
    // further click.
    EXPECT_EQ(form->SaveDialogInitialDir, programDir_.path() + "/Samples");
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"snare.wav"}));
}

// The lists are read again when the Settings tab is shown and by Refresh; the chosen
// device stays chosen while it is listed, and its stored name wins over its index.
TEST_F(SettingsTest, DeviceListsAreReadAgainAndTheChosenDeviceStays) {
    auto form = Open();
    form->InBox->setCurrentIndex(1);
    // The chosen "Second In" moves from index 1 to 2 and "FZ Interface In" takes its old place, so
    // a selection kept by index would end on the wrong device.
    midiIns_ = {"New In", "FZ Interface In", "Second In"};
    midiOuts_.push_back("Late Out");
    // Bringing the tab to the front is enough to read both lists again; no button is pressed.
    form->PageControl1->setCurrentWidget(form->SetTab);
    EXPECT_EQ(Items(form->InBox), (std::vector<QString>{"New In", "FZ Interface In", "Second In"}));
    EXPECT_EQ(form->InBox->currentText(), "Second In");
    EXPECT_EQ(Items(form->OutBox).back(), "Late Out");
    // The new output was added at the end, so the untouched choice keeps index 0.
    EXPECT_EQ(form->OutBox->currentIndex(), 0);

    midiIns_ = {"New In", "FZ Interface In"};   // the chosen one has gone
    form->MidiRefreshButt->click();
    // With "Second In" no longer listed, the choice falls back to the first item.
    EXPECT_EQ(form->InBox->currentText(), "New In");
    form->InBox->setCurrentIndex(1);
    EXPECT_TRUE(dialogs_.Run([&] { form->SaveSettButt->click(); }).empty());
    // A save writes a pair for each device list, the index and the name. Index 1 now means "FZ
    // Interface In", since the refresh has changed the list.
    EXPECT_EQ(ReadSetting("MIDIIN"), "1");
    EXPECT_EQ(ReadSetting("MIDIINNAME"), "FZ Interface In");
    EXPECT_EQ(ReadSetting("MIDIOUTNAME"), "FZ Interface Out");
    EXPECT_EQ(ReadSetting("WAVEOUTNAME"), "");

    // The store holds index 1 and the name "FZ Interface In". In this list the name stands at
    // index 2 and "Another" at index 1, so the result tells which of the two decides.
    midiIns_ = {"Other", "Another", "FZ Interface In"};
    EXPECT_EQ(Open()->InBox->currentText(), "FZ Interface In");
    midiIns_ = {"Other", "Another"};   // name not listed: the stored index
    EXPECT_EQ(Open()->InBox->currentText(), "Another");
}

// The program opens no MIDI client before its first paint; the lists fill right after
// it, with the stored devices chosen.
TEST_F(SettingsTest, MidiDevicesAreListedAfterTheFirstPaint) {
    // Written before the window is made, as a name without an index. "Second In" is not the first
    // device, so selecting it must be the work of the name.
    ASSERT_TRUE(WriteRegString(registry_, RegRoot::HKEY_LOCAL_MACHINE, "Software\\Pellacor\\Morvadel\\1.0",
                               "MIDIINNAME", "Second In"));
    // Has to be set before Open, which otherwise fills the lists while it makes the window.
    midiAfterFirstPaint_ = true;
    auto form = Open();
    EXPECT_EQ(midiDriversMade_, 0);
    EXPECT_EQ(form->InBox->count(), 0);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Exposure can come before the lists are filled, as that work still waits in the event loop.
    // Each qWait lets the loop run; the polling ends at the first item or after 50 waits of 10 ms,
    // half a second.
    for (int i = 0; i < 50 && form->InBox->count() == 0; ++i) QTest::qWait(10);
    // One driver for the inputs and one for the outputs.
    EXPECT_EQ(midiDriversMade_, 2);
    EXPECT_EQ(form->InBox->currentText(), "Second In");
    // No output was stored, so the first one is chosen.
    EXPECT_EQ(form->OutBox->currentText(), "FZ Interface Out");
}

// The device lists are sized for long names only when they are filled after the first
// paint. The window ends as if they had been sized at once, and nothing on the screen
// moves: the tabs keep their width, the window its size.
TEST_F(SettingsTest, ALongDeviceNameListedAfterTheFirstPaintMovesNothing) {
    // A name of 90 characters is wide enough to push the layout apart if the lists were simply
    // sized to their contents on arrival.
    midiIns_ = {"FZ Interface In", std::string(90, 'L')};
    auto atOnce = Open();
    // The measures are copied as values, so this reference window, filled at once, can be
    // destroyed before the flag is set for the second one.
    const QSize tabs = atOnce->PageControl1->sizeHint(), minimum = atOnce->minimumSize();
    atOnce.reset();
    midiAfterFirstPaint_ = true;
    auto form = Open();
    // Taken while the lists are still empty. The width must already match that of the filled
    // window; the whole size hint is compared after the filling.
    const QSize size = form->size();
    EXPECT_EQ(form->PageControl1->sizeHint().width(), tabs.width());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (int i = 0; i < 50 && form->InBox->count() == 0; ++i) QTest::qWait(10);
    ASSERT_EQ(form->InBox->count(), 2);
    EXPECT_EQ(form->PageControl1->sizeHint(), tabs);
    EXPECT_EQ(form->minimumSize(), minimum);
    EXPECT_EQ(form->size(), size);
    // The drop-down list shows the long name in full instead of cutting it with dots.
    EXPECT_EQ(form->InBox->view()->textElideMode(), Qt::ElideNone);
}

// A folder of many files does not hold the first paint up: its files (each header read)
// are listed right after it, its folders at once.
TEST_F(SettingsTest, TheStartFoldersFilesAreListedAfterTheFirstPaint) {
    MakeTree(programDir_.path(), {"Samples/", "snare.wav"});
    filesAfterFirstPaint_ = true;
    auto form = Open();
    EXPECT_EQ(form->Directory(), programDir_.path());
    // The tree starts above the program folder, so the search has to go down through its levels to
    // find "Samples".
    EXPECT_FALSE(form->DirectoryListBox1->findItems("Samples", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    EXPECT_TRUE(Items(form->FileListBox1).empty());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The files arrive through the event loop, hence the same polling as for the device lists.
    for (int i = 0; i < 50 && Items(form->FileListBox1).empty(); ++i) QTest::qWait(10);
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"snare.wav"}));
}

// Three named wave outputs that never open.
class ListedWaveOut : public WaveOutSystem {
public:
    int GetNumDevs() override { return 3; }
    // at() throws for an id outside 0 to 2, so asking for the name of an unselected device (-1)
    // would not go unnoticed.
    std::string GetDevName(int id) override { return std::vector<std::string>{"Speakers", "Headphones", "Line Out"}.at(id); }
    // Fails without touching the device pointer: listing and choosing must work with no device
    // ever opened.
    int Open(int, const WaveFormat&, Done, std::unique_ptr<WaveOutDevice>&) override { return MMSYSERR_NODRIVER; }
};

// The wave output devices too are listed right after the first paint, the stored one
// chosen (by name while it is listed, else by index) and the sound's device.
TEST_F(SettingsTest, WaveOutDevicesAreListedAfterTheFirstPaint) {
    struct Case {
        const char* name;
        std::string storedName;
        std::string storedIndex;
        QString chosen;
    };
    // The first case stores index 0 beside a name at index 1, and the name wins. In the second
    // "USB Audio" is not listed, so index 2 gives "Line Out". In the third both are empty and the
    // first device is taken.
    const Case cases[] = {
        {"stored name", "Headphones", "0", "Headphones"},
        {"name gone, index", "USB Audio", "2", "Line Out"},
        {"nothing stored", "", "", "Speakers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are written in each pass, the empty ones too, because the store outlives the
        // window and the third case would otherwise inherit "USB Audio" and 2.
        WriteSetting("WAVEOUTNAME", c.storedName);
        WriteSetting("WAVEOUT", c.storedIndex);
        createWaveOut_ = [](EventLoop&) { return std::make_unique<ListedWaveOut>(); };
        waveOutAfterFirstPaint_ = true;
        auto form = Open();
        EXPECT_EQ(form->WOutBox->count(), 0);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        for (int i = 0; i < 50 && form->WOutBox->count() == 0; ++i) QTest::qWait(10);
        EXPECT_EQ(Items(form->WOutBox), (std::vector<QString>{"Speakers", "Headphones", "Line Out"}));
        EXPECT_EQ(form->WOutBox->currentText(), c.chosen);
        // A device's id is its place in the list, so the two numbers can be compared directly.
        EXPECT_EQ(form->Sound().DeviceID(), form->WOutBox->currentIndex());
        form->WOutBox->setCurrentIndex(2);   // a choice made afterwards still reaches the sound
        EXPECT_EQ(form->Sound().DeviceID(), 2);
    }
}

// The icons come right after the first paint: the tool buttons' and the folder tree's,
// the shown folder and those above it open, the ones below closed.
TEST_F(SettingsTest, IconsAreLoadedAfterTheFirstPaint) {
    MakeTree(programDir_.path(), {"Samples/"});
    auto form = Open();
    EXPECT_TRUE(form->SpeedButton1->icon().isNull());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (int i = 0; i < 50 && form->SpeedButton1->icon().isNull(); ++i) QTest::qWait(10);
    // QIcon has no equality operator, so both icons are drawn at 16 pixels and their images
    // compared.
    auto same = [&](const QIcon& icon, QStyle::StandardPixmap standard) {
        return icon.pixmap(16).toImage() == form->style()->standardIcon(standard).pixmap(16).toImage();
    };
    EXPECT_TRUE(same(form->SpeedButton1->icon(), QStyle::SP_MessageBoxInformation));
    EXPECT_TRUE(same(form->SpeedButton2->icon(), QStyle::SP_DialogHelpButton));
    const QList<QTreeWidgetItem*> samples =
        form->DirectoryListBox1->findItems("Samples", Qt::MatchExactly | Qt::MatchRecursive);
    // Guards the front() calls below, and makes sure that no other folder of this name is meant.
    ASSERT_EQ(samples.size(), 1);
    EXPECT_TRUE(same(samples.front()->icon(0), QStyle::SP_DirClosedIcon));
    // Climbs from the shown folder to the root of the tree, where parent() gives null and ends the
    // loop.
    for (QTreeWidgetItem* item = samples.front()->parent(); item; item = item->parent())
        EXPECT_TRUE(same(item->icon(0), QStyle::SP_DirOpenIcon)) << item->text(0).toStdString();
}

// An empty combo box has the current index -1, and that is stored as it is. The channel list does
// not depend on the devices, so it still saves 0.
TEST_F(SettingsTest, NothingSelectedIsSavedAsMinusOne) {
    midiIns_.clear();
    midiOuts_.clear();
    auto form = Open();
    EXPECT_TRUE(dialogs_.Run([&] { form->SaveSettButt->click(); }).empty());
    EXPECT_EQ(ReadSetting("MIDIIN"), "-1");
    EXPECT_EQ(ReadSetting("MIDIOUT"), "-1");
    EXPECT_EQ(ReadSetting("MIDICH"), "0");
}

// The temporary window lives until the end of its statement and is then destroyed with an unsaved
// choice. A value that was never written reads as empty text, and the next window starts at index
// 0.
TEST_F(SettingsTest, SettingsAreNotSavedOnClose) {
    Open()->InBox->setCurrentIndex(1);
    EXPECT_EQ(ReadSetting("MIDIIN"), "");
    EXPECT_EQ(Open()->InBox->currentIndex(), 0);
}

TEST_F(SettingsTest, DefaultDirThatIsGoneOrNotADirectoryIsIgnored) {
    MakeTree(programDir_.path(), {"file.wav"});
    // One path does not exist, the other exists but is a plain file; either way the window starts
    // in the program folder.
    for (const QString& dir : {programDir_.path() + "/gone", programDir_.path() + "/file.wav"}) {
        WriteSetting("DEFAULTDIR", dir.toStdString());
        auto form = Open();
        EXPECT_EQ(form->Directory(), programDir_.path()) << dir.toStdString();
    }
}

TEST_F(SettingsTest, InstalledProgramStartsInTheHomeFolderUnlessAFolderIsStored) {
    const QString root = programDir_.path();
    // The layout of an installed program: the program in usr/bin, its shared folder beside it
    // under usr/share.
    MakeTree(root, {"usr/bin/", "usr/share/morvadel/", "home/", "Samples/"});
    programFolder_ = root + "/usr/bin";
    // HOME belongs to the whole process. Both results are therefore collected first and checked
    // after HOME is put back, so that no expectation runs with the changed value.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", (root + "/home").toLocal8Bit());
    QString first = Open()->Directory();
    WriteSetting("DEFAULTDIR", (root + "/Samples").toStdString());
    QString stored = Open()->Directory();
    qputenv("HOME", home);
    EXPECT_EQ(first, root + "/home");
    EXPECT_EQ(stored, root + "/Samples");
}

// A stored index for a list: which item it selects.
struct StoredCase {
    // Also the last part of the test's name, where GoogleTest accepts letters, digits and
    // underscores.
    const char* name;
    // The same text is stored for both devices and the channel.
    const char* value;
    int index;     // in the lists of three devices
    int channel;   // in the list of sixteen channels
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};

class StoredIndexTest : public GuiTest, public ::testing::WithParamInterface<StoredCase> {};

// The lists differ in length, so one text can be valid for one and out of range for the other: "3"
// is past the three devices but selects the fourth channel.
TEST_P(StoredIndexTest, SelectsTheStoredItemOrTheFirst) {
    midiIns_ = {"A", "B", "C"};
    midiOuts_ = {"A", "B", "C"};
    // No device names are stored, so the index alone decides.
    for (const char* name : {"MIDIIN", "MIDIOUT", "MIDICH"}) WriteSetting(name, GetParam().value);
    auto form = Open();
    EXPECT_EQ(form->InBox->currentIndex(), GetParam().index);
    EXPECT_EQ(form->OutBox->currentIndex(), GetParam().index);
    EXPECT_EQ(form->ChBox->currentIndex(), GetParam().channel);
}

// The text must be a whole number from 0 to the last item, with nothing around it. "1x", " 1" and
// "1.5" each contain a 1 that a lenient parser would accept, yet give 0, as does a number too
// large for 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Settings, StoredIndexTest,
    ::testing::Values(StoredCase{.name = "Empty", .value = "", .index = 0, .channel = 0},
                      StoredCase{.name = "Last", .value = "2", .index = 2, .channel = 2},
                      StoredCase{.name = "BeyondTheList", .value = "3", .index = 0, .channel = 3},
                      StoredCase{.name = "LastChannel", .value = "15", .index = 0, .channel = 15},
                      StoredCase{.name = "BeyondTheChannels", .value = "16", .index = 0, .channel = 0},
                      StoredCase{.name = "MinusOne", .value = "-1", .index = 0, .channel = 0},
                      StoredCase{.name = "NotANumber", .value = "abc", .index = 0, .channel = 0},
                      StoredCase{.name = "TrailingText", .value = "1x", .index = 0, .channel = 0},
                      StoredCase{.name = "LeadingBlank", .value = " 1", .index = 0, .channel = 0},
                      StoredCase{.name = "Fraction", .value = "1.5", .index = 0, .channel = 0},
                      StoredCase{.name = "Huge", .value = "99999999999999999999", .index = 0, .channel = 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A store that cannot be written, made in the folder given.
struct BrokenStore {
    const char* name;
    // An empty result says that the case cannot be set up for this user, and the test is skipped.
    std::function<std::string(const QString& dir)> make;   // gives the registry folder
    friend void PrintTo(const BrokenStore& c, std::ostream* os) { *os << c.name; }
};

class UnwritableStoreTest : public GuiTest, public ::testing::WithParamInterface<BrokenStore> {};

TEST_P(UnwritableStoreTest, SavingReportsTheErrorOnce) {
    const std::string dir = GetParam().make(registryDir_.path());
    if (dir.empty()) GTEST_SKIP() << "permissions do not bind this user";
    // Declared before the window, so it is destroyed after it and the window never holds a dead
    // store.
    FileRegistry broken(dir);
    auto form = Open(broken);
    form->InBox->setCurrentIndex(1);

    // A save writes several values, but the failure must show as a single dialog.
    auto seen = dialogs_.Run([&] { form->SaveSettButt->click(); });
    EXPECT_EQ(seen, (std::vector<QString>{"Error during registry editing"}));
    EXPECT_EQ(form->InBox->currentIndex(), 1);   // the controls keep their values
    seen = dialogs_.Run([&] { form->SaveDirButt->click(); });
    EXPECT_EQ(seen, (std::vector<QString>{"Error during registry editing"}));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, UnwritableStoreTest,
    ::testing::Values(
        BrokenStore{"FileInTheWay",
                    [](const QString& dir) {
                        // A path that runs through a plain file cannot be created as a folder.
                        QFile file(dir + "/plain-file");
                        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                        return (dir + "/plain-file/registry").toStdString();
                    }},
        BrokenStore{"DamagedStore",
                    [](const QString& dir) {
                        QFile file(dir + "/HKEY_LOCAL_MACHINE.reg");
                        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                        // The text is flushed when the QFile goes out of scope, before the
                        // registry is opened on this folder.
                        file.write("not a registry\n");
                        return dir.toStdString();
                    }},
        BrokenStore{"ReadOnlyFolder",
                    [](const QString& dir) {
                        // Root passes over permission bits, so the folder would stay writable for
                        // it.
                        if (::geteuid() == 0) return std::string();
                        QDir().mkdir(dir + "/ro");
                        // The owner may list and enter the folder but create nothing in it.
                        QFile::setPermissions(dir + "/ro", QFile::ReadOwner | QFile::ExeOwner);
                        return (dir + "/ro").toStdString();
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's own store, relocated by the environment as the tests relocate it.
TEST_F(SettingsTest, SystemStoreFollowsMorvadelRegistryDir) {
    QFile file(registryDir_.path() + "/plain-file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A null array means the variable was unset, which differs from empty; the end of the test
    // uses this to unset it again or put the old value back.
    const QByteArray saved = qgetenv("MORVADEL_REGISTRY_DIR");
    qputenv("MORVADEL_REGISTRY_DIR", (registryDir_.path() + "/plain-file/sub").toUtf8());
    {
        auto form = Open(SystemRegistry());
        auto seen = dialogs_.Run([&] { form->SaveSettButt->click(); });
        EXPECT_EQ(seen, (std::vector<QString>{"Error during registry editing"}));
    }
    // This folder does not exist yet: the save has to create it. The variable is set before
    // SystemRegistry is called, so the window gets the new place.
    qputenv("MORVADEL_REGISTRY_DIR", (registryDir_.path() + "/good").toUtf8());
    {
        auto form = Open(SystemRegistry());
        form->ChBox->setCurrentIndex(3);
        EXPECT_TRUE(dialogs_.Run([&] { form->SaveSettButt->click(); }).empty());
        EXPECT_EQ(Open(SystemRegistry())->ChBox->currentIndex(), 3);
    }
    if (saved.isNull()) qunsetenv("MORVADEL_REGISTRY_DIR");
    else qputenv("MORVADEL_REGISTRY_DIR", saved);
}

} // namespace
} // namespace morvadel::testing
