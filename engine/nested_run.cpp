// A nested run of the emulator from native code: the interrupted terminal
// read runs the Ctrl-C handler this way, inside the read.
#include "engine/nested_run.h"

#include "engine/choicepoints.h"
#include "engine/emulator.h"
#include "engine/startup.h"

int run_pending_interrupt() {
    worker* w = engine_worker;
    if (!query_cell || !initial_query_continuation || special_pred_count <= SP_TRUE_0) return 0;
    // The query frame: backtracking into it ends the run with 0.
    push_builtin_choicepoint(w, query_cell);
    eaddr frame = w->b;
    // Keep positions in the block as offsets from its end: the run may move it.
    term level = choice_level(w, frame);
    uint32_t run_word = w->run_word;
    eaddr cp = w->cp;

    // true/0 with the limit zeroed: its call takes the pending event first,
    // and the handler runs before true/0 succeeds into the exit.
    w->cp = initial_query_continuation;
    w->heap_limit_active = 0;
    int result = emulate(w, EMULATE_CALL, special_preds[SP_TRUE_0]);

    frame = choice_of_level(w, level);
    choicepoint* c = choice_ptr(frame);
    for (unsigned i = 0; i < 3; i++) w->x[i] = choice_regs(c)[i];
    w->local_top = c->local_top;
    w->b = previous_choice(frame);
    w->hb = choice_ptr(w->b)->h;
    w->hb_local = choice_ptr(w->b)->local_top;
    // The frames may have moved (local growth, the environment sweep):
    // the query frame kept the current environment up to date.
    w->e = c->e;
    w->cp = cp;
    w->run_word = run_word;
    // An exception that reached the frame ends the read; the ball stays in
    // the ball cell.
    return result < 0 ? -1 : 0;
}
