// morvadel-cli convert IN OUT: converts IN into OUT, in the format OUT's extension names,
// a slice at a time, so that the memory it needs does not grow with the file.

#include "audio/SampleStream.h"
#include "audio/Sound.h"
#include "cli/Cli.h"

#include <filesystem>
#include <iostream>

namespace morvadel::cli {

namespace {

constexpr const char* kConvertUsage = "convert IN OUT [--voice-name NAME]";

int RunConvert(const Args& args) {
    if (args.positional.size() != 2) return Usage(Command{"convert", kConvertUsage, {}, nullptr});
    for (const auto& option : args.options)
        if (option.first != "--voice-name") return Usage(Command{"convert", kConvertUsage, {}, nullptr});
    std::error_code ec;
    const std::string in = std::filesystem::absolute(args.positional[0], ec).string();
    if (ec || !std::filesystem::is_regular_file(in, ec)) {
        std::cerr << "File not found: '" << args.positional[0] << "'" << std::endl;
        return kFailed;
    }
    const std::string out = args.positional[1];

    CliHost host;
    // Unanswered, the voice-name box gives its proposed text, "FZ voice".
    if (auto name = args.Get("--voice-name")) host.inputAnswer = *name;
    const HandlerResult converted = ConvertSoundFile(SoundFormats(), in, out, host);
    if (!converted) {
        host.ShowMessage(converted.Text(kCouldNotSaveText));
        return kFailed;
    }
    return kOk;
}

} // namespace

MORVADEL_CLI_COMMAND("convert", kConvertUsage, {}, &RunConvert);

} // namespace morvadel::cli
