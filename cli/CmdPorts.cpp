// morvadel-cli ports: the MIDI inputs, MIDI outputs and wave outputs, numbered as the
// other commands take them.

#include "cli/Cli.h"
#include "cli/CmdTransfer.h"
#include "cli/TerminalText.h"
#include "platform/Midi.h"
#include "platform/WaveOut.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/rtmidi/RtMidiBackend.h"

#include <cstdlib>
#include <iostream>

namespace morvadel::cli {

namespace {

constexpr const char* kPortsUsage = "ports";

int RunPorts(const Args& args) {
    if (!args.positional.empty() || !args.options.empty()) {
        // With no positional argument, the test above has found an option, so begin() is valid
        // here.
        std::cerr << "morvadel-cli ports: unexpected "
                  << TerminalSafe(args.positional.empty() ? args.options.begin()->first : args.positional.front())
                  << "\n";
        return Usage(Command{"ports", kPortsUsage, {}, nullptr});
    }
    if (auto problem = MidiApiProblem()) {
        std::cerr << *problem << "\n";
        return kFailed;
    }
    // Without any MIDI system the lists stay empty: say why.
    bool midi = false;
    // The || stops asking once one system is available, so later ones are not probed.
    for (MidiApi api : MidiApiOrder(std::getenv("MORVADEL_MIDI_API"))) midi = midi || RtMidiBackend().Available(api);
    // Only a warning: the run goes on, so the wave outputs are still listed and the exit status is
    // not affected.
    if (!midi)
        std::cerr << "No MIDI system found: neither the ALSA sequencer (/dev/snd/seq) nor a JACK server is "
                     "there, so there are no MIDI ports.\n";
    // Both midiIn and waveOut are given this loop; declared first, it is destroyed after them.
    QtEventLoop loop;
    std::cout << "MIDI in:\n";
    {
        TMidiInput midiIn(CreateMidiInDriver(RtMidiBackend(), "morvadel-cli"), loop);
        for (int i = 0; i < midiIn.NumDevs(); ++i) {
            // ProductName takes no index and names the selected device, so each one is selected
            // first. The printed i is the same index that ResolvePort hands to SetDeviceID.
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
    // Flushed before the stream is tested, so that output lost to a full disk gives kFailed
    // instead of kOk.
    std::cout.flush();
    return std::cout ? kOk : kFailed;
}

} // namespace

MORVADEL_CLI_COMMAND("ports", kPortsUsage, {}, &RunPorts);

} // namespace morvadel::cli
