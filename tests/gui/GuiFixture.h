#pragma once
// A main window over fake MIDI ports, a temporary program folder and a temporary
// registry, and a helper that answers the modal dialogs a handler opens.

#include "app/FZmain.h"
#include "platform/posix/FileRegistry.h"
#include "platform/qt/QtEventLoop.h"

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvadel::testing {

class FakeMidiIn : public MidiInDriver {
public:
    explicit FakeMidiIn(std::vector<std::string> names) : names_(std::move(names)) {}
    std::vector<std::string> PortNames() override { return names_; }
    bool Open(int, Receive) override { return false; }
    void Close() override {}

private:
    std::vector<std::string> names_;
};

//! Lists whatever the test's vectors hold at each call: ports that come and go.
class ListedMidiIn : public FakeMidiIn {
public:
    explicit ListedMidiIn(const std::vector<std::string>& names) : FakeMidiIn({}), listed_(names) {}
    std::vector<std::string> PortNames() override { return listed_; }

private:
    const std::vector<std::string>& listed_;
};

class FakeMidiOut : public MidiOutDriver {
public:
    explicit FakeMidiOut(std::vector<std::string> names) : names_(std::move(names)) {}
    std::vector<std::string> PortNames() override { return names_; }
    bool Open(int) override { return false; }
    void Close() override {}
    bool Send(const std::uint8_t*, std::size_t) override { return false; }

private:
    std::vector<std::string> names_;
};

class ListedMidiOut : public FakeMidiOut {
public:
    explicit ListedMidiOut(const std::vector<std::string>& names) : FakeMidiOut({}), listed_(names) {}
    std::vector<std::string> PortNames() override { return listed_; }

private:
    const std::vector<std::string>& listed_;
};

//! Answers each modal dialog that opens while an action runs, in order, and
//! records what it showed (a message box's text, an input box's prompt).
class Dialogs {
public:
    using Answer = std::function<void(QWidget*)>;
    static Answer Press(QMessageBox::StandardButton button);
    static Answer Type(const QString& text);   // types into an input box and presses OK
    static Answer Cancel();

    //! Runs action; dialogs beyond the given answers get OK (or Cancel when there is none).
    std::vector<QString> Run(const std::function<void()>& action, std::deque<Answer> answers = {});
};

//! Files and directories to create, relative to a folder; names ending in "/" are directories.
void MakeTree(const QString& dir, const std::vector<QString>& names);
//! The texts of a list widget's items in order.
//! The names a file list shows, top to bottom (its first column).
std::vector<QString> Items(class QTreeWidget* list);
std::vector<QString> Items(class QComboBox* box);

class GuiTest : public ::testing::Test {
protected:
    GuiTest();

    //! A new main window on the fixture's registry, program folder and ports.
    std::unique_ptr<TForm1> Open();
    std::unique_ptr<TForm1> Open(Registry& registry);
    std::string ReadSetting(const std::string& name, const std::string& key = kSettingsKey);
    //! The MIDI drivers of the next window; by default ports that list names only.
    virtual std::unique_ptr<MidiInDriver> CreateMidiIn();
    virtual std::unique_ptr<MidiOutDriver> CreateMidiOut();
    void WriteSetting(const std::string& name, const std::string& text);

    static constexpr const char* kSettingsKey = "Software\\Pellacor\\Morvadel\\1.0";

    QTemporaryDir programDir_;
    QTemporaryDir registryDir_;
    FileRegistry registry_;
    QtEventLoop loop_;
    std::vector<std::string> midiIns_ = {"FZ Interface In", "Second In"};
    std::vector<std::string> midiOuts_ = {"FZ Interface Out", "Second Out"};
    std::vector<Drive> drives_;   // none: the drive box holds the shown drive only
    // The wave output, the drives' answers and the command line of the next window.
    std::function<std::unique_ptr<WaveOutSystem>(EventLoop&)> createWaveOut_;
    std::vector<std::string> inaccessibleDrives_;   // roots that do not answer
    Drive systemDrive_{"System", "/"};
    std::vector<std::string> arguments_;
    QString programFolder_;   // the program's folder the next window is told; empty: programDir_
    std::vector<std::string> helpOpened_;
    bool helpResult_ = true;
    //! What the window gave the opener to call when it fails after starting.
    std::function<void()> helpFailed_;
    //! The window makes its MIDI drivers after the first paint, as the program does.
    bool midiAfterFirstPaint_ = false;
    //! The window lists the start folder's files after the first paint, as the program does.
    bool filesAfterFirstPaint_ = false;
    //! The window lists the wave output devices after the first paint, as the program does.
    bool waveOutAfterFirstPaint_ = false;
    int midiDriversMade_ = 0;
    Dialogs dialogs_;
};

} // namespace morvadel::testing
