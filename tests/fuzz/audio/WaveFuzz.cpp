// The WAV loader on any bytes: no crash, no read outside the file, a block that holds
// what the record says, and a PCM sound that the saver writes and the loader reads back
// unchanged.

#include "FuzzFile.h"

#include "audio/WavUnit.h"
#include "platform/testing/RecordingHost.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvadel;
    static const std::string path = fuzz::ScratchFile("input.wav");
    static const std::string again = fuzz::ScratchFile("again.wav");
    fuzz::WriteInput(path, data, size);
    testing::RecordingHost host;
    TAudioInfo info;
    SampleBuffer samples;
    if (!LoadWave(path, info, samples)) {
        if (samples) std::abort();
        return 0;
    }
    if (!samples || info.SampleCount < 0 || info.BitsPerSample < 8 || info.DataOffset < 0) std::abort();
    if (static_cast<std::uint64_t>(info.DataOffset) + DataSize(info) > size) std::abort();
    if (std::memcmp(samples.get(), data + info.DataOffset, static_cast<std::size_t>(DataSize(info))) != 0)
        std::abort();
    // PCM that holds at least one frame saves again and reads back the same.
    if (info.FormatTag != 1 || info.BitsPerSample > 32 || info.Channels * (info.BitsPerSample / 8) > 0xFFFF ||
        info.SampleCount < info.Channels)
        return 0;

    if (!SaveWave(again, info, samples.get(), host)) std::abort();
    TAudioInfo back;
    SampleBuffer backSamples;
    if (!LoadWave(again, back, backSamples)) std::abort();
    if (back.Channels != info.Channels || back.SampleRate != info.SampleRate ||
        back.BitsPerSample != info.BitsPerSample || back.SampleCount != info.SampleCount ||
        back.DataOffset != 44)
        std::abort();
    if (std::memcmp(backSamples.get(), samples.get(), static_cast<std::size_t>(DataSize(info))) != 0)
        std::abort();
    return 0;
}
