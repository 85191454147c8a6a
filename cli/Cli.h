#pragma once
// morvadel-cli: one source file per command, each registering itself with
// MORVADEL_CLI_COMMAND. Exit status: 0 success, 1 failed or refused, 2 usage error.

#include "platform/Host.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace morvadel::cli {

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

//! Positional arguments and --name value / --flag options of one command line.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;   // "--to" -> "5"; flags map to ""
    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> Get(const std::string& name) const;
};

struct Command {
    const char* name;
    const char* usage;              // shown after "morvadel-cli "
    std::vector<std::string> flags; // options that take no value
    int (*run)(const Args& args);
};

//! Adds a command to the table; returns true so it can initialise a static.
bool Register(const Command& command);

//! A host that prints messages and status texts to stderr, one per line, answers
//! input boxes with a preset answer, and Yes/No questions with yes.
class CliHost : public Host {
public:
    void ShowMessage(const std::string& text) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override;
    bool ConfirmYesNo(const std::string& text) override;
    void SetStatus(const std::string& text) override;
    void SetBusy(bool) override {}

    std::optional<std::string> inputAnswer;   // answers every input box when set
    //! Takes the status texts in place of printing them, one a line (a transfer's progress).
    std::function<void(const std::string& text)> onStatus;
    //! Runs before a message or question is printed (clears a progress line on a terminal).
    std::function<void()> beforeMessage;
};

//! How long a message waits for a reader of a full stderr before it is dropped: a program
//! whose stderr nobody reads still ends.
constexpr int kMessageWaitMs = 2000;
//! Writes text to stderr, waiting at most waitMs for room (0: only when there is room now);
//! false when it was dropped. Never blocks longer, whoever holds the other end.
bool WriteStderr(const std::string& text, int waitMs);

//! Prints "usage: morvadel-cli ..." for the command to stderr and returns kUsage.
int Usage(const Command& command);
//! Prints the usage of every command in the table to stderr.
void PrintUsage();
//! The same to out (stdout for --help).
void PrintUsageTo(std::ostream& out);

// The two programs differ here (cli/ProgramFiles.cpp, cli/ProgramDevices.cpp): morvadel-cli
// holds the commands on files and loads no device library; morvadel-cli-devices holds
// every command, with Qt's event loop, and runs in morvadel-cli's place for the others.

//! Sets the process up before a command runs; what it returns lives until the command ends.
std::shared_ptr<void> StartProgram(int& argc, char** argv);
//! Handles a command line without a command of this program's table.
int CommandElsewhere(int argc, char** argv);

} // namespace morvadel::cli

#define MORVADEL_CLI_CONCAT2(a, b) a##b
#define MORVADEL_CLI_CONCAT(a, b) MORVADEL_CLI_CONCAT2(a, b)
#define MORVADEL_CLI_COMMAND(...) \
    static const bool MORVADEL_CLI_CONCAT(registered_, __LINE__) = \
        ::morvadel::cli::Register(::morvadel::cli::Command{__VA_ARGS__})
