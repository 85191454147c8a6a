// morvadel-cli: the same operations as the desktop program, for scripts and for
// machines without a display.

#include "cli/Cli.h"
#include "cli/TerminalText.h"
#include "packaging/Version.h"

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

void PrintUsage() {
    std::cerr << "usage:\n";
    for (const auto& command : Table()) std::cerr << "  morvadel-cli " << command.usage << "\n";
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

// Messages hold names and paths from outside: they reach the terminal as plain text.
void CliHost::ShowMessage(const std::string& text) {
    std::cerr << TerminalSafe(text, /*keepNewlines=*/true) << std::endl;
}

std::string CliHost::InputBox(const std::string&, const std::string&, const std::string& preset) {
    return inputAnswer.value_or(preset);
}

bool CliHost::ConfirmYesNo(const std::string& text) {
    std::cerr << text << " yes" << std::endl;
    return true;
}

void CliHost::SetStatus(const std::string& text) { std::cerr << TerminalSafe(text) << std::endl; }

} // namespace morvadel::cli

int main(int argc, char** argv) {
    using namespace morvadel::cli;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "morvadel-cli " MORVADEL_VERSION "\n";
        return kOk;
    }
    if (argc < 2) return CommandElsewhere(argc, argv);
    const auto program = StartProgram(argc, argv);
    std::string name = argv[1];
    for (const auto& command : Table()) {
        if (name != command.name) continue;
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
    return CommandElsewhere(argc, argv);
}
