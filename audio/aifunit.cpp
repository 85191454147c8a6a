#include "audio/aifunit.h"

namespace morvadel {

bool LoadAiff(const std::string&, TAudioInfo&, SampleBuffer&, Host&) { return false; }

void RegisterAiffFormats() {
    RegisterLoadFormat("aif", "AIFF Sound File", LoadAiff);
    RegisterLoadFormat("aiff", "AIFF Sound File", LoadAiff);
    RegisterLoadFormat("a0?", "AIFF Sound File", LoadAiff);
}

} // namespace morvadel
