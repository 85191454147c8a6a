#pragma once
// Voice and bank names: the 12-character name fields, the name a received dump is
// stored under, and the name the voice saver writes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvadel::fz {

//! Characters of a voice or bank name; its field holds two zero bytes after them.
constexpr std::size_t kNameLength = 12;
constexpr std::size_t kNameFieldSize = 14;

//! Lays a name field's 12 characters: blanks, then the name's first 12 bytes unchanged.
//! The two bytes after them are left as they are.
inline void PutName(std::uint8_t* field, std::string_view name) {
    for (std::size_t i = 0; i < kNameLength; ++i)
        field[i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : std::uint8_t{' '};
}

//! File bytes of a dump that hold its name.
struct NameBytes {
    std::size_t offset = 0;
    std::size_t size = 0;
};
//! Where a received dump's name is taken from: for a voice the 15 bytes from its rate code
//! (177..191: rate code, name, two more), for a bank its 12 name characters (642..653);
//! nullopt for full and effect dumps, which carry no name.
std::optional<NameBytes> ReceivedNameBytes(std::uint8_t dumpType);

//! The dump name made from name bytes found in the data: 0 bytes skipped, "#" to "H",
//! "*+<>" to "x", "-:|" to "_", "." to "o", "/?\" to "Z", then blanks and control
//! characters (bytes up to 0x20) trimmed from both ends; every byte left that is not
//! printable ASCII (control characters, DEL, bytes above 0x7E) becomes "_".
std::string SetDumpName(const std::uint8_t* bytes, std::size_t size);
inline std::string SetDumpName(std::string_view bytes) {
    return SetDumpName(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
//! The name of a dump file image by the received-name rule; nullopt when its type carries
//! no name or the image is too short to hold it.
std::optional<std::string> DumpNameOf(std::uint8_t dumpType, const std::uint8_t* file, std::size_t size);

//! The name the voice saver stores: the answer's first 12 bytes, cut earlier rather than
//! inside a UTF-8 sequence. The field then holds it padded with blanks.
std::string VoiceNameToSave(std::string name);

} // namespace morvadel::fz
