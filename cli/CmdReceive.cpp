// morvadel-cli receive: dumps from the FZ into dump files, as the Receive tab does.

#include "cli/CmdTransfer.h"
#include "cli/TerminalText.h"

#include <filesystem>
#include <iostream>

namespace morvadel::cli {

namespace {

constexpr const char* kReceiveUsage =
    "receive --type full|voice|bank|effect [--from N --to M] --in PORT --out PORT "
    "[--channel 1..16] [--dir DIR] [--quiet]";

int ReceiveUsage(const std::string& problem) {
    std::cerr << "morvadel-cli receive: " << problem << "\n";
    return Usage(Command{"receive", kReceiveUsage, {"--quiet"}, nullptr});
}

// Digits only, so a sign or a space is refused, and at most three of them, so stoi cannot throw:
// "064" gives 64, "1000" gives nullopt. "0" passes here and fails the range check in RunReceive.
std::optional<int> Number(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 3 ||
        text->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(*text);
}

// What can be judged from the arguments alone is checked before the TransferSetup, which creates
// the MIDI drivers.
int RunReceive(const Args& args) {
    if (!args.positional.empty())
        return ReceiveUsage("unexpected argument " + TerminalSafe(args.positional.front()));
    if (auto unknown = UnknownOption(args, {"--type", "--from", "--to", "--in", "--out", "--channel", "--dir", "--quiet"}))
        return ReceiveUsage("unknown option " + TerminalSafe(*unknown));
    ReceiveChoices choices;
    const std::string type = args.Get("--type").value_or("");
    if (type == "full") choices.dumpType = kDumpFull;
    else if (type == "voice") choices.dumpType = kDumpVoice;
    else if (type == "bank") choices.dumpType = kDumpBank;
    else if (type == "effect") choices.dumpType = kDumpEffect;
    else if (type.empty()) return ReceiveUsage("--type is needed: full, voice, bank or effect");
    else return ReceiveUsage("--type " + TerminalSafe(type) + ": must be full, voice, bank or effect");

    // Either option alone gets in here, so that the missing one is reported instead of being
    // ignored.
    if (args.Has("--from") || args.Has("--to")) {
        if (choices.dumpType != kDumpVoice && choices.dumpType != kDumpBank)
            return ReceiveUsage("--from and --to choose voices or banks");
        auto from = Number(args.Get("--from"));
        auto to = Number(args.Get("--to"));
        if (!from || !to) return ReceiveUsage("--from and --to need each other and a number");
        int last = choices.dumpType == kDumpBank ? fz::kMaxBanks : fz::kMaxVoices;
        // The three tests together bound both ends: 3 to 2 fails on the order although each number
        // is in range.
        if (*from < 1 || *to > last || *from > *to)
            return ReceiveUsage("--from N --to M needs 1 <= N <= M <= " + std::to_string(last));
        choices.multiple = true;
        choices.from = *from;
        choices.to = *to;
    }
    auto channel = ParseChannel(args);
    if (!channel) return ReceiveUsage("--channel must be 1 to 16");
    choices.channel = *channel;
    // Also guards the dereferences of Get further down, which need both options present.
    if (!args.Has("--in") || !args.Has("--out")) return ReceiveUsage("--in and --out are needed");

    if (auto problem = MidiApiProblem()) {
        std::cerr << *problem << "\n";
        return kFailed;
    }
    // Made before the directory check because its host shows the message.
    TransferSetup setup;
    choices.directory = args.Get("--dir").value_or(".");
    std::error_code ec;
    // With ec the call does not throw; a path that cannot be examined counts as no directory and
    // gives the same message.
    if (!std::filesystem::is_directory(choices.directory, ec)) {
        setup.host.ShowMessage("The directory " + choices.directory + " does not exist.");
        return kFailed;
    }
    choices.inDevice = ResolvePort(*args.Get("--in"), true, setup);
    choices.outDevice = ResolvePort(*args.Get("--out"), false, setup);
    // The lambda refers to choices, which outlives the call. The true asks for the completed
    // files' paths on stdout, apart from the progress on stderr.
    return RunTransfer(setup, [&] { return setup.engine.RecButtClick(choices); }, true, args.Has("--quiet"));
}

} // namespace

MORVADEL_CLI_COMMAND("receive", kReceiveUsage, {"--quiet"}, &RunReceive);

} // namespace morvadel::cli
