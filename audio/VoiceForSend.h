#pragma once
// The temporary FZ voice for sending a sample file: the converter the front ends hand to
// the transfer engine. Its type holds library types only, so that neither the engine nor
// the sound component needs the other.

#include "audio/Sound.h"
#include "platform/Host.h"

#include <functional>
#include <string>

namespace morvadel {

//! Writes the loaded sound as the FZ voice file target (the voice saver asks for its
//! name) and unloads it; false when it could not, after showing why.
using VoiceForSendWriter = std::function<bool(const std::string& target)>;

//! Loads a sample file into sound and returns its writer; an empty function when it could
//! not be loaded, after the sound component or the file error has said why. Messages go
//! to host; sound and host must outlive the converter.
std::function<VoiceForSendWriter(const std::string& source)> VoiceForSend(TSound& sound, Host& host);

} // namespace morvadel
