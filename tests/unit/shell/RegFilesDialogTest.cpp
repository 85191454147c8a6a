// TForm2 driven through its widgets (offscreen): captions, ticks, OK, Enter, Esc and
// "Remove registry entries" against a temporary store.

#include "shell/qt/RegFilesDialog.h"

#include "ShellTestSupport.h"
#include "platform/posix/FileRegistry.h"
#include "platform/testing/RecordingHost.h"
#include "shell/MyReg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

namespace morvadel {

// Checks that the dialog's widgets reach the association logic and that its outcome reaches the
// widgets. Each slot builds its own World, seeds the EXTENSIONS value where the starting ticks
// matter, acts on the form, and then reads the store, the recorded messages and the desktop's call
// count. Seeding has to come before Create(), because the ticks are expected right after
// construction, before show(). No state passes from one slot to another.
class RegFilesDialogTest : public QObject {
    Q_OBJECT

    struct World {
        // The store is built from folder.path(), so folder has to be declared first; it is then
        // also destroyed last, after the store that works in it.
        testing::TempFolder folder;
        FileRegistry store{folder.path()};
        testing::RecordingHost host;
        testing::RecordingDesktop desktop;
        std::unique_ptr<TForm2> Create() {
            return std::make_unique<TForm2>(store, host, desktop, "/usr/bin/morvadel");
        }
        std::string Extensions() {
            return ReadRegString(store, RegRoot::HKEY_LOCAL_MACHINE, kSettingsKey, "EXTENSIONS");
        }
    };

    // Screen order, which the captions list below follows index by index. It differs from the
    // order of the saved list, where the TXW group comes before the AIF group.
    static std::vector<QCheckBox*> Boxes(TForm2& form) {
        return {form.FZV, form.FZB, form.FZF, form.FZE, form.WAV, form.AIF, form.TXW};
    }

private slots:
    void CaptionsOrderAndSize() {
        World world;
        auto form = world.Create();
        form->show();
        // The positions and sizes compared below are read only after the window is exposed, when
        // the layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->windowTitle(), QStringLiteral("Associate files..."));
        const QStringList captions{
            "FZV, Casio FZ Voice file",
            "FZB, Casio FZ Bank file (MIDI transfer only)",
            "FZF, Casio FZ Full Dump file (MIDI transfer only)",
            "FZE, Casio FZ Effect file (MIDI transfer only)",
            "WAV, Microsoft Wave file (can only convert non compressed files)",
            "AIF/A00/AIFF, AIFF Sound File (non compressed files only)",
            "TXW/W00, Yamaha TX16W files"};
        auto boxes = Boxes(*form);
        for (int i = 0; i < captions.size(); ++i) {
            QCOMPARE(boxes[i]->text(), captions[i]);
            QVERIFY(!boxes[i]->isChecked());
            if (i > 0) QVERIFY(boxes[i]->y() > boxes[i - 1]->y());
            QVERIFY(boxes[i]->x() < form->UReg->x());
        }
        QCOMPARE(form->UReg->text(), QStringLiteral("Unregister"));
        QVERIFY(!form->UReg->isChecked());
        QCOMPARE(form->BitBtn1->text(), QStringLiteral("OK"));
        QCOMPARE(form->BitBtn2->text(), QStringLiteral("Cancel"));
        QVERIFY(form->BitBtn1->isDefault());
        QVERIFY(form->UReg->y() < form->BitBtn1->y() && form->BitBtn1->y() < form->BitBtn2->y());
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(form->width() >= 442 && form->height() >= 228);
        QVERIFY(form->width() < 442 * 2 && form->height() < 228 * 2);
    }

    void TicksComeFromTheStoreAndOkRegisters() {
        World world;
        SetExtensions(world, ".fzv.wav");
        auto form = world.Create();
        QVERIFY(form->FZV->isChecked() && form->WAV->isChecked());
        QVERIFY(!form->AIF->isChecked() && !form->TXW->isChecked());
        // Leaves FZV and TXW ticked, so the saved list becomes ".fzv" followed by the whole TXW
        // group ".txw.w00.a00".
        form->WAV->setChecked(false);
        form->TXW->setChecked(true);
        form->show();
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(!form->isVisible());
        QCOMPARE(world.Extensions(), std::string(".fzv.txw.w00.a00"));
        QCOMPARE(ReadRegString(world.store, RegRoot::HKEY_CLASSES_ROOT, ".a00", ""),
                 std::string("Morvadeltxwfile"));
        QCOMPARE(world.desktop.calls, 1);
        QVERIFY(world.host.messages.empty());
    }

    void EnterIsOkAndEscapeCancelsKeepingTheTicks() {
        World world;
        auto form = world.Create();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->FZB->setChecked(true);
        form->FZB->setFocus();
        // The key goes to the check box, not to the form. A check box does not use Escape, so it
        // travels up to the QDialog, which rejects; Return reaches the default button the same
        // way.
        QTest::keyClick(form->FZB, Qt::Key_Escape);
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!form->isVisible());
        QCOMPARE(world.Extensions(), std::string());
        QCOMPARE(world.desktop.calls, 0);

        form->show();   // opened again: the changed tick is still there
        QVERIFY(form->FZB->isChecked());
        form->FZB->setFocus();
        QTest::keyClick(form->FZB, Qt::Key_Return);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(world.Extensions(), std::string(".fzb"));
    }

    void RemoveRegistryEntriesTicksEverything() {
        World world;
        SetExtensions(world, ".fzv");
        auto form = world.Create();
        // Called directly on a form that was never shown, so the visibility check below proves
        // that removal does not open it.
        form->RemoveButtClick();
        QCOMPARE(world.host.messages, std::vector<std::string>{"OK"});
        for (QCheckBox* box : Boxes(*form)) QVERIFY(box->isChecked());
        QVERIFY(form->UReg->isChecked());
        QVERIFY(!form->isVisible());
        QVERIFY(!world.store.KeyExists(RegRoot::HKEY_LOCAL_MACHINE, kVendorKey));
    }

private:
    // QVERIFY returns from the enclosing function when it fails, so this helper has to return
    // void.
    static void SetExtensions(World& world, const std::string& list) {
        QVERIFY(WriteRegString(world.store, RegRoot::HKEY_LOCAL_MACHINE, kSettingsKey, "EXTENSIONS", list));
    }
};

} // namespace morvadel

// Q_OBJECT stands in a .cpp file here, so the generated .moc has to be included after the class
// for the slots to be found and linked.
QTEST_MAIN(morvadel::RegFilesDialogTest)
#include "RegFilesDialogTest.moc"
