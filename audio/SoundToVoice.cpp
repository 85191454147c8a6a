#include "audio/SoundToVoice.h"

#include "audio/Sound.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace morvadel {

namespace {

namespace fs = std::filesystem;

//! A name in the private folder that nothing holds yet, removed with this object.
class TemporaryVoice {
public:
    explicit TemporaryVoice(const std::string& dir) {
        std::random_device random;
        std::error_code ec;
        do {
            path_ = dir + "voice-" + std::to_string(random()) + "-" + std::to_string(random()) + ".fzv";
        } while (fs::exists(fs::symlink_status(path_, ec)));
    }
    ~TemporaryVoice() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    TemporaryVoice(const TemporaryVoice&) = delete;
    TemporaryVoice& operator=(const TemporaryVoice&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace

HandlerResult SoundToVoiceDump(const TFormatTable& formats, const std::string& sound, const std::string& tempDir,
                               Host& host, const VoiceOptions& options, std::vector<std::uint8_t>& voice) {
    if (tempDir.empty()) return HandlerResult::Failed("The temporary folder cannot be used");
    TemporaryVoice file(tempDir);
    const HandlerResult converted = ConvertSoundFile(formats, sound, file.Path(), host, options);
    if (!converted) return HandlerResult::Failed(converted.Text(kCouldNotSaveText));
    std::ifstream in(file.Path(), std::ios::binary);
    voice.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || voice.empty()) return HandlerResult::Failed("Cannot read the converted voice back");
    return converted;
}

} // namespace morvadel
