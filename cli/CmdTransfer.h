#pragma once
// What `receive` and `send` share: the MIDI ports over the system's MIDI service, the
// transfer engine on Qt's event loop, and the options that choose ports and channel.

#include "cli/Cli.h"
#include "platform/Midi.h"
#include "platform/qt/QtEventLoop.h"
#include "transfer/TransferEngine.h"

#include <functional>
#include <optional>
#include <string>

namespace morvadel::cli {

//! The objects of one transfer, in the order they must be made and released. When the
//! environment names a file in MORVADEL_MIDI_LOG, every message sent and received is
//! written there: "<monotonic microseconds> in|out <hex bytes>", and "# open"/"# close".
struct TransferSetup {
    TransferSetup();
    CliHost host;
    QtEventLoop loop;
    TMidiInput midiIn;
    TMidiOutput midiOut;
    TransferEngine engine;
};

//! A device name for PORT: the device of exactly that name, else the device of that
//! number in the list `ports` prints; PORT itself when neither, so that the engine
//! reports the missing device.
std::string ResolvePort(const std::string& port, bool input, TransferSetup& setup);

//! --channel 1..16 as an index 0..15 (0 when absent); nullopt when the value is bad.
std::optional<int> ParseChannel(const Args& args);

//! True when every option is one of known.
bool OnlyOptions(const Args& args, std::initializer_list<const char*> known);
//! The first option that is not one of known; nullopt when there is none.
std::optional<std::string> UnknownOption(const Args& args, std::initializer_list<const char*> known);

//! Exit status of a transfer ended by SIGINT or SIGTERM (as a shell reports ^C).
constexpr int kInterrupted = 130;

//! Starts the transfer with start() and runs the event loop until the engine reports
//! its end; with printFiles, prints the files completed, one a line on stdout. Progress
//! goes to stderr: a line redrawn in place on a terminal, else the status texts one a
//! line; quiet prints messages only. SIGINT and SIGTERM end the transfer as Cancel does.
//! kOk, kFailed or kInterrupted.
int RunTransfer(TransferSetup& setup, const std::function<bool()>& start, bool printFiles,
                bool quiet = false);

//! MORVADEL_MIDI_API's value when it names no MIDI system this program knows, with the
//! accepted ones; nullopt when it is unset or known.
std::optional<std::string> MidiApiProblem();

} // namespace morvadel::cli
