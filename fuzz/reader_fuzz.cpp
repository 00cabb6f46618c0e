// libFuzzer target for the term reader: the engine boots once from the
// boot runtime compiled together with reader_fuzz.pl, and each input is
// then the user_input stream of one run of its main/0, which reads terms
// up to the end of the file. The run must end in success: a syntax error
// is caught by the program, and anything else (an uncaught exception, a
// failure, a fatal error) is a fault. The program takes the first byte
// for its settings. Between inputs the engine is reset, which empties the
// stacks.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "builtins/builtin_table.h"
#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/emulator.h"
#include "engine/errors.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/quickload.h"
#include "engine/records.h"
#include "engine/startup.h"
#include "engine/engine_data.h"
#include "frontend/console/console.h"

namespace {

struct memory_source {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool hit_end;
};

int source_get(void* h) {
    auto* m = static_cast<memory_source*>(h);
    if (m->pos < m->size) return m->data[m->pos++];
    m->hit_end = true;
    return -1;
}
int source_at_eof(void* h) { return static_cast<memory_source*>(h)->hit_end ? 1 : 0; }
void source_clear(void* h) { static_cast<memory_source*>(h)->hit_end = false; }
int source_close(void*) { return 0; }

choicepoint* bottom_choicepoint(worker* w) { return choice_ptr(w->choice_end - BOTTOM_CHOICE_BYTES); }

// The boot file's directives, as the boot loop runs them.
bool set_up() {
    if (!engine_open(&console_terminal, &builtin_natives)) abort();
    FILE* file = fopen(READER_FUZZ_BOOT_FILE, "r");
    if (!file) {
        fprintf(stderr, "reader_fuzz: cannot open %s\n", READER_FUZZ_BOOT_FILE);
        abort();
    }
    engine_build();
    run_boot_directives(engine_worker, file);
    fclose(file);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    worker* w = engine_worker;
    reset_engine();
    memory_source src = {data, size, 0, false};
    stream_record* in = nullptr;
    QV_create_stream(&src, source_get, nullptr, nullptr, source_at_eof, source_clear, source_close, &in);
    stream_record* standard = user_input;
    user_input = current_input = in;
    choicepoint* bottom = bottom_choicepoint(w);
    w->x[0] = choice_regs(bottom)[0] = intern_atom("boot");
    w->x[1] = choice_regs(bottom)[1] = atom_const(A_PROLOG);
    int result = emulate_with_recovery(w, make_small(1), EMULATE_CONTINUE, 0);
    user_input = standard;
    current_input = standard;
    QV_stream_close(in);
    if (result != 1) abort();
    return 0;
}
