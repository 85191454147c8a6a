/*
 * Turns --resample, --rate and --memory into a VoiceOptions, or stops at the first bad one with
 * the reason in problem and nullopt as the result. Numbers are taken only as short runs of digits,
 * so that signs, spaces and overflow are refused before a value is used. Unknown option names are
 * not noticed while parsing; OnlyTheseOptions is the separate check for them.
 */
#include "cli/VoiceArgs.h"

#include "audio/VoiceMemory.h"

#include <algorithm>
#include <cstring>

namespace morvadel::cli {

namespace {

std::optional<int> Number(const std::string& text) {
    // Seven digits stay within int: at most 9999999.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

} // namespace

std::optional<VoiceOptions> ParseVoiceOptions(const Args& args, bool withMemory, std::string& problem) {
    VoiceOptions options;
    options.resample = args.Has("--resample");
    if (auto rate = args.Get("--rate")) {
        const std::optional<int> hz = Number(*rate);
        if (!hz || *hz == 0) {
            problem = "--rate needs a rate in Hz";
            return std::nullopt;
        }
        options.rate = *hz;
    }
    // A rate of 0 means that none was given, which is why --rate 0 is refused above.
    if (options.resample && options.rate != 0) {
        problem = "--resample and --rate exclude each other";
        return std::nullopt;
    }
    // Without withMemory, memorySamples keeps its default and --memory is not looked at.
    if (withMemory) {
        int megabytes = kDefaultFzMemory;
        if (auto memory = args.Get("--memory")) {
            const std::optional<int> mb = Number(*memory);
            if (!mb || (*mb != 1 && *mb != 2)) {
                problem = "--memory must be 1 or 2 (MB)";
                return std::nullopt;
            }
            megabytes = *mb;
        }
        options.memorySamples = FzMemorySamples(megabytes);
    }
    return options;
}

bool OnlyTheseOptions(const Args& args, std::initializer_list<const char*> known) {
    return std::all_of(args.options.begin(), args.options.end(), [&](const auto& option) {
        return std::any_of(known.begin(), known.end(), [&](const char* k) { return option.first == k; });
    });
}

} // namespace morvadel::cli
