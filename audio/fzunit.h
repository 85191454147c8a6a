#pragma once
#include "audio/Audio.h"

namespace morvadel {

bool LoadFZVoice(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer, Host& host);
bool SaveFZVoice(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer, Host& host);
void RegisterFZFormats();

} // namespace morvadel
