// Frames the emulator pushes outside compiled code when a call must wait:
// the saved call, whose continuation calls the predicate again, and the
// heap-overflow frame of a heap check, which $resume/5 unwinds.
#include "engine/overflow_frames.h"

#include <cstddef>

#include "engine/atoms.h"
#include "engine/calls.h"
#include "engine/code_cells.h"
#include "engine/stacks.h"

void save_call(worker* w, definition* def) {
    unsigned n = def->arity;
    auto* env = space_ptr<environment>(w->local_top);
    env->ce = w->e;
    env->cp = w->cp;
    for (unsigned i = 0; i < n; i++) env->y[i] = w->x[i];
    w->e = w->local_top;
    w->cp = space_addr(def) + eaddr(offsetof(definition, resume_op));
    w->local_top += environment_bytes(n);
}

definition* push_heap_overflow_frame(uint32_t need, unsigned live, eaddr resume) {
    worker* w = engine_worker;
    if (live >= RETURN_POINT_COUNT) live = RETURN_POINT_COUNT - 1;
    auto* env = space_ptr<environment>(w->local_top);
    env->ce = w->e;
    env->cp = w->cp;
    for (unsigned i = 0; i < live; i++) {
        term t = w->x[i];
        // Words left over from code that no longer holds them must not
        // reach the collector as roots.
        if (points_to_global(t) && ((t & ADDR_MASK) >= w->h || (t & ADDR_MASK) < w->heap_start))
            t = ATOM_NIL;
        else if (is_local_ref(t) && (ref_addr(t) >= w->local_top || ref_addr(t) < w->local_start))
            t = ATOM_NIL;
        env->y[i] = t;
    }
    w->e = w->local_top;
    w->cp = return_point(live);
    w->local_top += environment_bytes(live);
    w->x[0] = make_small(int32_t(need));
    w->x[1] = make_small(int32_t(live));
    w->x[2] = address_word(resume & ~3u);
    w->x[3] = make_small(int32_t(resume & 3));
    w->x[4] = choice_level(w, w->b0);
    return special_pred_or_null(SP_RESUME_5);
}

eaddr resume_heap_overflow_frame(worker* w) {
    uint32_t need = uint32_t(small_value(w->x[0]));
    unsigned live = unsigned(small_value(w->x[1]));
    eaddr resume = address_of_word(w->x[2]) | eaddr(small_value(w->x[3]) & 3);
    term level = w->x[4];
    if (heap_words_short(w, need) && heap_overflow(need) != HEAP_ROOM) return 0;
    w->b0 = choice_of_level(w, level);
    auto* env = space_ptr<environment>(w->e);
    for (unsigned i = 0; i < live; i++) w->x[i] = env->y[i];
    if (w->e >= w->hb_local) w->local_top = w->e;
    w->cp = env->cp;
    w->e = env->ce;
    return resume;
}
