// The BDD tables and built-ins on hand-built stacks: hash-consing, table
// growth, pruning after backtracking, the rebuild after a collection and a
// heap move, the binding of outputs, the marks of the node count, and the
// errors of operands that are no BDDs.
#include <gtest/gtest.h>

#include "builtins/bdd_builtins.h"
#include "engine/bdd.h"
#include "engine/errors.h"
#include "engine/gc.h"
#include "engine/heap_verifier.h"
#include "engine/stacks.h"
#include "engine/stored_terms.h"
#include "engine/torture.h"
#include "engine/unify.h"
#include "tests/support/collector_fixture.h"

namespace {

// Runs each test with empty BDD tables on the collector fixture's stacks. The worker's own tables
// are set aside in SetUp and put back in TearDown, so tests do not see each other's nodes.
class Bdd : public CollectorFixture {
protected:
    eaddr saved_tables[3], saved_lists[3];

    void SetUp() override {
        CollectorFixture::SetUp();
        for (int i = 0; i < 3; i++) {
            saved_tables[i] = w->bdd_tables[i], saved_lists[i] = w->bdd_lists[i];
            w->bdd_tables[i] = w->bdd_lists[i] = 0;
        }
    }
    void TearDown() override {
        // Must come before the restore: it frees the tables this test built, while the worker
        // still points at them and not at the saved ones.
        bdd_tables_free();
        for (int i = 0; i < 3; i++) w->bdd_tables[i] = saved_tables[i], w->bdd_lists[i] = saved_lists[i];
        CollectorFixture::TearDown();
    }

    term v(int n) { return make_small(n); }
    // The smallest node, the variable n itself: Then is one and Else is zero.
    term lit(int n) { return bdd_build(v(n), BDD_ONE, BDD_ZERO); }

    // A table that has not been allocated has block 0 and counts as empty; slots() below has no
    // such test and needs a table that exists.
    uint32_t entries(bdd_table_id t) {
        eaddr b = bdd_table_block(t);
        return b ? space_ptr<bdd_table_header>(b)->count : 0;
    }
    uint32_t slots(bdd_table_id t) { return space_ptr<bdd_table_header>(bdd_table_block(t))->mask + 1; }
    // bdd_check_table returns null for a table without fault. The current heap bounds are passed
    // in, so the check is made against the heap as it stands at this moment.
    void expect_sound() {
        for (int t = BDD_NODES; t <= BDD_SUBST; t++)
            EXPECT_EQ(bdd_check_table(bdd_table_id(t), w->heap_start, w->h), nullptr) << "table " << t;
    }

    // Calls a built-in as the engine would, with its arguments in x[0] upwards. The code -2 is
    // none that the tests expect from an error, so finding it afterwards shows that no error was
    // raised.
    int call(int (*fn)(worker*), std::initializer_list<term> args) {
        unsigned i = 0;
        for (term a : args) w->x[i++] = a;
        error_state.code = -2;
        return fn(w);
    }
};

TEST_F(Bdd, BuildIsCanonical) {
    term x = lit(2);
    EXPECT_EQ(bdd_build(v(1), x, x), x) << "equal children give the child";
    // Then is kept free of complement: a Then of zero is turned into one, Else is negated with it,
    // and the functor BDD_NEG records that the whole node is complemented. Arguments 2 and 3 are
    // Then and Else.
    term n = bdd_build(v(1), BDD_ZERO, x);
    EXPECT_EQ(struct_functor(n), BDD_NEG);
    EXPECT_EQ(struct_arg(n, 2), BDD_ONE);
    EXPECT_EQ(struct_arg(n, 3), bdd_negate(x));
    term p = bdd_build(v(1), x, BDD_ZERO);
    // The heap top is noted because equal words alone would not show whether a second call had
    // built cells and thrown them away.
    eaddr h = w->h;
    EXPECT_EQ(bdd_build(v(1), x, BDD_ZERO), p) << "the same node twice is one term";
    EXPECT_EQ(w->h, h) << "and nothing new is built";
    // A complemented Then moves the complement to the root.
    term q = bdd_build(v(1), bdd_negate(x), BDD_ONE);
    EXPECT_EQ(bdd_negate(q), bdd_build(v(1), x, BDD_ZERO));
    EXPECT_EQ(bdd_negate(bdd_negate(q)), q);
    expect_sound();
}

TEST_F(Bdd, TableDoublesWhenItsSixteenthEntryIsInserted) {
    // Fifteen entries fit in 32 slots. The sixteenth makes the table half full and doubles it to
    // 64, after which all the keys must be found in their new places.
    for (int k = 0; k < 15; k++) bdd_memo_store(v(k), v(0), v(0), v(k));
    EXPECT_EQ(slots(BDD_MEMO), 32u);
    bdd_memo_store(v(15), v(0), v(0), v(15));
    EXPECT_EQ(slots(BDD_MEMO), 64u);
    EXPECT_EQ(entries(BDD_MEMO), 16u);
    for (int k = 0; k < 16; k++) EXPECT_EQ(bdd_memo_lookup(v(k), v(0), v(0)), v(k));
    // A lookup answers 0 for a key that was not stored.
    EXPECT_EQ(bdd_memo_lookup(v(16), v(0), v(0)), 0u);
    bdd_memo_store(v(3), v(0), v(0), v(99));
    EXPECT_EQ(bdd_memo_lookup(v(3), v(0), v(0)), v(3)) << "an existing key keeps its value";
    expect_sound();
}

TEST_F(Bdd, BacktrackingDropsTheNodesItTookAway) {
    term x = lit(3);
    push_choicepoint();
    // Popping the choicepoint does not reset the heap top here, so the test notes it and sets it
    // back by hand, which puts the cells of n above the top.
    eaddr h = w->h;
    term n = bdd_build(v(1), x, BDD_ZERO);
    bdd_memo_store(x, n, BDD_ZERO, n);
    pop_choicepoint();
    w->h = h;
    // The cells are taken by other terms before the node is built again.
    s("f", {atom("a"), atom("b"), atom("c")});
    term again = bdd_build(v(1), x, BDD_ZERO);
    // The old place of n now holds f(a,b,c), a structure of the same four words. A stale table
    // entry would give back that address as if the node were still there.
    EXPECT_NE(again, n);
    // A node is a functor and three arguments, 16 bytes, so one just built starts no lower than
    // that below the top.
    EXPECT_GE(compound_addr(again), w->h - 16) << "the new node is at the heap top";
    // The two entries are lit(3), which is older than the choicepoint, and the node built again.
    EXPECT_EQ(entries(BDD_NODES), 2u);
    EXPECT_EQ(bdd_memo_lookup(x, n, BDD_ZERO), 0u) << "the memo entry went with its key";
    EXPECT_EQ(bdd_build(v(1), x, BDD_ZERO), again);
    expect_sound();
}

TEST_F(Bdd, CollectionKeepsTheSurvivorsCanonical) {
    term a = keep(bdd_build(v(1), lit(2), lit(3)));
    for (int k = 10; k < 40; k++) bdd_build(v(k), lit(k + 1), BDD_ZERO);  // garbage
    term b = keep(bdd_build(v(4), bdd_negate(lit(5)), BDD_ONE));
    // A term with a node's functor and a variable in it is no node.
    term looks_like = keep(s("$bdd_pos", {var(), BDD_ONE, BDD_ZERO}));
    collect(true);
    // The collection moves terms, so the words held in local variables are out of date; refs has
    // the current ones, in the order of the keep calls.
    a = refs[0], b = refs[1], looks_like = refs[2];
    // Three nodes for a, which are lit(2), lit(3) and its root, and two for b, which are lit(5)
    // and its root. The structure with the variable must not be counted.
    EXPECT_EQ(entries(BDD_NODES), 5u) << "the survivors and nothing else";
    // Once bound, the structure has the same contents as the node for variable 1, and the table
    // must still pass its check with this look-alike on the heap.
    bind_variable(deref(struct_arg(looks_like, 1)), v(1));
    expect_sound();
    eaddr h = w->h;
    // The inner literals are looked up first and must be found too; if one had been rebuilt at a
    // new address, the root would not match either.
    EXPECT_EQ(bdd_build(v(1), lit(2), lit(3)), a);
    EXPECT_EQ(w->h, h) << "found, not built again";
    EXPECT_EQ(bdd_build(v(4), bdd_negate(lit(5)), BDD_ONE), b);

    // A bounded collection: the nodes below the bound stay where they are.
    push_choicepoint_saving(a);
    term c = keep(bdd_build(v(6), a, BDD_ZERO));
    bdd_build(v(7), lit(8), BDD_ZERO);  // garbage
    collect();
    EXPECT_EQ(refs[0], a);
    // The fourth kept term, which lies above the choicepoint and so may have been moved.
    c = refs[3];
    expect_sound();
    EXPECT_EQ(bdd_build(v(6), a, BDD_ZERO), c);
    heap_fault f;
    EXPECT_TRUE(heap_verify(&f)) << f.area << ": " << f.what;
}

TEST_F(Bdd, HeapMoveRelocatesTheTables) {
    term a = keep(bdd_build(v(1), lit(2), bdd_negate(lit(3))));
    bdd_memo_store(a, BDD_ONE, BDD_ZERO, a);
    bdd_subst_store(a, lit(9));
    keep(lit(9));
    // A move alone: the memo key is garbage that a collection would take.
    eaddr heap = w->heap_start;
    // With collection switched off, heap_overflow has to answer by moving the heap. The assertion
    // below makes sure that a move really took place, as the rest would prove nothing without one.
    gc_enabled = false;
    torture_words = 16;
    heap_overflow(HEAP_MARGIN_WORDS);
    torture_words = 0;
    gc_enabled = true;
    torture_release_quarantine();
    set_heap_limit(w);
    ASSERT_NE(w->heap_start, heap);
    // The old word of a points into the heap that was left; refs holds the relocated one, under
    // which the node, memo and substitution tables must all answer.
    a = refs[0];
    expect_sound();
    EXPECT_EQ(bdd_build(v(1), lit(2), bdd_negate(lit(3))), a);
    EXPECT_EQ(bdd_memo_lookup(a, BDD_ONE, BDD_ZERO), a);
    EXPECT_EQ(bdd_subst_lookup(a), lit(9));
}

TEST_F(Bdd, RescanStopsAtTheHeapTop) {
    term a = keep(bdd_build(v(1), lit(2), BDD_ZERO));
    eaddr bottom = w->heap_start;
    // With the tables gone, the nodes can be found again only by scanning the heap itself.
    bdd_tables_free();
    // A plain structure above the nodes looks like no node to the scan.
    s("g", {atom("x")});
#ifdef NDEBUG
    // The count passed in is far above the two nodes present, so the scan has to end at the heap
    // top. Without assertions it keeps what it found: lit(2) and the node above it.
    bdd_tables_rescan(bottom, w->h, 1000);
    EXPECT_EQ(entries(BDD_NODES), 2u);
    EXPECT_EQ(bdd_build(v(1), lit(2), BDD_ZERO), a);
#else
    // With assertions on, the wrong count stops the process. That happens in the death test's
    // child, so this process still has no tables and rescans with the right count of 2.
    EXPECT_DEATH(bdd_tables_rescan(bottom, w->h, 1000), "");
    bdd_tables_rescan(bottom, w->h, 2);
    EXPECT_EQ(bdd_build(v(1), lit(2), BDD_ZERO), a);
#endif
    expect_sound();
}

// Outputs: a fresh variable newer than the choicepoint is set in place,
// an older one is bound and trailed, a bound one is compared.
TEST_F(Bdd, OutputsFollowTheBindingRule) {
    term older = var();
    push_choicepoint();
    term fresh = var();
    uint32_t trail = trail_words();
    ASSERT_TRUE(call(bip_bdd_negate, {BDD_ZERO, fresh}));
    EXPECT_EQ(deref(fresh), BDD_ONE);
    // A variable newer than the choicepoint disappears on backtracking, so its binding needs no
    // trail entry.
    EXPECT_EQ(trail_words(), trail);
    ASSERT_TRUE(call(bip_bdd_negate, {BDD_ZERO, older}));
    EXPECT_EQ(deref(older), BDD_ONE);
    EXPECT_EQ(trail_words(), trail + 1) << "the older variable is trailed";
    // The complement of one is zero, but older already holds one, so the call fails instead of
    // binding.
    EXPECT_FALSE(call(bip_bdd_negate, {BDD_ONE, older})) << "a bound output is compared";

    // ite(x, y, 0) for literals: built at once; for others, the AND triple
    // with the position of the top variable.
    term x = lit(1), y = lit(2);
    term c = var(), r1 = var(), r2 = var(), r3 = var();
    ASSERT_TRUE(call(bip_bdd_univ_case, {x, y, BDD_ZERO, c, r1, r2, r3}));
    EXPECT_EQ(deref(c), make_small(1));
    EXPECT_EQ(deref(r1), bdd_build(v(1), y, BDD_ZERO));
    EXPECT_TRUE(is_unbound_ref(r2));
    term p = bdd_build(v(1), y, BDD_ZERO), q = bdd_build(v(3), lit(4), BDD_ZERO);
    c = var(), r1 = var(), r2 = var(), r3 = var();
    // The operands are given as q, p and come back as p, q: the one with the smaller top variable,
    // 1 against 3, goes first, so that both orders of an AND share one memo key.
    ASSERT_TRUE(call(bip_bdd_univ_case, {q, p, BDD_ZERO, c, r1, r2, r3}));
    EXPECT_EQ(deref(c), make_small(11));
    EXPECT_EQ(deref(r1), p);
    EXPECT_EQ(deref(r2), q);
    EXPECT_EQ(deref(r3), BDD_ZERO);
    // x is not the real AND of p and q, so getting it back proves that the answer came from the
    // memo.
    bdd_memo_store(p, q, BDD_ZERO, x);
    c = var(), r1 = var();
    ASSERT_TRUE(call(bip_bdd_univ_case, {p, q, BDD_ZERO, c, r1, var(), var()}));
    EXPECT_EQ(deref(c), make_small(1)) << "a memo hit is an answer";
    EXPECT_EQ(deref(r1), x);
    pop_choicepoint();
    // Shows that the trail entry counted above does its work: backtracking makes the older
    // variable unbound again.
    EXPECT_TRUE(is_unbound_ref(older));

    term av = attr_var();
    uint32_t wakes = w->wake_count;
    ASSERT_TRUE(call(bip_bdd_negate, {BDD_ONE, av}));
    EXPECT_EQ(w->wake_count, wakes + 1) << "an attributed output wakes";
}

TEST_F(Bdd, OperandsThatAreNoBddsAreTypeErrors) {
    term x = lit(1);
    // A call that must fail, with the error code it leaves. In these cases the code is 0 where an
    // operand is an unbound variable or a list ends in one.
    struct bad_case {
        const char* name;
        int (*fn)(worker*);
        std::vector<term> args;
        int32_t code;
    };
    term cyclic = list({x}), partial = list({x}, var());
    // The tail cell, 4 bytes after the head, is made to point back at the list, so a loop over it
    // without a cycle check would not end.
    cell_at(compound_addr(cyclic) + 4) = cyclic;
    const bad_case cases[] = {
        {"negate an atom", bip_bdd_negate, {atom("foo"), var()}, 0x801},
        {"negate a list", bip_bdd_negate, {list({x}), var()}, 0x801},
        {"negate a float", bip_bdd_negate, {flt(1.5), var()}, 0x801},
        {"build with an unbound variable", bip_bdd_build, {var(), BDD_ONE, BDD_ZERO, var()}, 0},
        {"build with an atom variable", bip_bdd_build, {atom("a"), BDD_ONE, BDD_ZERO, var()}, 0x301},
        {"build with a structure child", bip_bdd_build, {v(1), s("f", {x}), BDD_ZERO, var()}, 0x801},
        {"ite of an integer", bip_bdd_univ_case, {x, BDD_ONE, v(2), var(), var(), var(), var()}, 0x801},
        {"count a cyclic list", bip_bdd_vector_size, {cyclic, var()}, 0x901},
        {"count a partial list", bip_bdd_vector_size, {partial, var()}, 0},
        {"count an atom element", bip_bdd_vector_size, {list({x, atom("a")}), var()}, 0x801},
        {"substitute a cyclic list", bip_bdd_subst_case, {cyclic, x, var(), var(), var(), var(), var(), var()}, 0x901},
        {"substitute a non-BDD", bip_bdd_subst_case,
         {list({s("-", {v(1), atom("a")})}), x, var(), var(), var(), var(), var(), var()}, 0x801},
        {"substitute a non-pair", bip_bdd_subst_case, {list({atom("p")}), x, var(), var(), var(), var(), var(), var()}, 0xa01},
        {"store an unbound key", bip_bdd_store, {x, var(), BDD_ZERO, x}, 0},
        {"substitution key a terminal", bip_bdd_subst_store, {BDD_ONE, x}, 0x801},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned i = 0;
        for (term a : c.args) w->x[i++] = a;
        error_state.code = -2;
        EXPECT_EQ(c.fn(w), 0);
        EXPECT_EQ(error_state.code, c.code);
        // Counting marks nodes on the heap, and an error in the middle of a list must clear the
        // marks already set.
        EXPECT_TRUE(heap_marks_clean());
    }
    // Unlike the built-ins in the table, this one simply fails on a term that is no node, and the
    // code stays at -2.
    EXPECT_FALSE(call(bip_bdd_parts, {flt(1.5), var(), var(), var()})) << "a float is no node";
    EXPECT_FALSE(call(bip_bdd_parts, {BDD_ONE, var(), var(), var()}));
    EXPECT_EQ(error_state.code, -2) << "and no error";
}

TEST_F(Bdd, VectorSizeCountsEachNodeOnceAndLeavesNoMark) {
    term b = bdd_build(v(1), bdd_build(v(2), BDD_ONE, lit(3)), lit(3));
    term n = var();
    ASSERT_TRUE(call(bip_bdd_vector_size, {list({b, b, BDD_ONE}), n}));
    // Three nodes: lit(3), the node of variable 2 and the root. The second b and the terminal add
    // nothing.
    EXPECT_EQ(deref(n), make_small(3));
    EXPECT_TRUE(heap_marks_clean());
    // The functor must read as before, since a mark left in the node would make it unrecognisable
    // to later lookups.
    EXPECT_EQ(struct_functor(b), BDD_POS);
    term m = var();
    ASSERT_TRUE(call(bip_bdd_vector_size, {list({b, bdd_negate(b)}), m}));
    // The complement has a root of its own but the same children, so it adds one node to the three
    // of b.
    EXPECT_EQ(deref(m), make_small(4));
    expect_sound();
}

// Stored terms: a record holds its nodes as leading groups, children first;
// a load gives the nodes that exist, and enters the ones that are gone.
TEST_F(Bdd, StoredNodesComeBackCanonical) {
    term b = bdd_build(v(1), lit(2), bdd_negate(lit(3)));
    term x = var();
    eaddr r = store_term(w, list({s("f", {b, x, b, s("g", {b, bdd_negate(b)})})}));
    ASSERT_NE(r, 0u);
    EXPECT_GT(stored_header(r)->bdd_count, 0u);
    const uint32_t* cells = reinterpret_cast<const uint32_t*>(stored_header(r) + 1);
    EXPECT_TRUE(is_bdd_functor(cells[0])) << "the nodes lead";
    EXPECT_TRUE(heap_marks_clean());
    term copy = list_head(load_stored_term(r, 0));
    // Compared as words, not by structure: the load must return the very nodes on the heap, not
    // equal copies of them.
    EXPECT_EQ(struct_arg(copy, 1), b);
    EXPECT_EQ(struct_arg(copy, 3), b);
    EXPECT_EQ(struct_arg(struct_arg(copy, 4), 1), b);
    EXPECT_EQ(struct_arg(struct_arg(copy, 4), 2), bdd_negate(b));
    // Variables are not shared as nodes are; the loaded term has a fresh one in place of x.
    EXPECT_NE(deref(struct_arg(copy, 2)), x);
    expect_sound();
    heap_fault f;
    EXPECT_TRUE(heap_verify(&f)) << f.area << ": " << f.what;
    free_stored_term(r);

    // Stored while the nodes existed, loaded after backtracking took them.
    push_choicepoint();
    // As in the backtracking test, the heap top is set back by hand, and the junk structure then
    // overwrites cells the nodes had occupied.
    eaddr h = w->h;
    term c = bdd_build(v(4), bdd_build(v(5), BDD_ONE, lit(6)), BDD_ZERO);
    r = store_term(w, list({c}));
    pop_choicepoint();
    w->h = h;
    s("junk", {atom("a"), atom("b"), atom("c"), atom("d"), atom("e")});
    term loaded = list_head(load_stored_term(r, 0));
    // Building the same function after the load must find the loaded nodes, which shows that the
    // load entered them in the table and did not merely copy their cells.
    EXPECT_EQ(bdd_build(v(4), bdd_build(v(5), BDD_ONE, lit(6)), BDD_ZERO), loaded);
    expect_sound();
    free_stored_term(r);
}

TEST_F(Bdd, CopyTermSharesNodes) {
    term b = bdd_build(v(1), lit(2), BDD_ZERO);
    term y = var();
    // The variable beside b keeps the term from being ground, so f has to be copied while the node
    // inside it is still to be shared.
    w->x[0] = s("f", {b, var()});
    w->x[1] = y;
    ASSERT_TRUE(bip_copy_term(w));
    EXPECT_EQ(struct_arg(deref(y), 1), b);
    EXPECT_TRUE(heap_marks_clean());
}

}  // namespace
