#pragma once
// Shared by the audio unit tests: temporary folders, file bytes, and the rows of the loader suite (LoaderSuite.cpp). A test file adds a
// row for its loader with MORVADEL_LOADER_CASE; no other file needs an edit.

#include "audio/Audio.h"
#include "platform/testing/RecordingHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvadel::testing {

using Bytes = std::vector<std::uint8_t>;

//! A fresh folder of its own, removed with everything in it at the end of its scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    //! path/name
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void WriteBytes(const std::string& fileName, const Bytes& bytes);
Bytes ReadBytes(const std::string& fileName);

//! Writes a sound with a saver into a scratch file and returns the file's bytes.
//! The saver's input boxes get their presets.
Bytes SaveToBytes(SaveProc saver, const TAudioInfo& info, const std::uint8_t* samples,
                  const std::string& extension);

//! One row of the loader suite: a loader and a small file of its own format.
struct LoaderCase {
    std::string name;              // a test-name part: letters, digits, '_'
    std::string extension;         // of the fixture file, without the dot
    LoadProc loader = nullptr;
    Bytes (*makeFixture)() = nullptr;
    //! Optional checks of what the loader made of the whole fixture.
    void (*check)(const TAudioInfo& info, const std::uint8_t* samples) = nullptr;
};

//! Every row, sorted by name.
std::vector<LoaderCase> LoaderCases();
bool AddLoaderCase(const LoaderCase& row);

} // namespace morvadel::testing

#define MORVADEL_LOADER_CASE_CONCAT2(a, b) a##b
#define MORVADEL_LOADER_CASE_CONCAT(a, b) MORVADEL_LOADER_CASE_CONCAT2(a, b)
//! Adds a row to the loader suite: MORVADEL_LOADER_CASE({"Name", "ext", Loader, MakeFixture, Check});
#define MORVADEL_LOADER_CASE(...) \
    static const bool MORVADEL_LOADER_CASE_CONCAT(loaderCaseAdded_, __LINE__) = \
        ::morvadel::testing::AddLoaderCase(::morvadel::testing::LoaderCase __VA_ARGS__)
