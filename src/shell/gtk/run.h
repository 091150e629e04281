// The program's start: assembles the shell with its services and the command
// handler, builds the application context, and runs the event loop until the
// window is closed.
#pragma once

#include "shell/gtk/shell.h"

namespace kestravon {

// Returns when the window has been closed. Every failure before that is
// fatal: one line on stderr and exit status 101.
void run(ShellOptions options = {});

}  // namespace kestravon
