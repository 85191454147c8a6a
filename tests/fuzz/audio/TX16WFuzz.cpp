// The TX16W loader on any bytes: no crash, no read outside the file, a sample count
// that follows from the file size, and a sound that the saver takes and the loader
// reads back at the same length, rounded up to whole pairs.

#include "FuzzFile.h"

#include "audio/tx16unit.h"
#include "platform/testing/RecordingHost.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvadel;
    static const std::string path = fuzz::ScratchFile("input.txw");
    static const std::string again = fuzz::ScratchFile("again.txw");
    fuzz::WriteInput(path, data, size);
    testing::RecordingHost host;
    TAudioInfo info;
    SampleBuffer samples;
    if (!LoadTX16W(path, info, samples)) {
        if (samples) std::abort();
        return 0;
    }
    if (!samples || info.Channels != 1 || info.BitsPerSample != 16 || size < 32) std::abort();
    const std::size_t bytes = size - 32;
    if (static_cast<std::size_t>(info.SampleCount) != bytes / 3 * 2 + (bytes % 3 != 0)) std::abort();
    volatile unsigned sum = 0;
    for (std::int64_t i = 0; i < DataSize(info); ++i) sum = sum + samples[i];

    if (info.SampleCount == 0) return 0;   // nothing to save: the saver refuses an empty sound
    if (!SaveTX16W(again, info, samples.get(), host)) std::abort();
    TAudioInfo back;
    SampleBuffer backSamples;
    if (!LoadTX16W(again, back, backSamples)) std::abort();
    if (back.SampleCount != (info.SampleCount + 1) / 2 * 2 || back.SampleRate != info.SampleRate) std::abort();
    return 0;
}
