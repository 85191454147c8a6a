// morvadel-cli bank OUT IN...: a bank dump (.fzb), or a full dump holding one bank (.fzf),
// built from FZ voice files and sound files, each voice on a key range of its own.

#include "audio/DumpVoices.h"
#include "audio/HandlerFiles.h"
#include "audio/Resample.h"
#include "audio/Sound.h"
#include "cli/Cli.h"
#include "cli/VoiceArgs.h"
#include "fz/DumpFileHeader.h"
#include "platform/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>

#include <unistd.h>

namespace morvadel::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kBankUsage =
    "bank OUT IN... [--name NAME] [--keys spread|unity] [--resample | --rate HZ] [--memory 1|2]";

// Prints the problem, then the usage. The Command is made just for that, so its run pointer can be
// null.
int BankUsage(const std::string& problem) {
    std::cerr << "morvadel-cli bank: " << problem << "\n";
    return Usage(Command{"bank", kBankUsage, {"--resample"}, nullptr});
}

//! The bytes of a voice file, as many as its header names; empty when the file is no
//! voice file (otherDump tells whether it is another dump).
std::vector<std::uint8_t> ReadVoiceFile(const std::string& path, bool& otherDump) {
    // Reads in two steps: the first part, to learn the type and size from the header, then the
    // whole voice from the start.
    InputFile file(path);
    std::vector<std::uint8_t> bytes(fz::kFileHeaderEnd);
    // Cut to what was really read. A file too short for a header counts as no voice file.
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    const auto header = bytes.size() >= fz::kFileHeaderEnd ? fz::ParseFileHeader(bytes.data() + fz::kFileHeaderOffset)
                                                           : std::nullopt;
    otherDump = header && header->dumpType != fz::kDumpVoice;
    if (!header || header->dumpType != fz::kDumpVoice) return {};
    // The voice takes waveSize + 1 blocks, so a waveSize of 8 gives 9 blocks. Bytes after them are
    // dropped, and a shorter file limits the size. 1ull keeps the sum and product in 64 bits.
    const std::uint64_t size = std::min<std::uint64_t>(file.Size(), (header->waveSize + 1ull) * fz::kBlockSize);
    bytes.resize(static_cast<std::size_t>(size));
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// For a file just converted, where the kind of dump needs no telling; empty if it is no voice
// file.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    bool otherDump = false;
    return ReadVoiceFile(path, otherDump);
}

//! A sound file converted as Convert does into a voice file in this user's private
//! temporary folder, named after the file; its bytes.
std::vector<std::uint8_t> SoundToVoice(const std::string& file, const VoiceOptions& options) {
    const std::string dir = PrivateTempDir();
    if (dir.empty()) throw DumpError("The temporary folder cannot be used");
    std::random_device random;
    // The folder name is joined as it is, so it must end in a separator. The process id and random
    // number keep runs at the same time from sharing a file.
    const std::string voice = dir + "bank-" + std::to_string(::getpid()) + "-" + std::to_string(random()) + ".fzv";
    // Deletes the temporary file on every way out, also when the conversion throws. The bytes are
    // read before the destructor runs, and the error code keeps it from throwing.
    struct Remove {
        std::string path;
        ~Remove() {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } remove{voice};
    CliHost host;
    // Answers the conversion's input boxes with the file name without folder and extension: "kick"
    // for kick.wav.
    host.inputAnswer = fs::path(file).stem().string();
    VoiceOptions convert = options;
    convert.memorySamples = 0;   // the whole bank is checked against the memory
    const HandlerResult saved = ConvertSoundFile(SoundFormats(), file, voice, host, convert);
    // The exception is caught in RunBank, which reports it with the name of the input.
    if (!saved) throw DumpError(saved.Text(kCouldNotSaveText));
    return ReadAll(voice);
}

// Checks the options and the type of OUT before reading inputs, then collects the voices in
// argument order, and opens OUT last. A bad input therefore ends the command with OUT untouched.
int RunBank(const Args& args) {
    if (args.positional.size() < 2) return BankUsage("OUT and at least one IN are needed");
    if (!OnlyTheseOptions(args, {"--name", "--keys", "--resample", "--rate", "--memory"}))
        return BankUsage("unknown option");
    std::string problem;
    const std::optional<VoiceOptions> options = ParseVoiceOptions(args, true, problem);
    if (!options) return BankUsage(problem);
    BankBuild build;
    build.memorySamples = options->memorySamples;
    if (auto name = args.Get("--name")) build.name = *name;
    if (auto keys = args.Get("--keys")) {
        if (*keys != "spread" && *keys != "unity") return BankUsage("--keys is spread or unity");
        build.unityKeys = *keys == "unity";
    }
    const std::string out = args.positional[0];
    // The extension is compared in upper case; it alone decides between a bank and a full dump.
    const std::string type = FileExtension(out);
    if (type != "FZB" && type != "FZF") return BankUsage("OUT must end in .fzb (bank) or .fzf (full dump)");
    build.fullDump = type == "FZF";

    std::vector<std::vector<std::uint8_t>> voices;
    // Starts at 1, since the first positional argument is OUT.
    for (std::size_t i = 1; i < args.positional.size(); ++i) {
        const std::string& in = args.positional[i];
        std::error_code ec;
        if (!fs::is_regular_file(in, ec)) {
            std::cerr << "File not found: '" << in << "'" << std::endl;
            return kFailed;
        }
        try {
            bool otherDump = false;
            std::vector<std::uint8_t> bytes = ReadVoiceFile(in, otherDump);
            // Three cases: a voice file is taken as it is, another kind of dump is refused, and a
            // file without a valid header is treated as a sound file and converted.
            if (!bytes.empty()) {
                voices.push_back(std::move(bytes));
            } else if (otherDump) {
                std::cerr << "'" << in << "' is a dump of more than one voice; a bank is built from voices" << std::endl;
                return kFailed;
            } else {
                voices.push_back(SoundToVoice(in, *options));
            }
        } catch (const std::exception& error) {
            std::cerr << "Cannot take '" << in << "': " << error.what() << std::endl;
            return kFailed;
        }
    }
    try {
        // The dump is built in memory before OUT is opened, so a build that throws does not touch
        // an existing file.
        const std::vector<std::uint8_t> dump = BuildBankDump(voices, build);
        OutputFile file(out);
        // Evaluated left to right: Commit is reached only after a complete write, and the first
        // step to fail leads to the error text.
        if (!file.IsOpen() || !file.Write(dump.data(), dump.size()) || !file.Commit()) {
            std::cerr << FileErrorText("Could not write file", out, file.ErrorCode()) << std::endl;
            return kFailed;
        }
    } catch (const std::exception& error) {
        std::cerr << "Cannot build '" << out << "': " << error.what() << std::endl;
        return kFailed;
    }
    return kOk;
}

} // namespace

// --resample is listed as a flag, so the argument after it is not taken as its value; the other
// options do take one.
MORVADEL_CLI_COMMAND("bank", kBankUsage, {"--resample"}, &RunBank);

} // namespace morvadel::cli
