// The engine's entry: options, start-up, the one-time data initialisation
// and the engine reset.
#ifndef TOLVANE_ENGINE_STARTUP_H
#define TOLVANE_ENGINE_STARTUP_H

#include <cstdio>

#include "engine/options.h"
#include "engine/records.h"

struct builtin_row;
struct terminal_interface;
typedef void (*inline_op_fn)();

// The natives a program links in, from builtins/: the built-in table's rows,
// the functions of the inline-operation table in code order, and the
// system rows. The system rows are natives of this system beyond the classic table
// (file operations the table has no row for), defined after it in module
// prolog; they carry no special mark.
struct engine_natives {
    const builtin_row* builtins;
    unsigned builtin_count;
    const inline_op_fn* inline_ops;
    const builtin_row* system_rows;
    unsigned system_row_count;
};
// Set by start-up before the engine data are built.
extern const engine_natives* linked_natives;

// The start-up every program of the engine makes, in two halves that the
// console's options and boot file come between: the terminal and the
// natives installed, the engine space reserved (false when it cannot be),
// the worker, the clocks and the character classes; then the engine data,
// the stacks and an engine reset. engine_start runs both, for the programs
// that drive the engine without a boot file (fuzzers, benchmarks).
bool engine_open(const terminal_interface* program_terminal, const engine_natives* natives);
void engine_build();
bool engine_start(const terminal_interface* program_terminal, const engine_natives* natives);

// The front end's main calls this with its terminal and the natives; it
// ends the process.
[[noreturn]] void engine_main(int argc, char** argv, const terminal_interface* program_terminal,
                              const engine_natives* natives);

// The executable's path with '/' separators, and the current directory.
extern char executable_path[4096];
extern char current_directory[4096];

extern const char* const VERSION_BANNER;
constexpr int BOOT_VERSION = 3006;

int bip_version(worker* w);

// Reads a quick-load file record by record and calls each directive that a
// native built-in carries out, cutting the heap back after each success.
void run_boot_directives(worker* w, FILE* file);
// The boot loop's call of a directive: a goal of a native built-in of
// module prolog is called with its arguments in X0..; anything else gives 0.
int call_c_builtin(worker* w, term goal);

// Code cells the emulator's stub makers lay out at start-up: the query
// cell (alternative of the bottom choicepoint), the initial query code and
// the continuation after its call. Until they exist, reset_engine makes a
// bare query cell so that the bottom choicepoint has its frame size.
extern eaddr query_cell;
extern eaddr initial_query_code;
extern eaddr initial_query_continuation;

#endif
