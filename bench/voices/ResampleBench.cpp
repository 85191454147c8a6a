// Resampling as whole processes: `morvadel-cli convert in.wav out.fzv --resample` (60 s of
// stereo 44.1 kHz to a 36 kHz mono voice, libsoxr at very high quality) beside `sox in.wav
// -r 36000 -c 1 out.wav rate -v` on the same file, taken in turns in the same run. Median
// milliseconds and the largest peak resident memory of each side.
// Usage: resample_bench MORVADEL_CLI [RUNS]   (RUNS defaults to 9)
// The goals: no slower than SoX, under 32 MB.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Measured {
    double ms = -1;
    long peakKb = 0;
};

//! Time from spawn to exit and the child's peak resident memory; ms < 0 when it failed.
Measured Run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), usage.ru_maxrss};
}

void Put16(std::ofstream& out, std::uint32_t v) {
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out.write(b, 2);
}
void Put32(std::ofstream& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

//! 60 s of stereo 44.1 kHz 16-bit: a slow sweep on the left, a chord on the right.
void WriteInput(const fs::path& path) {
    constexpr std::uint32_t kRate = 44100;
    constexpr std::uint32_t kFrames = 60 * kRate;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    Put32(out, 36 + kFrames * 4);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, kRate);
    Put32(out, kRate * 4);
    Put16(out, 4);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, kFrames * 4);
    std::vector<char> block;
    block.reserve(kFrames * 4);
    double phase = 0;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2 * std::numbers::pi * (50 + 300 * t) / kRate;
        const auto l = static_cast<std::int16_t>(12000 * std::sin(phase));
        const auto r = static_cast<std::int16_t>(4000 * (std::sin(2 * std::numbers::pi * 261.6 * t) +
                                                         std::sin(2 * std::numbers::pi * 329.6 * t) +
                                                         std::sin(2 * std::numbers::pi * 392.0 * t)));
        for (std::int16_t v : {l, r}) {
            block.push_back(static_cast<char>(v));
            block.push_back(static_cast<char>(static_cast<std::uint16_t>(v) >> 8));
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: resample_bench MORVADEL_CLI [RUNS]\n");
        return 2;
    }
    const std::string cli = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const fs::path dir = fs::temp_directory_path() / ("morvadel-resample-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string in = (dir / "in.wav").string();
    // Written by a child: a spawned program's peak memory counts the memory of the process
    // it was spawned from, so this one stays small.
    if (const pid_t writer = fork(); writer == 0) {
        WriteInput(in);
        _exit(0);
    } else {
        int status = 0;
        waitpid(writer, &status, 0);
    }

    std::vector<double> ours, sox;
    long oursPeak = 0, soxPeak = 0;
    bool failed = false;
    for (int i = 0; i < runs; ++i) {
        const Measured a = Run({cli, "convert", in, (dir / "out.fzv").string(), "--resample"});
        const Measured b = Run({"sox", in, "-r", "36000", "-c", "1", (dir / "out.wav").string(), "rate", "-v"});
        if (a.ms < 0 || b.ms < 0) {
            failed = true;
            break;
        }
        ours.push_back(a.ms);
        sox.push_back(b.ms);
        oursPeak = std::max(oursPeak, a.peakKb);
        soxPeak = std::max(soxPeak, b.peakKb);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (failed) {
        std::fprintf(stderr, "a run failed (morvadel-cli convert --resample or sox)\n");
        return 1;
    }
    std::printf("60 s stereo 44.1 kHz WAV -> 36 kHz mono, %d runs, medians\n", runs);
    std::printf("%-36s %10s %12s\n", "", "ms", "peak MB");
    std::printf("%-36s %10.1f %12.1f\n", "morvadel-cli convert --resample", Median(ours), oursPeak / 1024.0);
    std::printf("%-36s %10.1f %12.1f\n", "sox -r 36000 -c 1 rate -v", Median(sox), soxPeak / 1024.0);
    std::printf("ratio (ours / sox): %.2f\n", Median(ours) / Median(sox));
    return 0;
}
