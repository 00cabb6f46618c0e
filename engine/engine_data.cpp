// The engine's data, built once, and the engine reset that runs at start-up,
// after every fatal error and on $reboot/1.
#include "engine/engine_data.h"
#include "engine/bdd.h"

#include "engine/atoms.h"
#include "engine/attributes.h"
#include "engine/boxes.h"
#include "engine/builtin_rows.h"
#include "engine/char_io.h"
#include "engine/code_cells.h"
#include "engine/dynamic_database.h"
#include "engine/emulator.h"
#include "engine/errors.h"
#include "engine/setof_roots.h"
#include "engine/signals.h"
#include "engine/events.h"
#include "engine/flags.h"
#include "engine/hooks.h"
#include "engine/inline_ops.h"
#include "engine/block_alloc.h"
#include "engine/scratch_area.h"
#include "engine/modules.h"
#include "engine/nested_run.h"
#include "engine/quickload.h"
#include "engine/startup.h"
#include "engine/streams.h"

#include <unistd.h>

#include <cstring>

const engine_natives* linked_natives = nullptr;

eaddr query_cell = 0;
eaddr initial_query_code = 0;
eaddr initial_query_continuation = 0;
void (*reset_event_ring_hook)() = nullptr;
void (*reset_bdd_tables_hook)() = bdd_tables_reset;

static reset_hook_fn after_reset_hook = nullptr;

reset_hook_fn QV_hook_after_reset(reset_hook_fn hook) {
    reset_hook_fn old = after_reset_hook;
    after_reset_hook = hook;
    return old;
}


static void init_predicate_tables() {
    init_modules();
    clear_attribute_modules();
    init_inline_ops();  // with the evaluable table
    emulate(engine_worker, EMULATE_NONE, 0);
    define_inline_predicates();
    define_builtin_predicates(linked_natives->builtins, linked_natives->builtin_count);
    if (linked_natives->system_rows)
        define_system_predicates(linked_natives->system_rows, linked_natives->system_row_count);
    // The query cell, the initial query code, the dynamic-clause retry cell,
    // the call cells of $cerror/3 and raise_exception/1, the undo
    // continuation's target; it connects the emulator's hooks.
    init_special_code();
    // The stored terms, the dynamic database, setof roots and blackboards.
    init_setof_roots();
    // An interrupted terminal read runs the Ctrl-C handler inside the read.
    read_interrupt_hook = run_pending_interrupt;
}

void init_engine_data() {
    worker* w = engine_worker;
    w->fli_data->term = w->x;
    w->fli_data->fli_stack_start = nullptr;
    w->ref_array = 0;
    init_atoms();
    init_flag_cells();
    init_streams();
    init_predicate_tables();
}

constexpr uint32_t TERM_REF_CAPACITY = 256;

static void reset_term_refs(worker* w) {
    if (w->ref_array && w->ref_capacity != TERM_REF_CAPACITY) {
        block_free(space_ptr(w->ref_array), 4 * w->ref_capacity);
        w->ref_array = 0;
    }
    if (!w->ref_array) w->ref_array = space_addr(block_alloc(4 * TERM_REF_CAPACITY));
    w->ref_capacity = TERM_REF_CAPACITY;
    term* refs = space_ptr<term>(w->ref_array);
    for (unsigned i = 0; i < 2; i++) {
        cell_at(w->h) = global_ref(w->h);
        refs[i] = global_ref(w->h);
        w->h += 4;
    }
    w->ref_count = 2;
    w->fli_data->fli_stack_start = refs;
}

static void reset_bottom_choicepoint(worker* w) {
    if (!query_cell) init_special_code();
    w->b = w->choice_end - BOTTOM_CHOICE_BYTES;
    choicepoint* b = choice_ptr(w->b);
    b->alternative = query_cell;
    w->e = b->e = w->local_start;
    w->local_top = b->local_top = w->local_start + 8;
    w->h = b->h = w->heap_start;
    cell_at(w->trail_start) = 0;
    w->tr = w->trail_start + 4;
    b->tr = w->tr | 3;
    term* saved = choice_regs(b);
    for (unsigned i = 0; i < 3; i++) w->x[i] = saved[i] = ATOM_NIL;
    b->cp = initial_query_continuation;
    auto* bottom = space_ptr<environment>(w->local_start);
    bottom->ce = 0;
    bottom->cp = 0;
}

int reset_engine() {
    worker* w = engine_worker;
    scratch_area_init();
    scratch_init();
    reset_bottom_choicepoint(w);
    w->undo_index = -6;
    w->cp = initial_query_code;
    w->hb = w->h;
    w->hb_local = w->local_top;
    reset_current_streams();
    reset_flag_cells();
    install_signal_handlers();
    reset_event_ring();
    if (reset_event_ring_hook) reset_event_ring_hook();
    if (!getcwd(current_directory, sizeof current_directory)) current_directory[0] = 0;
    if (reset_bdd_tables_hook) reset_bdd_tables_hook();
    reset_term_refs(w);
    // The term references' cells lie below the bottom choicepoint's heap
    // top, so that no backtracking gives them away.
    w->hb = choice_ptr(w->b)->h = w->h;
    qload_reset();
    w->fli_data->excp_flag = 1;
    foreign_call_depth = 0;
    return after_reset_hook ? after_reset_hook() : 0;
}
