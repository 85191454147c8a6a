#pragma once
#include <string>

namespace morvadel {

//! A folder for this user's temporary files inside the system's temporary folder,
//! created with mode 0700 and checked to be a real directory owned by the user,
//! so that another user cannot plant or read files in it. Empty on failure.
//! The result ends in a separator.
std::string PrivateTempDir();

} // namespace morvadel
