// The window program: the top level in a console window of its own.
#include "builtins/builtin_table.h"
#include "engine/startup.h"
#include "frontend/window/console_library.h"
#include "frontend/window/tolvane_icon.h"
#include "frontend/window/window_terminal.h"
#include "frontend/editor/char_width.h"

#include <cstdlib>

namespace {

// Runs on the console window's own thread; the engine ends the process.
int console_main(int argc, char** argv) {
    engine_main(argc, argv, &window_terminal, &builtin_natives);
}

}  // namespace

int main(int argc, char** argv) {
    // The window's terminal is UTF-8 whatever the locale's environment
    // says, and the line editor and the programs run from the system read
    // that environment.
    if (!locale_is_utf8()) setenv(getenv("LC_ALL") && *getenv("LC_ALL") ? "LC_ALL" : "LC_CTYPE", "C.UTF-8", 1);
    return rlc_main(argc, argv, console_main, tolvane_icon);
}
