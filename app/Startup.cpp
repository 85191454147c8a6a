#include "app/Startup.h"

#include "app/FZmain.h"
#include "audio/Audio.h"
#include "platform/Drives.h"
#include "platform/Help.h"
#include "platform/Midi.h"
#include "platform/Registry.h"
#include "platform/qt/QtEventLoop.h"

#include <QApplication>

namespace morvadel {

int MorvadelMain(int argc, char** argv, const std::function<void(TForm1&)>& onCreated) {
    // The format tables are filled before any window exists.
    RegisterSoundFormats();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morvadel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Morvadel"));

    QtEventLoop loop;
    TForm1 form({
        .registry = SystemRegistry(),
        .loop = loop,
        .createMidiIn = [] { return CreateMidiInDriver(); },
        .createMidiOut = [] { return CreateMidiOutDriver(); },
        .programDir = QApplication::applicationDirPath().toStdString(),
        .listDrives = [] { return ListDrives(); },
        .driveOf = [](const std::string& path) { return DriveOf(path); },
        .openHelp = [](const std::string& dir) { return OpenHelp(dir); },
    });
    if (onCreated) onCreated(form);
    form.show();
    return app.exec();
}

} // namespace morvadel
