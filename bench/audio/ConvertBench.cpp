// Conversion speed and peak memory of `morvadel-cli convert` beside SoX and cp on the same
// inputs, in the same run. Every conversion runs as a whole process of its own, timed from
// fork to exit, with its peak resident size from wait4; the three take turns, so that load
// from elsewhere on the machine falls on all of them.
//
//   audio_convert_bench [--cli PATH] [--sizes 1,10,100,500] [--runs N] [--dir DIR]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef MORVADEL_CLI
#define MORVADEL_CLI "morvadel-cli"
#endif

namespace {

namespace fs = std::filesystem;

struct Measure {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;  // exit status, or -1 when the process did not exit normally
};

Measure RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.maxRssKb = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

struct Side {
    Side(std::vector<std::string> a, std::string o, int e = 0) : args(std::move(a)), out(std::move(o)), expected(e) {}
    std::vector<std::string> args;
    std::string out;   // removed before every run
    int expected;      // exit status a run must end with
    std::vector<double> times;
    long maxRssKb = 0;
    double Median() const {
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
};

void Run(Side& side) {
    if (!side.out.empty()) fs::remove(side.out);
    const Measure m = RunChild(side.args);
    if (m.status != side.expected) {
        std::fprintf(stderr, "exit status %d, not %d:", m.status, side.expected);
        for (const auto& a : side.args) std::fprintf(stderr, " %s", a.c_str());
        std::fprintf(stderr, "\n");
        std::exit(1);
    }
    side.times.push_back(m.seconds);
    side.maxRssKb = std::max(side.maxRssKb, m.maxRssKb);
}

// A 16-bit signal with some of everything: two tones and a little noise, written as a
// canonical WAV in slices, so that the benchmark itself needs little memory.
void WriteWav(const std::string& name, int channels, int rate, std::int64_t frames) {
    std::ofstream out(name, std::ios::binary);
    const std::uint32_t data = static_cast<std::uint32_t>(frames * channels * 2);
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    out.write("RIFF", 4);
    le(data + 36, 4);
    out.write("WAVEfmt ", 8);
    le(16, 4);
    le(1, 2);
    le(static_cast<std::uint32_t>(channels), 2);
    le(static_cast<std::uint32_t>(rate), 4);
    le(static_cast<std::uint32_t>(rate * channels * 2), 4);
    le(static_cast<std::uint32_t>(channels * 2), 2);
    le(16, 2);
    out.write("data", 4);
    le(data, 4);
    std::vector<char> slice;
    std::uint32_t noise = 1;
    for (std::int64_t f = 0; f < frames;) {
        slice.clear();
        for (int k = 0; k < 65536 && f < frames; ++k, ++f) {
            const double t = static_cast<double>(f) / rate;
            for (int c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double v = 12000 * std::sin(2 * M_PI * (440 + 110 * c) * t) +
                                 6000 * std::sin(2 * M_PI * 1234.5 * t) +
                                 static_cast<double>(static_cast<std::int32_t>(noise >> 20) - 2048);
                const auto s = static_cast<std::int16_t>(std::lround(v));
                slice.push_back(static_cast<char>(s & 0xFF));
                slice.push_back(static_cast<char>((s >> 8) & 0xFF));
            }
        }
        out.write(slice.data(), static_cast<std::streamsize>(slice.size()));
    }
}

std::vector<double> ParseSizes(const std::string& text) {
    std::vector<double> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) sizes.push_back(std::atof(item.c_str()));
    return sizes;
}

int RunsFor(double megabytes, int runs) {
    if (runs > 0) return runs;
    if (megabytes <= 2) return 15;
    if (megabytes <= 20) return 9;
    if (megabytes <= 200) return 5;
    return 3;
}

} // namespace

int main(int argc, char** argv) {
    std::string cli = MORVADEL_CLI;
    std::vector<double> sizes = {1, 10, 100, 500};
    int runs = 0;
    std::string dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cli") == 0) cli = argv[i + 1];
        else if (std::strcmp(argv[i], "--sizes") == 0) sizes = ParseSizes(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
    }
    const bool ownDir = dir.empty();
    if (ownDir) {
        std::string pattern = (fs::temp_directory_path() / "morvadel-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        dir = pattern;
    }
    auto path = [&](const std::string& name) { return dir + "/" + name; };

    // The FZ voice holds at most 32766 kB of mono samples, 64 MB of a stereo source; the
    // TX16W file 262016 samples, 512 kB of a mono source. Larger sources are refused from
    // their headers, which the rows marked "refused" time.
    constexpr double kFZLimitBytes = 32766.0 * 512 * 4;
    constexpr double kTXLimitBytes = 262016.0 * 2;

    std::printf("morvadel-cli: %s\n", cli.c_str());
    std::printf("inputs: 16-bit stereo 44100 Hz WAV, the same as AIFF (written by SoX); TX16W from 16-bit mono 50000 Hz\n");
    std::printf("times: median wall time of whole processes, fork to exit; memory: largest peak resident size\n\n");
    std::printf("%-26s %9s %6s | %9s %9s %9s | %7s %7s | %8s %8s %8s\n", "conversion", "MB", "runs", "ours s",
                "sox s", "cp s", "sox/us", "us/cp", "ours MB", "sox MB", "cp MB");

    for (const double size : sizes) {
        const auto frames = static_cast<std::int64_t>(size * 1048576 / 4);
        const std::string wav = path("in.wav");
        const std::string aiff = path("in.aiff");
        const std::string monoWav = path("mono.wav");
        WriteWav(wav, 2, 44100, frames);
        const std::string toAiff = "sox -D '" + wav + "' '" + aiff + "'";
        if (std::system(toAiff.c_str()) != 0) {
            std::fprintf(stderr, "sox is needed for the baseline\n");
            return 1;
        }
        const double fzBytes = std::min(size * 1048576, kFZLimitBytes);
        const std::string fzWav = path("fz.wav");
        WriteWav(fzWav, 2, 44100, static_cast<std::int64_t>(fzBytes / 4));
        const double txBytes = std::min(size * 1048576, kTXLimitBytes);
        WriteWav(monoWav, 1, 50000, static_cast<std::int64_t>(txBytes / 2));

        struct Case {
            std::string name;
            std::string in;
            std::string ext;
            std::vector<std::string> soxTail;  // after the input file, before the output file
            double bytes;
        };
        std::vector<Case> cases = {
            {"WAV -> FZ voice", fzWav, "fzv", {"-b", "16", "-c", "1"}, fzBytes},
            {"WAV -> WAV", wav, "wav", {}, size * 1048576},
            {"AIFF -> WAV", aiff, "wav", {}, size * 1048576},
            {"WAV -> TX16W", monoWav, "txw", {}, txBytes},
        };
        for (const Case& c : cases) {
            // SoX has no FZ voice format: its side mixes to a 16-bit mono WAV, the same work.
            const std::string soxOut = path("sox." + (c.ext == "fzv" ? std::string("wav") : c.ext));
            Side ours{{cli, "convert", c.in, path("ours." + c.ext)}, path("ours." + c.ext)};
            std::vector<std::string> soxArgs = {"sox", "-V1", "-D", c.in};
            soxArgs.insert(soxArgs.end(), c.soxTail.begin(), c.soxTail.end());
            soxArgs.push_back(soxOut);
            Side sox{soxArgs, soxOut};
            Side cp{{"cp", c.in, path("cp.out")}, path("cp.out")};
            const int n = RunsFor(c.bytes / 1048576, runs);
            for (int i = 0; i < n; ++i) {
                Run(ours);
                Run(sox);
                Run(cp);
            }
            std::printf("%-26s %9.2f %6d | %9.4f %9.4f %9.4f | %6.1fx %6.2fx | %8.1f %8.1f %8.1f\n",
                        c.name.c_str(), c.bytes / 1048576, n, ours.Median(), sox.Median(), cp.Median(),
                        sox.Median() / ours.Median(), ours.Median() / cp.Median(), ours.maxRssKb / 1024.0,
                        sox.maxRssKb / 1024.0, cp.maxRssKb / 1024.0);
        }
        // What is too long for a format is refused from the header, before any sample is read.
        struct Refusal {
            std::string name;
            std::string in;
            std::string ext;
            double limit;
        };
        for (const Refusal& r : {Refusal{"WAV -> FZ voice (refused)", wav, "fzv", kFZLimitBytes},
                                 Refusal{"WAV -> TX16W (refused)", wav, "txw", kTXLimitBytes}}) {
            if (size * 1048576 <= r.limit) continue;
            Side ours{{cli, "convert", r.in, path("refused." + r.ext)}, path("refused." + r.ext), 1};
            const int n = RunsFor(1, runs);
            for (int i = 0; i < n; ++i) Run(ours);
            std::printf("%-26s %9.2f %6d | %9.4f %9s %9s | %7s %7s | %8.1f\n", r.name.c_str(), size, n,
                        ours.Median(), "-", "-", "", "", ours.maxRssKb / 1024.0);
        }
        for (const char* name : {"in.wav", "in.aiff", "mono.wav", "fz.wav", "ours.fzv", "ours.wav", "ours.txw",
                                 "sox.wav", "sox.txw", "cp.out"})
            fs::remove(path(name));
    }
    std::printf("\nsox/us: SoX's time over ours (above 1: we are faster); us/cp: our time over cp's\n");
    if (ownDir) fs::remove_all(dir);
    return 0;
}
