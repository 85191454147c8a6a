// The desktop files that others can write: our manifest (its folder is the user's) and
// mimeapps.list, read by an update, and a stored command line turned into an Exec value.
// The input is three parts split at "\n@@\n": manifest, mimeapps.list, command line.
// One update associates a voice type with that command, a second removes it again.
// Checks: no crash (the sanitizers); a file that is not ours survives both updates; an
// Exec value holds no control character; after the removal no entry of ours is left
// unless the update said it could not remove it.

#include "platform/Desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace morvadel;

namespace {

// Keeps the registry in memory, so that an update meets just the keys this input gave it. Paths
// and value names are folded to lower case both when stored and when looked up, so another
// spelling in case still finds them. The RegRoot argument is ignored: all roots share one map. A
// parent is not made along with its child, so writing shell\Play\command does not make shell\Play
// exist.
class MemoryRegistry : public Registry {
public:
    std::map<std::string, std::map<std::string, std::string>> keys;   // lower-case paths
    static std::string Lower(std::string s) {
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return s;
    }
    bool KeyExists(RegRoot, const std::string& key) override { return keys.count(Lower(key)) != 0; }
    std::optional<std::string> ReadValue(RegRoot, const std::string& key, const std::string& name) override {
        auto it = keys.find(Lower(key));
        if (it == keys.end()) return std::nullopt;
        auto value = it->second.find(Lower(name));
        if (value == it->second.end()) return std::nullopt;
        return value->second;
    }
    bool WriteValue(RegRoot, const std::string& key, const std::string& name, const std::string& value) override {
        keys[Lower(key)][Lower(name)] = value;
        return true;
    }
    bool CreateKey(RegRoot, const std::string& key) override {
        // Indexing the map is enough: it inserts an empty key when there is none and leaves the
        // values of an existing one alone.
        keys[Lower(key)];
        return true;
    }
    std::vector<std::string> SubKeys(RegRoot, const std::string& key) override {
        std::vector<std::string> subs;
        // The trailing backslash keeps out keys that merely start alike, and a further backslash
        // marks a deeper key. For "Morvadelfzvfile" the prefix is 16 characters long:
        // morvadelfzvfile\shell yields "shell", while morvadelfzvfile\shell\play\command is
        // skipped.
        std::string prefix = Lower(key) + "\\";
        for (const auto& [path, values] : keys)
            if (path.rfind(prefix, 0) == 0 && path.find('\\', prefix.size()) == std::string::npos)
                subs.push_back(path.substr(prefix.size()));
        return subs;
    }
    bool DeleteKey(RegRoot, const std::string& key) override { return keys.erase(Lower(key)) != 0; }
};

const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/morvadel-fuzz-desktop-XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return folder;
}

void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, so a deleted file fails the comparison with its
    // expected text.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HasControl(const std::string& text) {
    // The unsigned type matters: as a signed char, a UTF-8 byte of 0x80 or more would be negative
    // and count as below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(bytes), size);
    std::string parts[3];
    // Separators are taken from the front, at most two. Without one the whole input is the command
    // line; with one, the rest after the manifest is the command line and mimeapps.list stays
    // empty; a third stays inside the command line.
    for (int i = 0; i < 2; ++i) {
        std::size_t cut = input.find("\n@@\n");
        if (cut == std::string::npos) break;
        parts[i] = input.substr(0, cut);
        input.erase(0, cut + 4);
    }
    parts[2] = input;
    const std::string& command = parts[2];

    std::vector<std::string> argv = SplitCommandLine(command);
    std::string exec = DesktopExecValue(argv);
    if (HasControl(exec)) std::abort();

    const fs::path root = Folder();
    std::error_code ec;
    // The folder is shared by all inputs of the process, so what the last one left must go before
    // this one is laid out.
    fs::remove_all(root / "data", ec);
    fs::remove_all(root / "config", ec);
    const fs::path data = root / "data", config = root / "config";
    Put(data / "morvadel" / "desktop-files", parts[0]);
    Put(config / "mimeapps.list", parts[1]);
    // Neither the names of these two files nor this text match the test for our own entries at the
    // end.
    const std::string foreign = "[Desktop Entry]\nName=Someone else's\n";
    Put(data / "applications" / "other.desktop", foreign);
    Put(data / "mime" / "packages" / "other.xml", foreign);

    FreedesktopDirs dirs;
    dirs.DataHome = data.string();
    dirs.ConfigHome = config.string();
    dirs.RunTools = false;
    auto desktop = MakeFreedesktopDesktop(dirs);

    MemoryRegistry registry;
    registry.WriteValue(RegRoot::HKEY_CLASSES_ROOT, ".fzv", "", "Morvadelfzvfile");
    registry.WriteValue(RegRoot::HKEY_CLASSES_ROOT, "Morvadelfzvfile", "", "Casio FZ Voice file");
    registry.WriteValue(RegRoot::HKEY_CLASSES_ROOT, "Morvadelfzvfile\\shell", "", "Play");
    registry.WriteValue(RegRoot::HKEY_CLASSES_ROOT, "Morvadelfzvfile\\shell\\Play\\command", "", command);
    std::vector<DesktopFileType> types{{"Morvadelfzvfile", "audio/x-fzv", false, {"fzv"}}};
    desktop->AssociationsChanged(registry, types);

    // With the keys gone but the type still listed, the second update has an association to take
    // back. It returns its problem as text, and the leftovers are checked only when that text is
    // empty.
    registry.keys.clear();
    std::string problem = desktop->AssociationsChanged(registry, types);
    if (Slurp(data / "applications" / "other.desktop") != foreign ||
        Slurp(data / "mime" / "packages" / "other.xml") != foreign)
        std::abort();
    if (problem.empty()) {
        if (fs::exists(data / "mime" / "packages" / "morvadel.xml")) std::abort();
        // An entry counts as ours only with both the name prefix and the Comment line.
        for (const auto& item : fs::directory_iterator(data / "applications", ec))
            if (item.path().filename().string().rfind("morvadel-", 0) == 0 &&
                Slurp(item.path()).find("Comment=Morvadel\n") != std::string::npos)
                std::abort();
    }
    return 0;
}
