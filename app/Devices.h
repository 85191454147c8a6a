#pragma once
// The desktop program's MIDI and sound backends, from the device module loaded at their
// first use (platform/DeviceModule.h).

#include "platform/DeviceModule.h"

#include <string>

namespace morvadel {

//! Loads the module from this file instead of the program's own places (a test or a
//! benchmark that runs the program's start-up from another folder). Before the first use.
void UseDeviceModule(const std::string& path);

//! The module, loaded at the first call; null when it cannot be had, which the first call
//! says on stderr. The program then lists no MIDI or sound device.
const DeviceModule* Devices();

//! The module if it has been loaded, without loading it.
const DeviceModule* LoadedDevices();

//! MIDI drivers and wave output from the module; without it, drivers and a wave output
//! that list nothing. The wave output loads the module only when it is first asked.
std::unique_ptr<MidiInDriver> CreateModuleMidiIn();
std::unique_ptr<MidiOutDriver> CreateModuleMidiOut();
std::unique_ptr<WaveOutSystem> CreateModuleWaveOut(EventLoop& events);

} // namespace morvadel
