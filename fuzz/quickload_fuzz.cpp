// libFuzzer target for the quick-load reader: each input is read as a
// quick-load file, term after term, under a recovery point of its own, so
// that fatal errors are observed instead of ending the process. Terms that
// are the loader's directives $define_predicate/2 and $compiled_clause/4
// install what they name, as the boot loop does, and every predicate that
// got clauses is then called with fresh arguments: whatever the verifier
// lets through must run without a memory error. A run ends at its first
// call after a time limit. Between inputs the engine is put back as it was:
// the predicates undefined, the code objects the input made freed, the
// symbol-table states dropped and the stacks emptied.
#include <sys/time.h>

#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "builtins/builtin_table.h"
#include "builtins/clause_builtins.h"
#include "builtins/pred_builtins.h"
#include "engine/atoms.h"
#include "engine/inline_ops.h"
#include "engine/clause_index.h"
#include "engine/code_cells.h"
#include "engine/emulator.h"
#include "engine/instructions.h"
#include "engine/errors.h"
#include "engine/block_alloc.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/quickload.h"
#include "engine/records.h"
#include "engine/startup.h"
#include "frontend/console/console.h"

namespace {

constexpr unsigned MAX_OBJECTS = 1 << 16;
eaddr objects[MAX_OBJECTS];
unsigned object_count = 0;
bool objects_overflowed = false;

void note_object(eaddr obj) {
    if (object_count < MAX_OBJECTS) objects[object_count++] = obj;
    else objects_overflowed = true;
}

// exit_emulator 1: the continuation of every run.
eaddr exit_code = 0;

constexpr unsigned MAX_INSTALLED = 256;
definition* installed[MAX_INSTALLED];
unsigned installed_count = 0;

// The time limit: the timer makes the next call run the event check, whose
// event predicate ends the run.
volatile sig_atomic_t expired = 0;
void on_timer(int) {
    expired = 1;
    engine_worker->heap_limit_active = 0;
    engine_worker->heap_limit_restore = 0;
}
int end_run(worker*) {
    if (expired) fatal_error("fuzz: time limit");
    return 1;
}

void arm_timer(long usec) {
    itimerval t{};
    t.it_value.tv_usec = usec;
    setitimer(ITIMER_REAL, &t, nullptr);
}

bool set_up() {
    if (!engine_open(&console_terminal, &builtin_natives)) abort();
    // Faults must reach the fuzzer, not the engine's fatal-signal handlers,
    // which the engine reset installs.
    struct sigaction faults[4];
    const int fault_signals[4] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
    for (int i = 0; i < 4; i++) sigaction(fault_signals[i], nullptr, &faults[i]);
    engine_build();
    for (int i = 0; i < 4; i++) sigaction(fault_signals[i], &faults[i], nullptr);
    init_special_code();
    qload_object_hook = note_object;
    definition* ev = module_predicate(prolog_module ? prolog_module : typein_module,
                                      intern_atom("$fuzz_event"), 0, true);
    set_pred_kind(ev, KIND_NATIVE);
    ev->clause_info = fn_handle_of(end_run);
    special_preds[SP_USER_EVENT_0] = space_addr(ev);
    auto* exit = static_cast<uint16_t*>(block_alloc(4));
    exit[0] = 2 * OP_EXIT_EMULATOR;
    exit[1] = 1;
    exit_code = space_addr(exit);
    if (special_pred_count <= SP_USER_EVENT_0) special_pred_count = SP_USER_EVENT_0 + 1;
    struct sigaction sa{};
    sa.sa_handler = on_timer;
    sigaction(SIGALRM, &sa, nullptr);
    return true;
}

bool is_directive(term t, const char* name, unsigned arity) {
    return is_struct(t) && struct_functor(t) == functor_word(intern_atom(name), arity);
}

// The boot loop's two loader directives, run as the loop runs them.
void install(worker* w, term t) {
    t = deref(t);
    bool define = is_directive(t, "$define_predicate", 2);
    if (!define && !is_directive(t, "$compiled_clause", 4)) return;
    for (unsigned i = 0; i < functor_arity(struct_functor(t)); i++) w->x[i] = struct_arg(t, i + 1);
    definition* def = resolve_pred_spec(deref(w->x[0]), typein_module);
    if (!def || !(define ? bip_define_predicate(w) : bip_compiled_clause(w))) return;
    // Redefining a clause's owner frees its clause-local predicates; they
    // run through their owners' calls.
    if (def->module == 0) return;
    for (unsigned k = 0; k < installed_count; k++)
        if (installed[k] == def) return;
    if (installed_count < MAX_INSTALLED) installed[installed_count++] = def;
}


eaddr bottom_choice(worker* w) { return w->choice_end - BOTTOM_CHOICE_BYTES; }
eaddr bottom_heap_top(worker* w) { return choice_ptr(bottom_choice(w))->h; }

// Back to the bottom choicepoint and environment, whatever a run (or a
// fatal error inside one) left.
void restore(worker* w, uint32_t e_offset, eaddr cp, uint32_t local_used) {
    eaddr b = bottom_choice(w);
    choicepoint* c = choice_ptr(b);
    w->b = w->b0 = b;
    w->hb = c->h;
    w->hb_local = c->local_top;
    w->tr = c->tr & ~3u;
    w->e = w->local_start + e_offset;
    w->cp = cp;
    w->local_top = w->local_start + local_used;
    w->h = bottom_heap_top(w);
}

sigjmp_buf jump;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    worker* w = engine_worker;
    // The stacks may grow and move during a run: the engine's places are
    // kept as offsets.
    uint32_t e_offset = w->e - w->local_start;
    eaddr cp = w->cp;
    uint32_t local_used = w->local_top - w->local_start;
    choice_ptr(bottom_choice(w))->alternative = query_cell;
    w->h = bottom_heap_top(w);
    object_count = 0;
    installed_count = 0;

    qload_source source = qload_memory_source(data, size);
    recovery_point = &jump;
    aborts_enabled = true;
    if (sigsetjmp(jump, 1) == 0) {
        term t;
        while (qload_read_record(w, &source, &t)) {
            // The term must lie within the heap built so far.
            if (!is_ref(t) && is_compound(t) && compound_addr(t) >= w->heap_end) abort();
            install(w, t);
        }
    }
    // Each run has a recovery point of its own: a fatal error or the time
    // limit ends that run only.
    static unsigned next_run;
    for (next_run = 0; next_run < installed_count; next_run++) {
        if (sigsetjmp(jump, 1) != 0) continue;
        aborts_enabled = true;
        definition* d = installed[next_run];
        restore(w, e_offset, cp, local_used);
        for (unsigned i = 0; i < 256; i++) w->x[i] = ATOM_NIL;
        for (unsigned i = 0; i < d->arity; i++) {
            cell_at(w->h) = global_ref(w->h);
            w->x[i] = global_ref(w->h);
            w->h += 4;
        }
        w->cp = exit_code;
        expired = 0;
        arm_timer(20000);
        emulate(w, EMULATE_CALL, space_addr(d));
        arm_timer(0);
    }
    arm_timer(0);
    recovery_point = nullptr;
    aborts_enabled = false;
    restore(w, e_offset, cp, local_used);
    w->heap_limit_active = w->heap_limit_restore = w->heap_limit;

    // Objects that became clauses (their next-clause word is set) are
    // freed with their predicates; those of clause-local predicates whose
    // owners got no clause stay.
    for (unsigned k = 0; k < object_count; k++)
        if (clause_ptr(objects[k])->next_clause != 0) objects[k] = 0;
    for (unsigned k = 0; k < installed_count; k++) undefine_predicate(installed[k], typein_module, false);
    gcdef_bin_empty();
    for (unsigned k = 0; k < object_count; k++)
        if (objects[k]) block_free(space_ptr(objects[k]), clause_size(clause_ptr(objects[k])));
    if (objects_overflowed) abort();
    qload_reset();
    // A fatal error inside heap growth may leave its frame pushed.
    restore(w, e_offset, cp, local_used);
    return 0;
}
