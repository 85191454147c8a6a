#pragma once
// Files as the tests read and write them, and comparisons of bytes that say where
// they differ instead of printing every byte.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvadel::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

//! The bytes of a file; empty when it cannot be read.
Bytes ReadBytes(const fs::path& path);
//! The text of a file; empty when it cannot be read.
std::string ReadText(const fs::path& path);
//! Writes the file whole, creating its folder; fails the test when it cannot.
void WriteBytes(const fs::path& path, const Bytes& bytes);
void WriteText(const fs::path& path, std::string_view text);
//! The names of the entries of a folder, sorted.
std::vector<std::string> FileNames(const fs::path& folder);

//! "F0 44 02 00 70 72 F7": the form fzsim logs and the tests compare messages in.
std::string Hex(const std::uint8_t* data, std::size_t size);
std::string Hex(const Bytes& bytes);

//! Success when actual equals expected; otherwise the sizes, the number of differing
//! bytes and both sides in hex around the first difference.
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);
//! Success when the file exists and holds exactly expected.
::testing::AssertionResult FileHolds(const fs::path& path, const Bytes& expected);

} // namespace morvadel::testing
