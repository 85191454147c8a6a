// The dump voice reader and the loop readers on damaged files: the input is read as a full
// or bank dump (every voice taken out as a voice file and as a sound, every bank as an SFZ
// instrument) and as a WAV or AIFF file's smpl, INST and MARK chunks. The readers must
// refuse with an exception or accept, never read or allocate past what the file holds.

#include "audio/DumpVoices.h"
#include "audio/SoundMarks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace morvadel;

namespace {

// One file of this process's own, made by mkstemp, rewritten for every input.
const std::string& TempFile() {
    static const std::string path = [] {
        char name[] = "/tmp/voices-fuzz-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

void Write(const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(TempFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    Write(bytes);
    try {
        if (const std::optional<DumpVoices> dump = DumpVoices::Read(TempFile())) {
            std::vector<std::string> names;
            for (int v = 0; v < static_cast<int>(dump->Voices().size()); ++v) {
                (void)dump->VoiceFile(v);
                std::vector<std::uint8_t> samples;
                const TAudioInfo info = dump->VoiceSound(v, samples);
                if (samples.size() != 2 * static_cast<std::size_t>(info.SampleCount)) std::abort();
                names.push_back(SfzSampleName(*dump, v));
            }
            for (int b = 0; b < static_cast<int>(dump->Banks().size()); ++b) (void)SfzInstrument(*dump, b, names);
        }
    } catch (const DumpError&) {
    } catch (const std::runtime_error&) {
    }
    TAudioInfo info;
    info.Channels = 1;
    info.SampleCount = 1 << 20;
    try {
        ReadSoundMarks(TempFile(), info);
    } catch (const std::runtime_error&) {
    }
    if (info.Loop && (info.Loop->Start >= info.Loop->End || info.Loop->End >= 1u << 20)) std::abort();
    return 0;
}
