#pragma once
#include "audio/Audio.h"

namespace morvadel {

bool LoadAiff(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer, Host& host);
void RegisterAiffFormats();

} // namespace morvadel
