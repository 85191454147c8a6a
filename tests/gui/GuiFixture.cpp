/*
 * Runs the real main window in a test without a user, a real registry or real MIDI ports.
 * Dialogs::Run performs an action while a timer finds the modal dialogs it opens and feeds them
 * prepared answers in order. GuiTest builds the window from replaceable dependencies whose
 * callbacks read the fixture's members, so a test sets those members, opens the window and then
 * inspects what was recorded. The window must not outlive the fixture, because the callbacks point
 * back to it.
 */
#include "GuiFixture.h"

#include "shell/MyReg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QTreeWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace morvadel::testing {

Dialogs::Answer Dialogs::Press(QMessageBox::StandardButton button) {
    return [button](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr) << "expected a message box";
        ASSERT_NE(box->button(button), nullptr) << "the box lacks the button";
        box->button(button)->click();
    };
}

Dialogs::Answer Dialogs::Type(const QString& text) {
    return [text](QWidget* widget) {
        auto* input = qobject_cast<QInputDialog*>(widget);
        ASSERT_NE(input, nullptr) << "expected an input box";
        input->setTextValue(text);
        input->accept();
    };
}

Dialogs::Answer Dialogs::Cancel() {
    return [](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); };
}

// Returns the texts of the message and input boxes in the order they appeared. Other dialogs add
// no text but still use up an answer, so answers must be listed for them too.
std::vector<QString> Dialogs::Run(const std::function<void()>& action,
                                  std::deque<Answer> answers) {
    std::vector<QString> seen;
    // A QPointer turns null when its dialog is destroyed, so a later dialog that happens to get
    // the same address is not taken for the one already answered.
    QPointer<QWidget> last;
    QTimer timer;
    // The modal dialog runs its own event loop, where this timer keeps firing.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The timer ticks many times while one dialog is open; without the comparison with last,
        // each tick would spend another answer on it.
        if (!modal || modal == last || !modal->isVisible()) return;
        last = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) seen.push_back(box->text());
        else if (auto* input = qobject_cast<QInputDialog*>(modal)) seen.push_back(input->labelText());
        Answer answer;
        if (!answers.empty()) {
            answer = std::move(answers.front());
            answers.pop_front();
        } else {
            // Once the prepared answers run out, a box with an OK button gets OK and anything else
            // is rejected, so a Yes/No question is never agreed to by default.
            answer = [](QWidget* widget) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
                else qobject_cast<QDialog*>(widget)->reject();
            };
        }
        answer(modal);
    });
    timer.start(5);
    action();
    timer.stop();
    return seen;
}

// A name ending in a slash becomes a folder, with missing parents made as well; any other name
// becomes a one-byte file, whose folder must already exist.
void MakeTree(const QString& dir, const std::vector<QString>& names) {
    for (const QString& name : names) {
        const QString path = QDir(dir).filePath(name);
        if (name.endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
            file.write("x");
        }
    }
}

std::vector<QString> Items(QTreeWidget* list) {
    std::vector<QString> items;
    for (int i = 0; i < list->topLevelItemCount(); ++i) items.push_back(list->topLevelItem(i)->text(0));
    return items;
}

std::vector<QString> Items(QComboBox* box) {
    std::vector<QString> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i));
    return items;
}

// The registry lies in the test's own folder, and registryDir_ has to be constructed before
// registry_ for its path to be usable here.
GuiTest::GuiTest() : registry_(registryDir_.path().toStdString() + "/registry") {}

std::unique_ptr<TForm1> GuiTest::Open() { return Open(registry_); }

// Plain values such as arguments_ and the program folder must be set before this call. Members
// read inside the lambdas, such as drives_ and systemDrive_, are looked up at each call, so a test
// can change them while the window is open.
std::unique_ptr<TForm1> GuiTest::Open(Registry& registry) {
    return std::make_unique<TForm1>(TForm1Deps{
        .registry = registry,
        .loop = loop_,
        .createMidiIn = [this] { return CreateMidiIn(); },
        .createMidiOut = [this] { return CreateMidiOut(); },
        .programDir = (programFolder_.isEmpty() ? programDir_.path() : programFolder_).toStdString(),
        .listDrives = [this] { return drives_; },
        .driveOf =
            [this](const std::string& path) {
                // The longest listed root that holds the path, else the system root.
                Drive best{"/", "/"};
                // With roots "/" and "/s/Sub", the path "/s/Sub/Deeper" starts with both and the
                // longer root wins. The >= lets a listed "/" replace the fallback of equal length,
                // so the drive keeps its listed name, such as System.
                for (const Drive& drive : drives_)
                    if (path.rfind(drive.Root, 0) == 0 && drive.Root.size() >= best.Root.size())
                        best = drive;
                return best;
            },
        .openHelp =
            [this](const std::string& dir, std::function<void()> failed) {
                helpOpened_.push_back(dir);
                // Kept so that a test can report a failure later, after the call itself has
                // returned helpResult_.
                helpFailed_ = std::move(failed);
                return helpResult_;
            },
        .createWaveOut = createWaveOut_,
        .driveAccessible =
            [this](const Drive& drive) {
                // Drives are matched by root, not by name, and count as accessible unless listed.
                return std::find(inaccessibleDrives_.begin(), inaccessibleDrives_.end(),
                                 drive.Root) == inaccessibleDrives_.end();
            },
        .systemDrive = [this] { return systemDrive_; },
        .arguments = arguments_,
        .midiAfterFirstPaint = midiAfterFirstPaint_,
        .filesAfterFirstPaint = filesAfterFirstPaint_,
        .waveOutAfterFirstPaint = waveOutAfterFirstPaint_,
    });
}

std::unique_ptr<MidiInDriver> GuiTest::CreateMidiIn() {
    // Inputs and outputs share this counter, so one of each makes 2. A test class that overrides
    // these factories bypasses it.
    ++midiDriversMade_;
    return std::make_unique<ListedMidiIn>(midiIns_);
}

std::unique_ptr<MidiOutDriver> GuiTest::CreateMidiOut() {
    ++midiDriversMade_;
    return std::make_unique<ListedMidiOut>(midiOuts_);
}

std::string GuiTest::ReadSetting(const std::string& name, const std::string& key) {
    return ReadRegString(registry_, RegRoot::HKEY_LOCAL_MACHINE, key, name);
}

void GuiTest::WriteSetting(const std::string& name, const std::string& text) {
    ASSERT_TRUE(WriteRegString(registry_, RegRoot::HKEY_LOCAL_MACHINE, kSettingsKey, name, text));
}

} // namespace morvadel::testing
