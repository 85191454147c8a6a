// morvadel-cli extract: the voices inside a full or bank dump file, one as an FZ voice
// file, WAV or TX16W sample, or all of them as WAVs with an SFZ instrument per bank.

#include "audio/DumpVoices.h"
#include "audio/Sound.h"
#include "cli/Cli.h"
#include "cli/VoiceArgs.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace morvadel::cli {

namespace {

namespace fs = std::filesystem;

// Takes voices out of a full or bank dump. RunExtract checks the arguments and reads the dump,
// then either saves the one voice asked for or lets WriteSfz save them all, followed by an
// instrument file for each bank. Voices and banks count from 0 in the code but from 1 in what the
// user types and in the bank file names. Standard exceptions thrown while reading or saving end in
// a message and kFailed.
constexpr const char* kExtractUsage = "extract DUMP N OUT | extract DUMP --sfz DIR";

int ExtractUsage(const std::string& problem) {
    std::cerr << "morvadel-cli extract: " << problem << "\n";
    return Usage(Command{"extract", kExtractUsage, {}, nullptr});
}

std::string BankFileName(const DumpVoices& dump, int bank) {
    std::string name = dump.Banks().at(static_cast<std::size_t>(bank)).name;
    // Only ASCII letters, digits and '-' are kept, so a bank name cannot bring a path separator
    // into the file name. The number in front keeps banks of the same name apart: bank 0 named
    // "Bass 1" gives "bank1_Bass_1.sfz", and one without a name "bank1.sfz".
    for (char& c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) c = '_';
    return "bank" + std::to_string(bank + 1) + (name.empty() ? "" : "_" + name) + ".sfz";
}

int WriteSfz(const DumpVoices& dump, const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Asks whether the folder is there now, rather than using create_directories' result, which is
    // false for a folder that existed before.
    if (!fs::is_directory(folder, ec)) {
        std::cerr << "Cannot create the folder '" << folder << "'" << std::endl;
        return kFailed;
    }
    CliHost host;
    // names[v] is the sample file of voice v. The list must be complete before the bank loop,
    // which passes it to SfzInstrument for every bank.
    std::vector<std::string> names;
    for (int v = 0; v < static_cast<int>(dump.Voices().size()); ++v) {
        names.push_back(SfzSampleName(dump, v));
        const HandlerResult saved = dump.SaveVoice(SoundFormats(), v, (fs::path(folder) / names.back()).string(), host);
        if (!saved) {
            host.ShowMessage(saved.Text(kCouldNotSaveText));
            return kFailed;
        }
    }
    for (int b = 0; b < static_cast<int>(dump.Banks().size()); ++b) {
        const fs::path target = fs::path(folder) / BankFileName(dump, b);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << SfzInstrument(dump, b, names);
        // Closing writes out what is still buffered, so the stream is tested only afterwards; a
        // full disk may not show before.
        out.close();
        if (!out) {
            std::cerr << "Cannot write '" << target.string() << "'" << std::endl;
            return kFailed;
        }
    }
    // Not a failure: the voices are written, and the command still returns kOk.
    if (dump.Banks().empty()) std::cerr << "The dump holds no bank: only its voices were written" << std::endl;
    return kOk;
}

int RunExtract(const Args& args) {
    const bool sfz = args.Has("--sfz");
    if (!OnlyTheseOptions(args, {"--sfz"})) return ExtractUsage("unknown option");
    // With --sfz the folder is the option's value, which leaves the dump as the only positional
    // argument.
    if (sfz ? args.positional.size() != 1 : args.positional.size() != 3)
        return ExtractUsage(sfz ? "--sfz DIR takes one DUMP" : "DUMP N OUT are needed");
    const std::string file = args.positional[0];
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        std::cerr << "File not found: '" << file << "'" << std::endl;
        return kFailed;
    }
    try {
        // An empty result means another kind of file; other read errors arrive as exceptions at
        // the handler below.
        const std::optional<DumpVoices> dump = DumpVoices::Read(file);
        if (!dump) {
            std::cerr << "'" << file << "' is no full or bank dump file" << std::endl;
            return kFailed;
        }
        if (sfz) return WriteSfz(*dump, *args.Get("--sfz"));
        const std::string& number = args.positional[1];
        const int count = static_cast<int>(dump->Voices().size());
        // Anything but one or two digits becomes 0, which the range test refuses along with a
        // typed "0". In a dump of 5 voices "5" saves index 4, while "6", "x" and "123" are
        // refused. The length limit also keeps stoi from overflowing.
        const int n = number.size() <= 2 && !number.empty() && number.find_first_not_of("0123456789") == std::string::npos
                          ? std::stoi(number)
                          : 0;
        if (n < 1 || n > count) {
            std::cerr << "The dump holds voices 1 to " << count << ", not '" << number << "'" << std::endl;
            return kFailed;
        }
        CliHost host;
        const HandlerResult saved = dump->SaveVoice(SoundFormats(), n - 1, args.positional[2], host);
        if (!saved) {
            host.ShowMessage(saved.Text(kCouldNotSaveText));
            return kFailed;
        }
        return kOk;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return kFailed;
    }
}

} // namespace

MORVADEL_CLI_COMMAND("extract", kExtractUsage, {}, &RunExtract);

} // namespace morvadel::cli
