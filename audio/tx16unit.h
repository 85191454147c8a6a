#pragma once
#include "audio/Audio.h"

namespace morvadel {

bool LoadTX16W(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer, Host& host);
bool SaveTX16W(const std::string& fileName, const TAudioInfo& info, const std::uint8_t* buffer, Host& host);
void RegisterTX16WFormats();

} // namespace morvadel
