#pragma once
// Programs the tests run: to their end with their output captured, or in the
// background (a recorder, fzsim) until the test stops them. A child dies with the
// test process, so that a crashed test leaves nothing running.

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace morvadel::testing {

struct ProcessOptions {
    std::filesystem::path workDir = {};         // empty: the test's own
    //! "NAME=VALUE" sets or replaces a variable, "NAME" removes it; the rest is inherited.
    std::vector<std::string> env = {};
    std::chrono::milliseconds timeout = std::chrono::seconds(60);   // then it is killed
};

struct ProcessResult {
    int status = -1;          // exit status; -1 when it did not start, was killed or timed out
    int signal = 0;           // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
    //! "exit status 1", "killed by signal 11", "timed out after 60000 ms", with stderr.
    std::string Describe() const;
};

//! Runs argv[0] (looked up in PATH when it has no '/') with the other arguments and
//! waits for it and for its output to end.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

//! A program running in the background; its output goes to files. The destructor
//! kills it if it still runs.
class BackgroundProcess {
public:
    BackgroundProcess() = default;
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    //! Starts it with stdin from /dev/null; false when it could not start.
    bool Start(const std::vector<std::string>& argv, const std::filesystem::path& outFile,
               const std::filesystem::path& errFile, const ProcessOptions& options = {});
    bool Running();
    void Signal(int signal) const;
    //! Its exit status once it has ended within timeout; -1 when it is still running
    //! (it keeps running), was killed by a signal, or was never started.
    int Wait(std::chrono::milliseconds timeout);
    //! SIGTERM, then waits up to grace and kills it; its exit status, -1 when it had to be killed.
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

} // namespace morvadel::testing
