// The baseline of the start-up benchmark: a bare Qt Widgets window of the main window's
// size, linked to Qt Widgets only, that writes "painted" after its first paint and quits.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (seen_) return;
        seen_ = true;
        QTimer::singleShot(0, [] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv) {
    // A runtime folder of its own, as the program's probe has: a desktop session always
    // has one, and Qt and D-Bus spend milliseconds looking for a missing one.
    QTemporaryDir runtime;
    if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    Window window;
    window.resize(643, 475);
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.show();
    return app.exec();
}
