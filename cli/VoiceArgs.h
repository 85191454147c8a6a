#pragma once
// The options of the commands that make FZ voices: --resample, --rate HZ, --memory 1|2.

#include "audio/Resample.h"
#include "cli/Cli.h"

#include <optional>
#include <string>

namespace morvadel::cli {

//! The options' usage text: "[--resample | --rate HZ]".
inline constexpr const char* kRateUsage = "[--resample | --rate HZ]";
inline constexpr const char* kMemoryUsage = "[--memory 1|2]";

//! Reads --resample, --rate HZ and (when withMemory) --memory MB from args; nullopt, with
//! the reason in problem, when they are malformed or both rate options are given.
std::optional<VoiceOptions> ParseVoiceOptions(const Args& args, bool withMemory, std::string& problem);

//! True when every option in args is one of known.
bool OnlyTheseOptions(const Args& args, std::initializer_list<const char*> known);

} // namespace morvadel::cli
