// What the reader's fuzz targets share: the engine booted once from the
// boot runtime compiled together with reader_fuzz.pl, and one run of its
// main/0 with a given stream as the standard input, which reads terms up
// to the end of the stream. The run must end in success: a syntax error
// is caught by the program, and anything else (an uncaught exception, a
// failure, a fatal error) is a fault. Before each run the engine is reset,
// which empties the stacks.
#ifndef TOLVANE_FUZZ_READER_PROGRAM_H
#define TOLVANE_FUZZ_READER_PROGRAM_H

#include <cstdio>
#include <cstdlib>

#include "builtins/builtin_table.h"
#include "engine/atoms.h"
#include "engine/emulator.h"
#include "engine/engine_data.h"
#include "engine/errors.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/quickload.h"
#include "engine/records.h"
#include "engine/startup.h"
#include "engine/streams.h"
#include "frontend/console/console.h"

// The boot file's directives, as the boot loop runs them.
inline bool boot_reader_program() {
    if (!engine_open(&console_terminal, &builtin_natives)) abort();
    FILE* file = fopen(READER_FUZZ_BOOT_FILE, "r");
    if (!file) {
        fprintf(stderr, "cannot open %s\n", READER_FUZZ_BOOT_FILE);
        abort();
    }
    engine_build();
    run_boot_directives(engine_worker, file);
    fclose(file);
    return true;
}

// Boots the first time, then resets the engine: before each input.
inline void reset_reader_program() {
    static bool ready = boot_reader_program();
    (void)ready;
    reset_engine();
}

// Runs main/0 reading `in`, then closes it; aborts unless the run succeeds.
inline void run_reader_program(stream_record* in) {
    worker* w = engine_worker;
    stream_record* standard = user_input;
    user_input = current_input = in;
    choicepoint* bottom = choice_ptr(w->choice_end - BOTTOM_CHOICE_BYTES);
    w->x[0] = choice_regs(bottom)[0] = intern_atom("boot");
    w->x[1] = choice_regs(bottom)[1] = atom_const(A_PROLOG);
    int result = emulate_with_recovery(w, make_small(1), EMULATE_CONTINUE, 0);
    user_input = standard;
    current_input = standard;
    QV_stream_close(in);
    if (result != 1) abort();
}

#endif
