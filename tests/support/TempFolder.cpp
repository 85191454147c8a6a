/*
 * Makes a folder named after the running test and deletes it with the object if no failure was
 * recorded. An empty path_ marks a folder that could not be made, and the destructor then has
 * nothing to do.
 */
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace morvadel::testing {

namespace fs = std::filesystem;

std::string TestNamePart(std::size_t length) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    // The end is kept because it holds the test's own name: with length 5, "Suite-Test" becomes
    // "-Test".
    if (name.size() > length) name = name.substr(name.size() - length);
    return name;
}

TempFolder::TempFolder(std::string_view label) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern =
        (base / ("morvadel-" + std::string(label) + "-" + TestNamePart() + "-XXXXXX")).string();
    // mkdtemp replaces the Xs in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
        ADD_FAILURE() << "could not make a temporary folder like " << pattern;
        return;
    }
    path_ = fs::canonical(pattern, ec);
    if (ec) path_ = pattern;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    if (::testing::Test::HasFailure()) {
        std::cerr << "kept for a look: " << path_.string() << "\n";
        return;
    }
    std::error_code ec;
    // A test may have taken the rights to a folder away to see a write fail.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator does not visit the top folder itself. Without write permission there its
    // entries could not be deleted.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

} // namespace morvadel::testing
