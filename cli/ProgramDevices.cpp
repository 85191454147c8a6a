// morvadel-cli-devices: every command of morvadel-cli, with the libraries of the MIDI
// ports, the wave output and Qt's event loop. morvadel-cli runs it in its own place
// for the commands it does not hold (ports, play, receive, send) and for the usage.

#include "cli/Cli.h"

#include <QCoreApplication>

namespace morvadel::cli {

std::shared_ptr<void> StartProgram(int& argc, char** argv) {
    return std::make_shared<QCoreApplication>(argc, argv);
}

int CommandElsewhere(int, char**) {
    PrintUsage();
    return kUsage;
}

} // namespace morvadel::cli
