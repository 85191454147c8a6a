#pragma once
// A hierarchical store of keys holding named string values, as the settings and
// the file associations use it. Keys exist independently of their values: an
// empty key exists. Key paths use "\" between names; the empty value name is the
// key's default value. Every call opens, changes and closes the store.

#include <optional>
#include <string>
#include <vector>

namespace morvadel {

enum class RegRoot { HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT };

class Registry {
public:
    virtual ~Registry() = default;

    virtual bool KeyExists(RegRoot root, const std::string& key) = 0;
    //! The value, or nothing when the key or the value is missing.
    virtual std::optional<std::string> ReadValue(RegRoot root, const std::string& key,
                                                 const std::string& name) = 0;
    //! Creates the key and its parents when missing, then writes the value.
    virtual bool WriteValue(RegRoot root, const std::string& key, const std::string& name,
                            const std::string& value) = 0;
    //! Creates the key and its parents when missing.
    virtual bool CreateKey(RegRoot root, const std::string& key) = 0;
    //! Names of the direct subkeys, in the store's order; empty for a missing key.
    virtual std::vector<std::string> SubKeys(RegRoot root, const std::string& key) = 0;
    //! Deletes a key that has no subkeys, with its values; false when it is missing
    //! or still has subkeys.
    virtual bool DeleteKey(RegRoot root, const std::string& key) = 0;
};

//! The store of this platform: on Linux files under $XDG_CONFIG_HOME/morvadel/,
//! or under $MORVADEL_REGISTRY_DIR when that is set.
Registry& SystemRegistry();

} // namespace morvadel
