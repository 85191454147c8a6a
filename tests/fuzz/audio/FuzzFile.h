#pragma once
// Loaders read files: each input goes to a file in a folder of this process's own.

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvadel::fuzz {

//! path of name inside this process's scratch folder, created on first use.
std::string ScratchFile(const std::string& name);
//! Replaces the file with the bytes; aborts when that fails.
void WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace morvadel::fuzz
