#include "tests/integration/playback/PlaybackSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <soxr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvadel::testing {

namespace {

constexpr float kOnsetLevel = 0.01f;

std::vector<float> Resample(const std::vector<float>& in, int from, int to) {
    if (from == to || in.empty()) return in;
    std::size_t outLen = static_cast<std::size_t>(std::llround(in.size() * static_cast<double>(to) / from));
    std::vector<float> out(outLen);
    std::size_t done = 0;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(), outLen,
                                      &done, &io, &quality, nullptr);
    if (error) ADD_FAILURE() << "soxr: " << error;
    out.resize(done);
    return out;
}

std::ptrdiff_t FirstAbove(const std::vector<float>& x, float level) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > level) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

//! Normalised correlation of ref[from, to) with rec shifted by offset; 0 for silence.
double CorrelationAt(const std::vector<float>& rec, const std::vector<float>& ref, std::ptrdiff_t offset,
                     std::size_t from, std::size_t to) {
    double cr = 0, cc = 0, rr = 0;
    for (std::size_t i = from; i < to; ++i) {
        std::ptrdiff_t j = offset + static_cast<std::ptrdiff_t>(i);
        double c = (j >= 0 && j < static_cast<std::ptrdiff_t>(rec.size())) ? rec[static_cast<std::size_t>(j)] : 0.0;
        cr += c * ref[i];
        cc += c * c;
        rr += static_cast<double>(ref[i]) * ref[i];
    }
    return (cc > 0 && rr > 0) ? cr / std::sqrt(cc * rr) : 0.0;
}

bool ReadWav(const std::string& file, int& rate, int& channels, std::vector<std::vector<float>>& out) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t p) { return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | std::uint32_t(b[p + 3]) << 24; };
    auto u16 = [&](std::size_t p) { return static_cast<unsigned>(b[p] | b[p + 1] << 8); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    std::size_t pos = 12;
    int bits = 0;
    while (pos + 8 <= b.size()) {
        std::uint32_t size = u32(pos + 4);
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && pos + 24 <= b.size()) {
            channels = static_cast<int>(u16(pos + 10));
            rate = static_cast<int>(u32(pos + 12));
            bits = static_cast<int>(u16(pos + 22));
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            // parec may leave the size unset; take what is there.
            std::size_t avail = b.size() - pos - 8;
            std::size_t n = (size == 0 || size > avail) ? avail : size;
            if (bits != 16 || channels <= 0) return false;
            std::size_t frames = n / (2 * static_cast<std::size_t>(channels));
            out.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
            for (std::size_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c) {
                    std::size_t p = pos + 8 + (f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * 2;
                    out[static_cast<std::size_t>(c)][f] = static_cast<std::int16_t>(u16(p)) / 32768.0f;
                }
            return true;
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}

std::atomic<int> sinkCounter{0};

std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

//! Starts a program that dies with the test process, so that a crashed test leaves no
//! recorder behind; its output goes to log.
pid_t SpawnChild(std::vector<std::string> args, const std::string& log, const std::string& errLog) {
    std::string program = FindProgram(args[0]);
    if (program.empty()) return -1;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    // Only async-signal-safe calls between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int errFd = errLog == log ? fd : open(errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(fd >= 0 ? fd : null, 1);
    dup2(errFd >= 0 ? errFd : null, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
}

} // namespace

bool PulseAvailable() {
    const char* v = std::getenv("MORVADEL_TEST_PULSE");
    return v && *v && std::string(v) != "0";
}

bool InCi() {
    const char* v = std::getenv("CI");
    return v && std::string(v) == "true";
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

TempFolder::TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/morvadel-playback-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) path_ = buffer.data();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

PrivateSink::PrivateSink() {
    name_ = "morvadel_pb_" + std::to_string(getpid()) + "_" + std::to_string(sinkCounter++);
    std::string out;
    int rc = RunProgram({"pactl", "load-module", "module-null-sink", "sink_name=" + name_,
                         "sink_properties=device.description=" + name_, "rate=44100", "channels=2",
                         "norewinds=1"},
                        &out);
    if (rc == 0) module_ = std::atoi(out.c_str());
}

PrivateSink::~PrivateSink() {
    if (module_ >= 0) RunProgram({"pactl", "unload-module", std::to_string(module_)});
}

Capture::Capture(const std::string& sink, const std::string& file) : file_(file) {
    std::vector<std::string> args = {"parec",        "-d",         sink + ".monitor", "--latency-msec=20",
                                     "--format=s16le", "--rate=44100", "--channels=2",   "--file-format=wav",
                                     file};
    pid_ = SpawnChild(args, file + ".log", file + ".log");
    if (pid_ < 0) return;
    // Recording has begun once the file holds more than its header.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat st {};
        if (stat(file_.c_str(), &st) == 0 && st.st_size > 44 + 4 * 441) {
            started_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Capture::~Capture() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void Capture::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    if (!ReadWav(file_, rate, channels, samples)) ADD_FAILURE() << "could not read the recording " << file_;
}

TestSound MakeSweep(int rate, int channels, int bits, double seconds) {
    TestSound s;
    s.rate = rate;
    s.channels = channels;
    s.bits = bits;
    std::size_t frames = static_cast<std::size_t>(std::llround(seconds * rate));
    s.reference.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
    const double f0 = 200, f1 = 3000;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double phase = 2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * seconds));
        double v[2] = {0.5 * std::sin(phase), 0.4 * std::sin(2 * M_PI * 440 * t)};
        for (int c = 0; c < channels; ++c) {
            float x = static_cast<float>(v[c]);
            if (bits == 8) {
                auto u = static_cast<std::uint8_t>(std::clamp(std::lrint(x * 128) + 128, 0L, 255L));
                s.bytes.push_back(u);
                x = (u - 128) / 128.0f;
            } else {
                auto w = static_cast<std::int16_t>(std::lrint(x * 32767));
                s.bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
                s.bytes.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
                x = w / 32768.0f;
            }
            s.reference[static_cast<std::size_t>(c)][i] = x;
        }
    }
    return s;
}

std::string Match::Describe() const {
    std::ostringstream os;
    os << "correlation " << correlation << ", tail " << tailCorrelation << ", gain " << gainDb
       << " dB, starts at " << startSeconds << " s, after the end " << afterRms << " rms"
       << (whole ? "" : ", NOT WHOLE");
    return os.str();
}

Match Compare(const std::vector<float>& recorded, int recordedRate, const std::vector<float>& reference,
              int referenceRate) {
    Match m;
    std::vector<float> ref = Resample(reference, referenceRate, recordedRate);
    std::ptrdiff_t recOnset = FirstAbove(recorded, kOnsetLevel);
    std::ptrdiff_t refOnset = FirstAbove(ref, kOnsetLevel);
    if (recOnset < 0 || refOnset < 0 || ref.empty()) return m;
    std::ptrdiff_t guess = recOnset - refOnset;
    std::ptrdiff_t best = guess;
    for (std::ptrdiff_t off = guess - 64; off <= guess + 64; ++off) {
        double c = CorrelationAt(recorded, ref, off, 0, ref.size());
        if (c > m.correlation) {
            m.correlation = c;
            best = off;
        }
    }
    m.tailCorrelation = CorrelationAt(recorded, ref, best, ref.size() - ref.size() / 10, ref.size());
    double cc = 0, rr = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        std::ptrdiff_t j = best + static_cast<std::ptrdiff_t>(i);
        double c = (j >= 0 && j < static_cast<std::ptrdiff_t>(recorded.size())) ? recorded[static_cast<std::size_t>(j)] : 0.0;
        cc += c * c;
        rr += static_cast<double>(ref[i]) * ref[i];
    }
    m.gainDb = (cc > 0 && rr > 0) ? 10 * std::log10(cc / rr) : -1000;
    m.startSeconds = static_cast<double>(best) / recordedRate;
    m.whole = best >= 0 && best + static_cast<std::ptrdiff_t>(ref.size()) <= static_cast<std::ptrdiff_t>(recorded.size());
    std::size_t from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, best + static_cast<std::ptrdiff_t>(ref.size())))
                       + static_cast<std::size_t>(recordedRate / 100);
    std::size_t to = std::min(recorded.size(), from + static_cast<std::size_t>(recordedRate / 5));
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(recorded[i]) * recorded[i];
    m.afterRms = to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
    return m;
}

double PeakCorrelation(const std::vector<float>& recorded, int recordedRate, const std::vector<float>& reference,
                       int referenceRate, double aroundSeconds, double searchSeconds) {
    std::vector<float> ref = Resample(reference, referenceRate, recordedRate);
    auto centre = static_cast<std::ptrdiff_t>(aroundSeconds * recordedRate);
    auto span = static_cast<std::ptrdiff_t>(searchSeconds * recordedRate);
    double peak = 0;
    // Every 4th offset is close enough for a sweep that starts at 200 Hz.
    for (std::ptrdiff_t off = centre - span; off <= centre + span; off += 4)
        peak = std::max(peak, std::fabs(CorrelationAt(recorded, ref, off, 0, ref.size())));
    return peak;
}

void WriteWav(const std::string& file, const TestSound& sound) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](std::uint32_t v) { for (int i = 0; i < 2; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    std::uint32_t size = static_cast<std::uint32_t>(sound.bytes.size());
    std::uint32_t align = static_cast<std::uint32_t>(sound.channels * sound.bits / 8);
    out.write("RIFF", 4);
    u32(36 + size + (size & 1));
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint32_t>(sound.channels));
    u32(static_cast<std::uint32_t>(sound.rate));
    u32(static_cast<std::uint32_t>(sound.rate) * align);
    u16(align);
    u16(static_cast<std::uint32_t>(sound.bits));
    out.write("data", 4);
    u32(size);
    out.write(reinterpret_cast<const char*>(sound.bytes.data()), static_cast<std::streamsize>(size));
    if (size & 1) out.put('\0');
}

int RunProgram(const std::vector<std::string>& argvIn, std::string* out, std::string* err) {
    TempFolder folder;
    std::string outFile = folder / "out", errFile = folder / "err";
    std::vector<std::string> args = argvIn;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = ReadText(outFile);
    if (err) *err = ReadText(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Program::Program(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile)
    : pid_(SpawnChild(argv, outFile, errFile)) {}

Program::~Program() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void Program::Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
}

int Program::Wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int WaveOutNumber(const std::string& portsOutput, const std::string& name) {
    std::istringstream lines(portsOutput);
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Wave out:") {
            inSection = true;
        } else if (line == "MIDI in:" || line == "MIDI out:") {
            inSection = false;
        } else if (inSection) {
            auto colon = line.find(": ");
            if (colon != std::string::npos && line.substr(colon + 2) == name) return std::stoi(line.substr(0, colon));
        }
    }
    return -1;
}

} // namespace morvadel::testing
