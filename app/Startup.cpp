#include "app/Startup.h"

#include "app/FZmain.h"
#include "audio/Audio.h"
#include "platform/Drives.h"
#include "platform/Help.h"
#include "platform/Midi.h"
#include "platform/Registry.h"
#include "platform/WaveOut.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtWaveOut.h"
#include "platform/rtmidi/RtMidiBackend.h"

#include <QApplication>

namespace morvadel {

namespace {

// The parameters after the program's name; QApplication has taken out its own options.
std::vector<std::string> CommandLineParameters() {
    std::vector<std::string> parameters;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        parameters.push_back(arguments.at(i).toStdString());
    return parameters;
}

} // namespace

int MorvadelMain(int argc, char** argv, const std::function<void(TForm1&)>& onCreated) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morvadel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Morvadel"));
    // The installed launcher's id, by which desktops match the window to it.
    QApplication::setDesktopFileName(QStringLiteral("io.github.morvadel.Morvadel"));

    QtEventLoop loop;
    int status = 0;
    {
        TForm1 form({
            .registry = SystemRegistry(),
            .loop = loop,
            .createMidiIn = [] { return CreateMidiInDriver(RtMidiBackend()); },
            .createMidiOut = [] { return CreateMidiOutDriver(RtMidiBackend()); },
            .programDir = QApplication::applicationDirPath().toStdString(),
            .listDrives = [] { return ListDrives(); },
            .driveOf = [](const std::string& path) { return DriveOf(path); },
            .openHelp = [](const std::string& dir, std::function<void()> failed) {
                return OpenHelp(dir, std::move(failed));
            },
            .createWaveOut = [](EventLoop& events) { return CreateWaveOutSystem(events); },
            .driveAccessible = [](const Drive& drive) { return DriveAccessible(drive); },
            .systemDrive = [] { return SystemDrive(); },
            .arguments = CommandLineParameters(),
            .midiAfterFirstPaint = true,
        });
        if (onCreated) onCreated(form);
        form.show();
        status = app.exec();
    }
    // Sinks stopped by the window's last Unload must go before Qt's audio teardown.
    ReleaseStoppedSinks();
    return status;
}

} // namespace morvadel
