#include "audio/Audio.h"

#include "audio/WavUnit.h"
#include "audio/aifunit.h"
#include "audio/fzunit.h"
#include "audio/tx16unit.h"

namespace morvadel {

TAudioFormats LoadFormats;
TAudioSaveFormats SaveFormats;

namespace {

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

template <class Table>
int Find(const Table& table, const std::string& extension) {
    if (extension.empty()) return -1;
    std::string wanted = UpperAscii(extension);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].Extension == wanted) return static_cast<int>(i);
    return -1;
}

// "Description (*.EXT)|*.EXT" for every entry, joined by "|".
template <class Table>
std::string EntryPairs(const Table& table) {
    std::string text;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i > 0) text += "|";
        const auto& e = table[i];
        text += e.Description + " (*." + e.Extension + ")|*." + e.Extension;
    }
    return text;
}

} // namespace

void RegisterLoadFormat(const std::string& extension, const std::string& description,
                        LoadProc handler) {
    LoadFormats.push_back({UpperAscii(extension), description, handler});
}

void RegisterSaveFormat(const std::string& extension, const std::string& description,
                        SaveProc handler) {
    SaveFormats.push_back({UpperAscii(extension), description, handler});
}

int FindLoadFormat(const std::string& extension) { return Find(LoadFormats, extension); }

int FindSaveFormat(const std::string& extension) { return Find(SaveFormats, extension); }

std::string BuildLoadFilter() {
    std::string description = "All files (";
    std::string patterns;
    for (std::size_t i = 0; i < LoadFormats.size(); ++i) {
        const std::string pattern = "*." + LoadFormats[i].Extension;
        description += pattern;
        patterns += pattern;
        if (i + 1 < LoadFormats.size()) {
            patterns += ";";
            description += ", ";
        }
    }
    description += ")|";
    return description + patterns + "|" + EntryPairs(LoadFormats);
}

std::string BuildSaveFilter() { return EntryPairs(SaveFormats); }

void RegisterSoundFormats() {
    // The order fixes the order in which loaders are tried and the dialog filters.
    RegisterAiffFormats();
    RegisterFZFormats();
    RegisterTX16WFormats();
    RegisterWaveFormats();
}

} // namespace morvadel
