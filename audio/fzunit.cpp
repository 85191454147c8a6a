#include "audio/fzunit.h"

namespace morvadel {

bool LoadFZVoice(const std::string&, TAudioInfo&, SampleBuffer&, Host&) { return false; }
bool SaveFZVoice(const std::string&, const TAudioInfo&, const std::uint8_t*, Host&) { return false; }

void RegisterFZFormats() {
    RegisterLoadFormat("fzv", "Casio FZ Voice File", LoadFZVoice);
    RegisterSaveFormat("fzv", "Casio FZ Voice File", SaveFZVoice);
}

} // namespace morvadel
