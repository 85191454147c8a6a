// morvadel-cli convert IN OUT: converts IN into OUT, in the format OUT's extension names,
// a slice at a time, so that the memory it needs does not grow with the file.

#include "audio/Resample.h"
#include "audio/SampleStream.h"
#include "audio/Sound.h"
#include "cli/Cli.h"
#include "cli/VoiceArgs.h"

#include <filesystem>
#include <iostream>

namespace morvadel::cli {

namespace {

constexpr const char* kConvertUsage = "convert IN OUT [--voice-name NAME] [--resample | --rate HZ]";

int RunConvert(const Args& args) {
    if (args.positional.size() != 2) return Usage(Command{"convert", kConvertUsage, {}, nullptr});
    if (!OnlyTheseOptions(args, {"--voice-name", "--resample", "--rate"}))
        return Usage(Command{"convert", kConvertUsage, {}, nullptr});
    std::string problem;
    const std::optional<VoiceOptions> options = ParseVoiceOptions(args, false, problem);
    if (!options) {
        std::cerr << "morvadel-cli convert: " << problem << "\n";
        return Usage(Command{"convert", kConvertUsage, {}, nullptr});
    }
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
    const HandlerResult converted = ConvertSoundFile(SoundFormats(), in, out, host, *options);
    if (!converted) {
        host.ShowMessage(converted.Text(kCouldNotSaveText));
        return kFailed;
    }
    return kOk;
}

} // namespace

MORVADEL_CLI_COMMAND("convert", kConvertUsage, {"--resample"}, &RunConvert);

} // namespace morvadel::cli
