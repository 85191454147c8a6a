#pragma once
// A sound file as the FZ voice dump file that Convert would make of it, in memory: what
// goes onto an FZ disk image when a sound file is added to it.

#include "audio/Audio.h"
#include "audio/Resample.h"
#include "platform/Host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvadel {

//! A voice file name in dir (ending in a separator) that nothing holds yet; the file is
//! removed with this object.
class TemporaryVoiceFile {
public:
    explicit TemporaryVoiceFile(const std::string& dir);
    ~TemporaryVoiceFile();
    TemporaryVoiceFile(const TemporaryVoiceFile&) = delete;
    TemporaryVoiceFile& operator=(const TemporaryVoiceFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

//! Converts sound into an FZ voice as Convert does (the voice saver asks host for the voice
//! name), through a voice file in tempDir that is removed again, and gives that file's
//! bytes in voice. tempDir ends in a separator and is private to the user (PrivateTempDir).
//! A failure carries the reason, or the load's or save's text when a handler gave none.
HandlerResult SoundToVoiceDump(const TFormatTable& formats, const std::string& sound, const std::string& tempDir,
                               Host& host, const VoiceOptions& options, std::vector<std::uint8_t>& voice);

} // namespace morvadel
