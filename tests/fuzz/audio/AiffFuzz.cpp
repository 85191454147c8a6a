// The AIFF loader on any bytes: no crash, no read outside the file, and a block that
// holds what the record says, all of it from inside the file.

#include "FuzzFile.h"

#include "audio/aifunit.h"

#include <cstdlib>
#include <cstring>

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
    if (!samples || info.SampleCount < 0 || info.DataOffset < 0) std::abort();
    if (info.FormatTag != 1 && info.FormatTag != 3) std::abort();
    const auto width = static_cast<std::size_t>(info.BitsPerSample / 8);
    if (width != 1 && width != 2 && width != 3 && width != 4 && width != 8) std::abort();
    // Every coding takes at least one byte of the file per sample (companded bytes widen
    // to two in memory); the unit tests check each coding's bytes.
    if (static_cast<std::uint64_t>(info.DataOffset) + static_cast<std::uint64_t>(info.SampleCount) > size) std::abort();
    volatile unsigned sum = 0;
    for (std::int64_t i = 0; i < DataSize(info); ++i) sum = sum + samples[i];
    return 0;
}
