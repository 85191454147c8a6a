#pragma once
// The registry on files: one store per root in a folder, each call locking,
// reading, changing and atomically replacing its store.
//
// Store file "<root>.reg" (HKEY_LOCAL_MACHINE.reg, HKEY_CLASSES_ROOT.reg), UTF-8 text,
// one item per line:
//
//   morvadel-registry 1          first line, always
//   # a comment                  ignored
//   [Software\Pellacor]          a key, by its full path; an empty key is just this line
//   CurrentVersion=1.0           a value of the key above: name, "=", text
//   =Play                        the key's default value (empty name)
//   end                          last line, always: a store without it is damaged
//
// Values before the first key line belong to the root ("[]" names the root too).
// Names and texts escape "%", control characters and DEL as %XX (hex); names also
// escape "=", "[", "#" and "\". Keys and value names compare without regard to ASCII
// case and keep the case they were created with; subkeys are listed sorted by name,
// ignoring case, as the Windows registry lists them.
//
// Locking: "<root>.lock" beside the store, never deleted. A change takes an exclusive
// flock on it, reads the store, writes "<root>.reg.new", fsyncs it, renames it over
// the store and fsyncs the folder; a read takes a shared flock. So two running
// programs serialise their changes, and a writer killed at any moment leaves the old
// or the new store, never a torn one.
//
// A damaged store (bad first line, bad line, bad escape, no "end") reads as empty and
// is never overwritten: every change to it returns false until the user repairs or
// removes the file, and the first refusal names the file on stderr.

#include "platform/Registry.h"

#include <string>

namespace morvadel {

class FileRegistry : public Registry {
public:
    enum class StoreState { Missing, Valid, Damaged };

    //! Stores in dir; an empty dir means RegistryDir(), looked up on every call.
    explicit FileRegistry(std::string dir = {});

    bool KeyExists(RegRoot root, const std::string& key) override;
    std::optional<std::string> ReadValue(RegRoot root, const std::string& key,
                                         const std::string& name) override;
    bool WriteValue(RegRoot root, const std::string& key, const std::string& name,
                    const std::string& value) override;
    bool CreateKey(RegRoot root, const std::string& key) override;
    std::vector<std::string> SubKeys(RegRoot root, const std::string& key) override;
    bool DeleteKey(RegRoot root, const std::string& key) override;

    //! The store file of root.
    std::string StorePath(RegRoot root) const;
    //! Whether root's store file is absent, parses, or is damaged.
    StoreState State(RegRoot root);

private:
    std::string Dir() const;
    std::string dir_;
};

//! $MORVADEL_REGISTRY_DIR when set, else $XDG_CONFIG_HOME/morvadel, else
//! ~/.config/morvadel. No trailing separator.
std::string RegistryDir();

} // namespace morvadel
