#pragma once
// End-to-end transfers: fzsim and morvadel-cli as real processes over a real JACK
// server (scripts/test-services), each test in its own folder with its own port names.

#include "tests/support/Files.h"
#include "tests/support/FzSimProcess.h"
#include "tests/support/Process.h"
#include "tests/support/Skip.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvadel::testing {

//! A message that one side sent while the other listened and that the other never got,
//! or got twice, found by comparing fzsim's log with morvadel-cli's MIDI log; empty when
//! none. JACK drops MIDI when its clients miss a period (an xrun under heavy load), and
//! has been seen to deliver one message twice.
std::string LostInTransit(const fs::path& fzLog, const fs::path& cliLog);

//! The first line in which libjack, as the program's MIDI driver prints it with
//! MORVADEL_MIDI_DEBUG set, says that it could not reach the server or open a
//! client; empty when there is none.
std::string JackRefusal(const std::string& programErr);

//! Stops fzsim. Returns why the run does not count when fzsim gave up closing its ports
//! because the JACK server stopped answering; empty otherwise, and a stop that failed
//! for any other reason is a test failure.
std::string StopFzSim(FzSimProcess& fz);

//! How many runs a transfer test makes at most while the MIDI service loses messages: on
//! a busy two-core machine JACK has been seen to spoil three runs in a row.
inline constexpr int kMaxRuns = 5;

//! Called before a run is repeated because the MIDI service lost a message: a spell of
//! load that made JACK miss its periods is given a few seconds to pass.
void PauseAfterLossyRun(int run);

//! One exchange between fzsim and morvadel-cli.
struct Exchange {
    ProcessResult result;
    std::unique_ptr<FzSimProcess> fz;   // the fzsim of the run that counted
    int runs = 0;
};

//! Starts fzsim with fzOptions, runs morvadel-cli with cliArgs(fzsim) in dir, stops
//! fzsim. A run in which JACK lost a message, refused a client or stalled says nothing
//! about the program: it is repeated, after beforeRun(), up to kMaxRuns runs in all, and
//! reported. What counts is seen from JACK's side only, never from the program's texts.
Exchange RunExchange(const fs::path& dir, const std::vector<std::string>& fzOptions,
                     const std::function<std::vector<std::string>(const FzSimProcess&)>& cliArgs,
                     const std::function<void()>& beforeRun = {});

//! A port name part unique to the running test and process.
std::string UniqueName();

//! morvadel-cli with arguments, run in workDir, with its temporary folder inside it and
//! these extra environment entries; its MIDI traffic is logged to midiLog when given.
ProcessResult RunCli(const std::vector<std::string>& args, const fs::path& workDir,
                     std::chrono::seconds timeout = std::chrono::seconds(60), const fs::path& midiLog = {},
                     const std::vector<std::string>& env = {});

} // namespace morvadel::testing
