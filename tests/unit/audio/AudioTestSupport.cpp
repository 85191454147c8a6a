/*
 * Supplies the audio tests with scratch folders, whole-file reads and writes, and the table behind
 * the loader suite. Rows enter that table through AddLoaderCase during static initialization, and
 * LoaderCases later hands out a sorted copy. File errors and a saver's refusal surface as
 * std::runtime_error, so a broken fixture stops the test at its cause.
 */
#include "AudioTestSupport.h"

#include "audio/SampleStream.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morvadel::testing {

namespace {

// A function-local static is built on the first call, so rows added by static initializers in
// other files find a constructed vector, whatever order those files initialize in.
std::vector<LoaderCase>& Rows() {
    static std::vector<LoaderCase> rows;
    return rows;
}

} // namespace

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvadel-audio-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::string& fileName, const Bytes& bytes) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + fileName);
}

Bytes ReadBytes(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + fileName);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes SaveToBytes(SaveProc saver, const TAudioInfo& info, const std::uint8_t* samples,
                  const std::string& extension) {
    ScratchDir dir;
    RecordingHost host;
    const std::string name = dir.File("fixture." + extension);
    if (!SaveBlock(saver, name, info, samples, host).IsDone()) throw std::runtime_error("the saver refused the fixture");
    return ReadBytes(name);
}

std::vector<LoaderCase> LoaderCases() {
    std::vector<LoaderCase> rows = Rows();
    std::sort(rows.begin(), rows.end(),
              [](const LoaderCase& a, const LoaderCase& b) { return a.name < b.name; });
    return rows;
}

bool AddLoaderCase(const LoaderCase& row) {
    Rows().push_back(row);
    return true;
}

} // namespace morvadel::testing
