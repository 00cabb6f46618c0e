// The engine's entry: options, start-up, the one-time data initialisation
// and the engine reset.
#ifndef TOLVANE_ENGINE_STARTUP_H
#define TOLVANE_ENGINE_STARTUP_H

#include "engine/records.h"

// The front end's main calls this; it ends the process.
[[noreturn]] void engine_main(int argc, char** argv);

// Option cells set by engine_main.
extern bool opt_f;               // -f: $read_init/0 fails
extern bool opt_interactive;     // -i
extern bool line_editing_off;    // -nocmd, or standard input is not a terminal
extern const char* opt_l_file;   // -l FILE, or null
extern char** opt_argv;          // -a ARGS...
extern int opt_argc;

// The executable's path with '/' separators, and the current directory.
extern char executable_path[4096];
extern char current_directory[4096];

extern const char* const VERSION_BANNER;
constexpr int BOOT_VERSION = 3006;

void locate_executable(const char* name, char* buffer, const char* message);
void init_engine_data();
int reset_engine();

typedef int (*reset_hook_fn)();
reset_hook_fn QV_hook_after_reset(reset_hook_fn hook);

void print_term_simple(term t);
void print_term_line(term t);

int bip_version(worker* w);

#endif
