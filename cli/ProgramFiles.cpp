// morvadel-cli as users run it: the commands on files, in a process that loads none of
// the device libraries (Qt, RtMidi, JACK). Any other command line is handed to
// morvadel-cli-devices, which replaces this process: same arguments, environment, process
// id, standard streams and exit status.

#include "cli/Cli.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace morvadel::cli {

namespace {

constexpr const char* kDevicesProgram = "morvadel-cli-devices";

// Installed in PREFIX/libexec/morvadel beside PREFIX/bin; in the build tree beside this
// program. Found from this program's own file, never from the environment.
std::filesystem::path DevicesProgram() {
    char self[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(std::string(self, static_cast<std::size_t>(length))).parent_path();
    for (const fs::path& candidate : {dir / MORVADEL_CLI_DEVICES_DIR / kDevicesProgram, dir / kDevicesProgram}) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal();
    }
    return {};
}

} // namespace

std::shared_ptr<void> StartProgram(int&, char**) { return nullptr; }

int CommandElsewhere(int, char** argv) {
    const auto program = DevicesProgram();
    if (!program.empty()) {
        ::execv(program.c_str(), argv);
        std::cerr << "morvadel-cli: " << program.string() << ": " << std::strerror(errno) << std::endl;
        return kFailed;
    }
    PrintUsage();
    std::cerr << "morvadel-cli: the commands with MIDI ports or wave output need " << kDevicesProgram
              << ", which is not installed" << std::endl;
    return kUsage;
}

} // namespace morvadel::cli
