// The environment sweep on local stacks built by hand: a frame that no
// continuation chain reaches is dropped and the frames above it slide down
// with every reference to them; a frame a choicepoint can still return to
// stays; growth of the local stack sweeps first.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "engine/block_alloc.h"
#include "engine/choicepoints.h"
#include "engine/code_cells.h"
#include "engine/gc.h"
#include "engine/stack_areas.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "tests/support/collector_fixture.h"

namespace {

class Sweep : public CollectorFixture {
protected:
    // A frame of the given slots whose continuation keeps all of them.
    eaddr call_frame(std::initializer_list<term> slots) { return push_environment(slots, unsigned(slots.size())); }

    // The frame returns to its caller below a choicepoint: local_top stays.
    void return_from(eaddr f) {
        w->cp = cell_at(f + 4);
        w->e = cell_at(f);
    }

    // Drops the current choicepoint without undoing anything, as a cut does.
    void cut() { set_b(w, previous_choice(w->b)); }
};

TEST_F(Sweep, DeadFrameIsDroppedAndTheFramesAboveSlideDown) {
    // a :- d, !, f.   d left a choicepoint and returned; the cut removed it.
    eaddr a = call_frame({0, s("held", {num(1)})});
    cell_at(a + 8) = local_ref(a + 8);
    eaddr d = call_frame({num(7), num(8), local_ref(a + 8)});
    push_choicepoint();
    return_from(d);
    cut();
    eaddr f = call_frame({local_ref(a + 8), 0, s("fresh", {num(2)})});
    cell_at(f + 12) = local_ref(f + 12);
    term a_cp = cell_at(f + 4);
    eaddr c2 = push_choicepoint_saving(local_ref(f + 12));
    // A binding of a's variable after c2, and a stale entry for a variable
    // of the dead frame.
    cell_at(a + 8) = num(5);
    trail_push(local_ref(a + 8));
    trail_push(local_ref(d + 8));
    eaddr top = w->local_top;
    uint32_t trail = trail_words();

    collect(true);

    const eaddr moved = f - d;
    EXPECT_EQ(w->local_top, top - moved);
    // f now lies where d was, linked to a, with its references renewed.
    EXPECT_EQ(w->e, d);
    EXPECT_EQ(cell_at(d), a);
    EXPECT_EQ(cell_at(d + 4), a_cp);
    EXPECT_EQ(cell_at(d + 8), local_ref(a + 8));
    EXPECT_EQ(cell_at(d + 12), local_ref(d + 12));
    EXPECT_EQ(struct_functor(cell_at(d + 16)), functor_word(atom("fresh"), 1));
    EXPECT_EQ(struct_functor(cell_at(a + 12)), functor_word(atom("held"), 1));
    // The choicepoint follows the frame; the dead variable's entry is gone.
    choicepoint* c = choice_ptr(c2);
    EXPECT_EQ(c->e, d);
    EXPECT_EQ(c->local_top, w->local_top);
    EXPECT_EQ(choice_regs(c)[0], local_ref(d + 12));
    EXPECT_EQ(trail_words(), trail - 1);
    EXPECT_EQ(cell_at(w->tr - 4), local_ref(a + 8));
    pop_choicepoint();
    EXPECT_EQ(cell_at(a + 8), local_ref(a + 8));
    EXPECT_EQ(cell_at(a) & 3, 0u);
}

TEST_F(Sweep, FrameAChoicepointCanReturnToStays) {
    // a :- d, f.   d's choicepoint is still there: backtracking resumes in d.
    eaddr a = call_frame({s("held", {num(1)})});
    eaddr d = call_frame({num(7), s("alt", {num(3)})});
    push_choicepoint();
    eaddr c1 = w->b;
    return_from(d);
    eaddr f = call_frame({num(9)});
    eaddr top = w->local_top;

    collect(true);

    EXPECT_EQ(w->local_top, top);
    EXPECT_EQ(w->e, f);
    EXPECT_EQ(choice_ptr(c1)->e, d);
    EXPECT_EQ(cell_at(d), a);
    EXPECT_EQ(cell_at(d + 8), num(7));
    EXPECT_EQ(struct_functor(cell_at(d + 12)), functor_word(atom("alt"), 1));
    EXPECT_EQ(cell_at(f + 8), num(9));
    EXPECT_EQ(cell_at(d) & 3, 0u);
}

TEST_F(Sweep, OnlyTheRegionAboveTheBoundIsSwept) {
    // A dead frame below a choicepoint that carries the collected-segment
    // marker stays until a full collection.
    eaddr a = call_frame({num(1)});
    eaddr d = call_frame({num(2), num(3)});
    push_choicepoint();
    return_from(d);
    cut();
    call_frame({num(4)});
    push_choicepoint();
    collect(true);  // sweeps d and marks the choicepoint
    eaddr top = w->local_top;
    EXPECT_EQ(cell_at(d + 8), num(4));
    eaddr d2 = call_frame({num(5), num(6)});
    eaddr mark = w->b;
    push_choicepoint();
    return_from(d2);
    cut();
    call_frame({num(7)});
    ASSERT_EQ(w->b, mark);
    // The new dead frame lies above the marked choicepoint: swept.
    find_marked_choicepoint();
    EXPECT_EQ(w->gc_choicepoint, mark);
    gc_collect();
    EXPECT_EQ(w->local_top, top + 12);
    EXPECT_EQ(cell_at(d2 + 8), num(7));
    EXPECT_EQ(cell_at(a + 8), num(1));
}

TEST_F(Sweep, LocalGrowthSweepsFirst) {
    // Dead frames fill most of the stack: sweeping them makes the room, so
    // the stack keeps its size.
    call_frame({num(1)});
    while (w->local_end - w->local_top > 4096) {
        eaddr d = call_frame({num(2), num(3), num(4), num(5), num(6), num(7)});
        push_choicepoint();
        return_from(d);
        cut();
    }
    eaddr f = call_frame({num(8)});
    eaddr size = w->local_end - w->local_start;
    uint32_t shifts = local_shifts;
    grow_local_stack();
    EXPECT_EQ(w->local_end - w->local_start, size);
    EXPECT_EQ(local_shifts, shifts + 1);
    EXPECT_LT(w->e, f);
    EXPECT_EQ(cell_at(w->e + 8), num(8));
    EXPECT_EQ(w->local_top, w->e + 12);
}

}  // namespace
