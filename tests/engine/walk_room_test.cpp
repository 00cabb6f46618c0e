// Walks, comparisons, unifications and copies of a term too large for the
// room left in the space: each gives up, leaves the heap without marks and
// the stacks as they were, notes the area's resource error for the
// failure path, and works once the room is back. The space is filled with
// blocks until none of 64 KB is left, so that no work stack can grow.
#include <gtest/gtest.h>

#include <string>

#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/compare.h"
#include "engine/events.h"
#include "engine/memory_error.h"
#include "engine/stored_terms.h"
#include "engine/term_walks.h"
#include "engine/unify.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/space_ballast.h"

namespace {

constexpr unsigned DEPTH = 200000;

struct walk_case {
    const char* name;
    bool open;          // the chain has variables
    int32_t error;      // noted when the space is full
    bool (*run)(term t, term u);
    bool expected;      // the answer with room
};

bool copy_of(term t, term) {
    worker* w = engine_worker;
    w->x[0] = t;
    w->x[1] = global_ref(w->h);
    cell_at(w->h) = w->x[1];
    w->h += 4;
    return bip_copy_term(w) != 0;
}

bool stored(term t, term) {
    worker* w = engine_worker;
    eaddr pair = w->h;
    cell_at(pair) = t;
    cell_at(pair + 4) = ATOM_NIL;
    w->h += 8;
    eaddr r = store_term(w, make_list(pair));
    if (r) free_stored_term(r);
    return r != 0;
}

const walk_case cases[] = {
    {"ground", false, ERR_NO_MEMORY, [](term t, term) { return term_is_ground(t); }, true},
    {"acyclic", false, ERR_NO_MEMORY, [](term t, term) { return term_is_acyclic(t); }, true},
    {"compare", true, ERR_NO_MEMORY, [](term t, term u) { return compare_terms(t, u) != 0; }, true},
    {"identical", false, ERR_NO_MEMORY, [](term t, term u) { return identical_terms(t, u); }, true},
    {"unify", true, ERR_NO_MEMORY, [](term t, term u) { return unify_terms(t, u) != 0; }, true},
    {"copy_term", true, ERR_NO_MEMORY, copy_of, true},
    {"store_term", true, ERR_NO_MEMORY, stored, true},
};

class WalkRoom : public EngineFixture, public ::testing::WithParamInterface<walk_case> {
protected:
    uint32_t heap_bytes() const override { return 16u << 20; }

    // f(...f(f(g, A1), A2)..., An): each level has a second argument that
    // a walk must come back to, a fresh variable when `open`.
    term chain(bool open) {
        term t = atom("g");
        for (unsigned i = 0; i < DEPTH; i++) t = s("f", {t, open ? var() : atom("g")});
        return t;
    }

    // The ring is made before the space is full, as start-up makes it.
    void SetUp() override {
        EngineFixture::SetUp();
        reset_event_ring();
    }
    void TearDown() override {
        ballast.release();
        take_given_up_error();
        EngineFixture::TearDown();
    }

    space_ballast ballast;
};

// Each case with areas of its own: a case that grows the trail/choicepoint
// block would leave room for the next.
TEST_P(WalkRoom, GivesUpCleanlyAndWorksAgainWithRoom) {
    const walk_case& c = GetParam();
    term t = chain(c.open), u = chain(c.open);
    eaddr tr = w->tr;
    int32_t undo = w->undo_index;
    push_choicepoint();
    ballast.fill(0, size_t(64) << 10);
    EXPECT_NE(c.run(t, u), c.expected);
    EXPECT_EQ(take_given_up_error(), c.error);
    EXPECT_TRUE(heap_marks_clean());
    EXPECT_EQ(w->undo_index, undo);
    pop_choicepoint();
    EXPECT_EQ(w->tr, tr);
    ballast.release();
    push_choicepoint();
    EXPECT_EQ(c.run(t, u), c.expected);
    EXPECT_EQ(given_up_error, 0);
    EXPECT_TRUE(heap_marks_clean());
    pop_choicepoint();
}

// Acyclicity follows a list's spine in one frame, so even a full space
// leaves room to check a long list.
using ListWalkRoom = WalkRoom;
TEST_F(ListWalkRoom, AcyclicityOfALongListNeedsNoRoom) {
    term l = ATOM_NIL;
    for (int i = 0; i < 200000; i++) l = list({s("f", {var()})}, l);
    ballast.fill(0, size_t(64) << 10);
    EXPECT_TRUE(term_is_acyclic(l));
    EXPECT_EQ(take_given_up_error(), 0);
    EXPECT_TRUE(heap_marks_clean());
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkRoom, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<walk_case>& i) { return std::string(i.param.name); });

}  // namespace
