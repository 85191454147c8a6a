// Any bytes in a file without an extension: the sound component offers them to every
// loader in table order; what loads is read whole and saved as an FZ voice file.

#include "FuzzFile.h"

#include "audio/Sound.h"
#include "platform/testing/RecordingHost.h"

#include <cstdlib>

namespace {

class SilentWaveOut : public morvadel::WaveOutSystem {
public:
    int GetNumDevs() override { return 0; }
    std::string GetDevName(int) override { return {}; }
    int Open(int, const morvadel::WaveFormat&, Done,
             std::unique_ptr<morvadel::WaveOutDevice>&) override {
        return morvadel::MMSYSERR_BADDEVICEID;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvadel;
    static const std::string path = fuzz::ScratchFile("input");
    static const std::string saved = fuzz::ScratchFile("saved.fzv");
    fuzz::WriteInput(path, data, size);

    SilentWaveOut waveOut;
    testing::RecordingHost host;
    TSound sound(waveOut, host, SoundFormats());
    // Whatever the bytes, one result: a file error comes back as a failure, never thrown.
    const HandlerResult result = sound.LoadFromFile(path);
    if (result.IsDone() != sound.FileIsLoaded()) std::abort();
    if (result.IsFailed() && result.message.empty()) std::abort();
    if (!result) return 0;
    const TAudioInfo& info = sound.AudioInfo();
    volatile unsigned sum = 0;
    for (std::int64_t i = 0; i < DataSize(info); ++i) sum = sum + sound.Samples()[i];
    const HandlerResult save = sound.SaveToFile(saved);
    if (save.IsFailed() && save.message.empty()) std::abort();
    sound.Unload();
    return 0;
}
