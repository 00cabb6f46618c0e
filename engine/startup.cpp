// The engine's entry: options, the executable and its boot file, the boot
// loop, and $version/1.
#include "engine/startup.h"
#include "engine/engine_data.h"
#include "engine/locate_executable.h"
#include "engine/atoms.h"
#include "engine/char_classes.h"
#include "engine/emulator.h"
#include "engine/errors.h"
#include "engine/run_clocks.h"
#include "engine/stack_areas.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/quickload.h"
#include "engine/terminal.h"
#include "platform/settings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

bool opt_f = false;
bool opt_interactive = false;
bool line_editing_off = false;
const char* opt_l_file = nullptr;
// Points into the process's own argument vector, nothing being copied; without -a it stays null
// with opt_argc 0.
char** opt_argv = nullptr;
int opt_argc = 0;

char executable_path[4096];
char current_directory[4096];

const char* const VERSION_BANNER = "Tolvane 3 : #6: 1997 Oct 31";


static const char USAGE[] =
    "Usage: %s [-i] [-f] [-b bootfile] [-r restorefile] [-l prologfile] "
    "[-P[T] [num_workers]] [-F fixed-num-workers] [-a arg...]\n";

[[noreturn]] static void usage_exit(const char* program) {
    term_message(1, USAGE, program);
    exit(1);
}

// The whole base name must match, in either case: "Tolvane.EXE" passes, "tolvane2" does not.
static bool is_program_name(const char* base) {
    static const char* const names[] = {"tolvane", "tolvanec", "tolvane.exe", "tolvanec.exe"};
    for (const char* n : names)
        if (strcasecmp(base, n) == 0) return true;
    return false;
}

// Gives 0 both for a goal that is no native built-in and for a built-in that fails, so a caller
// cannot tell the two apart. The arguments lie in consecutive 4-byte cells from goal_args: for
// arity 2, x[1] is read at goal_args + 4, then x[0] at goal_args. With arity 0 the loop does
// nothing.
int call_c_builtin(worker* w, term goal) {
    goal = deref(goal);
    definition* def = goal_predicate(prolog_module, goal, &w->goal_args, false);
    if (!def || def->entry_code != KIND_NATIVE || !def->clause_info) return 0;
    for (unsigned i = def->arity; i-- > 0;) w->x[i] = cell_at(w->goal_args + 4 * i);
    return fn_from_handle<int(worker*)>(def->clause_info)(w);
}

// Worked out from choice_end at each use and not kept, since growth of the stack areas moves them
// and would leave a kept pointer stale.
static choicepoint* bottom_choicepoint(worker* w) {
    return choice_ptr(w->choice_end - BOTTOM_CHOICE_BYTES);
}

// Every directive that a native built-in carries out is run; the heap is
// cut back after each success so that the boot file's terms do not pile up.
// A load that a damaged file cut short ends start-up: running what part of
// a program arrived would report a success for it.
void run_boot_directives(worker* w, FILE* file) {
    bip_push_qlinfo(w);
    w->h = bottom_choicepoint(w)->h;
    term goal;
    // A directive that gives 0 does not stop the load; its terms stay on the heap until the next
    // success cuts them off.
    while (qload_read_file(file, &goal))
        if (call_c_builtin(w, goal)) w->h = bottom_choicepoint(w)->h;
    bip_pop_qlinfo(w);
}

// Takes over the file and closes it. The abort test has to follow the read loop, which by itself
// does not say why the records ended.
static void run_boot_file(worker* w, FILE* file, const char* name) {
    run_boot_directives(w, file);
    fclose(file);
    if (qload_read_aborted()) {
        term_message(1, "%s: boot file not loaded\n", name);
        exit(1);
    }
    choicepoint* bottom = bottom_choicepoint(w);
    // Terms left since the last success lie above the old mark; raising it keeps them when
    // execution falls back to the bottom choicepoint.
    bottom->h = w->h;
    term boot = intern_atom("boot");
    // The live registers and the choicepoint's saved ones get the same two values, so that a retry
    // from the bottom choicepoint starts with them again.
    w->x[0] = choice_regs(bottom)[0] = boot;
    w->x[1] = choice_regs(bottom)[1] = atom_const(A_PROLOG);
}

// The terminal is installed before the step that can fail, because engine_main reports that
// failure through it. After false there is no worker, so engine_build must not follow.
bool engine_open(const terminal_interface* program_terminal, const engine_natives* natives) {
    terminal = program_terminal;
    linked_natives = natives;
    if (!space_reserve()) return false;
    init_worker();
    init_memory_clocks();
    select_char_classes();
    return true;
}

void engine_build() {
    init_engine_data();
    init_stacks();
    reset_engine();
}

bool engine_start(const terminal_interface* program_terminal, const engine_natives* natives) {
    if (!engine_open(program_terminal, natives)) return false;
    engine_build();
    return true;
}

void engine_main(int argc, char** argv, const terminal_interface* program_terminal,
                 const engine_natives* natives) {
    bool opened = engine_open(program_terminal, natives);
    term_set_title(VERSION_BANNER);
    if (!opened) {
        term_message(1, "{ERROR: %s}\n", "Memory allocation failed");
        exit(1);
    }

    if (!getcwd(current_directory, sizeof current_directory)) current_directory[0] = 0;
    // A copy, so that turning the separators to '/' leaves argv[0] as given for the usage message.
    static char program[4096];
    snprintf(program, sizeof program, "%s", argc > 0 ? argv[0] : "");
    for (char* p = program; *p; p++)
        if (*p == '\\') *p = '/';
    locate_executable(program, executable_path, "emulator not found.\n");

    const char* boot_file = nullptr;
    bool restore = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        bool has_next = i + 1 < argc;
        if (!*a) continue;
        if (strcmp(a, "-b") == 0) {
            if (!has_next) usage_exit(argv[0]);
            boot_file = argv[++i];
        } else if (strcmp(a, "-r") == 0) {
            restore = true;
            // The file name is skipped too, or the next round would take it for an unknown option.
            if (has_next) i++;
        } else if (strcmp(a, "-f") == 0) {
            opt_f = true;
        } else if (strcmp(a, "-i") == 0) {
            opt_interactive = true;
        } else if (strcmp(a, "-nocmd") == 0) {
            line_editing_off = true;
        } else if (strcmp(a, "-l") == 0) {
            if (has_next) opt_l_file = argv[++i];
        } else if (strcmp(a, "-a") == 0) {
            // Everything after -a belongs to the program, even words that look like options. With
            // argc 5 and -a at index 2, opt_argv is argv + 3 and opt_argc is 2.
            opt_argv = argv + i + 1;
            opt_argc = argc - i - 1;
            break;
        } else {
            usage_exit(argc > 0 ? argv[0] : "");
        }
    }

    term_setup_buffering();

    static char default_boot[4096 + 8];
    if (!boot_file && !restore) {
        const char* slash = strrchr(executable_path, '/');
        const char* base = slash ? slash + 1 : executable_path;
        if (!is_program_name(base)) usage_exit(argv[0]);
        // The precision keeps the directory with its slash: "/opt/bin/tolvane" has base at offset
        // 9, which gives "/opt/bin/qv.ql". Without a slash the name is relative to the current
        // directory.
        snprintf(default_boot, sizeof default_boot, "%.*sqv.ql", int(base - executable_path),
                 executable_path);
        boot_file = default_boot;
    }
    // Saved states cannot be restored.
    if (restore) exit(1);

    bool not_regular = false;
    // Opened before engine_build, so that a wrong path is reported before the engine data and
    // stacks are set up.
    FILE* file = open_regular_file(boot_file, "r", &not_regular);
    if (!file) {
        term_message(1, not_regular ? "%s: boot file cannot be read\n" : "%s: boot file not found\n", boot_file);
        exit(1);
    }
    term_message(0, "booting, please wait...\n");

    engine_build();
    worker* w = engine_worker;
    run_boot_file(w, file, boot_file);

    term boot = intern_atom("boot");
    // A file can load to its end without defining boot/0, so this is checked before the emulator
    // is entered.
    if (!prolog_module || !goal_predicate(prolog_module, boot, nullptr, false)) {
        term_message(1, "%s: boot predicate not found\n", "prolog:boot/0");
        exit(1);
    }
    // The exit status is one less than the emulator's result: 1 ends the process with status 0.
    int r = emulate_with_recovery(w, make_small(0), EMULATE_CONTINUE, 0);
    exit_engine(r - 1);
}

// A mismatch ends the process instead of failing, since run_boot_directives would carry on after a
// 0. A version that is no small integer is reported as 0.
int bip_version(worker* w) {
    term n = deref(w->x[0]);
    int found = is_small(n) ? small_value(n) : 0;
    if (!is_small(n) || found != BOOT_VERSION) {
        term_message(1, "Wrong version number in boot file.  Found %d, expected %d.\n", found,
                     BOOT_VERSION);
        exit(1);
    }
    return 1;
}
