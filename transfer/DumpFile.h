#pragma once
// Dump files (.fzf, .fzv, .fzb, .fze): the data bytes of one dump in the order they
// travel, with the file header (fz/DumpFileHeader.h) in place of some of the dump's bytes.

#include "fz/BankRecord.h"
#include "fz/DumpFileHeader.h"
#include "fz/Names.h"
#include "fz/VoiceRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvadel {

// The header and the name rule are the FZ's data (fz/); these are the names the transfer
// code and its callers know them by.
using fz::DumpFileHeader;
using fz::FileHeaderBytes;
using fz::kDumpMagic;
using fz::kFileHeaderEnd;
using fz::kFileHeaderOffset;
using fz::kFileHeaderSize;
using fz::ParseFileHeader;
using fz::PutFileHeader;
using fz::SetDumpName;
constexpr std::size_t kKilobyte = fz::kBlockSize;
constexpr std::size_t kDumpNameLength = fz::kNameLength;
//! Where the name of a voice or bank lies in its dump file: the dump starts with its record.
constexpr std::size_t kVoiceNameOffset =
    fz::LayoutOf(fz::kDumpVoice, 0, 1, 0).VoiceOffset(0) + fz::VoiceField::kName;
constexpr std::size_t kBankNameOffset =
    fz::LayoutOf(fz::kDumpBank, 1, 0, 0).BankOffset(0) + fz::BankField::kName;

struct FileHeaderRead {
    enum Result { kOk, kCannotOpen, kTooShort, kNoMagic } result = kCannotOpen;
    DumpFileHeader header;
    std::uint64_t fileSize = 0;
};
//! Reads the file header of a file on disk.
FileHeaderRead ReadFileHeader(const std::string& path);

//! ".fzf", ".fzv", ".fzb" or ".fze" by dump type; empty for other types.
std::string DumpExtensionFor(std::uint8_t dumpType);

} // namespace morvadel
