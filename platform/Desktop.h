#pragma once
// Telling the desktop that the file associations under HKEY_CLASSES_ROOT changed.
// On Linux the associations become freedesktop files: a shared MIME package for the
// program's own types, one .desktop entry per verb and the default verbs in
// mimeapps.list, all regenerated from the store, and the desktop's databases updated.

#include "platform/Registry.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace morvadel {

//! A file type of the program as the store knows it, and what the desktop calls it.
struct DesktopFileType {
    std::string FileType;                 // its key under HKEY_CLASSES_ROOT
    std::string MimeType;                 // e.g. "audio/x-wav"
    bool SystemMimeType = false;          // the system's MIME database defines it already
    std::vector<std::string> Extensions;  // without the dot: those that may point to FileType
};

class Desktop {
public:
    virtual ~Desktop() = default;

    //! Brings the desktop up to date with the associations of types in the store: only
    //! extensions whose default value names their type count. Returns "" on success,
    //! else a text saying what could not be done. Never waits long on another program.
    virtual std::string AssociationsChanged(Registry& registry,
                                            const std::vector<DesktopFileType>& types) = 0;
};

//! Where the freedesktop files go.
struct FreedesktopDirs {
    std::string DataHome;     // $XDG_DATA_HOME: mime/, applications/, morvadel/ (manifest)
    std::string ConfigHome;   // $XDG_CONFIG_HOME: mimeapps.list
    bool RunTools = true;     // run update-mime-database and update-desktop-database
    std::chrono::milliseconds ToolTimeout{10000};   // a tool still running then is stopped
};

//! $XDG_DATA_HOME or ~/.local/share, $XDG_CONFIG_HOME or ~/.config (absolute values only).
FreedesktopDirs DefaultFreedesktopDirs();

//! The freedesktop backend writing into dirs.
std::unique_ptr<Desktop> MakeFreedesktopDesktop(FreedesktopDirs dirs);

//! The desktop of this platform; on Linux the freedesktop backend in the default
//! folders, looked up on every call.
Desktop& SystemDesktop();

//! Splits a stored command line by the Windows rules: blanks separate, double quotes
//! group, 2n backslashes before a quote give n and the quote groups, 2n+1 give n and a
//! literal quote; other backslashes are literal.
std::vector<std::string> SplitCommandLine(const std::string& line);

//! The Exec value of a desktop entry for argv: "%1" becomes the file (%f), every other
//! argument is quoted where the desktop would split it and its "%" doubled. Empty when
//! argv is empty, or an argument holds a control character or is not UTF-8. The result
//! still needs the key file's string escaping.
std::string DesktopExecValue(const std::vector<std::string>& argv);

} // namespace morvadel
