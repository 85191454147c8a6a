// Conversion speed and peak memory of our handlers beside SoX on the same inputs, in
// the same run. Every conversion, ours and SoX's, runs in a fresh child process, timed
// from fork to exit, with its peak resident size from wait4.
//
//   audio_convert_bench [--runs N] [--megabytes M] [--dir DIR]
//   audio_convert_bench --convert IN OUT     (one conversion through the format tables)
//   audio_convert_bench --idle               (the resident size of a process that does nothing)

#include "audio/Audio.h"
#include "audio/WavUnit.h"
#include "platform/testing/RecordingHost.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace morvadel;

std::string Extension(const std::string& name) {
    const std::string ext = fs::path(name).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

int ConvertOne(const std::string& in, const std::string& out) {
    RegisterSoundFormats();
    testing::RecordingHost host;
    const int load = FindLoadFormat(Extension(in));
    const int save = FindSaveFormat(Extension(out));
    if (load < 0 || save < 0) return 2;
    TAudioInfo info;
    SampleBuffer samples;
    if (!LoadFormats[load].Handler(in, info, samples, host)) return 1;
    if (!SaveFormats[save].Handler(out, info, samples.get(), host)) {
        for (const auto& m : host.messages) std::fprintf(stderr, "%s\n", m.c_str());
        return 1;
    }
    return 0;
}

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time over all threads
    long maxRssKb = 0;
    bool ok = false;
};

Measure RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    m.cpuSeconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
    m.maxRssKb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

struct Summary {
    double medianSeconds = 0;
    double minSeconds = 0;
    double medianCpuSeconds = 0;
    long maxRssKb = 0;
};

void Check(const Measure& m, const std::vector<std::string>& args) {
    if (m.ok) return;
    std::fprintf(stderr, "failed:");
    for (const auto& a : args) std::fprintf(stderr, " %s", a.c_str());
    std::fprintf(stderr, "\n");
    std::exit(1);
}

Summary Summarise(std::vector<double> times, std::vector<double> cpuTimes, long maxRssKb) {
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    return {times[times.size() / 2], times.front(), cpuTimes[cpuTimes.size() / 2], maxRssKb};
}

// Runs a and b alternately, so that load from elsewhere on the machine falls on both.
std::pair<Summary, Summary> Alternate(const std::vector<std::string>& a, const std::string& aOut,
                                      const std::vector<std::string>& b, const std::string& bOut,
                                      int runs) {
    std::vector<double> aTimes, bTimes, aCpu, bCpu;
    long aRss = 0, bRss = 0;
    for (int i = 0; i < runs; ++i) {
        fs::remove(aOut);
        const Measure ma = RunChild(a);
        Check(ma, a);
        fs::remove(bOut);
        const Measure mb = RunChild(b);
        Check(mb, b);
        aTimes.push_back(ma.seconds);
        bTimes.push_back(mb.seconds);
        aCpu.push_back(ma.cpuSeconds);
        bCpu.push_back(mb.cpuSeconds);
        aRss = std::max(aRss, ma.maxRssKb);
        bRss = std::max(bRss, mb.maxRssKb);
    }
    return {Summarise(aTimes, aCpu, aRss), Summarise(bTimes, bCpu, bRss)};
}

// A 16-bit signal with some of everything: two tones and a little noise.
void WriteInput(const std::string& name, std::int32_t channels, std::int32_t rate, std::int64_t frames) {
    const auto count = static_cast<std::int32_t>(frames * channels);
    SampleBuffer samples = AllocateSamples(static_cast<std::size_t>(count) * 2);
    std::uint32_t noise = 1;
    for (std::int32_t i = 0; i < count; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i / channels) / rate;
        const double v = 12000 * std::sin(2 * M_PI * 440 * t) + 6000 * std::sin(2 * M_PI * 1234.5 * t) +
                         static_cast<double>(static_cast<std::int32_t>(noise >> 20) - 2048);
        const auto s = static_cast<std::int16_t>(std::lround(v));
        samples[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
        samples[2 * i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
    }
    testing::RecordingHost host;
    if (!SaveWave(name, {1, channels, rate, 16, 0, count, "", ""}, samples.get(), host)) std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--convert") == 0) return ConvertOne(argv[2], argv[3]);
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) return 0;

    int runs = 7;
    double megabytes = 50;
    std::string dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
    }
    const bool ownDir = dir.empty();
    if (ownDir) {
        std::string pattern = (fs::temp_directory_path() / "morvadel-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        dir = pattern;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    auto path = [&](const char* name) { return dir + "/" + name; };

    const auto frames = static_cast<std::int64_t>(megabytes * 1024 * 1024 / 4);
    const double bigBytes = static_cast<double>(frames) * 4;
    WriteInput(path("big.wav"), 2, 44100, frames);
    WriteInput(path("tx.wav"), 1, 50000, 262016);
    if (std::system(("sox -D '" + path("big.wav") + "' '" + path("big.aiff") + "'").c_str()) != 0) {
        std::fprintf(stderr, "sox is needed for the baseline\n");
        return 1;
    }

    struct Case {
        const char* name;
        std::string in, ours, soxOut;
        std::vector<std::string> soxArgs;
        double dataBytes;
    };
    const std::vector<Case> cases = {
        {"WAV -> FZ voice (SoX: to 16-bit mono WAV)", path("big.wav"), path("ours.fzv"), path("sox-mono.wav"),
         {"sox", "-V1", "-D", path("big.wav"), "-b", "16", "-c", "1", path("sox-mono.wav")}, bigBytes},
        {"WAV -> WAV", path("big.wav"), path("ours.wav"), path("sox.wav"),
         {"sox", "-V1", "-D", path("big.wav"), path("sox.wav")}, bigBytes},
        {"AIFF -> WAV", path("big.aiff"), path("ours-aiff.wav"), path("sox-aiff.wav"),
         {"sox", "-V1", "-D", path("big.aiff"), path("sox-aiff.wav")}, bigBytes},
        {"WAV -> TX16W (262016 samples)", path("tx.wav"), path("ours.txw"), path("sox.txw"),
         {"sox", "-V1", "-D", path("tx.wav"), path("sox.txw")}, 262016.0 * 2},
    };

    const auto [idle, idleSox] = Alternate({self, "--idle"}, "", {"sox", "--version"}, "", runs);
    std::printf("input: %.1f MB of 16-bit stereo 44100 Hz samples (%lld frames); %d runs each, alternating\n",
                bigBytes / 1048576, static_cast<long long>(frames), runs);
    std::printf("process start alone: ours %.4f s, %ld KB; sox --version %.4f s\n\n", idle.medianSeconds,
                idle.maxRssKb, idleSox.medianSeconds);
    std::printf("%-46s %8s %8s %8s %8s %8s %8s %8s %8s %8s %9s\n", "conversion", "ours med", "sox med",
                "speedup", "ours min", "sox min", "speedup", "ours cpu", "sox cpu", "ours MB", "ours/data");
    for (const Case& c : cases) {
        const auto [ours, sox] = Alternate({self, "--convert", c.in, c.ours}, c.ours, c.soxArgs, c.soxOut, runs);
        const double netData = static_cast<double>(ours.maxRssKb - idle.maxRssKb) * 1024 / c.dataBytes;
        std::printf("%-46s %8.4f %8.4f %7.1fx %8.4f %8.4f %7.1fx %8.4f %8.4f %8.1f %8.2fx\n", c.name,
                    ours.medianSeconds, sox.medianSeconds, sox.medianSeconds / ours.medianSeconds, ours.minSeconds,
                    sox.minSeconds, sox.minSeconds / ours.minSeconds, ours.medianCpuSeconds,
                    sox.medianCpuSeconds, static_cast<double>(ours.maxRssKb) / 1024, netData);
        std::printf("%-46s %8s %8s %8s %8s %8s %8s %8s %8s %8.1f\n", "", "", "", "", "", "", "", "", "sox MB",
                    static_cast<double>(sox.maxRssKb) / 1024);
    }
    std::printf("\ncpu: median user and system time of the process, over all its threads\n");
    std::printf("ours/data: peak resident size above the idle process, over the input's sample bytes\n");
    if (ownDir) fs::remove_all(dir);
    return 0;
}
