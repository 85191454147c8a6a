// The main window at its first start, the tabs' rules and its buttons.

#include "GuiFixture.h"

#include "app/RadioGroup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace morvadel::testing {
namespace {

// Each test sets the fixture's ports and files, builds a real window with Open(), works its
// widgets as a user would and reads their state back. Whatever the window must find at its start
// has to be in place before Open(). The enumerators are the button positions in both Dump Type
// groups, so they serve as the expected ItemIndex() and as the argument of Button(). Two suites
// run from tables: TabCase rows give a choice of dump type and the state it leaves, MidiCase rows
// give the ports present and the message that both transfer buttons show.
enum { kFull, kVoice, kBank, kEffect };

using MainWindowTest = GuiTest;

TEST_F(MainWindowTest, FirstStartWithoutSettings) {
    // The tree is made before Open(), which lists the folder. The text file is there to be left
    // out: only kick.wav may show in the list below.
    MakeTree(programDir_.path(), {"kick.wav", "notes.txt"});
    auto form = Open();

    EXPECT_EQ(form->windowTitle(), "Morvadel");
    EXPECT_EQ(form->PageControl1->currentWidget(), form->RecTab);
    // The ItemIndex checks here and below are also what the TabCase rows build on: Voice is the
    // type chosen on both tabs, with Multiple on Receive and Current on Send.
    EXPECT_EQ(form->TypeGrp->ItemIndex(), kVoice);
    EXPECT_EQ(form->BVGrp->ItemIndex(), 1);   // Multiple
    EXPECT_EQ(form->BVGrp->title(), "Voice");
    EXPECT_TRUE(form->BVGrp->isEnabled());
    for (QSpinBox* number : {form->UpDown1, form->UpDown2}) {
        EXPECT_EQ(number->value(), 1);
        EXPECT_EQ(number->minimum(), 1);
        EXPECT_EQ(number->maximum(), 64);
        EXPECT_TRUE(number->wrapping());
        EXPECT_TRUE(number->isEnabled());
    }
    EXPECT_TRUE(form->Edit1->isReadOnly());
    EXPECT_EQ(form->Edit1->text(), "1");
    EXPECT_TRUE(form->Label1->isEnabled());

    EXPECT_EQ(form->TypeGrps->ItemIndex(), kVoice);
    EXPECT_EQ(form->BVGrps->ItemIndex(), 0);   // Current
    // Current takes no number, so the Send tab's number starts disabled, while the Receive tab's
    // two are enabled because Multiple is chosen there.
    EXPECT_FALSE(form->UpDown3->isEnabled());
    EXPECT_EQ(form->LMGrp->ItemIndex(), 0);    // Load
    // Load or merge applies to a full dump only, and the Send tab starts on Voice.
    EXPECT_FALSE(form->LMGrp->isEnabled());

    EXPECT_EQ(form->ChBox->count(), 16);
    EXPECT_EQ(form->ChBox->currentText(), "1");
    EXPECT_EQ(form->ChBox->itemText(15), "16");
    EXPECT_EQ(Items(form->InBox), (std::vector<QString>{"FZ Interface In", "Second In"}));
    // With no port saved in the settings, the first of each list is chosen.
    EXPECT_EQ(form->InBox->currentIndex(), 0);
    EXPECT_EQ(Items(form->OutBox), (std::vector<QString>{"FZ Interface Out", "Second Out"}));
    EXPECT_EQ(form->OutBox->currentIndex(), 0);
    EXPECT_EQ(form->WOutBox->count(), 0);

    EXPECT_EQ(form->Directory(), programDir_.path());
    EXPECT_EQ(Items(form->FileListBox1), (std::vector<QString>{"kick.wav"}));
    EXPECT_EQ(form->FileMask(), TForm1::kFileMask);
    EXPECT_EQ(form->StatusText(), "Ready");
    EXPECT_TRUE(form->CommandLinePending);
    EXPECT_EQ(form->SettingsKey, kSettingsKey);
}

TEST_F(MainWindowTest, ControlsCarryTheirCaptions) {
    auto form = Open();
    EXPECT_EQ(form->PageControl1->tabText(0), "Receive");
    EXPECT_EQ(form->PageControl1->tabText(1), "Send");
    EXPECT_EQ(form->PageControl1->tabText(2), "Settings");
    // The ampersand is Qt's mark for the shortcut letter and is part of text(), so it belongs in
    // the expected string.
    EXPECT_EQ(form->RecButt->text(), "&Receive");
    EXPECT_EQ(form->SendButt->text(), "&Send");
    EXPECT_EQ(form->TypeGrp->title(), "Dump Type");
    EXPECT_EQ(form->TypeGrp->Button(3)->text(), "Effect");
    EXPECT_EQ(form->BVGrps->Button(1)->text(), "Send to");
    EXPECT_EQ(form->LMGrp->title(), "Send Type");
    EXPECT_EQ(form->Label3->text(), "Send to:");
    // findChild() searches by object name through the whole widget tree, so a control passes only
    // if its objectName is set to this name; a member of that name alone would not do.
    for (const char* name : {"SaveSettButt", "SaveDirButt", "RegFilesButt", "RemoveButt",
                             "InBox", "OutBox", "ChBox", "WOutBox", "DriveComboBox1",
                             "DirectoryListBox1", "Splitter1", "FileListBox1", "StatusBar1",
                             "SpeedButton1", "SpeedButton2", "Panel1", "Panel2", "Edit3"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(form->SaveDirButt->text(), "Current dir. as default");
}

// At its minimum size every button, label and list shows whole; extra room goes to the
// browser, not to the tabs. MORVADEL_SHOT_DIR, when set, receives both sizes' pictures.
TEST_F(MainWindowTest, LayoutHasAMinimumSizeAndTheBrowserTakesTheExtraRoom) {
    auto form = Open();
    form->show();
    // Sizes are settled only once the window is really shown, so nothing is measured before this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->minimumSize(), form->minimumSizeHint());
    EXPECT_EQ(form->font(), QApplication::font());   // the desktop's font and size
    const QByteArray shots = qgetenv("MORVADEL_SHOT_DIR");
    form->resize(form->minimumSize());
    QApplication::processEvents();
    // The tab control shows one page at a time. Each page is made current and the events are run,
    // so that its controls are visible and laid out before they are measured.
    for (QWidget* page : {form->RecTab, form->SendTab, form->SetTab}) {
        form->PageControl1->setCurrentWidget(page);
        QApplication::processEvents();
        for (QWidget* control : page->findChildren<QWidget*>()) {
            // Only visible buttons are measured; the other controls on the page are passed over.
            if (!control->isVisible() || !qobject_cast<QAbstractButton*>(control)) continue;
            EXPECT_GE(control->width(), control->minimumSizeHint().width())
                << control->objectName().toStdString();
            EXPECT_GE(control->height(), control->minimumSizeHint().height())
                << control->objectName().toStdString();
        }
        if (!shots.isEmpty())
            form->grab().save(QString::fromLocal8Bit(shots) + "/window-minimum-" + page->objectName() + ".png");
    }
    // The window is still at its minimum here, so these widths are the base for the comparison
    // after it grows by 400 by 200 pixels: the tabs must gain nothing and the splitter all 400.
    const int tabs = form->PageControl1->width();
    const int browser = form->Splitter1->width();
    form->resize(form->minimumSize() + QSize(400, 200));
    QApplication::processEvents();
    EXPECT_EQ(form->PageControl1->width(), tabs);
    EXPECT_EQ(form->Splitter1->width(), browser + 400);
    EXPECT_GT(form->FileListBox1->height(), 0);
    if (!shots.isEmpty()) form->grab().save(QString::fromLocal8Bit(shots) + "/window-large.png");
}

// One choice in a Dump Type group and in its voice/bank group, and what it leaves.
struct TabCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    bool send;           // the Send tab's groups, else the Receive tab's
    int previousType = -1;   // chosen first (a choice that changes nothing runs no handler), or -1
    // Clicked last; the expectations below describe the state after this click.
    int type;
    int numbered;        // 1: Multiple / Send to
    // The title the voice/bank group ends with. Full and Effect leave it as it was, so it can
    // still be that of the previous type.
    const char* caption;
    // The highest number: 64 for voices, 8 for banks; like the caption, it stays as it was under
    // Full and Effect.
    int maximum;
    bool groupEnabled;
    bool numbersEnabled;
    bool mergeEnabled = false;
    // GoogleTest finds this by argument lookup and prints the row's name in its output instead of
    // the bytes of the struct.
    friend void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }
};

// Joins the window fixture with GetParam(), so that each row gets a window and a registry of its
// own.
class TabRuleTest : public GuiTest, public ::testing::WithParamInterface<TabCase> {};

// The type under test is clicked last, after the other group and the numbers are set, so that what
// is checked is the effect of that click.
TEST_P(TabRuleTest, GroupsAndNumbersFollowTheDumpType) {
    const TabCase& c = GetParam();
    auto form = Open();
    TRadioGroup* types = c.send ? form->TypeGrps : form->TypeGrp;
    TRadioGroup* choice = c.send ? form->BVGrps : form->BVGrp;
    // The tab comes first, because entering a tab sets its numbers back to 1.
    form->PageControl1->setCurrentWidget(c.send ? form->SendTab : form->RecTab);
    if (c.previousType >= 0) types->Button(c.previousType)->click();
    // A click on a disabled button does nothing, and Full disables this group. Rows that go
    // through Full therefore ask for the choice the tab starts with (Multiple on Receive, Current
    // on Send); rows that need the other choice go through Bank.
    choice->Button(c.numbered)->click();
    // To is raised before From, since a From of 5 would be held at a To of 1. The values 7, 5 and
    // 6 all fit the bank range of 8, and none is 1, so the reset checked below cannot pass by
    // chance.
    form->UpDown2->setValue(7);
    form->UpDown1->setValue(5);
    form->UpDown3->setValue(6);
    types->Button(c.type)->click();

    EXPECT_EQ(choice->title(), c.caption);
    EXPECT_EQ(choice->isEnabled(), c.groupEnabled);
    std::vector<QWidget*> numbers = {form->UpDown3, form->Edit3, form->Label3};
    if (!c.send)
        numbers = {form->UpDown1, form->Edit1, form->Label1, form->UpDown2, form->Edit2,
                   form->Label2};
    for (QWidget* control : numbers)
        EXPECT_EQ(control->isEnabled(), c.numbersEnabled) << control->objectName().toStdString();
    EXPECT_EQ(form->LMGrp->isEnabled(), c.mergeEnabled);

    std::vector<QSpinBox*> spinners = {form->UpDown3};
    if (!c.send) spinners = {form->UpDown1, form->UpDown2};
    for (QSpinBox* spinner : spinners) {
        EXPECT_EQ(spinner->value(), 1);
        EXPECT_EQ(spinner->maximum(), c.maximum);
    }
    // The last number wraps round to the first.
    QSpinBox* last = c.send ? form->UpDown3 : form->UpDown2;
    // On the Receive tab this is To, with From at 1: stepping up from 64, or from 8 for banks,
    // gives 1, which is not below From and so is not held back. From itself could not show the
    // wrap, as To would hold it.
    last->setValue(c.maximum);
    last->stepBy(1);
    EXPECT_EQ(last->value(), 1);
    // The dump type has no say in which files the browser lists.
    EXPECT_EQ(form->FileMask(), TForm1::kFileMask);
}

// The initializers must keep the order of the struct's fields. A row without previousType starts
// from the tab's own Voice, and one without mergeEnabled expects the load/merge group disabled;
// only SendFullAllowsMerge expects it enabled. The KeepsBank rows differ from ReceiveFull and
// SendEffect only in going through Bank first, and so end with "Bank" and 8 instead of "Voice" and
// 64.
INSTANTIATE_TEST_SUITE_P(
    Tabs, TabRuleTest,
    ::testing::Values(
        TabCase{.name = "ReceiveVoiceMultiple", .send = false, .previousType = kFull, .type = kVoice,
                .numbered = 1, .caption = "Voice", .maximum = 64, .groupEnabled = true, .numbersEnabled = true},
        TabCase{.name = "ReceiveVoiceCurrent", .send = false, .previousType = kBank, .type = kVoice,
                .numbered = 0, .caption = "Voice", .maximum = 64, .groupEnabled = true, .numbersEnabled = false},
        TabCase{.name = "ReceiveBank", .send = false, .type = kBank,
                .numbered = 1, .caption = "Bank", .maximum = 8, .groupEnabled = true, .numbersEnabled = true},
        TabCase{.name = "ReceiveBankCurrent", .send = false, .type = kBank,
                .numbered = 0, .caption = "Bank", .maximum = 8, .groupEnabled = true, .numbersEnabled = false},
        TabCase{.name = "ReceiveFull", .send = false, .type = kFull,
                .numbered = 1, .caption = "Voice", .maximum = 64, .groupEnabled = false, .numbersEnabled = false},
        TabCase{.name = "ReceiveEffect", .send = false, .type = kEffect,
                .numbered = 1, .caption = "Voice", .maximum = 64, .groupEnabled = false, .numbersEnabled = false},
        TabCase{.name = "ReceiveFullKeepsBank", .send = false, .previousType = kBank, .type = kFull,
                .numbered = 1, .caption = "Bank", .maximum = 8, .groupEnabled = false, .numbersEnabled = false},
        TabCase{.name = "ReceiveBankThenVoice", .send = false, .previousType = kBank, .type = kVoice,
                .numbered = 1, .caption = "Voice", .maximum = 64, .groupEnabled = true, .numbersEnabled = true},
        TabCase{.name = "SendVoiceCurrent", .send = true, .previousType = kFull, .type = kVoice,
                .numbered = 0, .caption = "Voice", .maximum = 64, .groupEnabled = true, .numbersEnabled = false},
        TabCase{.name = "SendVoiceSendTo", .send = true, .previousType = kBank, .type = kVoice,
                .numbered = 1, .caption = "Voice", .maximum = 64, .groupEnabled = true, .numbersEnabled = true},
        TabCase{.name = "SendBankSendTo", .send = true, .type = kBank,
                .numbered = 1, .caption = "Bank", .maximum = 8, .groupEnabled = true, .numbersEnabled = true},
        TabCase{.name = "SendFullAllowsMerge", .send = true, .type = kFull,
                .numbered = 1, .caption = "Voice", .maximum = 64, .groupEnabled = false, .numbersEnabled = false, .mergeEnabled = true},
        TabCase{.name = "SendEffect", .send = true, .type = kEffect,
                .numbered = 1, .caption = "Voice", .maximum = 64, .groupEnabled = false, .numbersEnabled = false},
        TabCase{.name = "SendEffectKeepsBank", .send = true, .previousType = kBank, .type = kEffect,
                .numbered = 1, .caption = "Bank", .maximum = 8, .groupEnabled = false, .numbersEnabled = false}),
    [](const auto& info) { return std::string(info.param.name); });

// The steps build on one another: each starts from the pair of numbers the one before it left. The
// number being changed is the one that gives way; the other stays where it is.
TEST_F(MainWindowTest, FromNeverPassesTo) {
    auto form = Open();
    QSpinBox* from = form->UpDown1;
    QSpinBox* to = form->UpDown2;
    to->setValue(3);
    from->setValue(5);                  // From past To is held at To
    EXPECT_EQ(from->value(), 3);
    EXPECT_EQ(to->value(), 3);
    to->stepBy(-1);                     // To below From is held at From
    EXPECT_EQ(to->value(), 3);
    // Both are at 3, so a step up would give 4, past To, and is held. The step down that follows
    // is free and gives 2.
    from->stepBy(1);
    EXPECT_EQ(from->value(), 3);
    from->stepBy(-1);
    EXPECT_EQ(from->value(), 2);
    to->stepBy(1);
    EXPECT_EQ(to->value(), 4);
    from->setValue(1);
    from->stepBy(-1);                   // wraps to 64, past To: held at To
    EXPECT_EQ(from->value(), 4);
    // From is still 4 from the wrap above, and that is where To ends when it wraps to 1.
    to->setValue(64);
    to->stepBy(1);                      // wraps to 1, below From: held at From
    EXPECT_EQ(to->value(), 4);
}

TEST_F(MainWindowTest, ArrowKeysStepTheReadOnlyNumbers) {
    auto form = Open();
    form->UpDown2->setValue(10);
    form->show();
    QApplication::setActiveWindow(form.get());
    form->UpDown2->setFocus();
    // The key event goes straight to the spin box and is handled before sendEvent() returns, so no
    // waiting is needed. The step from 10 to 11 must show both in the value and in the text field.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(form->UpDown2, &up);
    EXPECT_EQ(form->UpDown2->value(), 11);
    EXPECT_EQ(form->Edit2->text(), "11");
}

TEST_F(MainWindowTest, ComingBackToATabResetsItsNumbers) {
    auto form = Open();
    // To first: with To still at 1, a From of 2 would be held at 1.
    form->UpDown2->setValue(4);
    form->UpDown1->setValue(2);
    form->PageControl1->setCurrentWidget(form->SetTab);
    EXPECT_EQ(form->UpDown1->value(), 2);   // the Settings tab changes nothing
    form->PageControl1->setCurrentWidget(form->RecTab);
    EXPECT_EQ(form->UpDown1->value(), 1);
    EXPECT_EQ(form->UpDown2->value(), 1);

    form->PageControl1->setCurrentWidget(form->SendTab);
    // The Send tab starts on Current, where the number is disabled. Send to enables it, and the
    // last check shows that coming back resets the number from 5 to 1 but keeps this choice.
    form->BVGrps->Button(1)->click();
    form->UpDown3->setValue(5);
    form->PageControl1->setCurrentWidget(form->SetTab);
    form->PageControl1->setCurrentWidget(form->SendTab);
    EXPECT_EQ(form->UpDown3->value(), 1);
    EXPECT_TRUE(form->UpDown3->isEnabled());
}

// One set of ports. An empty list stands for a direction with no device, and the message is
// compared as a beginning, so a row may give just its first sentence.
struct MidiCase {
    const char* name;
    std::vector<std::string> ins;
    std::vector<std::string> outs;
    const char* message;   // how both transfer buttons begin
    friend void PrintTo(const MidiCase& c, std::ostream* os) { *os << c.name; }
};

// The window fixture with a MidiCase as its parameter.
class MidiButtonTest : public GuiTest, public ::testing::WithParamInterface<MidiCase> {};

TEST_P(MidiButtonTest, TransferButtonsTellWhatIsMissing) {
    // Set before Open(), as the window fills its port lists from the drivers it makes at its
    // start.
    midiIns_ = GetParam().ins;
    midiOuts_ = GetParam().outs;
    auto form = Open();
    // A Qt combo box without items has the current index -1.
    EXPECT_EQ(form->InBox->currentIndex(), midiIns_.empty() ? -1 : 0);
    // Both buttons must give the same message: receiving also needs an output and sending also
    // needs an input.
    for (QPushButton* button : {form->RecButt, form->SendButt}) {
        auto seen = dialogs_.Run([&] { button->click(); });
        // An assertion rather than an expectation, because the next line reads seen[0].
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(seen[0].startsWith(GetParam().message)) << seen[0].toStdString();
    }
}

// With both directions missing, the message names the input, so the input is the one reported
// first.
INSTANTIATE_TEST_SUITE_P(
    Midi, MidiButtonTest,
    ::testing::Values(
        MidiCase{.name = "NoDevices",
                 .ins = {},
                 .outs = {},
                 .message = "No MIDI input device is available. Connect the FZ's MIDI interface, "
                            "or start a JACK server, and press Refresh on the Settings tab."},
        MidiCase{.name = "NoOutput", .ins = {"In"}, .outs = {}, .message = "No MIDI output device is available."},
        MidiCase{.name = "NoInput", .ins = {}, .outs = {"Out"}, .message = "No MIDI input device is available."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, AboutAndHelp) {
    auto form = Open();
    auto seen = dialogs_.Run([&] { form->SpeedButton1->click(); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].startsWith("Morvadel 1.0")) << seen[0].toStdString();

    // The opener reports success here, so no dialog may appear; it must have been given the
    // program folder.
    seen = dialogs_.Run([&] { form->SpeedButton2->click(); });
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(helpOpened_, (std::vector<std::string>{programDir_.path().toStdString()}));

    // Now the opener reports failure at once, and the window has to name the manual's file in a
    // message instead.
    helpResult_ = false;
    seen = dialogs_.Run([&] { form->SpeedButton2->click(); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contains("docs/index.html")) << seen[0].toStdString();

    // The opener started but found no browser: the window says where the manual is.
    ASSERT_TRUE(helpFailed_);
    // The callback the window handed over is called late, as an opener would that fails after
    // starting. It is checked first because calling an empty std::function throws.
    seen = dialogs_.Run([&] { helpFailed_(); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].startsWith("No web browser could open the manual")) << seen[0].toStdString();
}

} // namespace
} // namespace morvadel::testing
