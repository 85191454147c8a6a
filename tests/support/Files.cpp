/*
 * Reads and writes whole files for the tests and compares byte strings, reporting a mismatch as a
 * short hex excerpt. Both writers go through one helper that reports a failure to the running
 * test, while the readers give an empty result instead. The file comparison checks that the file
 * exists, reads it and leaves the rest to the byte comparison, whose message it puts behind the
 * path.
 */
#include "tests/support/Files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace morvadel::testing {

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that did not open yields the end at once, so a missing file and an empty one look
    // alike here.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

void Write(const fs::path& path, const char* data, std::size_t size) {
    std::error_code ec;
    // An error in making the folder is not reported here; it shows when the file cannot be opened.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the check after it also catches a write that fails only then.
    // The failure is not fatal: the test runs on.
    out.close();
    if (!out) ADD_FAILURE() << "could not write " << path;
}

} // namespace

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    Write(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void WriteText(const fs::path& path, std::string_view text) { Write(path, text.data(), text.size()); }

std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
    std::string text;
    text.reserve(size * 3);
    // Room for a blank, two digits and the closing null.
    char hex[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", data[i]);
        text += hex;
    }
    return text;
}

std::string Hex(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }

namespace {

// Up to 8 bytes before and 16 from offset, or "(ends)" past the end.
std::string Around(const Bytes& bytes, std::size_t offset, std::size_t from) {
    // Must come before the subtraction below, which would wrap around. SameBytes gets here only
    // with an empty side.
    if (from >= bytes.size()) return "(ends at " + std::to_string(bytes.size()) + ")";
    std::size_t to = std::min(bytes.size(), offset + 16);
    return Hex(bytes.data() + from, to - from);
}

} // namespace

::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t common = std::min(actual.size(), expected.size());
    std::size_t first = 0;
    while (first < common && actual[first] == expected[first]) ++first;
    std::size_t differing = 0;
    for (std::size_t i = first; i < common; ++i) differing += actual[i] != expected[i];
    // Stops at 0 so that the unsigned subtraction cannot wrap: a first difference at byte 3 shows
    // from 0, one at 20 from 12.
    std::size_t from = first >= 8 ? first - 8 : 0;
    std::ostringstream message;
    message << "got " << actual.size() << " bytes, expected " << expected.size() << "; ";
    // When no common byte differs, only the lengths do: 10 bytes against 12 leave first at 10.
    if (first < common)
        message << differing << " of the first " << common << " differ, the first at byte " << first;
    else
        message << "the shorter is the start of the longer";
    message << "\n  got      from byte " << from << ": " << Around(actual, first, from)
            << "\n  expected from byte " << from << ": " << Around(expected, first, from);
    return ::testing::AssertionFailure() << message.str();
}

::testing::AssertionResult FileHolds(const fs::path& path, const Bytes& expected) {
    std::error_code ec;
    // Checked first, since reading a missing file would pass for an empty one.
    if (!fs::is_regular_file(path, ec)) return ::testing::AssertionFailure() << path << " does not exist";
    ::testing::AssertionResult same = SameBytes(ReadBytes(path), expected);
    if (!same) return ::testing::AssertionFailure() << path << ": " << same.message();
    return same;
}

} // namespace morvadel::testing
