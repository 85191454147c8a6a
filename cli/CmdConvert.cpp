// morvadel-cli convert IN OUT: loads IN through the sound component and saves it as
// OUT, in the format its extension names.

#include "audio/Sound.h"
#include "cli/Cli.h"
#include "platform/qt/QtEventLoop.h"

#include <exception>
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
    QtEventLoop loop;
    auto waveOut = CreateWaveOutSystem(loop);
    RegisterSoundFormats();
    TSound sound(*waveOut, host);
    try {
        if (!sound.LoadFromFile(in)) {
            host.ShowMessage("Could not load the file");
            return kFailed;
        }
        const int shown = host.messageCount;
        const bool saved = sound.SaveToFile(out);
        sound.Unload();
        if (!saved) {
            // Savers and the component explain their own refusals; a plain false gets ours.
            if (host.messageCount == shown) host.ShowMessage("Could not save the file");
            return kFailed;
        }
    } catch (const std::exception& e) {
        sound.Unload();
        std::cerr << e.what() << std::endl;
        return kFailed;
    }
    return kOk;
}

} // namespace

MORVADEL_CLI_COMMAND("convert", kConvertUsage, {}, &RunConvert);

} // namespace morvadel::cli
