/*
 * Gives a test a uniquely named folder that lives as long as its TestDir object, with helpers that
 * read or replace a whole file.
 */
#pragma once
// A fresh folder per test, removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morvadel::testing {

class TestDir {
public:
    TestDir() {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) /
                               "morvadel-platform-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, hence the mutable data().
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TestDir() {
        std::error_code ec;
        // Gives the owner access back in case a test took it from the folder; the error_code
        // overloads report failures without throwing from the destructor.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace morvadel::testing
