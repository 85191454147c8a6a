#pragma once
// End-to-end transfers: fzsim and morvadel-cli as real processes over a real JACK
// server (scripts/test-services), each test in its own folder with its own port names.

#include "tools/fzsim/Options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvadel::testing {

namespace fs = std::filesystem;

struct ProcessResult {
    int status = -1;          // exit status; -1 when killed or not started
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

//! Runs a program with arguments and extra NAME=VALUE environment entries, its output
//! captured; killed after timeout.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const fs::path& workDir, std::chrono::seconds timeout,
                         const std::vector<std::string>& env = {});

//! One line of fzsim's log: microseconds since its start and "in ..." or "out ...".
struct LoggedMessage {
    long long us = 0;
    std::string text;
};

//! One fzsim process with its own port names, log and save folder.
class FzSimProcess {
public:
    FzSimProcess(const fs::path& dir, const std::string& name);
    ~FzSimProcess();
    //! Starts fzsim with these options and waits until its ports are open.
    void Start(const std::vector<std::string>& options);
    //! SIGTERM, then waits; true when it ended on its own with status 0.
    bool Stop();

    const std::string& InPort() const { return inPort_; }
    const std::string& OutPort() const { return outPort_; }
    //! The memory fzsim was started with, rebuilt from the same options.
    const fzsim::Options& Options() const { return options_; }
    //! The messages in the log, in order; notes dropped.
    std::vector<LoggedMessage> Messages() const;
    //! Only the texts of Messages().
    std::vector<std::string> MessageTexts() const;
    fs::path SaveDir() const { return dir_ / "fzsim-saved"; }
    fs::path LogFile() const { return dir_ / "fzsim.log"; }

private:
    fs::path dir_;
    std::string name_;
    pid_t pid_ = -1;
    std::string inPort_, outPort_;
    fzsim::Options options_;
};

//! A message that one side sent while the other listened and that the other never got,
//! found by comparing fzsim's log with morvadel-cli's MIDI log; empty when none.
//! JACK drops MIDI when its clients miss a period (an xrun under heavy load).
std::string LostInTransit(const fs::path& fzLog, const fs::path& cliLog);

//! One exchange between fzsim and morvadel-cli.
struct Exchange {
    ProcessResult result;
    std::unique_ptr<FzSimProcess> fz;   // the fzsim of the run that counted
    int runs = 0;
};

//! Starts fzsim with fzOptions, runs morvadel-cli with cliArgs(fzsim) in dir, stops
//! fzsim. A run in which JACK lost a message, or refused the program a client, says
//! nothing about the program: it is repeated, after beforeRun(), up to three runs in
//! all, and reported.
Exchange RunExchange(const fs::path& dir, const std::vector<std::string>& fzOptions,
                     const std::function<std::vector<std::string>(const FzSimProcess&)>& cliArgs,
                     const std::function<void()>& beforeRun = {});

//! Skips the test (or fails it under CI=true) when no JACK server was started.
bool JackAvailable();

//! A fresh folder for the running test.
fs::path TestFolder();
//! Removes a folder made by TestFolder, and its parent once that is empty.
void RemoveTestFolder(const fs::path& dir);
//! A port name part unique to the running test and process.
std::string UniqueName();

std::vector<std::uint8_t> ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes);
//! The hex form fzsim logs: "F0 44 02 00 70 72 F7".
std::string Hex(const std::vector<std::uint8_t>& bytes);

//! The file a receiver writes for this dump: its bytes with the file header at 999..1015.
std::vector<std::uint8_t> ExpectedFile(const fzsim::Dump& dump);

//! morvadel-cli with arguments, run in workDir, with its temporary folder inside it;
//! its MIDI traffic is logged to midiLog when given.
ProcessResult RunCli(const std::vector<std::string>& args, const fs::path& workDir,
                     std::chrono::seconds timeout = std::chrono::seconds(60),
                     const fs::path& midiLog = {});

} // namespace morvadel::testing

#define REQUIRE_JACK()                                      \
    do {                                                    \
        if (!::morvadel::testing::JackAvailable()) {        \
            if (::testing::Test::HasFailure()) return;      \
            GTEST_SKIP() << "MORVADEL_TEST_JACK is not set"; \
        }                                                   \
    } while (0)
