#include "audio/WavUnit.h"

namespace morvadel {

bool LoadWave(const std::string&, TAudioInfo&, SampleBuffer&, Host&) { return false; }
bool SaveWave(const std::string&, const TAudioInfo&, const std::uint8_t*, Host&) { return false; }

void RegisterWaveFormats() {
    RegisterLoadFormat("wav", "Microsoft Wave file", LoadWave);
    RegisterSaveFormat("wav", "microsoft Wave file", SaveWave);
}

} // namespace morvadel
