// Morvadel, the desktop program: one main window until it is closed.

#include "app/FZmain.h"
#include "audio/Audio.h"
#include "platform/Midi.h"
#include "platform/Registry.h"
#include "platform/qt/QtEventLoop.h"

#include <QApplication>

int main(int argc, char** argv) {
    using namespace morvadel;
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
        .listDrives = {},
        .driveOf = {},
        .openHelp = {},
    });
    form.show();
    return app.exec();
}
