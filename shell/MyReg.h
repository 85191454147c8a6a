#pragma once
// Registry operations of the program: settings strings, file type registration
// and deletion of key trees, over the platform's store.

#include "platform/Registry.h"

#include <string>

namespace morvadel {

//! Opens the key without creating it and reads the string value; "" when either is missing.
std::string ReadRegString(Registry& registry, RegRoot root, const std::string& key,
                          const std::string& name);
//! Opens the key, creating it and its parents when missing, and writes the value.
bool WriteRegString(Registry& registry, RegRoot root, const std::string& key,
                    const std::string& name, const std::string& text);

} // namespace morvadel
