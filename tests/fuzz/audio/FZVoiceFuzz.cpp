// The FZ voice loader on any bytes: no crash, no read past the file, and never more
// samples than the file holds.

#include "FuzzFile.h"

#include "audio/fzunit.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvadel;
    static const std::string path = fuzz::ScratchFile("input.fzv");
    fuzz::WriteInput(path, data, size);
    TAudioInfo info;
    SampleBuffer samples;
    const bool loaded = LoadFZVoice(path, info, samples).IsDone();
    if (!loaded) {
        if (samples) std::abort();
        return 0;
    }
    if (!samples || info.Channels != 1 || info.BitsPerSample != 16 || info.SampleCount < 0) std::abort();
    const std::size_t held = size > 1024 ? size - 1024 : 0;
    if (static_cast<std::size_t>(info.SampleCount) * 2 > held) std::abort();
    volatile unsigned sum = 0;
    for (std::int64_t i = 0; i < DataSize(info); ++i) sum = sum + samples[i];
    return 0;
}
