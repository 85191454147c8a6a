#pragma once
// Registry operations of the program: settings strings, file type registration
// and deletion of key trees, over the platform's store.

#include "platform/Registry.h"

#include <stdexcept>
#include <string>

namespace morvadel {

//! Opens the key without creating it and reads the string value; "" when either is missing.
std::string ReadRegString(Registry& registry, RegRoot root, const std::string& key,
                          const std::string& name);
//! Opens the key, creating it and its parents when missing, and writes the value.
bool WriteRegString(Registry& registry, RegRoot root, const std::string& key,
                    const std::string& name, const std::string& text);

//! One extension-and-verb association, as RegisterFileType writes it.
struct TFileAssocInfo {
    std::string ProgramPath;      // the program file the verb starts
    std::string FileExtension;    // without its dot, at most 8 characters
    std::string FileType;         // the file type key the extension points to
    std::string TypeDescription;  // the file type's name as the shell shows it
    bool IsDefaultVerb = false;   // this verb becomes the file type's default verb
    std::string VerbLabel;        // must not be empty; nothing is written from it
    std::string Parameters;       // the switch in front of the file's path
    std::string Verb;             // the verb's key name under "shell"
    std::string IconLocation;     // "path,index"; empty writes no icon
};

//! Raised by RegisterFileType, before anything is written, for an extension of more
//! than 8 characters.
class TooLongExtension : public std::runtime_error {
public:
    TooLongExtension() : std::runtime_error("Too long extension") {}
};

//! Writes under HKEY_CLASSES_ROOT: .ext -> FileType, FileType -> TypeDescription,
//! FileType\DefaultIcon (when IconLocation is set), FileType\shell\Verb\command -> the
//! command line, and FileType\shell -> Verb for the default verb. True when every
//! write succeeded; false at once on the first failed write (earlier writes stay) and,
//! without writing anything, when a required field is empty or a key name holds "\".
//! Throws TooLongExtension.
bool RegisterFileType(Registry& registry, TFileAssocInfo info);

//! The verb's command line: the program path in double quotes (quotes and backslashes
//! escaped so that the usual Windows splitting gives the path back), a blank, the
//! trimmed parameters and a blank when any are left, and "%1" in double quotes.
std::string BuildCommandLine(const std::string& parameters, const std::string& programPath);

//! Deletes the key with all its subkeys, deepest first; true when the key itself was
//! deleted, false when it is missing (or is the root).
bool DeleteRegKey(Registry& registry, RegRoot root, const std::string& key);

} // namespace morvadel
