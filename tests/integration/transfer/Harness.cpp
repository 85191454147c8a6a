/*
 * Runs morvadel-cli against an fzsim process and decides whether a run says anything about the
 * program or was spoilt by the MIDI service. RunExchange starts fzsim, runs the program and stops
 * fzsim, and only then compares the two logs, which are complete once both processes have ended.
 * StopFzSim, LostInTransit and JackRefusal each give the reason a run does not count as text, with
 * empty meaning no objection. A run with a reason is repeated under a new folder and port name
 * until the limit is reached.
 */
#include "Harness.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

namespace morvadel::testing {

ProcessResult RunCli(const std::vector<std::string>& args, const fs::path& workDir,
                     std::chrono::seconds timeout, const fs::path& midiLog,
                     const std::vector<std::string>& extraEnv) {
    // Each test has its own temporary folder, so no two sends share a temporary voice.
    fs::path tmp = workDir / "tmp";
    fs::create_directories(tmp);
    std::vector<std::string> env{"TMPDIR=" + tmp.string()};
    if (!midiLog.empty()) env.push_back("MORVADEL_MIDI_LOG=" + midiLog.string());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> argv{MORVADEL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, {.workDir = workDir, .env = env, .timeout = timeout});
}

namespace {

struct LogLine {
    long long us = 0;
    std::string text;   // "in F0 ...", "out F0 ...", "# open in", ...
};

// A line is a time in microseconds, a blank and the text: "1500 out F0" gives 1500 and "out F0".
// Lines without a blank or without a number in front are skipped, so stray output does not spoil
// the comparison.
std::vector<LogLine> ReadLog(const fs::path& path) {
    std::vector<LogLine> lines;
    std::istringstream in(ReadText(path));
    for (std::string line; std::getline(in, line);) {
        auto space = line.find(' ');
        if (space == std::string::npos) continue;
        try {
            lines.push_back({std::stoll(line.substr(0, space)), line.substr(space + 1)});
        } catch (const std::exception&) {
        }
    }
    return lines;
}

// Messages the sender logged with prefix `sent` between from and to (microseconds) must
// all be in the receiver's `got` lines, in order.
std::string Missing(const std::vector<LogLine>& sender, const std::string& sent,
                    const std::vector<LogLine>& receiver, const std::string& got, long long from,
                    long long to, const char* direction) {
    std::vector<std::string> received;
    for (const auto& l : receiver)
        if (l.text.rfind(got, 0) == 0) received.push_back(l.text.substr(got.size()));
    // Index behind the last match, which keeps the order. If A B C was sent and A C received, A
    // moves it to 1, B is not found and leaves it there, and C still matches at 1; only B is
    // missing.
    std::size_t next = 0;
    for (const auto& l : sender) {
        if (l.text.rfind(sent, 0) != 0) continue;
        std::string bytes = l.text.substr(sent.size());
        auto found = std::find(received.begin() + static_cast<std::ptrdiff_t>(std::min(next, received.size())),
                               received.end(), bytes);
        if (found != received.end()) {
            next = static_cast<std::size_t>(found - received.begin()) + 1;
            continue;
        }
        // Messages outside the time window are matched like the others, so that they use up their
        // received copies, but their loss is not reported.
        if (l.us >= from && l.us <= to)
            return std::string("JACK lost a message ") + direction + ": " + bytes.substr(0, 40);
    }
    return {};
}

// A message the receiver got more often than the sender sent it: JACK delivered it twice.
std::string Duplicated(const std::vector<LogLine>& sender, const std::string& sent,
                       const std::vector<LogLine>& receiver, const std::string& got, const char* direction) {
    // Sent messages count up and received ones down, whatever their order. One sent and two
    // received go 1, 0, -1, and the -1 is reported; a message the sender never logged starts at 0
    // and is reported too.
    std::map<std::string, int> copies;
    for (const auto& l : sender)
        if (l.text.rfind(sent, 0) == 0) ++copies[l.text.substr(sent.size())];
    for (const auto& l : receiver)
        if (l.text.rfind(got, 0) == 0 && --copies[l.text.substr(got.size())] < 0)
            return std::string("JACK delivered a message twice ") + direction + ": " +
                   l.text.substr(got.size(), 40);
    return {};
}

} // namespace

std::string LostInTransit(const fs::path& fzLog, const fs::path& cliLog) {
    auto fz = ReadLog(fzLog);
    auto cli = ReadLog(cliLog);
    long long openIn = -1, closeIn = -1;
    for (const auto& l : cli) {
        if (l.text == "# open in") openIn = l.us;
        if (l.text == "# close in") closeIn = l.us;
    }
    // The program never opened its input, so there was no listening time in which a message could
    // be lost.
    if (openIn < 0) return {};
    // Without a logged close, the window stays open to the end of the log.
    if (closeIn < 0) closeIn = std::numeric_limits<long long>::max();
    // A message sent in the last 50 ms before the program closed its input may still
    // have been on its way.
    std::string lost = Missing(fz, "out ", cli, "in ", openIn, closeIn - 50000, "fzsim -> program");
    if (lost.empty())
        lost = Missing(cli, "out ", fz, "in ", std::numeric_limits<long long>::min(),
                       std::numeric_limits<long long>::max(), "program -> fzsim");
    if (lost.empty()) lost = Duplicated(cli, "out ", fz, "in ", "program -> fzsim");
    if (lost.empty()) lost = Duplicated(fz, "out ", cli, "in ", "fzsim -> program");
    return lost;
}

std::string JackRefusal(const std::string& programErr) {
    std::istringstream lines(programErr);
    for (std::string line; std::getline(lines, line);) {
        // RtMidi says so too when its own client could not be opened.
        if (line.rfind("rtmidi: ", 0) == 0 && line.find("JACK server") != std::string::npos) return line;
        // libjack also prints harmless messages with this prefix, so a line counts only if it
        // contains one of the failure words as well.
        if (line.rfind("jack: ", 0) != 0) continue;
        for (const char* failure : {"Cannot", "cannot", "not running", "error", "fail"})
            if (line.find(failure) != std::string::npos) return line;
    }
    return {};
}

// The wait grows with the run: 2, 4, 6 and 8 seconds after the first four. With five runs at most,
// that adds up to 20 seconds.
void PauseAfterLossyRun(int run) { std::this_thread::sleep_for(std::chrono::seconds(2 * run)); }

std::string StopFzSim(FzSimProcess& fz) {
    if (fz.Stop()) return {};
    // fzsim gives up closing its ports when the JACK server stops answering.
    if (fz.ErrText().find("did not close in time") != std::string::npos)
        return "the JACK server stalled while fzsim closed its ports";
    // The empty result keeps RunExchange from repeating the run on this account; the failure is
    // already recorded, and another run would not take it back.
    ADD_FAILURE() << "fzsim did not end cleanly: " << fz.ErrText();
    return {};
}

Exchange RunExchange(const fs::path& dir, const std::vector<std::string>& fzOptions,
                     const std::function<std::vector<std::string>(const FzSimProcess&)>& cliArgs,
                     const std::function<void()>& beforeRun) {
    Exchange exchange;
    for (exchange.runs = 1;; ++exchange.runs) {
        // Only the logs and fzsim get a folder for each run. The program works in dir itself, so
        // its files from a spoilt run are still there in the next one unless beforeRun clears
        // them.
        fs::path runDir = dir / ("run-" + std::to_string(exchange.runs));
        fs::create_directories(runDir);
        if (beforeRun) beforeRun();
        // The new process object is built before the old one is destroyed, so the run number in
        // the name keeps their ports apart.
        exchange.fz = std::make_unique<FzSimProcess>(runDir, UniqueName() + "-" + std::to_string(exchange.runs));
        exchange.fz->Start(fzOptions);
        // A fatal assertion inside Start leaves only Start, so it has to be asked for here before
        // the program is run against an fzsim that is not up.
        if (::testing::Test::HasFatalFailure()) return exchange;
        fs::path midiLog = runDir / "cli-midi.log";
        // libjack's own messages show when the server refused the program a client.
        exchange.result = RunCli(cliArgs(*exchange.fz), dir, std::chrono::seconds(60), midiLog,
                                 {"MORVADEL_MIDI_DEBUG=1"});
        std::string lost = StopFzSim(*exchange.fz);
        if (lost.empty()) lost = LostInTransit(exchange.fz->LogFile(), midiLog);
        // Replaces a reason found earlier, since a refused client explains what else went wrong in
        // the run.
        if (std::string refusal = JackRefusal(exchange.result.err); !refusal.empty())
            lost = "the JACK server refused the program a client (" + refusal + ")";
        // The program's own status is not looked at: a run that failed without a fault of the MIDI
        // service is returned for the test to judge.
        if (lost.empty()) return exchange;
        std::cerr << "run " << exchange.runs << " does not count: " << lost << "\n";
        if (exchange.runs == kMaxRuns) {
            ADD_FAILURE() << "no run without a fault of the MIDI service; the last: " << lost;
            return exchange;
        }
        PauseAfterLossyRun(exchange.runs);
    }
}

std::string UniqueName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? info->name() : "test";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    // The end of the name is kept because in tests with parameters it holds the part that differs.
    // The process number then separates test programs running at the same time.
    if (name.size() > 24) name = name.substr(name.size() - 24);
    return name + "-" + std::to_string(::getpid());
}

} // namespace morvadel::testing
