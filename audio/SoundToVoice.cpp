/*
 * Gets a voice dump into memory by letting the ordinary conversion write a file and reading it
 * back. TemporaryVoiceFile picks the name and deletes the file on every return path.
 */
#include "audio/SoundToVoice.h"

#include "audio/Sound.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace morvadel {

namespace fs = std::filesystem;

TemporaryVoiceFile::TemporaryVoiceFile(const std::string& dir) {
    std::random_device random;
    std::error_code ec;
    do {
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        path_ = dir + "voice-" + std::to_string(random()) + "-" + std::to_string(random()) + ".fzv";
    } while (fs::exists(fs::symlink_status(path_, ec)));
}

TemporaryVoiceFile::~TemporaryVoiceFile() {
    std::error_code ec;
    fs::remove(path_, ec);
}

HandlerResult SoundToVoiceDump(const TFormatTable& formats, const std::string& sound, const std::string& tempDir,
                               Host& host, const VoiceOptions& options, std::vector<std::uint8_t>& voice) {
    if (tempDir.empty()) return HandlerResult::Failed("The temporary folder cannot be used");
    TemporaryVoiceFile file(tempDir);
    const HandlerResult converted = ConvertSoundFile(formats, sound, file.Path(), host, options);
    if (!converted) return HandlerResult::Failed(converted.Text(kCouldNotSaveText));
    // Declared after file, the stream is closed before the file is removed.
    std::ifstream in(file.Path(), std::ios::binary);
    voice.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A stream that did not open also ends here, as an empty voice.
    if (in.bad() || voice.empty()) return HandlerResult::Failed("Cannot read the converted voice back");
    return converted;
}

} // namespace morvadel
