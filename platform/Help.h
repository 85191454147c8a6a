#pragma once
#include <functional>
#include <string>

namespace morvadel {

//! Opens the user manual (docs/index.html beside or above the program) in the
//! desktop's browser; false when it cannot be found or the opener cannot start. The
//! opener (xdg-open) may still fail when no browser is set up: failed runs then, on
//! the event loop.
bool OpenHelp(const std::string& programDir, std::function<void()> failed = {});
//! The manual's index.html: in programDir/docs (a build), PREFIX/share/morvadel/manual
//! (installed, programDir being PREFIX/bin), PREFIX/share/doc/morvadel, or the source
//! tree's docs; empty when none exists.
std::string FindHelp(const std::string& programDir);
//! PREFIX/share/morvadel when programDir is the PREFIX/bin of an installed Morvadel,
//! else empty.
std::string InstalledDataDir(const std::string& programDir);

} // namespace morvadel
