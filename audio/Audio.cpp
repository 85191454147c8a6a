/*
 * Builds the table of sound file formats and answers lookups on it by extension or file name. Each
 * format passed to Add is spread over three lists: one entry per load extension, one per save
 * extension, and the whole description. Dialog filters and index lookups read the first two, while
 * the file list's mask, the playable and transfer-only tests and the association rows read the
 * third. Extensions and patterns are upper-cased on the way in and the text looked up is
 * upper-cased too, so comparisons can be exact. Where several entries fit, the earliest added
 * wins.
 */
#include "audio/Audio.h"

#include "audio/SndFileUnit.h"
#include "audio/WavUnit.h"
#include "audio/aifunit.h"
#include "audio/dumpunit.h"
#include "audio/fzunit.h"
#include "audio/tx16unit.h"

#include <algorithm>

namespace morvadel {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 sequences,
// pass through unchanged.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

template <class Table>
int Find(const Table& table, const std::string& extension) {
    // An empty extension finds nothing, even if an entry with an empty extension were in the
    // table.
    if (extension.empty()) return -1;
    const std::string wanted = UpperAscii(extension);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].Extension == wanted) return static_cast<int>(i);
    return -1;
}

// "Description (*.EXT)" with the pattern "*.EXT" for every entry.
template <class Table>
std::vector<TFileFilter> EntryFilters(const Table& table) {
    std::vector<TFileFilter> filters;
    // One filter per table entry in table order, so a filter's position leads back to its entry; a
    // format with two extensions gives two filters with the same description.
    for (const auto& e : table)
        filters.push_back({e.Description + " (*." + e.Extension + ")", {"*." + e.Extension}});
    return filters;
}

// An upper-cased extension against a list pattern, "?" standing for any one character.
bool Matches(const std::string& extension, const std::string& pattern) {
    // "?" stands for exactly one character, never none: "FZ?" takes "FZV" but neither "FZ" nor
    // "FZVX".
    if (extension.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != extension[i]) return false;
    return true;
}

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

TFormatTable MakeSoundFormats() {
    // The order fixes the order in which loaders are tried and the dialog filters.
    TFormatTable table;
    // The order also settles which format ListedFormat returns for a name that the patterns of two
    // formats match.
    table.Add(AiffFormat());
    table.Add(FZVoiceFormat());
    table.Add(TX16WFormat());
    table.Add(WaveFormat());
    table.Add(FZBankFormat());
    table.Add(FZFullDumpFormat());
    table.Add(FZEffectFormat());
    table.Add(FZDumpFamilyFormat());
    table.Add(SndFileFormat());   // last: what no handler of the program's own takes
    return table;
}

} // namespace

std::vector<TAssocVerb> SoundVerbs(const std::string& extension, const std::string& description) {
    return {{extension, "Play", "/P", true, description},
            {extension, "Convert", "/C", false, description},
            {extension, "Send to FZ", "/S", false, description}};
}

TAssocVerb PlayVerb(const std::string& extension, const std::string& description) {
    return {extension, "Play", "/P", true, description};
}

TAssocVerb SendVerb(const std::string& extension, const std::string& description) {
    return {extension, "Send to FZ", "/S", true, description};
}

std::string GroupText(const TAssocGroup& group) {
    std::string text;
    std::vector<std::string> seen;
    for (const TAssocVerb& verb : group.Registrations) {
        // SoundVerbs gives three registrations for one extension; it is listed once, where it
        // first appears, so three for "fzv" yield ".fzv".
        if (std::find(seen.begin(), seen.end(), verb.Extension) != seen.end()) continue;
        seen.push_back(verb.Extension);
        text += "." + verb.Extension;
    }
    return text;
}

void TFormatTable::Add(TFileFormat format) {
    // The loops go by reference, so the copy kept in formats_ holds the upper-cased spelling as
    // well.
    for (std::string& extension : format.LoadExtensions) {
        extension = UpperAscii(extension);
        load_.push_back({extension, format.Description, format.Loader, format.Opener});
    }
    for (std::string& extension : format.SaveExtensions) {
        extension = UpperAscii(extension);
        save_.push_back({extension, format.SaveDescription, format.Saver});
    }
    for (std::string& pattern : format.ListPatterns) pattern = UpperAscii(pattern);
    // Moved only now, since the entries above copy their texts and handlers out of format. Growing
    // the vector can move its elements, so pointers from ListedFormat or AssociatedFormats don't
    // outlast a further Add.
    formats_.push_back(std::move(format));
}

void TFormatTable::RegisterLoadFormat(const std::string& extension, const std::string& description,
                                      LoadProc handler) {
    // Without list patterns the format is found by FindLoadFormat and shown in the load filters,
    // but is absent from FileMask and never makes a file playable. Its Opener stays null.
    TFileFormat format;
    format.Description = description;
    format.LoadExtensions = {extension};
    format.Loader = handler;
    Add(std::move(format));
}

void TFormatTable::RegisterSaveFormat(const std::string& extension, const std::string& description,
                                      SaveProc handler) {
    TFileFormat format;
    format.SaveDescription = description;
    format.SaveExtensions = {extension};
    format.Saver = handler;
    Add(std::move(format));
}

int TFormatTable::FindLoadFormat(const std::string& extension) const { return Find(load_, extension); }

int TFormatTable::FindSaveFormat(const std::string& extension) const { return Find(save_, extension); }

std::string TFormatTable::SaveExtension(int index) const {
    // The -1 of a failed FindSaveFormat may be passed straight in and gives an empty text.
    if (index < 0 || static_cast<std::size_t>(index) >= save_.size()) return {};
    return LowerAscii(save_[static_cast<std::size_t>(index)].Extension);
}

std::vector<TFileFilter> TFormatTable::LoadFilters() const {
    // With the load entries AIF and WAV the first filter reads "All files (*.AIF, *.WAV)" and
    // carries both patterns.
    TFileFilter all{"All files (", {}};
    for (std::size_t i = 0; i < load_.size(); ++i) {
        all.Patterns.push_back("*." + load_[i].Extension);
        all.Description += (i > 0 ? ", *." : "*.") + load_[i].Extension;
    }
    all.Description += ")";
    std::vector<TFileFilter> filters{all};
    for (TFileFilter& filter : EntryFilters(load_)) filters.push_back(std::move(filter));
    return filters;
}

std::vector<TFileFilter> TFormatTable::SaveFilters() const { return EntryFilters(save_); }

std::string TFormatTable::FileMask() const {
    // Duplicates go first: the cover test below skips only patterns equal to the one tested, so a
    // repeated pattern would otherwise be listed twice.
    std::vector<std::string> patterns;
    for (const TFileFormat& format : formats_)
        for (const std::string& pattern : format.ListPatterns)
            if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
                patterns.push_back(pattern);
    std::string mask;
    for (const std::string& pattern : patterns) {
        // A pattern that a wider one covers ("FZV" under "FZ?") adds nothing to the list.
        const bool covered = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& other) {
            // A "?" in pattern is matched only by a "?" in other, so two different patterns can't
            // cover each other and drop out together; the widest one stays.
            return other != pattern && Matches(pattern, other);
        });
        if (!covered) mask += (mask.empty() ? "*." : ";*.") + pattern;
    }
    return mask;
}

const TFileFormat* TFormatTable::ListedFormat(const std::string& fileName) const {
    const std::string extension = FileExtension(fileName);
    if (extension.empty()) return nullptr;
    for (const TFileFormat& format : formats_)
        for (const std::string& pattern : format.ListPatterns)
            if (Matches(extension, pattern)) return &format;
    return nullptr;
}

bool TFormatTable::IsPlayable(const std::string& fileName) const {
    const TFileFormat* format = ListedFormat(fileName);
    // Only the first format listed for the name counts; if that one is transfer-only, a later
    // playable format with a matching pattern is not consulted.
    return format && !format->TransferOnly && format->Loader;
}

bool TFormatTable::IsTransferOnly(const std::string& fileName) const {
    const TFileFormat* format = ListedFormat(fileName);
    return format && format->TransferOnly;
}

std::vector<const TFileFormat*> TFormatTable::AssociatedFormats() const {
    std::vector<const TFileFormat*> rows;
    for (const TFileFormat& format : formats_)
        if (!format.Association.Name.empty()) rows.push_back(&format);
    // Stable, so rows with equal Order keep their table order.
    std::stable_sort(rows.begin(), rows.end(), [](const TFileFormat* a, const TFileFormat* b) {
        return a->Association.Order < b->Association.Order;
    });
    return rows;
}

std::string FileExtension(const std::string& fileName) {
    // Searches from the end and stops at a separator, so a dot in a folder name is not taken:
    // "a.b/c" gives "", "x.tar.gz" gives "GZ" and "name." gives "".
    for (std::size_t i = fileName.size(); i-- > 0;) {
        if (IsSeparator(fileName[i])) break;
        if (fileName[i] == '.') return UpperAscii(fileName.substr(i + 1));
    }
    return {};
}

const TFormatTable& SoundFormats() {
    // Initialised once even when several threads make the first call; being const, the table can
    // then be read without a lock.
    static const TFormatTable table = MakeSoundFormats();
    return table;
}

} // namespace morvadel
