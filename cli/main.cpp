// morvadel-cli: the same operations as the desktop program, for scripts and for
// machines without a display.

#include "cli/Cli.h"
#include "cli/TerminalText.h"
#include "packaging/Version.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace morvadel::cli {

namespace {
std::vector<Command>& Table() {
    static std::vector<Command> table;
    return table;
}
} // namespace

void PrintUsage() { PrintUsageTo(std::cerr); }

void PrintUsageTo(std::ostream& out) {
    out << "usage:\n";
    for (const auto& command : Table()) out << "  morvadel-cli " << command.usage << "\n";
    out << "  morvadel-cli --help | --version\n"
           "  morvadel-cli COMMAND --help\n";
}

std::optional<std::string> Args::Get(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

bool Register(const Command& command) {
    Table().push_back(command);
    return true;
}

int Usage(const Command& command) {
    std::cerr << "usage: morvadel-cli " << command.usage << "\n";
    return kUsage;
}

bool WriteStderr(const std::string& text, int waitMs) {
    // A pipe that polls writable takes a page at once, so writes of up to a page each never
    // wait; a terminal held by ^S or a full pipe makes the text wait up to waitMs, then go.
    constexpr std::size_t kChunk = 4096;
    std::size_t done = 0;
    while (done < text.size()) {
        pollfd out{STDERR_FILENO, POLLOUT, 0};
        int ready = ::poll(&out, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
        ssize_t written = ::write(STDERR_FILENO, text.data() + done, std::min(kChunk, text.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Messages hold names and paths from outside: they reach the terminal as plain text.
void CliHost::ShowMessage(const std::string& text) {
    if (beforeMessage) beforeMessage();
    WriteStderr(TerminalSafe(text, /*keepNewlines=*/true) + "\n", kMessageWaitMs);
}

std::string CliHost::InputBox(const std::string&, const std::string&, const std::string& preset) {
    return inputAnswer.value_or(preset);
}

bool CliHost::ConfirmYesNo(const std::string& text) {
    if (beforeMessage) beforeMessage();
    WriteStderr(TerminalSafe(text, /*keepNewlines=*/true) + " yes\n", kMessageWaitMs);
    return true;
}

void CliHost::SetStatus(const std::string& text) {
    if (onStatus) return onStatus(text);
    WriteStderr(TerminalSafe(text) + "\n", kMessageWaitMs);
}

} // namespace morvadel::cli

namespace {
// The program with the device commands holds every command; morvadel-cli hands it what
// it does not hold itself, the whole usage included.
bool HoldsEveryCommand() {
    const auto& table = morvadel::cli::Table();
    return std::any_of(table.begin(), table.end(),
                       [](const morvadel::cli::Command& c) { return std::strcmp(c.name, "ports") == 0; });
}

bool IsHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }
} // namespace

int main(int argc, char** argv) {
    using namespace morvadel::cli;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "morvadel-cli " MORVADEL_VERSION "\n";
        return kOk;
    }
    if (argc < 2) return CommandElsewhere(argc, argv);
    if (IsHelp(argv[1]) || std::strcmp(argv[1], "help") == 0) {
        if (!HoldsEveryCommand()) return CommandElsewhere(argc, argv);
        PrintUsageTo(std::cout);
        return std::cout.flush() ? kOk : kFailed;
    }
    std::string name = argv[1];
    for (const auto& command : Table()) {
        if (name != command.name) continue;
        for (int i = 2; i < argc; ++i) {
            if (!IsHelp(argv[i])) continue;
            std::cout << "usage: morvadel-cli " << command.usage << "\n";
            return std::cout.flush() ? kOk : kFailed;
        }
        const auto program = StartProgram(argc, argv);
        Args args;
        for (int i = 2; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
                bool isFlag = false;
                for (const auto& flag : command.flags) isFlag = isFlag || flag == arg;
                if (isFlag) {
                    args.options[arg] = "";
                } else if (i + 1 < argc) {
                    args.options[arg] = argv[++i];
                } else {
                    std::cerr << "morvadel-cli " << command.name << ": " << TerminalSafe(arg)
                              << " needs a value\n";
                    return Usage(command);
                }
            } else {
                args.positional.push_back(arg);
            }
        }
        try {
            return command.run(args);
        } catch (const std::exception& error) {
            // What the desktop program's top-level handler would show in a box.
            std::cerr << error.what() << std::endl;
            return kFailed;
        }
    }
    if (HoldsEveryCommand()) {
        std::cerr << "morvadel-cli: unknown command " << TerminalSafe(name) << "\n";
        PrintUsage();
        return kUsage;
    }
    return CommandElsewhere(argc, argv);
}
