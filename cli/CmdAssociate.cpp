// morvadel-cli associate: the associate-files dialog's OK with the given boxes
// ticked, or its "Remove registry entries" button.

#include "cli/Cli.h"
#include "platform/Desktop.h"
#include "platform/Registry.h"
#include "shell/regfiles.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace morvadel::cli {

namespace {

// The groups in lower case, as the dialog lists its rows: "fzv fzb fzf fze wav aif txw".
std::string GroupNames() {
    // Joined with single spaces, none before the first name. The result serves both the usage text
    // and the error for an unknown group.
    std::string names;
    for (AssocBox box : ScreenOrder()) {
        std::string name = RowOf(box).Name;
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        names += (names.empty() ? "" : " ") + name;
    }
    return names;
}

// Upper-cases the ASCII letters and looks for an exact match, so "fzv" and "FZV" both find the row
// named FZV. An unknown name gives nullopt.
std::optional<AssocBox> GroupOf(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto& row : AssociationTable())
        if (name == row.Name) return row.Box;
    return std::nullopt;
}

// The verbs start the desktop program: "morvadel" beside this program when installed,
// or in the build tree's app/ folder beside cli/.
std::string DesktopProgram() {
    char self[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink adds no terminating zero, so the path is built from the returned length. An empty
    // result means the program was not found.
    if (length <= 0) return {};
    namespace fs = std::filesystem;
    fs::path dir = fs::path(std::string(self, static_cast<std::size_t>(length))).parent_path();
    // For build/cli/morvadel-cli this tries build/cli/morvadel, then build/app/morvadel.
    for (const auto& candidate : {dir / "morvadel", dir.parent_path() / "app" / "morvadel"}) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal().string();
    }
    return {};
}

// Declared ahead because kAssociate points to this function, and the function reads kAssociate for
// its usage text.
int Associate(const Args& args);

// Statics in one file are set up in the order written: this text must come before kAssociate,
// which keeps a pointer into it, and that before kRegistered. GroupNames therefore runs before
// main.
const std::string kAssociateUsage = "associate [--unregister] GROUP...   (GROUP: " + GroupNames() +
                                    ")\n  morvadel-cli associate --remove-all";

const Command kAssociate{"associate", kAssociateUsage.c_str(), {"--unregister", "--remove-all"}, Associate};

int Associate(const Args& args) {
    const Command& self = kAssociate;
    for (const auto& [name, value] : args.options)
        if (name != "--unregister" && name != "--remove-all") return Usage(self);

    CliHost host;
    bool removeAll = args.Has("--remove-all");
    if (removeAll) {
        if (args.Has("--unregister") || !args.positional.empty()) return Usage(self);
        // Removing needs no desktop program, so an empty path is accepted here.
        RegFiles regFiles(SystemRegistry(), host, SystemDesktop(), DesktopProgram());
        return regFiles.RemoveButtClick() ? kOk : kFailed;
    }

    if (args.positional.empty()) return Usage(self);
    std::vector<AssocBox> boxes;
    // All groups are looked up before any box is ticked, so one unknown name leaves the registry
    // untouched.
    for (const auto& group : args.positional) {
        auto box = GroupOf(group);
        if (!box) {
            std::cerr << "unknown GROUP '" << group << "': " << GroupNames() << std::endl;
            return Usage(self);
        }
        boxes.push_back(*box);
    }
    bool unregister = args.Has("--unregister");
    std::string program = DesktopProgram();
    // Only registering needs the program, since the verbs start it.
    if (!unregister && program.empty()) {
        host.ShowMessage("The desktop program 'morvadel' was not found beside morvadel-cli");
        return kFailed;
    }
    RegFiles regFiles(SystemRegistry(), host, SystemDesktop(), program);
    for (AssocBox box : boxes) regFiles.SetChecked(box, true);
    // Must be set before the click, which acts on the ticked boxes.
    regFiles.UReg = unregister;
    return regFiles.BitBtn1Click() ? kOk : kFailed;
}

[[maybe_unused]] const bool kRegistered = Register(kAssociate);

} // namespace

} // namespace morvadel::cli
