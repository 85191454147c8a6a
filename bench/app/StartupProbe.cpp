// Starts the desktop program's own start-up and writes "painted" to stdout once the main
// window's first paint is done, then "ready" once the work the paint held back (the MIDI
// drivers and device lists, the command-line request) has run, and quits. The baseline is
// minimal_probe.

#include "app/Devices.h"
#include "app/FZmain.h"
#include "app/Startup.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

// Reports after the first paint pass over the window has finished.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (widget && widget->window() == window_) {
                seen_ = true;
                // Queued before the window's own work after its paint, which the second
                // report follows.
                QTimer::singleShot(0, [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                    QTimer::singleShot(0, [] {
                        std::fputs("ready\n", stdout);
                        std::fflush(stdout);
                        QCoreApplication::quit();
                    });
                });
            }
        }
        return false;
    }

private:
    QWidget* window_;
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "morvadel") == 0) {
        // A runtime folder of its own, so that each run opens its window and pays for
        // becoming the one window, instead of handing over to a window already open.
        QTemporaryDir runtime;
        if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        morvadel::UseDeviceModule(MORVADEL_DEVICES_MODULE);   // the program's own, from this folder
        std::unique_ptr<FirstPaint> probe;
        return morvadel::MorvadelMain(1, argv, [&](morvadel::TForm1& form) {
            probe = std::make_unique<FirstPaint>(&form);
            QCoreApplication::instance()->installEventFilter(probe.get());
        });
    }
    std::fputs("usage: startup_probe morvadel\n", stderr);
    return 2;
}
