// Time from process start to the first paint of the main window, beside a bare Qt
// window as the baseline, both measured in the same run in alternating order, and their
// ratio; then the time until the work held back until after the paint has run.
// Usage: startup_bench PROBE MINIMAL_PROBE [RUNS [OTHER_PROBE]]   (RUNS defaults to 10)
// PROBE runs the program's start-up ("morvadel"); MINIMAL_PROBE is linked to Qt Widgets
// only, so the baseline pays for no library of the program. OTHER_PROBE, a probe of
// another build, runs in the same rounds for an A/B comparison.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from spawning the probe to its "painted" line and to its "ready" line (the
// minimal probe has none); negative on failure.
struct Times {
    double painted = -1;
    double ready = -1;
};

Times Measure(const char* probe, const char* mode = nullptr) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The MIDI and sound libraries talk on stderr when a service is missing.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* args[] = {const_cast<char*>(probe), const_cast<char*>(mode), nullptr};   // mode may end it
    pid_t pid = 0;
    const auto start = Clock::now();
    int failed = posix_spawn(&pid, probe, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        return {};
    }
    std::string text;
    char buffer[64];
    Times times;
    auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
        if (times.painted < 0 && text.find("painted\n") != std::string::npos) times.painted = since();
        if (text.find("ready\n") != std::string::npos) {
            times.ready = since();
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return times;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: startup_bench PROBE MINIMAL_PROBE [RUNS [OTHER_PROBE]]\n", stderr);
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    const char* other = argc > 4 ? argv[4] : nullptr;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A first start: no stored settings.
    char registry[] = "/tmp/morvadel-bench-XXXXXX";
    if (!mkdtemp(registry)) return 1;
    setenv("MORVADEL_REGISTRY_DIR", registry, 1);

    std::vector<double> minimal, morvadel, ready, otherPainted, otherReady;
    Measure(argv[2]);   // warm the file cache for all
    Measure(argv[1], "morvadel");
    if (other) Measure(other, "morvadel");
    for (int i = 0; i < runs; ++i) {
        const Times a = Measure(argv[2]);
        const Times b = Measure(argv[1], "morvadel");
        const Times c = other ? Measure(other, "morvadel") : Times{0, 0};
        if (a.painted < 0 || b.painted < 0 || b.ready < 0 || c.painted < 0 || c.ready < 0) {
            std::fprintf(stderr, "startup_bench: a probe did not report its first paint\n");
            return 1;
        }
        minimal.push_back(a.painted);
        morvadel.push_back(b.painted);
        ready.push_back(b.ready);
        otherPainted.push_back(c.painted);
        otherReady.push_back(c.ready);
    }
    rmdir(registry);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* api = std::getenv("MORVADEL_MIDI_API");
    std::printf("start-up to first paint, median of %d runs (platform %s, MIDI API %s, JACK server %s)\n", runs,
                platform ? platform : "default", api ? api : "default",
                std::getenv("MORVADEL_TEST_JACK") ? "running" : "not started");
    std::printf("  minimal Qt window           : %8.1f ms\n", Median(minimal));
    std::printf("  morvadel                    : %8.1f ms\n", Median(morvadel));
    std::printf("  ratio                       : %8.2f   (aim: 1.5 or less)\n", Median(morvadel) / Median(minimal));
    std::printf("  morvadel, MIDI lists filled : %8.1f ms\n", Median(ready));
    if (other) {
        std::printf("  other probe                 : %8.1f ms\n", Median(otherPainted));
        std::printf("  other probe, ratio          : %8.2f\n", Median(otherPainted) / Median(minimal));
        std::printf("  other probe, lists filled   : %8.1f ms\n", Median(otherReady));
    }
    return 0;
}
