// Morvadel, the desktop program: one main window until it is closed.

#include "app/FZmain.h"
#include "app/Startup.h"
#include "packaging/Version.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

int quitPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(quitPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C in a terminal) end the program
// as closing its window does, through the window's own teardown.
void QuitOnSignals(QObject* owner) {
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    // Answered before anything reaches for a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("morvadel %s\n", MORVADEL_VERSION);
        return 0;
    }
    return morvadel::MorvadelMain(argc, argv, [](morvadel::TForm1& form) { QuitOnSignals(&form); });
}
