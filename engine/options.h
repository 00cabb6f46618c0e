// The command-line option cells: set once by engine_main from the
// program's arguments, read wherever an option changes behaviour. A leaf
// header, so that readers of an option need not see the start-up.
#ifndef TOLVANE_ENGINE_OPTIONS_H
#define TOLVANE_ENGINE_OPTIONS_H

extern bool opt_f;               // -f: $read_init/0 fails
extern bool opt_interactive;     // -i
extern bool line_editing_off;    // -nocmd, or standard input is not a terminal
extern const char* opt_l_file;   // -l FILE, or null
extern char** opt_argv;          // -a ARGS...
extern int opt_argc;

#endif
