/*
 * Puts each fuzz input on disk for loaders that take a path: one new folder serves the whole
 * process, and a failed write aborts.
 */
#include "FuzzFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace morvadel::fuzz {

std::string ScratchFile(const std::string& name) {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvadel-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir + "/" + name;
}

void WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    // Buffered bytes may reach the disk only on closing, so fclose can be the first to report a
    // write error.
    if (std::fclose(f) != 0) std::abort();
}

} // namespace morvadel::fuzz
