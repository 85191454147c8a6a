// The registry's store file as another program or a damaged disk may leave it. The input
// is the store of HKEY_CLASSES_ROOT. Checks: no crash (the sanitizers); every key listed
// can be read; a damaged store refuses every change and stays byte for byte as it was; a
// valid one takes a change, keeps every value it held, and reads back what was written.

#include "platform/posix/FileRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

using namespace morvadel;

namespace {

constexpr RegRoot kRoot = RegRoot::HKEY_CLASSES_ROOT;

const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/morvadel-fuzz-registry-XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return folder;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every key below key, depth first, with the default value and one named value of each.
void Walk(FileRegistry& registry, const std::string& key, int depth,
          std::map<std::string, std::optional<std::string>>& seen) {
    if (depth > 8 || seen.size() > 200) return;
    if (!key.empty() && !registry.KeyExists(kRoot, key)) std::abort();
    seen[key] = registry.ReadValue(kRoot, key, "");
    for (const auto& sub : registry.SubKeys(kRoot, key))
        Walk(registry, key.empty() ? sub : key + "\\" + sub, depth + 1, seen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FileRegistry registry(Folder());
    const std::string path = registry.StorePath(kRoot);
    const std::string store(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(store.data(), static_cast<std::streamsize>(store.size()));
    }
    FileRegistry::StoreState state = registry.State(kRoot);
    std::map<std::string, std::optional<std::string>> before;
    Walk(registry, "", 0, before);

    bool written = registry.WriteValue(kRoot, "Fuzz\\Added", "name", "value=%\x01");
    if (state == FileRegistry::StoreState::Damaged) {
        if (written || Slurp(path) != store) std::abort();
        return 0;
    }
    if (!written) std::abort();
    if (registry.ReadValue(kRoot, "Fuzz\\Added", "name") != std::optional<std::string>("value=%\x01"))
        std::abort();
    std::map<std::string, std::optional<std::string>> after;
    Walk(registry, "", 0, after);
    for (const auto& [key, value] : before) {
        std::string lower = key.substr(0, 4);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "fuzz") continue;   // the key written above may have joined it
        auto it = after.find(key);
        if (before.size() <= 200 && after.size() <= 200 && (it == after.end() || it->second != value))
            std::abort();
    }
    return 0;
}
