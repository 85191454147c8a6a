// The AIFF loader on any bytes: no crash, no read outside the file, and a block that
// holds what the record says, all of it from inside the file.

#include "FuzzFile.h"

#include "audio/aifunit.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvadel;
    static const std::string path = fuzz::ScratchFile("input.aif");
    fuzz::WriteInput(path, data, size);
    TAudioInfo info;
    SampleBuffer samples;
    if (!LoadAiff(path, info, samples)) {
        if (samples) std::abort();
        return 0;
    }
    if (!samples || info.SampleCount < 0 || info.DataOffset < 0 || info.FormatTag != 1) std::abort();
    if (info.BitsPerSample != 16 && info.BitsPerSample != 24 && info.BitsPerSample != 32) std::abort();
    if (static_cast<std::uint64_t>(info.DataOffset) + DataSize(info) > size) std::abort();
    // Every sample is the file's sample with its bytes reversed.
    const auto width = static_cast<std::size_t>(info.BitsPerSample / 8);
    for (std::int64_t i = 0; i < DataSize(info); ++i) {
        const std::size_t sample = static_cast<std::size_t>(i) / width, byte = static_cast<std::size_t>(i) % width;
        if (samples[i] != data[info.DataOffset + sample * width + width - 1 - byte]) std::abort();
    }
    return 0;
}
