/*
 * Reads and writes registry strings, registers a file type with its verb, and deletes key trees,
 * all through the Registry passed in. RegisterFileType checks its whole input first, then writes
 * the extension, description, icon, command and default verb in turn, stopping at the first
 * failure. BuildCommandLine supplies the command, with the program path quoted so that blanks in
 * it do not split it.
 */
#include "shell/MyReg.h"

namespace morvadel {

namespace {

constexpr std::size_t kMaxExtensionLength = 8;

// Characters, not bytes: UTF-8 continuation bytes are not counted.
std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    // "é" is the bytes C3 A9: C3 counts, A9 masks to 80 and does not, which gives one character.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// Blanks and control characters go from both ends, as the toolkit's Trim does.
std::string Trimmed(const std::string& text) {
    // Without the cast, UTF-8 bytes from 80 up could be negative where char is signed, and would
    // be trimmed as if they were control characters.
    auto kept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
    std::size_t first = 0, last = text.size();
    while (first < last && !kept(text[first])) ++first;
    while (last > first && !kept(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// A key name must stay one key: a "\" would nest it under keys nobody asked for.
bool OneKeyName(const std::string& name) { return name.find('\\') == std::string::npos; }

// Quotes one argument so that the Windows command-line rules give it back unchanged:
// backslashes are literal except before a quote, where they are doubled.
std::string Quoted(const std::string& argument) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3: two give back the backslash, the
        // third escapes the quote.
        if (c == '"') backslashes = backslashes * 2 + 1;
        out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

} // namespace

std::string ReadRegString(Registry& registry, RegRoot root, const std::string& key,
                          const std::string& name) {
    return registry.ReadValue(root, key, name).value_or(std::string());
}

bool WriteRegString(Registry& registry, RegRoot root, const std::string& key,
                    const std::string& name, const std::string& text) {
    return registry.WriteValue(root, key, name, text);
}

std::string BuildCommandLine(const std::string& parameters, const std::string& programPath) {
    std::string line = Quoted(programPath) + " ";
    std::string switches = Trimmed(parameters);
    if (!switches.empty()) line += switches + " ";
    // The quotes keep a file path with blanks as one argument. Parameters " /p " and program
    // C:\m.exe give "C:\m.exe" /p "%1".
    return line + "\"%1\"";
}

bool RegisterFileType(Registry& registry, TFileAssocInfo info) {
    constexpr RegRoot kRoot = RegRoot::HKEY_CLASSES_ROOT;
    if (info.ProgramPath.empty() || info.FileExtension.empty()) return false;
    // Tested ahead of the type, verb and label fields, so an overlong extension throws even when
    // one of those is empty.
    if (CharacterCount(info.FileExtension) > kMaxExtensionLength) throw TooLongExtension();
    if (info.FileType.empty() || info.TypeDescription.empty() || info.Verb.empty() ||
        info.VerbLabel.empty())
        return false;
    if (!OneKeyName(info.FileExtension) || !OneKeyName(info.FileType) || !OneKeyName(info.Verb))
        return false;

    // The dot is added after the length check, so it does not count towards the 8; info is a copy,
    // and the caller's stays as it was.
    info.FileExtension = "." + info.FileExtension;
    const std::string& type = info.FileType;
    if (!WriteRegString(registry, kRoot, info.FileExtension, "", type)) return false;
    if (!WriteRegString(registry, kRoot, type, "", info.TypeDescription)) return false;
    if (!info.IconLocation.empty() &&
        !WriteRegString(registry, kRoot, type + "\\DefaultIcon", "", info.IconLocation))
        return false;
    std::string command = BuildCommandLine(info.Parameters, info.ProgramPath);
    if (!WriteRegString(registry, kRoot, type + "\\shell\\" + info.Verb + "\\command", "", command))
        return false;
    // Written last, so the default verb is named only once its command is in place.
    if (info.IsDefaultVerb) return WriteRegString(registry, kRoot, type + "\\shell", "", info.Verb);
    return true;
}

bool DeleteRegKey(Registry& registry, RegRoot root, const std::string& key) {
    // An empty key would mean the root itself, so it is refused before any subkey is listed.
    if (key.empty() || !registry.KeyExists(root, key)) return false;
    std::vector<std::string> subKeys = registry.SubKeys(root, key);
    // Walks a list taken beforehand, so deleting does not disturb the loop; each call clears its
    // own subtree before the parent goes.
    for (auto it = subKeys.rbegin(); it != subKeys.rend(); ++it)
        DeleteRegKey(registry, root, key + "\\" + *it);
    return registry.DeleteKey(root, key);
}

} // namespace morvadel
