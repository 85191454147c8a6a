// morvadel-cli receive against fzsim over JACK, stopped and watched: SIGINT mid-dump ends
// the receive as a failure does (fzsim gets the error message, the completed voice stays,
// exit 130); the progress on a terminal is one line redrawn in place; a stderr that nobody
// reads never holds the transfer up.

#include "Harness.h"

#include "transfer/TransferEngine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

extern char** environ;

namespace morvadel::testing {
namespace {

using namespace std::chrono_literals;

enum class Stderr { kTerminal, kUnreadPipe };

struct StderrRun {
    int status = -1;        // exit status; -1 when killed at the timeout
    std::string err;        // what reached the terminal (kTerminal)
};

//! Runs argv with stderr on a pseudo-terminal (read here) or on a one-page pipe that nobody
//! reads; stdout goes to /dev/null. Killed after timeout.
StderrRun RunWithStderr(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                        Stderr mode, std::chrono::milliseconds timeout = 60s) {
    int readEnd = -1, writeEnd = -1;
    if (mode == Stderr::kTerminal) {
        if (::openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr) != 0) return {};
    } else {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        readEnd = fds[0];
        writeEnd = fds[1];
        // The smallest pipe, filled before the program starts: every write it makes to
        // stderr would wait for a reader.
        ::fcntl(writeEnd, F_SETPIPE_SZ, 4096);
        ::fcntl(writeEnd, F_SETFL, O_NONBLOCK);
        const std::string page(4096, '.');
        while (::write(writeEnd, page.data(), page.size()) > 0) {}
        ::fcntl(writeEnd, F_SETFL, 0);
    }
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args, env;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envText) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(writeEnd, STDERR_FILENO);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(writeEnd);
    StderrRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (mode == Stderr::kTerminal) {
            pollfd in{readEnd, POLLIN, 0};
            if (::poll(&in, 1, 20) > 0) {
                char buffer[4096];
                ssize_t n = ::read(readEnd, buffer, sizeof buffer);
                if (n > 0) run.err.append(buffer, static_cast<std::size_t>(n));
            }
        } else {
            std::this_thread::sleep_for(20ms);   // the pipe is never read
        }
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    if (mode == Stderr::kTerminal) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;)
            run.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(readEnd);
    return run;
}

class StopTest : public ::testing::Test {
protected:
    void SetUp() override { MORVADEL_REQUIRE_JACK(); }

    std::vector<std::string> ReceiveArgs(const FzSimProcess& fz, std::vector<std::string> options) const {
        std::vector<std::string> argv{MORVADEL_CLI_PATH, "receive"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"--in", fz.OutPort(), "--out", fz.InPort(), "--dir", target_.string()});
        return argv;
    }

    //! Runs attempt(runDir, midiLog) in a fresh folder until JACK lost no message on the
    //! way, up to kMaxRuns times (as the other transfer tests do); the folder of the run
    //! that counted, or empty when every run was lossy.
    fs::path UntilNothingLost(const std::function<fs::path(const fs::path& runDir, const fs::path& midiLog)>& attempt) {
        for (int run = 1; run <= kMaxRuns; ++run) {
            // A folder of its own for every attempt of the test: fzsim's ready file of an
            // earlier attempt would otherwise make the next one start before its fzsim runs.
            const fs::path runDir = dir_ / ("run-" + std::to_string(++attempts_));
            target_ = runDir / "received";
            fs::create_directories(target_);
            const fs::path midiLog = runDir / "cli-midi.log";
            const fs::path fzLog = attempt(runDir, midiLog);
            std::string lost = stall_.empty() ? LostInTransit(fzLog, midiLog) : stall_;
            stall_.clear();
            if (const std::string refusal = JackRefusal(programErr_); !refusal.empty())
                lost = "the JACK server refused the program a client (" + refusal + ")";
            programErr_.clear();
            if (lost.empty()) return runDir;
            std::cerr << "run " << run << " does not count: " << lost << "\n";
            if (run < kMaxRuns) PauseAfterLossyRun(run);
        }
        ADD_FAILURE() << "no run without a fault of the MIDI service";
        return {};
    }

    //! What the attempt's program printed on stderr, for the JACK refusal check.
    std::string programErr_;
    //! Set by the attempt from StopFzSim: the JACK server stalled at the end.
    std::string stall_;
    int attempts_ = 0;
    TempFolder folder_{"stop"};
    fs::path dir_ = folder_.Path(), target_;
};

//! An fzsim name of its own for each attempt: while the previous fzsim unregisters,
//! JACK would give a new client of the same name another one, and the program would
//! look for ports that are going.
std::string AttemptName([[maybe_unused]] const fs::path& runDir) {
    static int attempts = 0;
    return UniqueName() + "-" + std::to_string(++attempts);
}

TEST_F(StopTest, SigintMidReceiveTellsTheFzKeepsTheCompletedVoiceAndExits130) {
    std::unique_ptr<FzSimProcess> fz;
    int status = -1;
    const fs::path runDir = UntilNothingLost([&](const fs::path& dir, const fs::path& midiLog) {
        fz = std::make_unique<FzSimProcess>(dir, AttemptName(dir));
        // The second voice takes about 15 s at wire speed: the signal comes well inside it.
        fz->Start({"--wire-speed", "--voice", "1=ONE:1", "--voice", "2=LONG:20"});
        BackgroundProcess cli;
        EXPECT_TRUE(cli.Start(ReceiveArgs(*fz, {"--type", "voice", "--from", "1", "--to", "2"}), dir / "cli.out",
                              dir / "cli.err",
                              {.workDir = dir, .env = {"TMPDIR=" + dir.string(), "MORVADEL_MIDI_LOG=" + midiLog.string(), "MORVADEL_MIDI_DEBUG=1"}}));
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(target_ / "ONE.fzv") && cli.Running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(1500ms);   // into the second voice's blocks
        cli.Signal(SIGINT);
        status = cli.Wait(20s);
        programErr_ = ReadText(dir / "cli.err");
        stall_ = StopFzSim(*fz);
        return fz->LogFile();
    });
    ASSERT_FALSE(runDir.empty());
    const fs::path one = target_ / "ONE.fzv";
    const std::string err = ReadText(runDir / "cli.err");
    ASSERT_TRUE(fs::exists(one)) << err;

    EXPECT_EQ(status, 130);
    EXPECT_NE(err.find(std::string(kCancelledMessage) + "\nThe dump completed before is kept: '" + one.string() + "'."),
              std::string::npos)
        << err;
    // The FZ was told: the program's last message to it is the error message.
    const std::vector<std::string> incoming = fz->Incoming();
    ASSERT_FALSE(incoming.empty());
    EXPECT_EQ(incoming.back(), "F0 44 02 00 70 73 F7");
    EXPECT_GT(std::count_if(incoming.begin(), incoming.end(),
                            [](const std::string& m) { return m == "F0 44 02 00 70 72 F7"; }),
              1 + 32 + 16);   // acknowledges: all of the first voice (K = 2), some of the second
    // The completed voice is whole; the incomplete one is gone; stdout names what was kept.
    EXPECT_EQ(FileNames(target_), std::vector<std::string>{"ONE.fzv"});
    EXPECT_TRUE(FileHolds(one, fzsim::DumpFileBytes(*fz->Options().memory.voices[0])));
    EXPECT_EQ(ReadText(runDir / "cli.out"), one.string() + "\n");
}

//! receive --type voice of fzsim's voice PIANO (K = 8, at wire speed) with stderr as given.
struct Received {
    StderrRun run;
    std::unique_ptr<FzSimProcess> fz;
};

TEST_F(StopTest, OnATerminalTheProgressIsOneLineRedrawnInPlace) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "--quiet" : "progress");
        Received got;
        ASSERT_FALSE(UntilNothingLost([&](const fs::path& dir, const fs::path& midiLog) {
                         got.fz = std::make_unique<FzSimProcess>(dir, AttemptName(dir));
                         got.fz->Start({"--wire-speed", "--voice", "1=PIANO:7", "--current-voice", "1"});
                         std::vector<std::string> options{"--type", "voice"};
                         if (quiet) options.push_back("--quiet");
                         got.run = RunWithStderr(ReceiveArgs(*got.fz, options),
                                                 {"TMPDIR=" + dir.string(), "MORVADEL_MIDI_LOG=" + midiLog.string(), "MORVADEL_MIDI_DEBUG=1"},
                                                 Stderr::kTerminal);
                         stall_ = StopFzSim(*got.fz);
                         programErr_ = got.run.err;
                         return got.fz->LogFile();
                     }).empty());
        const StderrRun& run = got.run;
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(FileHolds(target_ / "PIANO.fzv", fzsim::DumpFileBytes(*got.fz->Options().memory.voices[0])));
        if (quiet) {
            EXPECT_EQ(run.err, std::string(kRemoteModeReminder) + "\r\n");   // the messages only
            continue;
        }
        // Redrawn in place: carriage return and erase line, a bar, kB of the total and
        // percent; none of the status line's texts on lines of their own.
        EXPECT_NE(run.err.find("\r\033[K["), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("] 8 of 8 kB, 100%"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("kB left"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Received PIANO.fzv, 8 kB in "), std::string::npos) << run.err;
    }
}

TEST_F(StopTest, AStderrNobodyReadsNeverHoldsTheTransferUp) {
    Received got;
    ASSERT_FALSE(UntilNothingLost([&](const fs::path& dir, const fs::path& midiLog) {
                     got.fz = std::make_unique<FzSimProcess>(dir, AttemptName(dir));
                     got.fz->Start({"--wire-speed", "--voice", "1=BIG:7", "--current-voice", "1"});
                     got.run = RunWithStderr(ReceiveArgs(*got.fz, {"--type", "voice"}),
                                             {"TMPDIR=" + dir.string(), "MORVADEL_MIDI_LOG=" + midiLog.string(), "MORVADEL_MIDI_DEBUG=1"},
                                             Stderr::kUnreadPipe, 60s);
                     stall_ = StopFzSim(*got.fz);
                     programErr_ = got.run.err;
                     return got.fz->LogFile();
                 }).empty());
    EXPECT_EQ(got.run.status, 0);
    EXPECT_TRUE(FileHolds(target_ / "BIG.fzv", fzsim::DumpFileBytes(*got.fz->Options().memory.voices[0])));
}

} // namespace
} // namespace morvadel::testing
