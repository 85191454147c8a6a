#pragma once
#include <functional>

namespace morvadel {

class TForm1;

//! The desktop program: fills the format tables, creates the main window over the
//! system's services, shows it and runs the event loop until it is closed.
//! onCreated, when set, sees the window just before it is shown.
int MorvadelMain(int argc, char** argv, const std::function<void(TForm1&)>& onCreated = {});

} // namespace morvadel
