// morvadel-cli's command line as a user or a script may give it: the input is the
// arguments, split at NUL bytes. Every command on files runs for real in a scratch folder
// with its own registry and desktop folders; arguments naming anything outside it (a
// "/" or "..") are not run. Checks: no crash and no exception out of the program (the
// sanitizers), and the exit status is one of 0, 1 and 2.

#include "cli/Cli.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

int MorvadelCliMain(int argc, char** argv);

namespace morvadel::cli {

// The stand-ins for cli/ProgramFiles.cpp: nothing to set up, and a command line for
// the device program is answered as a usage error instead of an exec.
std::shared_ptr<void> StartProgram(int&, char**) { return nullptr; }
int CommandElsewhere(int, char**) { return kUsage; }

} // namespace morvadel::cli

namespace {

void Prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    char name[] = "/tmp/morvadel-fuzz-cli-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    namespace fs = std::filesystem;
    fs::current_path(name);
    for (const char* dir : {"registry", "data", "config", "tmp"}) fs::create_directories(dir);
    ::setenv("MORVADEL_REGISTRY_DIR", (fs::path(name) / "registry").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (fs::path(name) / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (fs::path(name) / "config").c_str(), 1);
    ::setenv("TMPDIR", (fs::path(name) / "tmp").c_str(), 1);
    ::setenv("PATH", "/nonexistent", 1);   // no desktop database tools
    // A sound for the commands to read: 16-bit mono PCM, 200 samples.
    std::vector<std::uint8_t> wav;
    auto put = [&wav](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const std::uint32_t samples = 200;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put(36 + samples * 2, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put(samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i) put(i * 97, 2);
    if (FILE* out = std::fopen("a.wav", "wb")) {
        std::fwrite(wav.data(), 1, wav.size(), out);
        std::fclose(out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Prepare();
    std::vector<std::string> args{"morvadel-cli"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 0) args.push_back(current);
    if (args.size() > 24) return 0;
    for (const auto& arg : args)
        if (&arg != &args[0] && (arg.find('/') != std::string::npos || arg.find("..") != std::string::npos)) return 0;
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status = MorvadelCliMain(static_cast<int>(args.size()), argv.data());
    if (status < 0 || status > 2) std::abort();
    return 0;
}
