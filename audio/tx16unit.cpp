#include "audio/tx16unit.h"

namespace morvadel {

bool LoadTX16W(const std::string&, TAudioInfo&, SampleBuffer&, Host&) { return false; }
bool SaveTX16W(const std::string&, const TAudioInfo&, const std::uint8_t*, Host&) { return false; }

void RegisterTX16WFormats() {
    RegisterLoadFormat("W0?", "TX16W Wave File", LoadTX16W);
    RegisterLoadFormat("TXW", "TX16W Wave File", LoadTX16W);
    RegisterSaveFormat("W00", "TX16W Wave File", SaveTX16W);
    RegisterSaveFormat("TXW", "TX16W Wave File", SaveTX16W);
}

} // namespace morvadel
