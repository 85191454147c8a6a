#pragma once
// fzsim, the virtual FZ, as a process of its own on the JACK server that
// scripts/test-services starts: its port names, its log and the dumps it stored.

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tools/fzsim/Options.h"

#include <string>
#include <vector>

namespace morvadel::testing {

//! One line of fzsim's log: microseconds since its start and "in ..." or "out ...".
struct LoggedMessage {
    long long us = 0;
    std::string text;
};

//! One fzsim with ports of its own name; its files go to dir.
class FzSimProcess {
public:
    FzSimProcess(const fs::path& dir, const std::string& name);
    ~FzSimProcess();
    //! Starts fzsim with these options and waits until its ports are open; a fatal
    //! failure of the test when it cannot.
    void Start(const std::vector<std::string>& options);
    //! SIGTERM, then waits; true when it ended on its own with status 0.
    bool Stop();

    //! fzsim's input port, which the program writes to, and its output port.
    const std::string& InPort() const { return inPort_; }
    const std::string& OutPort() const { return outPort_; }
    //! The options fzsim was started with, parsed as fzsim parses them: its memory.
    const fzsim::Options& Options() const { return options_; }
    //! The messages in the log, in order; notes dropped.
    std::vector<LoggedMessage> Messages() const;
    //! Only the texts of Messages().
    std::vector<std::string> MessageTexts() const;
    //! The messages fzsim got, without the "in " in front.
    std::vector<std::string> Incoming() const;
    fs::path SaveDir() const { return dir_ / "fzsim-saved"; }
    fs::path LogFile() const { return dir_ / "fzsim.log"; }
    //! What fzsim wrote to stderr.
    std::string ErrText() const { return ReadText(dir_ / "fzsim.err"); }

private:
    fs::path dir_;
    std::string name_;
    BackgroundProcess process_;
    std::string inPort_, outPort_;
    fzsim::Options options_;
};

} // namespace morvadel::testing
