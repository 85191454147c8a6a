#include "app/Startup.h"

#include "app/Devices.h"
#include "app/FZmain.h"
#include "app/SingleInstance.h"
#include "audio/Audio.h"
#include "platform/Drives.h"
#include "platform/Help.h"
#include "platform/Midi.h"
#include "platform/Registry.h"
#include "platform/WaveOut.h"
#include "platform/qt/QtEventLoop.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QWidget>

#include <thread>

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

// A request handed over by a later start waits while the window is not free for it: its
// own command line not yet run, a transfer, an open dialog or menu, or, for "/P", a sound
// still playing (which would refuse the next one).
bool BusyFor(TForm1& form, const std::vector<std::string>& parameters) {
    if (form.CommandLinePending || form.Locked()) return true;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return true;
    const bool play = !parameters.empty() && QString::fromStdString(parameters[0]).toUpper() == QLatin1String("/P");
    return play && form.Sound().Playing();
}

// The window, or the dialog it has open, comes to the front.
void Raise(TForm1& form) {
    if (form.isMinimized()) form.showNormal();
    else form.show();
    form.raise();
    form.activateWindow();
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

// The style draws a group box's frame from a PNG, and the first image Qt reads makes it
// load every image format plugin to ask whether it reads the file: some 3 ms within the
// first paint. One read of a PNG's signature on a thread of its own loads them while the
// window is made.
std::jthread LoadImageFormats() {
    return std::jthread([] {
        QByteArray signature("\x89PNG\r\n\x1a\n", 8);
        QBuffer buffer(&signature);
        QImageReader(&buffer, "png").canRead();
    });
}

} // namespace

int MorvadelMain(int argc, char** argv, const std::function<void(TForm1&)>& onCreated) {
    StartLoadingFonts();   // meanwhile
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morvadel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Morvadel"));
    // The installed launcher's id, by which desktops match the window to it.
    QApplication::setDesktopFileName(QStringLiteral("io.github.morvadel.Morvadel"));

    // A window already open for this user takes the request; this start then ends.
    SingleInstance instance;
    switch (instance.Claim(CommandLineParameters())) {
    case SingleInstance::Start::HandedOver: return 0;
    case SingleInstance::Start::Refused: return 1;
    case SingleInstance::Start::Instance:
    case SingleInstance::Start::Alone: break;
    }

    const std::jthread imageFormats = LoadImageFormats();   // joined before the QApplication goes
    QtEventLoop loop;
    int status = 0;
    {
        TForm1 form({
            .registry = SystemRegistry(),
            .loop = loop,
            .createMidiIn = [] { return CreateModuleMidiIn(); },
            .createMidiOut = [] { return CreateModuleMidiOut(); },
            .programDir = QApplication::applicationDirPath().toStdString(),
            .listDrives = [] { return ListDrives(); },
            .driveOf = [](const std::string& path) { return DriveOf(path); },
            .openHelp = [](const std::string& dir, std::function<void()> failed) {
                return OpenHelp(dir, std::move(failed));
            },
            .createWaveOut = [](EventLoop& events) { return CreateModuleWaveOut(events); },
            .driveAccessible = [](const Drive& drive) { return DriveAccessible(drive); },
            .systemDrive = [] { return SystemDrive(); },
            .arguments = CommandLineParameters(),
            .midiAfterFirstPaint = true,
            .filesAfterFirstPaint = true,
            .waveOutAfterFirstPaint = true,
        });
        if (onCreated) onCreated(form);
        instance.Serve({
            .busy = [&form](const std::vector<std::string>& parameters) { return BusyFor(form, parameters); },
            .run = [&form](const std::vector<std::string>& parameters) { form.RunRequest(parameters); },
            .raise = [&form] { Raise(form); },
        });
        form.show();
        status = app.exec();
        instance.Close();
    }
    // Sinks stopped by the window's last Unload must go before Qt's audio teardown.
    if (const DeviceModule* devices = LoadedDevices()) devices->releaseStoppedSinks();
    return status;
}

} // namespace morvadel
