// morvadel-cli disk as whole processes on a well-filled image: `disk list`, `disk
// extract` of each of its files, and `disk add` of a 1 MB voice to an empty image,
// beside `morvadel-cli --version` (start-up alone), `cp` of the image and a copy flushed
// to the disk (the add flushes the new image before it renames it), all in the same run.
// Medians in milliseconds.
// Usage: disk_bench MORVADEL_CLI [RUNS]   (RUNS defaults to 25)
// The goals: list and each extraction under 20 ms; the add under 2 x the cp.

#include "fz/Disk.h"
#include "fz/DiskDump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace morvadel::fz;
using Clock = std::chrono::steady_clock;

//! Milliseconds the process took from spawn to exit; negative when it failed.
double Run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return b;
}

//! A voice dump file of 1 + waves blocks named name.
std::vector<std::uint8_t> VoiceDump(const std::string& name, int waves, unsigned seed) {
    auto b = Pattern(static_cast<std::size_t>(1 + waves) * kBlockSize, seed);
    PutName(b.data() + 0xB2, name);
    DumpFileHeader header{kDumpVoice, 0, 1, static_cast<std::int16_t>(1 + waves), static_cast<std::uint16_t>(waves)};
    PutFileHeader(b, header);
    return b;
}

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: disk_bench MORVADEL_CLI [RUNS]\n", stderr);
        return 2;
    }
    const std::string cli = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 25;
    char folder[] = "/tmp/morvadel-disk-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const fs::path dir = folder;

    // A well-filled disk: 40 voices of 1 to 40 wave blocks, a bank, a full dump, an effect.
    DiskImage image = DiskImage::Format(*MakeDiskName("BENCH"));
    for (int i = 0; i < 40; ++i) {
        auto dump = VoiceDump("VOICE " + std::to_string(i + 1), 1 + i % 40, static_cast<unsigned>(i));
        DiskContent c = DumpFileToDiskContent(dump, "");
        image.Add(c.name, c.type, c.counts, c.blocks);
    }
    auto bank = Pattern(3 * kBlockSize, 7);
    image.Add(*MakeDiskName("BANK"), kDumpBank, {1, 4, 1}, bank);
    auto full = Pattern(120 * kBlockSize, 8);
    image.Add(*MakeDiskName(kFullDumpFileName), kDumpFull, {1, 8, 117}, full);
    image.Add(*MakeDiskName("EFFECT"), kDumpEffect, {0, 0, 0}, Pattern(kBlockSize, 9));
    const fs::path filled = dir / "filled.img";
    WriteDiskImage(filled.string(), image);
    const std::vector<DiskFile> files = image.Files();

    const fs::path empty = dir / "empty.img", target = dir / "target.img", copy = dir / "copy.img";
    WriteDiskImage(empty.string(), DiskImage::Format(*MakeDiskName("EMPTY")));
    const fs::path voice = dir / "big.fzv";
    Write(voice, VoiceDump("BIG VOICE", 1023, 3));   // 1,048,576 bytes

    std::vector<double> version, list, extract, extractWorst, add, cp, cpFlushed, truth;
    bool failed = false;
    for (int r = 0; r < runs; ++r) {
        auto timed = [&](std::vector<double>& into, const std::vector<std::string>& command) {
            double ms = Run(command);
            if (ms < 0) {
                std::fprintf(stderr, "failed: %s ...\n", command[0].c_str());
                failed = true;
            }
            into.push_back(ms);
        };
        timed(truth, {"/bin/true"});
        timed(version, {cli, "--version"});
        timed(list, {cli, "disk", "list", filled.string()});
        std::vector<double> each;
        for (const DiskFile& f : files) {
            const std::string ext = f.type == kDumpFull ? ".fzf" : f.type == kDumpBank ? ".fzb" : f.type == kDumpEffect ? ".fze" : ".fzv";
            timed(each, {cli, "disk", "extract", filled.string(), std::to_string(f.number), (dir / ("out" + ext)).string()});
        }
        extract.push_back(Median(each));
        extractWorst.push_back(*std::max_element(each.begin(), each.end()));
        // The add starts from an empty image each time; cp copies the same image.
        fs::copy_file(empty, target, fs::copy_options::overwrite_existing);
        if (r % 2 == 0) {
            timed(add, {cli, "disk", "add", target.string(), voice.string()});
            timed(cp, {"cp", empty.string(), copy.string()});
        } else {
            timed(cp, {"cp", empty.string(), copy.string()});
            timed(add, {cli, "disk", "add", target.string(), voice.string()});
        }
        // A copy that waits for the disk as the add does before its rename.
        timed(cpFlushed, {"dd", "if=" + empty.string(), "of=" + copy.string(), "bs=1M", "conv=fsync", "status=none"});
    }

    struct statfs fsInfo {};
    statfs(folder, &fsInfo);
    std::printf("morvadel-cli disk, %d runs, median ms (folder %s%s)\n", runs, folder,
                fsInfo.f_type == 0x01021994 ? ", tmpfs" : "");
    std::printf("  /bin/true                         %7.2f\n", Median(truth));
    std::printf("  morvadel-cli --version (start-up) %7.2f\n", Median(version));
    std::printf("  disk list (%zu files)              %7.2f   goal < 20\n", files.size(), Median(list));
    std::printf("  disk extract, each of %zu files    %7.2f   (slowest file, median of runs %.2f)   goal < 20\n",
                files.size(), Median(extract), Median(extractWorst));
    std::printf("  disk add of a 1 MB voice          %7.2f   goal < 2 x cp = %.2f\n", Median(add), 2 * Median(cp));
    std::printf("  cp of the image                   %7.2f\n", Median(cp));
    std::printf("  dd conv=fsync of the image        %7.2f   (a copy flushed to the disk)\n", Median(cpFlushed));
    fs::remove_all(dir);
    return failed ? 1 : 0;
}
