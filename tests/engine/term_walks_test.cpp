// The term walks and the built-ins over them: acyclicity, groundness, term
// variables (also when the heap must grow), subsumption, term hashes, the
// variables of a unifier, box words and $eq/2. Every walk must leave the
// heap without marks.
#include <gtest/gtest.h>

#include <vector>

#include "builtins/term_builtins.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/unify.h"
#include "engine/term_walks.h"
#include "tests/support/engine_fixture.h"

namespace {

// Runs the term-walking built-ins on hand-built terms and checks both their answers and the state
// they leave behind. Arguments go into the x registers, the built-in returns 1 or 0, and an output
// comes back through a fresh variable, which elements turns into a vector when it is a list. Since
// the walks mark heap cells as they go, many tests end with heap_marks_clean. Tests whose calls
// may bind older variables put a choicepoint around the call and pop it afterwards.
// TermWalksSmallHeap reruns one walk in a heap too small for its result.
class TermWalks : public EngineFixture {
protected:
    std::vector<term> elements(term l) {
        std::vector<term> out;
        for (l = deref(l); is_list(l); l = deref(list_tail(l))) out.push_back(deref(list_head(l)));
        // A partial or improper list is reported here, but the elements found so far are still
        // returned.
        EXPECT_EQ(l, ATOM_NIL);
        return out;
    }
    int call2(int (*fn)(worker*), term a, term b) {
        w->x[0] = a;
        w->x[1] = b;
        return fn(w);
    }
};

TEST_F(TermWalks, Acyclicity) {
    term x = var();
    term fx = s("f", {x});
    // Writing the cell directly binds x without the trail or an occurs check, which is how these
    // tests make cycles: x = f(x).
    cell_at(ref_addr(x)) = fx;
    term l = var();
    term cyclic_list = list({atom("a"), atom("b")}, l);
    cell_at(ref_addr(l)) = cyclic_list;
    term shared = s("g", {atom("a")});
    // g(a) is reached three times here, as first argument, list head and list tail, without any
    // cycle.
    term twice = s("f", {shared, list({shared}, shared)});

    w->x[0] = x;
    EXPECT_EQ(bip_acyclic(w), 0);
    w->x[0] = cyclic_list;
    EXPECT_EQ(bip_acyclic(w), 0);
    w->x[0] = twice;
    EXPECT_EQ(bip_acyclic(w), 1);
    w->x[0] = var();
    EXPECT_EQ(bip_acyclic(w), 1);
    EXPECT_TRUE(heap_marks_clean());
    // The walk mode is shared state, so it must be back at WALK_UNMARK for the next walk.
    EXPECT_EQ(walk_mode, WALK_UNMARK);
}

// Compounds reached through last arguments share one frame: a cycle back
// into such a chain must still be seen, and a chain met again later (shared,
// not cyclic) must not be taken for one.
TEST_F(TermWalks, AcyclicityAlongLastArguments) {
    term back = var();
    term spine = list({atom("a"), s("f", {atom("b"), s("g", {back})})}, ATOM_NIL);
    cell_at(ref_addr(back)) = spine;  // [a, f(b, g(<the list>))]
    term tail_loop = var();
    term into_middle = list({atom("a"), atom("b")}, tail_loop);
    // The cycle returns to the second pair and not to the list's start, so comparing against the
    // entry term alone would not find it.
    cell_at(ref_addr(tail_loop)) = list_tail(into_middle);  // [a|T], T = [b|T]
    term shared_tail = list({atom("y"), s("h", {atom("z")})}, ATOM_NIL);
    // With S = [y, h(z)], this is f([x|S], k(S)). S is first met at the end of one chain and again
    // at the end of another, and the answer must still be acyclic.
    term twice = s("f", {list({atom("x")}, shared_tail), s("k", {shared_tail})});
    term long_shared = shared_tail;
    for (int i = 0; i < 1000; i++) long_shared = list({s("p", {atom("q")})}, long_shared);

    const std::pair<term, int> cases[] = {{spine, 0}, {into_middle, 0}, {twice, 1}, {long_shared, 1}};
    for (auto [t, acyclic] : cases) {
        w->x[0] = t;
        EXPECT_EQ(bip_acyclic(w), acyclic);
        EXPECT_TRUE(heap_marks_clean());
    }
}

TEST_F(TermWalks, UnifyWithOccursCheck) {
    term x = var();
    // x is older than the choicepoint, so a binding left by the failing call is trailed and can be
    // undone by the pop. The next call needs x unbound.
    push_choicepoint();
    EXPECT_EQ(call2(bip_unify_with_occurs_check, x, s("f", {x})), 0);
    pop_choicepoint();
    EXPECT_EQ(call2(bip_unify_with_occurs_check, x, s("f", {var()})), 1);
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(TermWalks, Ground) {
    term x = var();
    // Here the variable is the list head itself, not an argument of a structure.
    term head_var = list({x, atom("b")});
    EXPECT_EQ(inline_ground(s("f", {atom("a"), list({flt(1.0), big({1, 2})})}), 0, 0), 1);
    EXPECT_EQ(inline_ground(s("f", {atom("a"), s("g", {x})}), 0, 0), 0);
    EXPECT_EQ(inline_ground(head_var, 0, 0), 0);
    EXPECT_EQ(inline_ground(x, 0, 0), 0);
    EXPECT_EQ(inline_ground(local_var(), 0, 0), 0);
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(TermWalks, TermVariablesInOrderOfFirstOccurrence) {
    term x = var(), y = var(), z = var();
    term vars = var();
    EXPECT_EQ(call2(bip_term_variables, s("f", {x, s("g", {y, x}), z}), vars), 1);
    EXPECT_EQ(elements(vars), (std::vector<term>{x, y, z}));

    // Variables that live in the head cells of list pairs, the cells the
    // walk marks.
    term a = var(), b = var(), t = var();
    term l = list({a, b, a}, t);
    // The previous call bound vars to its result list, so each call needs a new output variable.
    vars = var();
    EXPECT_EQ(call2(bip_term_variables, s("h", {l, l}), vars), 1);
    // The list is walked twice through h(l, l), yet each variable is listed once, heads first and
    // the open tail t last.
    EXPECT_EQ(elements(vars), (std::vector<term>{a, b, t}));
    // A leftover mark in a variable's cell would change its word, so both must still read as
    // unbound.
    EXPECT_TRUE(is_unbound_ref(a));
    EXPECT_TRUE(is_unbound_ref(t));

    vars = var();
    EXPECT_EQ(call2(bip_term_variables, s("f", {atom("a")}), vars), 1);
    EXPECT_EQ(deref(vars), ATOM_NIL);

    term c = attr_var();
    vars = var();
    EXPECT_EQ(call2(bip_term_variables, s("f", {c, c}), vars), 1);
    EXPECT_EQ(elements(vars), (std::vector<term>{c}));
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(TermWalks, TermVariablesOfALocalVariableGlobalisesIt) {
    push_choicepoint();
    term l = local_var();
    term vars = var();
    EXPECT_EQ(call2(bip_term_variables, l, vars), 1);
    std::vector<term> got = elements(vars);
    ASSERT_EQ(got.size(), 1u);
    // The result must name a global variable. The local one is bound to that variable, so both
    // still stand for the same unknown.
    EXPECT_TRUE(is_global_ref(got[0]));
    EXPECT_EQ(deref(l), got[0]);
}

class TermWalksSmallHeap : public TermWalks {
protected:
    // 65536 bytes, less than the 80000 that the variables, the list and the result list need
    // together.
    uint32_t heap_bytes() const override { return 64u << 10; }
    uint32_t local_bytes() const override { return 64u << 10; }
};

TEST_F(TermWalksSmallHeap, TermVariablesGrowsTheHeapWhenTheListDoesNotFit) {
    // A list of 4000 variables (48000 bytes with them): their list needs
    // 32000 bytes more where fewer remain.
    constexpr eaddr COUNT = 4000;
    eaddr first = w->h;
    for (eaddr i = 0; i < COUNT; i++) var();
    std::vector<term> vs;
    // This relies on each var() call taking exactly one 4-byte cell with nothing in between.
    for (eaddr i = 0; i < COUNT; i++) vs.push_back(global_ref(first + 4 * i));
    eaddr cells = w->h;
    for (eaddr i = 0; i < COUNT; i++) {
        cell_at(cells + 8 * i) = vs[i];
        cell_at(cells + 8 * i + 4) = i + 1 < COUNT ? make_list(cells + 8 * i + 8) : ATOM_NIL;
    }
    // The pairs were written above the heap top, so the top must move past them before var() below
    // takes a cell, or it would overwrite the first pair.
    w->h = cells + 8 * COUNT;
    w->x[0] = make_list(cells);
    w->x[1] = var();
    eaddr old_start = w->heap_start;
    uint32_t old_size = w->heap_end - w->heap_start;
    EXPECT_EQ(bip_term_variables(w), 1);
    EXPECT_GT(w->heap_end - w->heap_start, old_size);
    // Growing may move the heap, and the terms in vs still hold old addresses. Adding the signed
    // distance d gives the word each variable must have now. The results are read through x[1] for
    // the same reason.
    int32_t d = int32_t(w->heap_start - old_start);
    std::vector<term> got = elements(w->x[1]);
    ASSERT_EQ(got.size(), size_t(COUNT));
    for (eaddr i = 0; i < COUNT; i++) ASSERT_EQ(got[i], vs[i] + d) << i;
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(TermWalks, Subsumes) {
    struct subsumes_case {
        const char* what;
        term general, specific;
        int result;
    };
    term x = var(), y = var(), z = var();
    // Only the general term may be bound. For f(x, x) against f(a, b), x takes a and then meets b,
    // so the answer is 0. For f(a) against f(y), a match would have to bind y, which is not
    // allowed.
    const subsumes_case cases[] = {
        {"more general", s("f", {var(), var()}), s("f", {atom("a"), z}), 1},
        {"shared variable needs equal arguments", s("f", {x, x}), s("f", {atom("a"), atom("b")}), 0},
        {"specific variables stay free", s("f", {atom("a")}), s("f", {y}), 0},
        {"two specific variables are distinct", s("f", {x, x}), s("f", {y, z}), 0},
        {"identical variable", s("f", {y}), s("f", {y}), 1},
        {"a specific local variable is frozen too", atom("a"), local_var(), 0},
        {"a general variable subsumes a local one", var(), local_var(), 1},
    };
    for (const subsumes_case& c : cases) {
        SCOPED_TRACE(c.what);
        push_choicepoint();
        EXPECT_EQ(call2(bip_subsumes, c.general, c.specific), c.result);
        EXPECT_TRUE(heap_marks_clean());
        pop_choicepoint();
        // x, y and z are shared by several rows, so a binding that outlived its row would change
        // the later ones.
        EXPECT_TRUE(is_unbound_ref(x));
        EXPECT_TRUE(is_unbound_ref(y));
        EXPECT_TRUE(is_unbound_ref(z));
    }
}

TEST_F(TermWalks, TermHash) {
    auto hash = [&](term t, term depth, term range) -> term {
        term out = var();
        w->x[0] = t;
        w->x[1] = depth;
        w->x[2] = range;
        w->x[3] = out;
        EXPECT_EQ(bip_term_hash(w), 1);
        // The built-in succeeds even when it finds no hash. The output then stays unbound, which
        // the callers test with is_ref.
        return deref(out);
    };
    term range = num(1 << 24);
    // Depth 1 hashes the name only.
    EXPECT_EQ(hash(s("f", {atom("x"), atom("y")}), num(1), range), num('f'));
    // At depth 1 neither the arguments nor their number count, so f/2 and f/1 get the same hash.
    EXPECT_EQ(hash(s("f", {atom("x"), atom("y")}), num(1), range), hash(s("f", {atom("z")}), num(1), range));
    // [a]: 46, then 'a' + rol(46) = 465, then "[]": 91 + rol(465), 93 + rol(that).
    EXPECT_EQ(hash(list({atom("a")}), num(-1), range), num(((91 + 3720) << 3) + 93));
    EXPECT_EQ(hash(num(5), num(-1), range), num(5));
    // Depth 2 takes in the arguments, and their order matters because the running value is rotated
    // between steps.
    EXPECT_NE(hash(s("f", {atom("x"), atom("y")}), num(2), range),
              hash(s("f", {atom("y"), atom("x")}), num(2), range));
    // A variable beyond the depth does not matter; one within it leaves
    // Hash unbound.
    EXPECT_TRUE(is_small(hash(s("f", {var()}), num(1), range)));
    EXPECT_TRUE(is_ref(hash(list({atom("a")}, var()), num(3), range)));
    // A pair's head and tail both lie at depth 2, so the open tail is already seen here. At depth
    // 1 only the name '.' is hashed, which is 46.
    EXPECT_TRUE(is_ref(hash(list({atom("a")}, var()), num(2), range)));
    EXPECT_EQ(hash(list({atom("a")}, var()), num(1), range), num(46));
    // Without a limit a cyclic term gives no hash; with one it does.
    term c = var();
    term fc = s("f", {c});
    cell_at(ref_addr(c)) = fc;
    EXPECT_TRUE(is_ref(hash(c, num(-1), range)));
    EXPECT_TRUE(is_small(hash(c, num(50), range)));
    // Ranges beyond the small integers give boxed results.
    term r = hash(s("hello", {atom("world"), num(123456)}), num(-1), big({0xfffffffbu, 0}));
    ASSERT_TRUE(is_struct(r) || is_small(r));
    // 97 * 8 + 98 = 874, then 874 * 8 + 99 = 7091, and 7091 % 10 = 1: the range is applied as a
    // remainder at the end.
    EXPECT_EQ(hash(atom("abc"), num(-1), num(10)), num(((97 * 8 + 98) * 8 + 99) % 10));
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(TermWalks, TermHashArgumentErrors) {
    struct error_case {
        const char* what;
        term depth, range;
        int32_t code;
        term culprit;
    };
    term bad = atom("x");
    const error_case cases[] = {
        {"unbound depth", var(), num(10), 0, num(0)},
        {"depth not an integer", bad, num(10), 0x401, bad},
        {"unbound range", num(1), var(), 0, num(0)},
        {"range not an integer", num(1), flt(2.0), 0x401, 0},
        {"range zero", num(1), num(0), 0x302, num(0)},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.what);
        w->x[0] = atom("t");
        w->x[1] = c.depth;
        w->x[2] = c.range;
        w->x[3] = var();
        EXPECT_EQ(bip_term_hash(w), 0);
        // Nothing in the loop resets the code. The third row expects 0 right after a row that
        // expects 0x401, so the built-in must set it for unbound arguments too.
        EXPECT_EQ(error_state.code, c.code);
        // A culprit word of 0 in the table means it is not compared, as for the float range.
        if (c.culprit) {
            EXPECT_EQ(error_state.culprit, c.culprit);
        }
    }
}

TEST_F(TermWalks, MguVariables) {
    auto mgu = [&](term a, term b, std::vector<term>* out) {
        w->x[0] = a;
        w->x[1] = b;
        w->x[2] = var();
        push_choicepoint();
        eaddr tr0 = w->tr;
        int r = bip_mgu_variables(w);
        if (r) {
            // The variables are found by really unifying, so on success those bindings must be off
            // the trail again and no wakeup may be left pending. On failure out keeps its old
            // contents.
            EXPECT_EQ(w->tr, tr0);
            EXPECT_EQ(w->wake_count, 0u);
            *out = elements(w->x[2]);
        }
        pop_choicepoint();
        return r;
    };
    term x = var(), y = var();
    std::vector<term> got;
    ASSERT_EQ(mgu(s("f", {x, y}), s("f", {y, atom("a")}), &got), 1);
    EXPECT_EQ(got, (std::vector<term>{x, y}));
    EXPECT_TRUE(is_unbound_ref(x));
    EXPECT_TRUE(is_unbound_ref(y));

    ASSERT_EQ(mgu(s("f", {x}), s("f", {y}), &got), 1);
    // y is younger and would be bound to x. x is listed as well, although it would stay free.
    EXPECT_EQ(got, (std::vector<term>{y, x}));

    ASSERT_EQ(mgu(x, x, &got), 1);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(mgu(s("f", {atom("a")}), s("f", {atom("b")}), &got), 0);

    term c = attr_var();
    // Binding an attributed variable normally causes a wakeup; the wake_count check in mgu shows
    // that it is withdrawn.
    ASSERT_EQ(mgu(c, atom("a"), &got), 1);
    EXPECT_EQ(got, (std::vector<term>{c}));
    EXPECT_TRUE(is_unbound_ref(c));
}

TEST_F(TermWalks, MguVariablesGlobalisesLocalVariables) {
    term l = local_var();
    push_choicepoint();
    w->x[0] = l;
    w->x[1] = atom("a");
    w->x[2] = var();
    ASSERT_EQ(bip_mgu_variables(w), 1);
    std::vector<term> got = elements(w->x[2]);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(is_global_ref(got[0]));
    EXPECT_TRUE(is_unbound_ref(got[0]));
    // The unifier's own bindings are undone, but the link from the local variable to its new
    // global one must stay, or the result would name an unrelated variable.
    EXPECT_EQ(deref(l), got[0]);
    pop_choicepoint();
}

TEST_F(TermWalks, LargeData) {
    term f = flt(1.5);
    term b = big({0x12345678u, 0x7fffffffu});
    struct word_case {
        term n, box;
        bool ok;
        int64_t word;
    };
    // Word 0 is the header and the data follows. 1.5 is 0x3ff80000 in its high half and 0 in its
    // low half, and the header is repeated as word 3, so index 4 is past the end.
    const word_case cases[] = {
        {num(0), f, true, int32_t(FLOAT_HEADER)},
        {num(1), f, true, 0},
        {num(2), f, true, 0x3ff80000},
        {num(3), f, true, int32_t(FLOAT_HEADER)},
        {num(4), f, false, 0},
        {num(-1), f, false, 0},
        {num(1), b, true, 0x12345678},
        {num(2), b, true, 0x7fffffff},
        {num(0), num(7), false, 0},
        {num(0), s("f", {atom("a")}), false, 0},
        {atom("a"), f, false, 0},
    };
    for (const word_case& c : cases) {
        w->x[0] = c.n;
        w->x[1] = c.box;
        w->x[2] = var();
        ASSERT_EQ(bip_large_data(w), c.ok ? 1 : 0);
        if (!c.ok) continue;
        term r = deref(w->x[2]);
        if (is_small(r)) {
            EXPECT_EQ(small_value(r), c.word);
        } else {
            ASSERT_TRUE(is_struct(r));
            // A word too wide for a small integer comes back boxed, with its value in the cell
            // after the header.
            EXPECT_EQ(int32_t(cell_at(compound_addr(r) + 4)), c.word);
        }
    }
}

TEST_F(TermWalks, Eq) {
    term x = var(), t = s("f", {x});
    term bound = var();
    cell_at(ref_addr(bound)) = t;
    EXPECT_EQ(call2(bip_eq, x, x), 1);
    EXPECT_EQ(call2(bip_eq, x, var()), 0);
    EXPECT_EQ(call2(bip_eq, t, bound), 1);
    // Same name and arguments but another cell, so $eq/2 says no: it compares the dereferenced
    // words, not the structure.
    EXPECT_EQ(call2(bip_eq, t, s("f", {x})), 0);
    EXPECT_EQ(call2(bip_eq, atom("a"), atom("a")), 1);
}

}  // namespace
