#pragma once
// Temporary folders, a registry that refuses chosen writes, and a desktop that
// records its calls, for the shell tests.

#include "platform/Desktop.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morvadel::testing {

//! A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvadel-shell-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

//! Forwards to a store but refuses every write and deletion whose key contains
//! refusedPart (compared as written), as a store without the right to change it would.
class RefusingRegistry : public Registry {
public:
    RefusingRegistry(Registry& store, std::string refusedPart)
        : store_(store), refused_(std::move(refusedPart)) {}

    bool KeyExists(RegRoot root, const std::string& key) override { return store_.KeyExists(root, key); }
    std::optional<std::string> ReadValue(RegRoot root, const std::string& key,
                                         const std::string& name) override {
        return store_.ReadValue(root, key, name);
    }
    bool WriteValue(RegRoot root, const std::string& key, const std::string& name,
                    const std::string& value) override {
        return !Refused(key) && store_.WriteValue(root, key, name, value);
    }
    bool CreateKey(RegRoot root, const std::string& key) override {
        return !Refused(key) && store_.CreateKey(root, key);
    }
    std::vector<std::string> SubKeys(RegRoot root, const std::string& key) override {
        return store_.SubKeys(root, key);
    }
    bool DeleteKey(RegRoot root, const std::string& key) override {
        return !Refused(key) && store_.DeleteKey(root, key);
    }

private:
    bool Refused(const std::string& key) const { return key.find(refused_) != std::string::npos; }
    Registry& store_;
    std::string refused_;
};

//! Counts the calls and answers with a scripted problem.
class RecordingDesktop : public Desktop {
public:
    std::string AssociationsChanged(Registry&, const std::vector<DesktopFileType>& types) override {
        ++calls;
        lastTypes = types;
        return problem;
    }
    int calls = 0;
    std::vector<DesktopFileType> lastTypes;
    std::string problem;
};

} // namespace morvadel::testing
