#pragma once
// The MIDI and sound backends as one loadable module. The desktop program loads it when
// it first lists or opens a device, after its window's first paint, so that its start-up
// does not load RtMidi, JACK, ALSA, Qt Multimedia and PulseAudio.

#include "platform/EventLoop.h"
#include "platform/Midi.h"
#include "platform/WaveOut.h"

#include <memory>

namespace morvadel {

//! Changes whenever DeviceModule does; a module of another version is not used.
inline constexpr int kDeviceModuleVersion = 1;

//! What the module gives: the MIDI backend, the wave output devices, and the call that
//! frees the stopped sound sinks before the application object goes.
struct DeviceModule {
    int version;
    MidiBackend& (*midi)();
    std::unique_ptr<WaveOutSystem> (*createWaveOut)(EventLoop&);
    void (*releaseStoppedSinks)();
};

//! The module's one exported function.
inline constexpr const char* kDeviceModuleEntry = "morvadel_device_module";
using DeviceModuleEntry = const DeviceModule* (*)();

} // namespace morvadel
