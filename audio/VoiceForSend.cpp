#include "audio/VoiceForSend.h"

#include "audio/SampleStream.h"
#include "audio/VoiceMemory.h"

#include <algorithm>
#include <memory>

namespace morvadel {

namespace {
// The temporary voice's kind, by which its rates are chosen.
constexpr const char* kVoiceTarget = "voice.fzv";
} // namespace

std::function<VoiceForSendWriter(const std::string& source)> VoiceForSend(const TFormatTable& formats,
                                                                          Host& host) {
    return VoiceForSend(formats, host, VoiceOptions{});
}

std::function<VoiceForSendWriter(const std::string& source)> VoiceForSend(const TFormatTable& formats, Host& host,
                                                                          const VoiceOptions& options) {
    return [&formats, &host, options](const std::string& source) -> VoiceForSendWriter {
        // The source's header now, its samples a slice at a time as the voice is written.
        // A loader's refusal or a file error (a short or unreadable file) is shown as it
        // came; the engine then says that the transfer was aborted.
        struct Opened {
            TAudioInfo info;
            std::unique_ptr<SampleSource> samples;
            PreparedSound prepared;
        };
        auto opened = std::make_shared<Opened>();
        const HandlerResult result = OpenSoundFile(formats, source, opened->info, opened->samples);
        if (!result) {
            if (result.IsFailed()) host.ShowMessage(result.message);
            return {};
        }
        // The voice as it will be: resampled, or its samples as they are.
        const HandlerResult ready = PrepareSound(kVoiceTarget, opened->info, *opened->samples, options, opened->prepared);
        if (!ready) {
            host.ShowMessage(ready.message);
            return {};
        }
        const TAudioInfo& voice = opened->prepared.info;
        const auto frames = static_cast<std::uint64_t>(std::max(voice.SampleCount, 0) / std::max(voice.Channels, 1));
        const std::string refusal =
            options.memorySamples != 0 ? VoiceTooLargeText(frames, options.memorySamples) : std::string();
        if (!refusal.empty()) {
            host.ShowMessage(refusal);
            return {};
        }
        // Once the voice is written, what it will cost goes to the status line until the
        // transfer's own progress takes its place.
        const std::string cost = options.Changes() || options.memorySamples != 0
                                     ? VoiceCostText(frames, CodedRateFor(kVoiceTarget, voice.SampleRate))
                                     : std::string();
        return [&formats, &host, opened, cost](const std::string& target) {
            const HandlerResult saved =
                SaveSoundFile(formats, target, opened->prepared.info, *opened->prepared.samples, host);
            if (saved.IsFailed()) host.ShowMessage(saved.message);   // a full disk, a folder in the way
            if (saved.IsDone() && !cost.empty()) host.SetStatus(cost);
            return saved.IsDone();
        };
    };
}

std::function<bool(const fz::DumpFileHeader& header)> DumpFileForSend(Host& host, const VoiceOptions& options) {
    return [&host, memorySamples = options.memorySamples](const fz::DumpFileHeader& header) {
        const std::string refusal = memorySamples != 0 ? DumpFileTooLargeText(header, memorySamples) : std::string();
        if (!refusal.empty()) {
            host.ShowMessage(refusal);
            return false;
        }
        host.SetStatus(DumpFileCostText(header));
        return true;
    };
}

} // namespace morvadel
