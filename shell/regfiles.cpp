/*
 * Decides what the associate-files dialog does to the registry, driven by a table built once from
 * the sound formats. FormCreate turns the stored EXTENSIONS string into ticks, and Apply turns
 * ticks back into registrations or removals, a new EXTENSIONS and a desktop update. Apply collects
 * failures in an Outcome instead of stopping, and the two button handlers turn that into one
 * message. RemoveButtClick deletes keys only after Apply, which still needs the settings key.
 */
#include "shell/regfiles.h"

#include "shell/MyReg.h"

#include <algorithm>

namespace morvadel {

namespace {

constexpr RegRoot kClasses = RegRoot::HKEY_CLASSES_ROOT;
constexpr RegRoot kMachine = RegRoot::HKEY_LOCAL_MACHINE;
constexpr const char* kExtensionsValue = "EXTENSIONS";

// Registry names compare without regard to ASCII case.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        // Only A to Z are folded, independent of the locale; bytes of non-ASCII characters must
        // match exactly.
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::vector<TAssocRow> MakeTable() {
    std::vector<TAssocRow> table;
    for (const TFileFormat* format : SoundFormats().AssociatedFormats()) {
        TAssocRow row;
        // Fills just the inherited part of the row from the format; Box and GroupText are set
        // separately below.
        static_cast<TAssocGroup&>(row) = format->Association;
        // The size before the push is the new row's index. The AssocBox values must therefore
        // follow the order of AssociatedFormats(), or boxes would name the wrong formats.
        row.Box = static_cast<AssocBox>(table.size());
        row.GroupText = GroupText(format->Association);
        table.push_back(std::move(row));
    }
    return table;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace

const std::vector<TAssocRow>& AssociationTable() {
    // Built on first use and constant from then on, so references and pointers to its rows stay
    // valid.
    static const std::vector<TAssocRow> table = MakeTable();
    return table;
}

std::vector<AssocBox> ScreenOrder() {
    std::vector<const TAssocRow*> rows;
    for (const TAssocRow& row : AssociationTable()) rows.push_back(&row);
    // Stable, so rows with an equal Line keep their table order. The pointers are sorted, not the
    // table, whose order must go on matching AssocBox.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TAssocRow* a, const TAssocRow* b) { return a->Line < b->Line; });
    std::vector<AssocBox> boxes;
    for (const TAssocRow* row : rows) boxes.push_back(row->Box);
    return boxes;
}

// A value beyond the table throws std::out_of_range.
const TAssocRow& RowOf(AssocBox box) { return AssociationTable().at(static_cast<std::size_t>(box)); }

std::vector<DesktopFileType> DesktopFileTypes() {
    std::vector<DesktopFileType> types;
    for (const auto& row : AssociationTable()) {
        DesktopFileType type{row.FileType, row.MimeType, row.SystemMimeType, {}};
        type.Extensions = row.RemovedExtensions;
        types.push_back(type);
    }
    return types;
}

RegFiles::RegFiles(Registry& registry, Host& host, Desktop& desktop, std::string programPath)
    : registry_(registry), host_(host), desktop_(desktop), programPath_(std::move(programPath)) {}

void RegFiles::FormCreate() {
    std::string list = ReadRegString(registry_, kMachine, kSettingsKey, kExtensionsValue);
    // An empty group text would be found at position 0 of any string and tick its box, hence the
    // test before the search.
    for (const auto& row : AssociationTable())
        SetChecked(row.Box, !row.GroupText.empty() && list.find(row.GroupText) != std::string::npos);
    UReg = false;
}

bool RegFiles::RegisterVerb(const std::string& extension, const std::string& description,
                            const std::string& verb, const std::string& parameters,
                            const std::string& fileType, bool isDefault) {
    TFileAssocInfo info;
    info.ProgramPath = programPath_;
    info.IconLocation = programPath_ + ",0";
    info.FileExtension = extension;
    info.TypeDescription = description;
    info.FileType = fileType;
    info.IsDefaultVerb = isDefault;
    info.Parameters = parameters;
    info.Verb = verb;
    // RegisterFileType refuses an empty label, so the verb doubles as one.
    info.VerbLabel = verb;
    return RegisterFileType(registry_, info);
}

// Only an extension that points to this program's type is ours to remove. Its
// subkeys (ShellNew, OpenWithProgids and the like) belong to others: then only the
// pointer to our type is cleared.
bool RegFiles::UnregisterExtension(const std::string& extension, const std::string& fileType) {
    std::string key = "." + extension;
    auto points = registry_.ReadValue(kClasses, key, "");
    // A missing extension key, or one that points to another program's type, leaves nothing to do
    // and counts as success.
    if (!points || !SameName(*points, fileType)) return true;
    if (!registry_.SubKeys(kClasses, key).empty())
        return registry_.WriteValue(kClasses, key, "", "");
    return DeleteRegKey(registry_, kClasses, key);
}

RegFiles::Outcome RegFiles::Apply() {
    Outcome outcome;
    // Unregistering starts from the stored list and takes rows out. Registering starts from
    // nothing, so the saved list names just the rows ticked and registered this time.
    std::string list = UReg ? ReadRegString(registry_, kMachine, kSettingsKey, kExtensionsValue)
                            : std::string();
    for (const auto& row : AssociationTable()) {
        if (!Checked(row.Box)) continue;
        bool done = true;
        if (!UReg) {
            for (const auto& r : row.Registrations)
                done = RegisterVerb(r.Extension, r.Description, r.Verb, r.Parameters, row.FileType,
                                    r.IsDefault) && done;
            if (done) list += row.GroupText;
            else outcome.notAssociated.push_back(row.Name);
        } else {
            for (const std::string& extension : row.RemovedExtensions)
                done = UnregisterExtension(extension, row.FileType) && done;
            // A row that failed keeps its group text in the list, so its box is ticked again at
            // the next FormCreate.
            if (!done) {
                outcome.notUnregistered.push_back(row.Name);
            } else if (auto at = list.find(row.GroupText); at != std::string::npos) {
                // Taking ".fzv" out of ".fzv.wav" leaves ".wav". The npos test above is needed
                // because erase throws for a position past the end.
                list.erase(at, row.GroupText.size());
            }
        }
    }
    // Saved even after some rows failed, so that the list reflects the rows that succeeded.
    outcome.listNotSaved =
        !WriteRegString(registry_, kMachine, kSettingsKey, kExtensionsValue, list);
    // Comes after all registry writes, since it is handed the registry, and gets every file type
    // of the table, not only the ticked ones. An empty string back means no problem.
    outcome.desktopProblem = desktop_.AssociationsChanged(registry_, DesktopFileTypes());
    return outcome;
}

bool RegFiles::Outcome::Failed() const {
    return !notAssociated.empty() || !notUnregistered.empty() || listNotSaved ||
           !desktopProblem.empty();
}

std::string RegFiles::Outcome::Text() const {
    std::string text;
    auto line = [&text](const std::string& sentence) {
        // The break goes before every sentence but the first, so the text neither starts nor ends
        // with one.
        text += (text.empty() ? "" : "\n") + sentence;
    };
    // A desktop problem alone does not bring up this heading, as the registry was written without
    // error.
    if (!notAssociated.empty() || !notUnregistered.empty() || listNotSaved)
        line("Error during registry editing.");
    if (!notAssociated.empty())
        line("These file types could not be associated: " + Listed(notAssociated) + ".");
    if (!notUnregistered.empty())
        line("These file types could not be unregistered: " + Listed(notUnregistered) + ".");
    if (listNotSaved) line("The list of associated file types could not be saved.");
    if (!desktopProblem.empty())
        line("The desktop's file associations could not be updated: " + desktopProblem + ".");
    return text;
}

bool RegFiles::BitBtn1Click() {
    Outcome outcome = Apply();
    if (outcome.Failed()) host_.ShowMessage(outcome.Text());
    return !outcome.Failed();
}

bool RegFiles::RemoveButtClick() {
    for (const auto& row : AssociationTable()) SetChecked(row.Box, true);
    UReg = true;
    // Must precede the deletions below: it reads EXTENSIONS and writes it back, which creates the
    // settings key again if it was missing.
    Outcome outcome = Apply();
    auto nok = [&](const std::string& why) {
        std::string text = "NOK";
        // Puts what Apply reported before the later reason and skips empty parts, so nok("") shows
        // the outcome alone.
        for (const std::string& part : {outcome.Text(), why})
            if (!part.empty()) text += "\n" + part;
        host_.ShowMessage(text);
    };

    // The file type keys are the program's own ("Morvadelfzvfile" ...): with every
    // extension unregistered nothing points to them any more, and they go too.
    for (const auto& row : AssociationTable()) {
        // DeleteRegKey also returns false for a missing key, so existence is tested first;
        // otherwise a type that was never registered would end in "NOK".
        if (registry_.KeyExists(kClasses, row.FileType) && !DeleteRegKey(registry_, kClasses, row.FileType)) {
            nok("The file types could not be removed.");
            return false;
        }
    }
    // A key that is not there is already gone; one that stays is a failure.
    for (const char* key : {kSettingsKey, kProductKey}) {
        // The settings key lies below the product key, so the child goes first and the parent then
        // takes any other subkeys with it.
        if (registry_.KeyExists(kMachine, key) && !DeleteRegKey(registry_, kMachine, key)) {
            nok("The settings could not be removed.");
            return false;
        }
    }
    // Other products' keys under the vendor key are not ours: it goes only when empty.
    if (registry_.KeyExists(kMachine, kVendorKey) &&
        registry_.SubKeys(kMachine, kVendorKey).empty() &&
        !DeleteRegKey(registry_, kMachine, kVendorKey)) {
        nok("The settings could not be removed.");
        return false;
    }
    // Failures in Apply do not stop the deletions; they are held until here and still turn the
    // result into "NOK".
    if (outcome.Failed()) {
        nok("");
        return false;
    }
    host_.ShowMessage("OK");
    return true;
}

} // namespace morvadel
