#include "audio/VoiceForSend.h"

#include "audio/SampleStream.h"

#include <memory>

namespace morvadel {

std::function<VoiceForSendWriter(const std::string& source)> VoiceForSend(const TFormatTable& formats,
                                                                          Host& host) {
    return [&formats, &host](const std::string& source) -> VoiceForSendWriter {
        // The source's header now, its samples a slice at a time as the voice is written.
        // A loader's refusal or a file error (a short or unreadable file) is shown as it
        // came; the engine then says that the transfer was aborted.
        auto info = std::make_shared<TAudioInfo>();
        std::shared_ptr<SampleSource> samples;
        {
            std::unique_ptr<SampleSource> opened;
            const HandlerResult result = OpenSoundFile(formats, source, *info, opened);
            if (!result) {
                if (result.IsFailed()) host.ShowMessage(result.message);
                return {};
            }
            samples = std::move(opened);
        }
        return [&formats, &host, info, samples](const std::string& target) {
            const HandlerResult saved = SaveSoundFile(formats, target, *info, *samples, host);
            if (saved.IsFailed()) host.ShowMessage(saved.message);   // a full disk, a folder in the way
            return saved.IsDone();
        };
    };
}

} // namespace morvadel
