// The Settings tab's association buttons: the dialog shown modally over the window's
// registry and the desktop's files, and the clean-up of every entry of the program.

#include "GuiFixture.h"

#include "shell/MyReg.h"
#include "shell/qt/RegFilesDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>

namespace morvadel::testing {
namespace {

class AssocButtonsTest : public GuiTest {
protected:
    AssocButtonsTest() {
        // The desktop's files and databases go to this test's own folders.
        qputenv("XDG_DATA_HOME", QDir(xdg_.path()).filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(xdg_.path()).filePath("config").toUtf8());
    }

    std::optional<std::string> ClassesValue(const std::string& key, const std::string& name = "") {
        return registry_.ReadValue(RegRoot::HKEY_CLASSES_ROOT, key, name);
    }

    //! Ticks the named boxes of the dialog shown, then presses OK.
    static Dialogs::Answer TickAndOk(std::vector<AssocBox> boxes) {
        return [boxes](QWidget* widget) {
            auto* dialog = qobject_cast<TForm2*>(widget);
            ASSERT_NE(dialog, nullptr) << "expected the associate-files dialog";
            for (AssocBox box : boxes) dialog->Box(box)->setChecked(true);
            dialog->BitBtn1->click();
        };
    }

    QTemporaryDir xdg_;
};

TEST_F(AssocButtonsTest, AssociateRegistersTheRunningProgram) {
    auto form = Open();
    ASSERT_NE(form->Form2, nullptr);
    EXPECT_EQ(form->Form2->parent(), form.get());

    auto seen = dialogs_.Run([&] { form->RegFilesButt->click(); },
                             {TickAndOk({AssocBox::FZV, AssocBox::WAV})});

    EXPECT_TRUE(seen.empty()) << seen.front().toStdString();
    EXPECT_FALSE(form->Form2->isVisible());
    EXPECT_EQ(ClassesValue(".fzv"), "Morvadelfzvfile");
    EXPECT_EQ(ClassesValue(".wav"), "Morvadelwavfile");
    EXPECT_FALSE(ClassesValue(".fzb").has_value());
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    EXPECT_EQ(ClassesValue("Morvadelfzvfile\\shell\\Play\\command"),
              BuildCommandLine("/P", program));
    EXPECT_EQ(ClassesValue("Morvadelwavfile\\shell\\Send to FZ\\command"),
              BuildCommandLine("/S", program));
    EXPECT_EQ(ReadSetting("EXTENSIONS"), ".fzv.wav");
    // The desktop learnt of it: a launcher for the Play verb in this test's data folder.
    EXPECT_FALSE(QDir(QDir(xdg_.path()).filePath("data/applications"))
                     .entryList({"*.desktop"}, QDir::Files)
                     .isEmpty());
}

TEST_F(AssocButtonsTest, RemoveDeletesEveryEntryAndTicksTheDialog) {
    auto form = Open();
    dialogs_.Run([&] { form->RegFilesButt->click(); },
                 {TickAndOk({AssocBox::FZV, AssocBox::TXW})});
    dialogs_.Run([&] { form->SaveSettButt->click(); });
    ASSERT_EQ(ClassesValue(".txw"), "Morvadeltxwfile");
    ASSERT_EQ(ReadSetting("MIDIIN"), "0");

    auto seen = dialogs_.Run([&] { form->RemoveButt->click(); });

    EXPECT_EQ(seen, (std::vector<QString>{"OK"}));
    EXPECT_FALSE(form->Form2->isVisible());
    for (const char* extension : {".fzv", ".txw", ".w00", ".a00"})
        EXPECT_FALSE(ClassesValue(extension).has_value()) << extension;
    for (const char* key : {"Software\\Pellacor\\Morvadel\\1.0", "Software\\Pellacor\\Morvadel",
                            "Software\\Pellacor"})
        EXPECT_FALSE(registry_.KeyExists(RegRoot::HKEY_LOCAL_MACHINE, key)) << key;

    // Opened afterwards, the dialog shows every box and "Unregister" ticked.
    bool allTicked = false;
    dialogs_.Run([&] { form->RegFilesButt->click(); },
                 {[&](QWidget* widget) {
                     auto* dialog = qobject_cast<TForm2*>(widget);
                     ASSERT_NE(dialog, nullptr);
                     allTicked = dialog->UReg->isChecked();
                     for (AssocBox box : ScreenOrder())
                         allTicked = allTicked && dialog->Box(box)->isChecked();
                     dialog->BitBtn2->click();
                 }});
    EXPECT_TRUE(allTicked);
}

} // namespace
} // namespace morvadel::testing
