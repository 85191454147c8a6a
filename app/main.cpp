// Morvadel, the desktop program: one main window until it is closed.

#include "app/Startup.h"

int main(int argc, char** argv) { return morvadel::MorvadelMain(argc, argv); }
