#pragma once
// The temporary FZ voice for sending a sample file, and the check of a dump file sent as
// it is: what the front ends hand to the transfer engine. Their types hold library types
// only, so that neither the engine nor the sound component needs the other.

#include "audio/Audio.h"
#include "audio/Resample.h"
#include "fz/DumpFileHeader.h"
#include "platform/Host.h"

#include <functional>
#include <string>

namespace morvadel {

//! Writes the opened sample file as the FZ voice file target, its samples a slice at a
//! time (the voice saver asks for the voice name); false when it could not, after
//! showing why.
using VoiceForSendWriter = std::function<bool(const std::string& target)>;

//! Opens a sample file through the format table, reading its header only, and returns its
//! writer; an empty function when no loader takes the file or it cannot be read, after
//! showing why. Messages go to host; formats and host must outlive the converter.
std::function<VoiceForSendWriter(const std::string& source)> VoiceForSend(const TFormatTable& formats,
                                                                          Host& host);
//! The same, resampled as options say; before anything is sent, the voice's length, rate,
//! size and MIDI time go to the status line, and a voice larger than options.memorySamples
//! (when set) is refused with a message that says by how much.
std::function<VoiceForSendWriter(const std::string& source)> VoiceForSend(const TFormatTable& formats, Host& host,
                                                                          const VoiceOptions& options);

//! The check of a dump file sent as it is: before anything is sent, its size and MIDI
//! time go to the status line, and a dump whose wave data (W blocks of its header) the
//! FZ's memory cannot hold (options.memorySamples, when set) is refused with a message
//! that says by how much. False after the refusal.
std::function<bool(const fz::DumpFileHeader& header)> DumpFileForSend(Host& host, const VoiceOptions& options);

} // namespace morvadel
