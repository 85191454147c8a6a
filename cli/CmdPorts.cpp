// morvadel-cli ports: the MIDI inputs, MIDI outputs and wave outputs, numbered as the
// other commands take them.

#include "cli/Cli.h"
#include "cli/TerminalText.h"
#include "platform/Midi.h"
#include "platform/WaveOut.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/rtmidi/RtMidiBackend.h"

#include <iostream>

namespace morvadel::cli {

namespace {

constexpr const char* kPortsUsage = "ports";

int RunPorts(const Args& args) {
    if (!args.positional.empty() || !args.options.empty())
        return Usage(Command{"ports", kPortsUsage, {}, nullptr});
    QtEventLoop loop;
    std::cout << "MIDI in:\n";
    {
        TMidiInput midiIn(CreateMidiInDriver(RtMidiBackend(), "morvadel-cli"), loop);
        for (int i = 0; i < midiIn.NumDevs(); ++i) {
            midiIn.SetDeviceID(i);
            std::cout << i << ": " << TerminalSafe(midiIn.ProductName()) << "\n";
        }
    }
    std::cout << "MIDI out:\n";
    {
        TMidiOutput midiOut(CreateMidiOutDriver(RtMidiBackend(), "morvadel-cli"));
        for (int i = 0; i < midiOut.NumDevs(); ++i) {
            midiOut.SetDeviceID(i);
            std::cout << i << ": " << TerminalSafe(midiOut.ProductName()) << "\n";
        }
    }
    std::cout << "Wave out:\n";
    auto waveOut = CreateWaveOutSystem(loop);
    const int count = waveOut->GetNumDevs();
    for (int i = 0; i < count; ++i) std::cout << i << ": " << TerminalSafe(waveOut->GetDevName(i)) << "\n";
    std::cout.flush();
    return std::cout ? kOk : kFailed;
}

} // namespace

MORVADEL_CLI_COMMAND("ports", kPortsUsage, {}, &RunPorts);

} // namespace morvadel::cli
