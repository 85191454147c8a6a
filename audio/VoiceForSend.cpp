#include "audio/VoiceForSend.h"

#include <exception>

namespace morvadel {

std::function<VoiceForSendWriter(const std::string& source)> VoiceForSend(TSound& sound, Host& host) {
    return [&sound, &host](const std::string& source) -> VoiceForSendWriter {
        try {
            if (!sound.LoadFromFile(source)) return {};
        } catch (const std::exception& error) {
            // A file error (a short or unreadable file) is shown as it was raised; the
            // engine then says that the transfer was aborted.
            host.ShowMessage(error.what());
            sound.Unload();
            return {};
        }
        return [&sound, &host](const std::string& target) {
            bool saved = false;
            try {
                saved = sound.SaveToFile(target);
            } catch (const std::exception& error) {
                host.ShowMessage(error.what());   // a full disk, a folder in the way
            }
            sound.Unload();
            return saved;
        };
    };
}

} // namespace morvadel
