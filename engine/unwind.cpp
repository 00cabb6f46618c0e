// $unwind_stack/1: the search for the catcher of a ball.
#include "engine/unwind.h"

#include "engine/atoms.h"
#include "engine/choicepoints.h"
#include "engine/dynamic_database.h"
#include "engine/errors.h"
#include "engine/memory_error.h"
#include "engine/modules.h"
#include "engine/stacks.h"
#include "engine/startup.h"

term ball_cell = ATOM_NIL;

namespace {

// catch/3 runs '$catch'(Goal, Catcher, Recovery, '$$catch_hook'): its
// choicepoint saves the marker in register CATCH_MARK_REG, where the ball
// replaces it.
constexpr unsigned CATCH_MARK_REG = 3;

}  // namespace

int unwind_to_catcher(worker* w) {
    if (is_list(w->x[0])) {
        eaddr record = store_loose_record(w->x[0]);
        if (!record) {
            // The store gave up with the heap's error: that error is the
            // ball now, raised here rather than at the catcher.
            drop_given_up_error();
            record = resource_error_record(ERR_NO_MEMORY);
        }
        w->x[0] = address_word(record);
    }
    set_error_state(-1, "user", ATOM_NIL);
    schedule_reserve_restore();
    const term catch_hook = atom_const(A_CATCH_HOOK);
    eaddr bottom = w->choice_end - BOTTOM_CHOICE_BYTES;
    for (eaddr c = w->b; c && c <= bottom;) {
        choicepoint* cp = choice_ptr(c);
        const try_node* alt = space_ptr<try_node>(cp->alternative);
        if (cp->alternative == query_cell || c == bottom) {
            set_b(w, c);
            ball_cell = w->x[0];
            return 1;
        }
        if (alt->frame_size >= int16_t(sizeof(choicepoint) + 4 * (CATCH_MARK_REG + 1)) &&
            choice_regs(cp)[CATCH_MARK_REG] == catch_hook) {
            eaddr r = w->e;
            while (r && r >= cp->local_top) r = space_ptr<environment>(r)->ce;
            while (r && r > cp->e) r = space_ptr<environment>(r)->ce;
            if (r == cp->e) {
                choice_regs(cp)[CATCH_MARK_REG] = w->x[0];
                set_b(w, c);
                return 0;
            }
        }
        if (alt->frame_size < int16_t(sizeof(choicepoint))) break;
        c += eaddr(alt->frame_size);
    }
    set_b(w, bottom);
    ball_cell = w->x[0];
    return 1;
}
