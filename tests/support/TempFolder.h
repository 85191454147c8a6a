#pragma once
// A fresh folder for one test under the temporary folder (TMPDIR), made with a name
// nobody can guess in advance. It is removed at the end unless the test failed: then
// it stays, and its path is printed, for a look at what the test left behind.

#include <filesystem>
#include <string>
#include <string_view>

namespace morvadel::testing {

class TempFolder {
public:
    //! "morvadel-<label>-<test>-XXXXXX"; the label says which tests made it.
    explicit TempFolder(std::string_view label = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    //! The folder's canonical path; empty when it could not be made (the test has failed).
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

//! A part of a file or port name unique to the running test: letters, digits and '-',
//! at most `length` characters of its name.
std::string TestNamePart(std::size_t length = 40);

} // namespace morvadel::testing
