#include "shell/MyReg.h"

namespace morvadel {

std::string ReadRegString(Registry& registry, RegRoot root, const std::string& key,
                          const std::string& name) {
    return registry.ReadValue(root, key, name).value_or(std::string());
}

bool WriteRegString(Registry& registry, RegRoot root, const std::string& key,
                    const std::string& name, const std::string& text) {
    return registry.WriteValue(root, key, name, text);
}

} // namespace morvadel
