#pragma once
#include <string>

namespace morvadel {

//! Opens the user manual (docs/index.html beside or above the program) in the
//! desktop's browser; false when it cannot be found or opened.
bool OpenHelp(const std::string& programDir);
//! The manual's index.html: in programDir/docs, programDir/../share/doc/morvadel,
//! or the source tree's docs; empty when none exists.
std::string FindHelp(const std::string& programDir);

} // namespace morvadel
