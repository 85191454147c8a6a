#pragma once
#include "audio/Audio.h"

namespace morvadel {

bool LoadWave(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer, Host& host);
bool SaveWave(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer, Host& host);
void RegisterWaveFormats();

} // namespace morvadel
