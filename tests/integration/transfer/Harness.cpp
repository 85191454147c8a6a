#include "Harness.h"

#include "transfer/DumpFile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace morvadel::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const fs::path& workDir, const fs::path& out, const fs::path& err,
            const std::vector<std::string>& env = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : env)
            replaced = replaced || entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

//! Waits for pid until the deadline; its exit status, or -1 when it had to be killed.
int WaitUntil(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string Sanitize(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    return text;
}

} // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const fs::path& workDir, std::chrono::seconds timeout,
                         const std::vector<std::string>& env) {
    static std::atomic<int> counter{0};
    std::string tag = std::to_string(++counter);
    fs::path out = workDir / ("run" + tag + ".out"), err = workDir / ("run" + tag + ".err");
    ProcessResult result;
    auto start = Clock::now();
    pid_t pid = Spawn(program, args, workDir, out, err, env);
    if (pid < 0) {
        result.err = "could not start " + program;
        return result;
    }
    result.status = WaitUntil(pid, start + timeout);
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    result.out = Slurp(out);
    result.err = Slurp(err);
    return result;
}

ProcessResult RunCli(const std::vector<std::string>& args, const fs::path& workDir,
                     std::chrono::seconds timeout, const fs::path& midiLog) {
    // Each test has its own temporary folder, so no two sends share a temporary voice.
    fs::path tmp = workDir / "tmp";
    fs::create_directories(tmp);
    std::vector<std::string> env{"TMPDIR=" + tmp.string()};
    if (!midiLog.empty()) env.push_back("MORVADEL_MIDI_LOG=" + midiLog.string());
    return RunProgram(MORVADEL_CLI_PATH, args, workDir, timeout, env);
}

namespace {

struct LogLine {
    long long us = 0;
    std::string text;   // "in F0 ...", "out F0 ...", "# open in", ...
};

std::vector<LogLine> ReadLog(const fs::path& path) {
    std::vector<LogLine> lines;
    std::istringstream in(Slurp(path));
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
        if (l.us >= from && l.us <= to)
            return std::string("JACK lost a message ") + direction + ": " + bytes.substr(0, 40);
    }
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
    if (openIn < 0) return {};
    if (closeIn < 0) closeIn = std::numeric_limits<long long>::max();
    // A message sent in the last 50 ms before the program closed its input may still
    // have been on its way.
    std::string lost = Missing(fz, "out ", cli, "in ", openIn, closeIn - 50000, "fzsim -> program");
    if (lost.empty())
        lost = Missing(cli, "out ", fz, "in ", std::numeric_limits<long long>::min(),
                       std::numeric_limits<long long>::max(), "program -> fzsim");
    return lost;
}

Exchange RunExchange(const fs::path& dir, const std::vector<std::string>& fzOptions,
                     const std::function<std::vector<std::string>(const FzSimProcess&)>& cliArgs,
                     const std::function<void()>& beforeRun) {
    Exchange exchange;
    for (exchange.runs = 1;; ++exchange.runs) {
        fs::path runDir = dir / ("run-" + std::to_string(exchange.runs));
        fs::create_directories(runDir);
        if (beforeRun) beforeRun();
        exchange.fz = std::make_unique<FzSimProcess>(runDir, UniqueName() + "-" + std::to_string(exchange.runs));
        exchange.fz->Start(fzOptions);
        if (::testing::Test::HasFatalFailure()) return exchange;
        fs::path midiLog = runDir / "cli-midi.log";
        exchange.result = RunCli(cliArgs(*exchange.fz), dir, std::chrono::seconds(60), midiLog);
        bool clean = exchange.fz->Stop();
        std::string lost = LostInTransit(exchange.fz->LogFile(), midiLog);
        // fzsim gives up closing its ports when the JACK server stops answering.
        if (!clean && Slurp(runDir / "fzsim.err").find("did not close in time") != std::string::npos)
            lost = "the JACK server stalled while fzsim closed its ports";
        else
            EXPECT_TRUE(clean) << "fzsim did not end cleanly: " << Slurp(runDir / "fzsim.err");
        // fzsim's ports were listed when it got ready; a program that cannot see them
        // was refused by the JACK server (too many clients on a busy machine).
        if (exchange.result.err.find("is not installed.") != std::string::npos)
            lost = "the program's JACK client saw no fzsim port";
        if (lost.empty()) return exchange;
        std::cerr << "run " << exchange.runs << " does not count: " << lost << "\n";
        if (exchange.runs == 3) {
            ADD_FAILURE() << "no run without a fault of the MIDI service; the last: " << lost;
            return exchange;
        }
    }
}

FzSimProcess::FzSimProcess(const fs::path& dir, const std::string& name) : dir_(dir), name_(name) {
    fs::create_directories(SaveDir());
}

FzSimProcess::~FzSimProcess() {
    if (pid_ > 0) Stop();
}

void FzSimProcess::Start(const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    fs::path ready = dir_ / "fzsim.ready";
    args.insert(args.end(), {"--name", name_, "--ready-file", ready.string(), "--log",
                             (dir_ / "fzsim.log").string(), "--log-times", "--save",
                             SaveDir().string()});
    std::vector<const char*> argv{"fzsim"};
    for (auto& a : args) argv.push_back(a.c_str());
    std::string error;
    ASSERT_TRUE(fzsim::ParseOptions(static_cast<int>(argv.size()), argv.data(), options_, error)) << error;

    pid_ = Spawn(FZSIM_PATH, args, dir_, dir_ / "fzsim.out", dir_ / "fzsim.err");
    ASSERT_GT(pid_, 0);
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(ready)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            FAIL() << "fzsim ended before its ports opened: " << Slurp(dir_ / "fzsim.err");
        }
        ASSERT_LT(Clock::now(), deadline) << "fzsim did not open its ports";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::istringstream lines(Slurp(ready));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("in=", 0) == 0) inPort_ = line.substr(3);
        if (line.rfind("out=", 0) == 0) outPort_ = line.substr(4);
    }
    ASSERT_FALSE(inPort_.empty());
    ASSERT_FALSE(outPort_.empty());
}

bool FzSimProcess::Stop() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    int status = WaitUntil(pid_, Clock::now() + std::chrono::seconds(10));
    pid_ = -1;
    return status == 0;
}

std::vector<LoggedMessage> FzSimProcess::Messages() const {
    std::vector<LoggedMessage> messages;
    std::istringstream lines(Slurp(dir_ / "fzsim.log"));
    for (std::string line; std::getline(lines, line);) {
        auto space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string text = line.substr(space + 1);
        if (text.rfind("in ", 0) != 0 && text.rfind("out ", 0) != 0) continue;
        messages.push_back({std::stoll(line.substr(0, space)), text});
    }
    return messages;
}

std::vector<std::string> FzSimProcess::MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : Messages()) texts.push_back(m.text);
    return texts;
}

bool JackAvailable() {
    if (std::getenv("MORVADEL_TEST_JACK")) return true;
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") ADD_FAILURE() << "CI=true but no JACK server (MORVADEL_TEST_JACK unset)";
    return false;
}

fs::path TestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = Sanitize(std::string(info->test_suite_name()) + "." + info->name());
    fs::path base = fs::temp_directory_path() / ("morvadel-transfer-" + std::to_string(getpid()));
    fs::path dir = base / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return fs::canonical(dir);
}

void RemoveTestFolder(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove(dir.parent_path(), ec);   // fails while other tests of this process use it
}

std::string UniqueName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = Sanitize(std::string(info->name()));
    if (name.size() > 24) name = name.substr(name.size() - 24);
    return name + "-" + std::to_string(getpid());
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char hex[4];
    for (auto b : bytes) {
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", b);
        text += hex;
    }
    return text;
}

std::vector<std::uint8_t> ExpectedFile(const fzsim::Dump& dump) {
    DumpFileHeader header;
    header.dumpType = dump.dumpType;
    header.bankCount = dump.bankCount;
    header.voiceCount = dump.voiceCount;
    header.dumpSize = static_cast<std::int16_t>(DumpSizeK(dump.dumpType, dump.bankCount,
                                                          dump.voiceCount, dump.waveSize));
    header.waveSize = dump.waveSize;
    std::vector<std::uint8_t> file = dump.data;
    PutFileHeader(file, header);
    return file;
}

} // namespace morvadel::testing
