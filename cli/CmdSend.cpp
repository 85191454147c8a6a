// morvadel-cli send: a dump file, or a sample file converted to a temporary voice, to
// the FZ, as the Send tab does.

#include "cli/CmdTransfer.h"

#include "audio/VoiceForSend.h"
#include "cli/TerminalText.h"
#include "cli/VoiceArgs.h"

#include <iostream>

namespace morvadel::cli {

namespace {

constexpr const char* kSendUsage =
    "send FILE [--to N] [--merge] --in PORT --out PORT [--channel 1..16] [--voice-name NAME] "
    "[--resample | --rate HZ] [--memory 1|2] [--quiet]";

int SendUsage(const std::string& problem) {
    std::cerr << "morvadel-cli send: " << problem << "\n";
    return Usage(Command{"send", kSendUsage, {"--merge", "--resample", "--quiet"}, nullptr});
}

int RunSend(const Args& args) {
    if (args.positional.size() != 1) return SendUsage("one FILE is needed");
    if (auto unknown = UnknownOption(args, {"--to", "--merge", "--in", "--out", "--channel", "--voice-name",
                                            "--resample", "--rate", "--memory", "--quiet"}))
        return SendUsage("unknown option " + TerminalSafe(*unknown));
    // A sample file's voice: resampled as asked; it and a dump file are checked against the
    // FZ's memory.
    std::string problem;
    // The true asks for the memory size too, which gets a default when --memory is absent. On
    // nullopt the reason is in problem.
    const std::optional<VoiceOptions> voice = ParseVoiceOptions(args, true, problem);
    if (!voice) return SendUsage(problem);
    SendChoices choices;
    // Without --to, current and sendTo keep the defaults of SendChoices.
    if (auto to = args.Get("--to")) {
        // Only the form is checked: one or two digits keep stoi in range, and a number from 0 to
        // 99 goes on to the engine as given.
        if (to->empty() || to->size() > 2 || to->find_first_not_of("0123456789") != std::string::npos)
            return SendUsage("--to " + TerminalSafe(*to) + ": needs a voice (1..64) or bank (1..8) number");
        choices.current = false;
        choices.sendTo = std::stoi(*to);
    }
    choices.merge = args.Has("--merge");
    auto channel = ParseChannel(args);
    if (!channel) return SendUsage("--channel must be 1 to 16");
    choices.channel = *channel;
    if (!args.Has("--in") || !args.Has("--out")) return SendUsage("--in and --out are needed");

    // This problem hides the string above, which holds only option errors.
    if (auto problem = MidiApiProblem()) {
        std::cerr << *problem << "\n";
        return kFailed;
    }
    TransferSetup setup;
    // Set before the transfer starts, on the same host the converter is given.
    if (auto name = args.Get("--voice-name")) setup.host.inputAnswer = *name;
    // Converter and dump check get the same options, so one --memory value governs both a
    // converted sample and a ready dump. Both are in place before RunTransfer calls SendButtClick.
    setup.engine.SetConverter(VoiceForSend(SoundFormats(), setup.host, *voice));
    setup.engine.SetDumpCheck(DumpFileForSend(setup.host, *voice));
    choices.file = args.positional.front();
    choices.inDevice = ResolvePort(*args.Get("--in"), true, setup);
    choices.outDevice = ResolvePort(*args.Get("--out"), false, setup);
    // RunTransfer needs only the started flag of SendButtClick's result. With false, no file paths
    // are printed.
    return RunTransfer(setup, [&] { return setup.engine.SendButtClick(choices).started; }, false,
                       args.Has("--quiet"));
}

} // namespace

MORVADEL_CLI_COMMAND("send", kSendUsage, {"--merge", "--resample", "--quiet"}, &RunSend);

} // namespace morvadel::cli
