#include "fz/Names.h"

#include "fz/BankRecord.h"
#include "fz/DumpLayout.h"
#include "fz/VoiceRecord.h"

#include <algorithm>

namespace morvadel::fz {

std::optional<NameBytes> ReceivedNameBytes(std::uint8_t dumpType) {
    // A voice dump starts with its voice record, a bank dump with its bank record.
    if (dumpType == kDumpVoice)
        return NameBytes{LayoutOf(kDumpVoice, 0, 1, 0).VoiceOffset(0) + VoiceField::kSamp,
                         1 + kNameFieldSize};
    if (dumpType == kDumpBank)
        return NameBytes{LayoutOf(kDumpBank, 1, 0, 0).BankOffset(0) + BankField::kName, kNameLength};
    return std::nullopt;
}

std::string SetDumpName(const std::uint8_t* bytes, std::size_t size) {
    std::string name;
    for (std::size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(bytes[i]);
        switch (c) {
        case 0: continue;
        case '#': c = 'H'; break;
        case '*': case '+': case '<': case '>': c = 'x'; break;
        case '-': case ':': case '|': c = '_'; break;
        case '.': c = 'o'; break;
        case '/': case '?': case '\\': c = 'Z'; break;
        default: break;
        }
        name.push_back(c);
    }
    auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    auto first = std::find_if_not(name.begin(), name.end(), trimmed);
    auto last = std::find_if_not(name.rbegin(), name.rend(), trimmed).base();
    if (first >= last) return {};
    // The FZ's names are printable ASCII. Any other byte left inside (a control
    // character, DEL, a byte above 0x7F) would reach file names and terminals: it
    // becomes "_", as the characters a file name cannot hold do.
    std::string kept(first, last);
    for (char& c : kept)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '_';
    return kept;
}

std::optional<std::string> DumpNameOf(std::uint8_t dumpType, const std::uint8_t* file, std::size_t size) {
    std::optional<NameBytes> at = ReceivedNameBytes(dumpType);
    if (!at || size < at->offset + at->size) return std::nullopt;
    return SetDumpName(file + at->offset, at->size);
}

std::string VoiceNameToSave(std::string name) {
    if (name.size() <= kNameLength) return name;
    std::size_t cut = kNameLength;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

} // namespace morvadel::fz
