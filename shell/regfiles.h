#pragma once
// The associate-files dialog's logic without its widgets: the association rows (from the
// format table), the ticks kept in EXTENSIONS, OK (register or unregister the ticked
// rows) and the "Remove registry entries" clean-up.

#include "audio/Audio.h"
#include "platform/Desktop.h"
#include "platform/Host.h"
#include "platform/Registry.h"

#include <string>
#include <vector>

namespace morvadel {

//! The settings key (HKEY_LOCAL_MACHINE) holding EXTENSIONS, and its parents.
inline constexpr const char* kSettingsKey = "Software\\Pellacor\\Morvadel\\1.0";
inline constexpr const char* kProductKey = "Software\\Pellacor\\Morvadel";
inline constexpr const char* kVendorKey = "Software\\Pellacor";

//! The type boxes by the names of the program's association rows, in the order in which
//! OK handles them; a box is its row's index in AssociationTable().
enum class AssocBox : std::size_t { FZV, FZB, FZF, FZE, WAV, TXW, AIF };

//! One row of the association table: a format's association and its box.
struct TAssocRow : TAssocGroup {
    AssocBox Box{};
    std::string GroupText;   // its part of EXTENSIONS, ".fzv"
};

//! The rows of the program's format table, in the order in which OK handles them
//! (FZV FZB FZF FZE WAV TXW AIF).
const std::vector<TAssocRow>& AssociationTable();
//! The rows in the order in which the dialog shows them (AIF before TXW).
std::vector<AssocBox> ScreenOrder();
const TAssocRow& RowOf(AssocBox box);
//! The program's file types for the desktop, from the table.
std::vector<DesktopFileType> DesktopFileTypes();

//! The state and handlers of the associate-files dialog. The widgets read the ticks
//! from here after FormCreate and RemoveButtClick, and set them before BitBtn1Click.
class RegFiles {
public:
    //! programPath: the program that the verbs start.
    RegFiles(Registry& registry, Host& host, Desktop& desktop, std::string programPath);

    //! Ticks each type box whose group text occurs in EXTENSIONS; "Unregister" unticked.
    void FormCreate();
    //! OK: registers the ticked rows (EXTENSIONS becomes their group texts) or, with
    //! "Unregister", removes their extensions (their group texts leave EXTENSIONS), then
    //! updates the desktop. Shows one message naming what failed; true when nothing did.
    //! Throws TooLongExtension (which the table cannot cause).
    bool BitBtn1Click();
    //! Cancel: nothing is written.
    void BitBtn2Click() {}
    //! "Remove registry entries": ticks everything and "Unregister", runs OK, deletes
    //! the settings keys; shows "OK" and returns true when everything of ours is gone,
    //! else shows "NOK" and why.
    bool RemoveButtClick();

    //! One verb of one extension for the program, its icon the program's first.
    bool RegisterVerb(const std::string& extension, const std::string& description,
                      const std::string& verb, const std::string& parameters,
                      const std::string& fileType, bool isDefault);

    bool Checked(AssocBox box) const { return checked_.at(static_cast<std::size_t>(box)); }
    void SetChecked(AssocBox box, bool checked) { checked_.at(static_cast<std::size_t>(box)) = checked; }
    bool UReg = false;   // "Unregister"

    const std::string& ProgramPath() const { return programPath_; }

private:
    struct Outcome {
        std::vector<std::string> notAssociated, notUnregistered;
        bool listNotSaved = false;
        std::string desktopProblem;
        bool Failed() const;
        std::string Text() const;
    };
    Outcome Apply();
    bool UnregisterExtension(const std::string& extension, const std::string& fileType);

    Registry& registry_;
    Host& host_;
    Desktop& desktop_;
    std::string programPath_;
    std::vector<bool> checked_ = std::vector<bool>(AssociationTable().size());
};

} // namespace morvadel
