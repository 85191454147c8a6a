#pragma once
// fzsim's command line.

#include "tools/fzsim/FzSession.h"

#include <optional>
#include <string>

namespace morvadel::fzsim {

struct Options {
    std::string name = "fz";                  // ports "fzsim-NAME-in:in", "fzsim-NAME-out:out"
    std::optional<std::string> connectIn;     // a peer's output port our input reads from
    std::optional<std::string> connectOut;    // a peer's input port our output writes to
    FzMemory memory;
    Faults faults;
    bool wireSpeed = false;
    std::optional<int> channel;               // 0..15; answers on the incoming channel when unset
    std::string saveDir;
    std::string logFile;
    bool logTimes = false;
    std::string readyFile;
    bool help = false;
};

extern const char* const kUsage;

//! Parses argv; false with error set on a bad command line.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

} // namespace morvadel::fzsim
