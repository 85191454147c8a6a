#pragma once
// MIDI drivers on RtMidi, for the ALSA sequencer and for JACK.

#include "platform/Midi.h"

namespace morvadel {

//! The RtMidi backend. Its drivers open what they are told; neither RtMidi nor the
//! libraries below it print (MORVADEL_MIDI_DEBUG=1 sends their messages to stderr).
MidiBackend& RtMidiBackend();

} // namespace morvadel
