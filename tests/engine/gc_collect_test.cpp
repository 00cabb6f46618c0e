// The collector on stacks built by hand: what survives, what is reclaimed,
// early reset, old-to-new references, the bound a marker sets, and the
// trail phases that stack growth runs alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/compare.h"
#include "engine/choicepoints.h"
#include "engine/code_cells.h"
#include "engine/flags.h"
#include "engine/gc.h"
#include "engine/gc_region.h"
#include "engine/heap_verifier.h"
#include "engine/block_alloc.h"
#include "engine/stacks.h"
#include "engine/streams.h"
#include "engine/unify.h"
#include "tests/support/collector_fixture.h"

namespace {

class Collector : public CollectorFixture {
protected:
    // f(1.5, 2^40+7, [a, X], X, "cycle") where the last argument is a
    // structure whose argument is itself.
    term sample() {
        term x = var();
        term cyc = s("c", {num(0)});
        cell_at(compound_addr(cyc) + 4) = cyc;
        return s("f", {flt(1.5), big({7, 256}), list({atom("a"), x}), x, cyc});
    }

    void expect_sample(term t) {
        ASSERT_TRUE(is_struct(t));
        EXPECT_EQ(number_to_double(struct_arg(t, 1)), 1.5);
        term b = struct_arg(t, 2);
        eaddr box = compound_addr(b);
        EXPECT_EQ(cell_at(box), 0xb000000cu);
        EXPECT_EQ(cell_at(box + 4), 7u);
        EXPECT_EQ(cell_at(box + 8), 256u);
        term l = struct_arg(t, 3);
        EXPECT_EQ(list_head(l), atom("a"));
        // The list's X and the fourth argument are still one variable.
        term x1 = deref(list_head(list_tail(l))), x2 = deref(struct_arg(t, 4));
        EXPECT_TRUE(is_unbound_ref(x1));
        EXPECT_EQ(x1, x2);
        term cyc = struct_arg(t, 5);
        EXPECT_EQ(struct_arg(cyc, 1), cyc);
    }

    void garbage(unsigned n) {
        for (unsigned i = 0; i < n; i++) s("junk", {num(int32_t(i)), flt(2.5)});
    }
};

TEST_F(Collector, LiveTermsSurviveAndGarbageIsReclaimed) {
    garbage(50);
    term t = keep(sample());
    eaddr live_start = compound_addr(t);
    garbage(50);
    eaddr used = w->h - live_start;
    collect();
    // The term slid down to the heap's start; nothing else is left.
    expect_sample(refs[0]);
    EXPECT_EQ(compound_addr(refs[0]) < live_start, true);
    EXPECT_LE(w->h - w->heap_start, used);
    EXPECT_TRUE(heap_marks_clean());
    EXPECT_EQ(gc_stats.marked, (w->h - w->heap_start) / 4);
    // A second collection changes nothing.
    eaddr h = w->h;
    collect();
    EXPECT_EQ(w->h, h);
    expect_sample(refs[0]);
}

// The slide crosses garbage eight cells at a time and a dead box whole;
// a choicepoint whose heap top lies in what it crosses last, down to the
// cells that stay, still gets the new top. Every alignment of the garbage
// below and above the choicepoint's top.
TEST_F(Collector, ChoicepointTopInTheLastGarbageCrossedIsMoved) {
    keep(s("live", {num(1)}));
    for (unsigned below = 1; below <= 9; below++) {
        for (unsigned above = 0; above <= 17; above++) {
            for (unsigned i = 0; i < below; i++) var();
            push_choicepoint();
            for (unsigned i = 0; i < above; i++) var();
            if (above == 17) flt(0.5);
            collect(true);
            EXPECT_EQ(choice_ptr(w->b)->h, w->h) << below << " cells below, " << above << " above";
            EXPECT_EQ(w->h - w->heap_start, 8u);
            pop_choicepoint();
        }
    }
}

// The passes over the heap take eight cells at a time where they can.
// Boxes, attributed variables, a reference chain to shunt and BDD nodes at
// every offset from a block's start, with garbage between them (the first
// collection moves them) and then without (the second moves nothing).
TEST_F(Collector, EveryKindOfCellAtEveryOffsetOfABlock) {
    constexpr unsigned count = 24;
    std::vector<term> items;
    for (unsigned k = 0; k < count; k++) {
        for (unsigned i = 0; i < k % 9; i++) var();
        term shared = var();
        term chain = var();
        cell_at(ref_addr(chain)) = shared;
        term attributed = attr_var();
        cell_at(ref_addr(attributed) + 4) = s("attrs", {num(int32_t(k))});
        for (unsigned i = 0; i < k % 5; i++) var();
        term bdd = s("$bdd_pos", {num(int32_t(k)), atom("t"), atom("f")});
        items.push_back(s("e", {flt(0.5 + k), big({k, 256}), attributed, s("g", {chain}), bdd, shared}));
    }
    keep(s("items", items));
    for (int round = 0; round < 2; round++) {
        eaddr h = w->h;
        collect(true);
        EXPECT_EQ(gc_stats.bdd_nodes, count) << "round " << round;
        EXPECT_TRUE(heap_marks_clean());
        if (round == 1) {
            EXPECT_EQ(w->h, h);
        }
        heap_fault fault;
        EXPECT_TRUE(heap_verify(&fault)) << fault.area << ": " << fault.what;
        for (unsigned k = 0; k < count; k++) {
            term e = struct_arg(refs[0], k + 1);
            EXPECT_EQ(number_to_double(struct_arg(e, 1)), 0.5 + k);
            eaddr box = compound_addr(struct_arg(e, 2));
            EXPECT_EQ(cell_at(box + 4), k);
            EXPECT_EQ(cell_at(box + 8), 256u);
            term attributed = struct_arg(e, 3);
            ASSERT_TRUE(is_attr_ref(attributed));
            EXPECT_EQ(cell_at(ref_addr(attributed)), attributed);
            EXPECT_EQ(struct_arg(cell_at(ref_addr(attributed) + 4), 1), num(int32_t(k)));
            // The chain was shunted: g's argument names the shared variable.
            term shared = struct_arg(e, 6);
            EXPECT_TRUE(is_unbound_ref(shared));
            EXPECT_EQ(struct_arg(struct_arg(e, 4), 1), shared);
            EXPECT_EQ(struct_arg(struct_arg(e, 5), 1), num(int32_t(k)));
        }
    }
}

// Marking flags the last argument of a structure while it scans it.
// Variables that live in arguments, reached through references before
// their structure, after it and from inside it; a structure of one
// argument; a structure that is its own last argument.
TEST_F(Collector, VariablesInArgumentsAndSelfReferencesSurvive) {
    auto unbound_arg = [](term t, unsigned i) {
        cell_at(arg_addr(t, i)) = global_ref(arg_addr(t, i));
        return global_ref(arg_addr(t, i));
    };
    garbage(10);
    term before = s("before", {num(1), atom("a"), 0});
    keep(unbound_arg(before, 3));
    keep(before);
    garbage(3);
    term after = s("after", {0, list({s("x", {num(2)})}), 0});
    term first = unbound_arg(after, 1);
    term last = unbound_arg(after, 3);
    keep(after);
    keep(first);
    keep(last);
    term inside = s("inside", {0, 0});
    cell_at(arg_addr(inside, 1)) = unbound_arg(inside, 2);
    keep(inside);
    term one = s("one", {0});
    unbound_arg(one, 1);
    keep(one);
    term self = s("self", {num(3), 0});
    cell_at(arg_addr(self, 2)) = self;
    keep(self);
    garbage(5);
    for (int round = 0; round < 2; round++) {
        collect(true);
        heap_fault fault;
        EXPECT_TRUE(heap_verify(&fault)) << fault.area << ": " << fault.what;
        EXPECT_TRUE(heap_marks_clean());
        EXPECT_EQ(refs[0], global_ref(arg_addr(refs[1], 3)));
        EXPECT_TRUE(is_unbound_ref(refs[0]));
        EXPECT_EQ(struct_arg(refs[1], 2), atom("a"));
        EXPECT_EQ(refs[3], global_ref(arg_addr(refs[2], 1)));
        EXPECT_EQ(refs[4], global_ref(arg_addr(refs[2], 3)));
        EXPECT_TRUE(is_unbound_ref(refs[3]) && is_unbound_ref(refs[4]));
        EXPECT_EQ(struct_arg(list_head(struct_arg(refs[2], 2)), 1), num(2));
        EXPECT_EQ(struct_arg(refs[5], 1), global_ref(arg_addr(refs[5], 2)));
        EXPECT_TRUE(is_unbound_ref(struct_arg(refs[5], 2)));
        EXPECT_TRUE(is_unbound_ref(struct_arg(refs[6], 1)));
        EXPECT_EQ(struct_arg(refs[7], 2), refs[7]);
        EXPECT_EQ(struct_arg(refs[7], 1), num(3));
    }
}

// The first cell that moves is looked for from both ends of the heap: one
// piece of garbage, a cell or a dead box, at each place among live cells
// and live boxes, from the bottom to the top.
TEST_F(Collector, OneGarbagePieceAnywhereIsFoundAndReclaimed) {
    constexpr unsigned count = 30;
    for (bool dead_box : {false, true}) {
        for (unsigned at = 0; at <= count; at++) {
            eaddr start = w->h;
            w->ref_count = 0;
            eaddr tail = 0;
            for (unsigned k = 0; k <= count; k++) {
                if (k == at) dead_box ? flt(-1.0) : var();
                term item = k % 3 ? s("n", {num(int32_t(k))}) : flt(k + 0.25);
                eaddr pair = w->h;
                w->h += 8;
                cell_at(pair) = item;
                cell_at(pair + 4) = ATOM_NIL;
                if (tail) cell_at(tail) = make_list(pair);
                else keep(make_list(pair));
                tail = pair + 4;
            }
            eaddr used = w->h - start;
            collect(true);
            EXPECT_EQ(w->h - w->heap_start, used - (dead_box ? 16 : 4)) << "at " << at;
            heap_fault fault;
            EXPECT_TRUE(heap_verify(&fault)) << fault.area << ": " << fault.what << " at " << at;
            term l = refs[0];
            for (unsigned k = 0; k <= count; k++, l = list_tail(l)) {
                term item = list_head(l);
                if (k % 3) {
                    EXPECT_EQ(struct_arg(item, 1), num(int32_t(k))) << "at " << at;
                } else {
                    EXPECT_EQ(number_to_double(item), k + 0.25) << "at " << at;
                }
            }
            w->ref_count = 0;
            collect(true);
            ASSERT_EQ(w->h, w->heap_start);
        }
    }
}

// The slide takes runs of live cells eight at a time where a block needs no
// more than counting or copying. Pairs of lists built top down point up
// into their own block, those of a list built bottom up down into it;
// heads are unbound (they refer to themselves), refer to the head below
// (shunting leaves each referring to the first) or are numbers. One list
// at a time, so that both passes meet its blocks first; garbage cells
// after every `gap` pairs, alignments shifted cell by cell, and a
// choicepoint whose heap top lies among the pairs.
TEST_F(Collector, LiveRunsPointingUpDownAndAtThemselvesSlide) {
    enum head_kind { unbound, head_below, number };
    struct shape {
        bool top_down;
        head_kind head;
    };
    const shape shapes[] = {{true, unbound}, {true, head_below}, {true, number}, {false, unbound}, {false, number}};
    constexpr unsigned pairs = 30;
    for (const shape& sh : shapes) {
        for (unsigned gap : {1u, 3u, 8u, 100u}) {
            for (unsigned shift = 0; shift < 8; shift++) {
                SCOPED_TRACE(testing::Message() << "shape " << &sh - shapes << ", gap " << gap << ", shift " << shift);
                w->ref_count = 0;
                std::vector<eaddr> dead;
                auto junk = [&] { dead.push_back(ref_addr(var())); };
                for (unsigned i = 0; i <= shift; i++) junk();
                eaddr tail = 0, below = 0;
                term down = ATOM_NIL;
                for (unsigned k = 0; k < pairs; k++) {
                    eaddr pair = w->h;
                    w->h += 8;
                    cell_at(pair) = sh.head == number ? num(int32_t(k))
                                    : sh.head == head_below && k > 0 ? global_ref(below)
                                                                     : global_ref(pair);
                    below = pair;
                    if (sh.top_down) {
                        cell_at(pair + 4) = ATOM_NIL;
                        if (tail) cell_at(tail) = make_list(pair);
                        else keep(make_list(pair));
                        tail = pair + 4;
                    } else {
                        cell_at(pair + 4) = down;
                        down = make_list(pair);
                    }
                    if (k % gap == gap - 1) junk();
                    if (k == shift + 3) push_choicepoint();
                }
                if (!sh.top_down) keep(down);
                eaddr old_top = choice_ptr(w->b)->h;
                eaddr dead_below = 0;
                for (eaddr a : dead) dead_below += a < old_top;
                eaddr used = w->h - w->heap_start;
                collect(true);
                EXPECT_EQ(w->h - w->heap_start, used - 4 * dead.size());
                EXPECT_EQ(choice_ptr(w->b)->h, old_top - 4 * dead_below);
                heap_fault fault;
                EXPECT_TRUE(heap_verify(&fault)) << fault.area << ": " << fault.what;
                term l = refs[0];
                eaddr first = compound_addr(l);
                for (unsigned n = 0; n < pairs; n++, l = list_tail(l)) {
                    ASSERT_TRUE(is_list(l)) << "pair " << n;
                    unsigned k = sh.top_down ? n : pairs - 1 - n;
                    term head = list_head(l);
                    if (sh.head == number) {
                        EXPECT_EQ(head, num(int32_t(k))) << "pair " << n;
                    } else {
                        EXPECT_EQ(head, global_ref(sh.head == head_below ? first : compound_addr(l))) << "pair " << n;
                    }
                }
                EXPECT_EQ(l, ATOM_NIL);
                pop_choicepoint();
                w->ref_count = 0;
                collect(true);
                ASSERT_EQ(w->h, w->heap_start);
            }
        }
    }
}

// Marking walks a run of list pairs with heads that need no visit along
// the tails without reversing them, and marks the leading atomic
// arguments of a structure at once: runs that end at an atom, at a marked
// tail, in a cycle, or at something to enter (a structure, a compound
// head, an attributed variable), starting from a root, a last argument or
// a list head.
TEST_F(Collector, ListRunsAndLeadingAtomicArgumentsSurvive) {
    const std::vector<std::function<term()>> shapes = {
        [&] { return list({num(1), num(2), num(3)}, s("f", {atom("a")})); },
        [&] { return list({num(1), atom("b"), s("g", {num(2)}), num(3)}); },
        [&] { return s("s", {atom("a"), list({num(1), num(2), s("f", {num(4)})})}); },
        [&] { return list({list({num(1), num(2), s("h", {atom("x")})}), num(3)}); },
        [&] { return s("k", {num(1), atom("a"), num(2)}); },
        [&] { return s("k", {num(1), atom("a"), list({num(5)}), num(2), s("m", {num(6)})}); },
        [&] {
            term shared = list({num(7), num(8)});
            return s("two", {list({num(1)}, shared), list({num(2)}, shared)});
        },
    };
    std::vector<term> items;
    for (const auto& make : shapes) {
        garbage(3);
        items.push_back(make());
    }
    garbage(3);
    term cycle = list({num(1), num(2)});
    cell_at(compound_addr(list_tail(cycle)) + 4) = cycle;
    items.push_back(cycle);
    term attributed = attr_var();
    cell_at(ref_addr(attributed) + 4) = s("attrs", {num(9)});
    items.push_back(list({num(1), num(2)}, attributed));
    garbage(3);
    keep(s("items", items));
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        collect(true);
        EXPECT_TRUE(heap_marks_clean());
        heap_fault fault;
        EXPECT_TRUE(heap_verify(&fault)) << fault.area << ": " << fault.what;
        for (size_t i = 0; i < shapes.size(); i++)
            EXPECT_TRUE(identical_terms(struct_arg(refs[0], unsigned(i + 1)), shapes[i]())) << "shape " << i;
        term l = struct_arg(refs[0], unsigned(shapes.size() + 1));
        EXPECT_EQ(list_head(l), num(1));
        EXPECT_EQ(list_head(list_tail(l)), num(2));
        EXPECT_EQ(list_tail(list_tail(l)), l);
        term a = list_tail(list_tail(struct_arg(refs[0], unsigned(shapes.size() + 2))));
        ASSERT_TRUE(is_attr_ref(a));
        EXPECT_EQ(cell_at(ref_addr(a)), a);
        EXPECT_EQ(struct_arg(cell_at(ref_addr(a) + 4), 1), num(9));
    }
}

// A term as text, down to a depth (cycles end there), for comparing a
// heap before and after a collection: variables by whether they are
// bound, attributed variables with their vector and goals.
std::string describe(term t, int depth = 24) {
    for (;; depth--) {
        if (depth == 0) return "...";
        if (is_global_ref(t)) {
            term c = cell_at(ref_addr(t));
            if (c == t) return "_";
            t = c;
        } else if (is_attr_ref(t) && cell_at(ref_addr(t)) != t) {
            t = cell_at(ref_addr(t));
        } else {
            break;
        }
    }
    if (is_attr_ref(t)) {
        eaddr a = ref_addr(t);
        return "attr(" + describe(cell_at(a + 4), depth - 1) + "|" + describe(cell_at(a + 8), depth - 1) + ")";
    }
    if (is_list(t)) return "[" + describe(list_head(t), depth - 1) + "|" + describe(list_tail(t), depth - 1) + "]";
    if (is_struct(t)) {
        term f = struct_functor(t);
        if (is_box_header(f)) {
            char text[64];
            snprintf(text, sizeof text, "%g", number_to_double(t));
            return text;
        }
        std::string d = "f" + std::to_string(atom_index(f)) + "(";
        for (unsigned i = 1; i <= functor_arity(f); i++) d += (i > 1 ? "," : "") + describe(struct_arg(t, i), depth - 1);
        return d + ")";
    }
    return std::to_string(t);
}

// Marking enters the last field left of an object without reversing the
// pointer to it, and marks in passing what needs no visit (atoms, boxes,
// objects marked already). Chains of such objects of every order and kind
// (a list with an atomic head, a structure whose other arguments are
// atomic, an attributed variable's vector), mixed with objects walked the
// long way (a structure whose first argument is the chain and whose others
// are a box and an atom, an attributed variable with goals, a bound
// attributed variable), built top down
// and bottom up with garbage between, held by a root directly or through a
// bound variable, and ending in an atom, a box, an unbound variable, a tree
// that must be walked back, a term marked from an earlier root, or a cycle
// back to the chain's first object: each reads the same after a collection
// that moves it and after one that does not.
TEST_F(Collector, ChainsOfLastFieldsSurvive) {
    enum link_kind { pair_tail, last_arg, first_arg, vector, vector_with_goals, bound_attributed };
    enum end_kind { an_atom, a_box, a_variable, a_tree, marked_before, a_cycle };
    const link_kind kinds[] = {pair_tail, last_arg, first_arg, vector, vector_with_goals, bound_attributed};
    std::vector<std::vector<link_kind>> chains;
    for (link_kind a : kinds) {
        chains.push_back({a});
        for (link_kind b : kinds) {
            chains.push_back({a, b});
            for (link_kind c : kinds) chains.push_back({a, b, c});
        }
    }
    // An object of the kind with the field the chain goes on through (or 0
    // for a structure built whole), allocated now.
    auto make = [&](link_kind k, eaddr* field) {
        term t = 0;
        switch (k) {
        case pair_tail: t = list({num(7)}, ATOM_NIL); *field = compound_addr(t) + 4; break;
        case last_arg: t = s("f", {num(1), atom("a"), ATOM_NIL}); *field = arg_addr(t, 3); break;
        case first_arg: t = s("g", {ATOM_NIL, flt(2.5), atom("b")}); *field = arg_addr(t, 1); break;
        case vector: t = attr_var(); *field = ref_addr(t) + 4; break;
        case vector_with_goals:
            t = attr_var();
            cell_at(ref_addr(t) + 8) = list({atom("w")});
            *field = ref_addr(t) + 4;
            break;
        case bound_attributed: t = attr_var(); *field = ref_addr(t); break;
        }
        var();  // garbage after every object
        return t;
    };
    for (bool top_down : {false, true}) {
        for (bool through_variable : {false, true}) {
            for (end_kind end : {an_atom, a_box, a_variable, a_tree, marked_before, a_cycle}) {
                SCOPED_TRACE(testing::Message() << "top down " << top_down << ", through a variable "
                                                << through_variable << ", end " << end);
                w->ref_count = 0;
                w->h = w->heap_start;
                garbage(2);
                term shared = s("t", {s("l", {num(1)}), s("r", {num(2)})});
                if (end == marked_before) keep(shared);
                // The chains are held 32 to a structure, so that the roots
                // fit the fixture's term references.
                // Through a variable: the holders and the variables come
                // first, and the variables are bound after a choicepoint,
                // so that shunting the holders keeps the variables on the way.
                std::vector<term> variables;
                if (through_variable) {
                    for (size_t i = 0; i < chains.size(); i++) variables.push_back(var());
                    for (size_t i = 0; i < chains.size(); i += 32)
                        keep(s("holders", std::vector<term>(variables.begin() + long(i),
                                                            variables.begin() + long(std::min(i + 32, chains.size())))));
                    push_choicepoint();
                }
                std::vector<term> firsts;
                for (const auto& chain : chains) {
                    size_t n = chain.size();
                    std::vector<term> objects(n);
                    std::vector<eaddr> fields(n);
                    for (size_t j = 0; j < n; j++) {
                        size_t i = top_down ? j : n - 1 - j;
                        objects[i] = make(chain[i], &fields[i]);
                    }
                    for (size_t i = 0; i + 1 < n; i++) cell_at(fields[i]) = objects[i + 1];
                    term last;
                    switch (end) {
                    case an_atom: last = atom("end"); break;
                    case a_box: last = flt(-0.75); break;
                    case a_variable: last = var(); break;
                    case a_tree: last = s("t", {s("l", {num(3)}), s("r", {num(4)})}); break;
                    case marked_before: last = shared; break;
                    default: last = objects[0]; break;
                    }
                    cell_at(fields[n - 1]) = last;
                    firsts.push_back(objects[0]);
                    garbage(1);
                }
                if (through_variable) {
                    for (size_t i = 0; i < chains.size(); i++) {
                        cell_at(ref_addr(variables[i])) = firsts[i];
                        trail_push(variables[i]);
                    }
                } else {
                    for (size_t i = 0; i < chains.size(); i += 32)
                        keep(s("holders", std::vector<term>(firsts.begin() + long(i),
                                                            firsts.begin() + long(std::min(i + 32, chains.size())))));
                }
                std::vector<std::string> before;
                for (size_t i = 0; i < chains.size(); i++)
                    before.push_back(describe(through_variable ? variables[i] : firsts[i]));
                for (int round = 0; round < 2; round++) {
                    collect(true);
                    EXPECT_TRUE(heap_marks_clean());
                    heap_fault fault;
                    ASSERT_TRUE(heap_verify(&fault)) << fault.area << ": " << fault.what << ", round " << round;
                    size_t k = 0;
                    for (uint32_t r = end == marked_before ? 1 : 0; r < w->ref_count; r++) {
                        for (unsigned i = 1; i <= functor_arity(struct_functor(refs[r])); i++, k++) {
                            term held = struct_arg(refs[r], i);
                            if (through_variable) {
                                EXPECT_TRUE(is_global_ref(held)) << "chain " << k;
                            }
                            ASSERT_EQ(describe(held), before[k]) << "chain " << k << ", round " << round;
                        }
                    }
                    EXPECT_EQ(k, chains.size());
                }
                if (through_variable) pop_choicepoint();
            }
        }
    }
}

// A heap that is a quarter garbage or more, whose live cells below the
// lowest garbage cell refer up to cells above it that refer back down to
// others below it (the staying cells are threaded on from above before
// they thread onto the cells that move): in both orders, at every
// alignment, with a root on each cell below.
TEST_F(Collector, CellsThatStayAndCellsThatMoveReferToEachOther) {
    for (bool up_first : {true, false}) {
        for (unsigned pad = 0; pad < 8; pad++) {
            SCOPED_TRACE(testing::Message() << "up first " << up_first << ", pad " << pad);
            w->ref_count = 0;
            w->h = w->heap_start;
            keep(s("pad", std::vector<term>(pad + 1, num(int32_t(pad)))));
            term holder = 0, target = 0;
            if (up_first) holder = keep(list({ATOM_NIL}));
            target = keep(s("f", {num(1), flt(0.5)}));
            if (!up_first) holder = keep(list({ATOM_NIL}));
            garbage(4);
            term mover = list({target, atom("x")});
            cell_at(compound_addr(holder)) = mover;
            garbage(1);
            collect(true);
            heap_fault fault;
            ASSERT_TRUE(heap_verify(&fault)) << fault.area << ": " << fault.what;
            EXPECT_TRUE(heap_marks_clean());
            term held = up_first ? refs[1] : refs[2];
            EXPECT_EQ(compound_addr(held), compound_addr(holder));
            term moved = list_head(held);
            ASSERT_TRUE(is_list(moved));
            EXPECT_EQ(list_head(moved), up_first ? refs[2] : refs[1]);
            EXPECT_EQ(struct_arg(list_head(moved), 1), num(1));
            EXPECT_EQ(number_to_double(struct_arg(list_head(moved), 2)), 0.5);
            EXPECT_EQ(list_head(list_tail(moved)), atom("x"));
        }
    }
}

// A reference to a cell a little above it, with live cells, a dead cell
// or a live float between them, at every gap up to past a block and every
// alignment: the forward pass settles it at once when everything between
// moves with it, and threads it otherwise.
TEST_F(Collector, ReferencesAShortWayUpSlideAtEveryGap) {
    enum between { live, one_dead, live_float };
    for (between kind : {live, one_dead, live_float}) {
        for (unsigned gap = 0; gap <= 10; gap++) {
            if (kind != live && gap < (kind == one_dead ? 1u : 4u)) continue;
            for (unsigned shift = 0; shift < 8; shift++) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << ", gap " << gap << ", shift " << shift);
                w->ref_count = 0;
                for (unsigned i = 0; i <= shift; i++) var();
                eaddr referrer = w->h;
                cell_at(referrer) = functor_word(atom("up"), 1);
                w->h += 8;
                std::vector<term> kept;
                unsigned cells = gap;
                if (kind == live_float) kept.push_back(flt(0.25 + gap)), cells -= 4;
                for (unsigned i = 0; i < cells; i++) {
                    term v = var();
                    if (kind != one_dead || i != cells / 2) kept.push_back(v);
                }
                term target = s("t", {num(int32_t(gap))});
                cell_at(referrer + 4) = target;
                kept.push_back(make_struct(referrer));
                keep(s("root", kept));
                eaddr used = w->h - w->heap_start;
                collect(true);
                EXPECT_EQ(w->h - w->heap_start, used - 4 * (shift + 1 + (kind == one_dead)));
                heap_fault fault;
                EXPECT_TRUE(heap_verify(&fault)) << fault.area << ": " << fault.what;
                term root = refs[0];
                term up = struct_arg(root, unsigned(kept.size()));
                ASSERT_TRUE(is_struct(up));
                term t = struct_arg(up, 1);
                ASSERT_TRUE(is_struct(t));
                EXPECT_EQ(struct_functor(t), functor_word(atom("t"), 1));
                EXPECT_EQ(struct_arg(t, 1), num(int32_t(gap)));
                unsigned first_var = 1;
                if (kind == live_float) {
                    EXPECT_EQ(number_to_double(struct_arg(root, 1)), 0.25 + gap);
                    first_var = 2;
                }
                for (unsigned i = first_var; i < kept.size(); i++) EXPECT_TRUE(is_unbound_ref(struct_arg(root, i)));
                w->ref_count = 0;
                collect(true);
                ASSERT_EQ(w->h, w->heap_start);
            }
        }
    }
}

TEST_F(Collector, ReferencesFromEveryKindOfRootAreUpdated) {
    garbage(20);
    term a = sample();
    garbage(20);
    term b = s("g", {num(1)});
    garbage(20);
    term c = list({num(3)});
    garbage(20);
    keep(a);
    eaddr env = push_environment({b, c}, 2);
    eaddr chp = push_choicepoint_saving(c);
    garbage(20);
    collect(true);
    expect_sample(refs[0]);
    EXPECT_EQ(struct_functor(cell_at(env + 8)), functor_word(atom("g"), 1));
    term saved = choice_regs(choice_ptr(chp))[0];
    EXPECT_EQ(saved, cell_at(env + 12));
    EXPECT_EQ(list_head(saved), num(3));
    EXPECT_EQ(choice_ptr(chp)->h, w->h);
    EXPECT_TRUE(heap_marks_clean());
    EXPECT_EQ(cell_at(env) & 3, 0u);
}

TEST_F(Collector, SlotsPastTheLiveSizeAreNotRoots) {
    term dead = s("dead", {num(1)});
    term alive = s("alive", {num(2)});
    // Two slots, the continuation keeps one: the second is stale.
    eaddr env = push_environment({alive, dead}, 1);
    collect();
    EXPECT_EQ(struct_functor(cell_at(env + 8)), functor_word(atom("alive"), 1));
    EXPECT_EQ(w->h - w->heap_start, 8u);
}

TEST_F(Collector, UnreachableBindingIsResetEarlyAndItsEntryDropped) {
    term v = var();
    term kept = var();
    keep(kept);
    push_choicepoint();
    // Both bound after the choicepoint, both trailed; only `kept` is reachable.
    cell_at(ref_addr(v)) = s("lost", {num(1)});
    trail_push(v);
    cell_at(ref_addr(kept)) = s("found", {num(2)});
    trail_push(kept);
    uint32_t entries = trail_words();
    collect();
    EXPECT_EQ(trail_words(), entries - 1);
    EXPECT_EQ(struct_functor(deref(refs[0])), functor_word(atom("found"), 1));
    pop_choicepoint();
    EXPECT_TRUE(is_unbound_ref(deref(refs[0])));
}

TEST_F(Collector, OldToNewReferenceSurvivesAndCounts) {
    term old = var();
    keep(old);
    push_choicepoint();
    collect();  // marks the choicepoint: it is the next bound
    ASSERT_TRUE(choice_ptr(w->b)->tr & 1);
    eaddr bound_h = choice_ptr(w->b)->h;
    garbage(10);
    cell_at(ref_addr(refs[0])) = s("new", {num(5), flt(3.25)});
    trail_push(refs[0]);
    garbage(10);
    find_marked_choicepoint();
    EXPECT_EQ(w->gc_choicepoint, w->b);
    gc_collect();
    term t = deref(refs[0]);
    ASSERT_TRUE(is_struct(t));
    EXPECT_EQ(struct_arg(t, 1), num(5));
    EXPECT_EQ(number_to_double(struct_arg(t, 2)), 3.25);
    // Only the newer part was collected, and the survivor is counted as
    // possible garbage: its old holder may be dead.
    EXPECT_EQ(w->h - bound_h, 12u + 16u);
    EXPECT_EQ(gc_stats.garbage_left, 7u);
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(Collector, AttributedVariablesAndPendingWakeUpsSurvive) {
    term lone = attr_var();  // reachable from nothing
    cell_at(ref_addr(lone) + 4) = s("attrs", {num(1)});
    garbage(10);
    term woken = attr_var();
    push_choicepoint();
    cell_at(ref_addr(woken)) = num(9);
    trail_push(woken);
    w->wake_count = 1;
    garbage(10);
    collect(true);
    // Both cvas are still on the heap: the unbound one by its own
    // reference, the bound one through its trail entry.
    unsigned cvas = 0, bound = 0;
    for (eaddr p = w->heap_start; p + 12 <= w->h; p += 4) {
        if (cell_at(p) == attr_ref(p)) cvas++;
        if (cell_at(p) == num(9)) bound++;
    }
    EXPECT_EQ(cvas, 1u);
    EXPECT_EQ(bound, 1u);
    term top = cell_at(w->tr - 4);
    EXPECT_TRUE(is_attr_ref(top));
    EXPECT_EQ(cell_at(ref_addr(top)), num(9));
    w->wake_count = 0;
}

// An attributed variable nothing reaches survives wherever it lies in a
// block of cells that hold no reference (shunting finds it there).
TEST_F(Collector, LoneAttributedVariableSurvivesAtEveryOffset) {
    for (unsigned pad = 0; pad < 9; pad++) {
        SCOPED_TRACE(testing::Message() << "pad " << pad);
        eaddr start = w->h;
        std::vector<term> numbers(pad + 8, num(5));
        keep(s("before", numbers));
        term lone = attr_var();
        cell_at(ref_addr(lone) + 4) = num(int32_t(pad));
        keep(s("after", numbers));
        eaddr used = w->h;
        collect(true);
        EXPECT_EQ(w->h, used);
        EXPECT_EQ(cell_at(ref_addr(lone)), lone);
        EXPECT_EQ(cell_at(ref_addr(lone) + 4), num(int32_t(pad)));
        w->ref_count = 0;
        w->h = start;
    }
}

TEST_F(Collector, TidyDropsEntriesNewerThanTheirChoicepoint) {
    term old = var();
    push_choicepoint();
    term fresh = var();
    trail_push(old);
    trail_push(fresh);  // newer than the choicepoint: useless on backtracking
    push_choicepoint();
    trail_push(fresh);  // older than this one: kept
    eaddr b = w->b;
    uint32_t before = trail_words();
    find_marked_choicepoint();
    gc_tidy_trail();
    gc_compact_trail(false);
    EXPECT_EQ(trail_words(), before - 1);
    EXPECT_EQ(cell_at(w->tr - 4), fresh);
    EXPECT_EQ(cell_at(w->tr - 8), old);
    // The newer choicepoint's trail top moved down by the dropped word and
    // carries no marker.
    EXPECT_EQ(choice_ptr(b)->tr, w->tr - 4);
}

TEST_F(Collector, CompactionRenumbersMutableStamps) {
    term m = mut(num(0), num(0));
    push_choicepoint();
    term junk = var();
    push_choicepoint();
    trail_push(junk);  // dropped: newer than the first choicepoint
    trail_push(junk);
    eaddr cell = compound_addr(m);
    // An update after the second choicepoint, trailed as update_mutable does.
    term here = make_small(int32_t((w->tr - w->trail_start) / 4));
    trail_push(m);
    trail_push(num(0));
    trail_push(cell_at(cell + 8));
    cell_at(cell + 8) = here;
    cell_at(cell + 4) = num(1);
    find_marked_choicepoint();
    gc_tidy_trail();
    gc_compact_trail(false);
    // The entry moved down over the two cleared words; the stamp followed.
    EXPECT_EQ(cell_at(w->tr - 12), m);
    EXPECT_EQ(cell_at(cell + 8), make_small(int32_t((w->tr - 12 - w->trail_start) / 4)));
    EXPECT_EQ(cell_at(w->tr - 4), num(0));
}

}  // namespace

namespace {

// The text one collection writes with the trace setting, user_error being
// a temporary file for the time of it.
std::string traced_collection(term setting) {
    if (!stream_list_head) init_streams();
    stream_record* saved_stream = user_error;
    FILE* f = tmpfile();
    user_error = make_file_stream("", STREAM_OUTPUT, f);
    term saved = flag_gc_trace;
    flag_gc_trace = setting;
    find_marked_choicepoint();
    gc_collect();
    flush_stream(user_error);
    flag_gc_trace = saved;
    user_error = saved_stream;
    std::string text;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;) text += char(c);
    return text;
}

}  // namespace

TEST_F(Collector, TraceTexts) {
    keep(sample());
    garbage(5);
    EXPECT_EQ(traced_collection(atom_const(A_TERSE)), "{GC}");
    EXPECT_EQ(traced_collection(atom_const(A_OFF)), "");
    garbage(5);
    std::string text = traced_collection(atom_const(A_VERBOSE));
    const char* shape =
        "\n\\{GC\\}  GC start: Heap \\([0-9a-f]+\\[[0-9a-f]+\\] - [0-9a-f]+\\) size= [0-9]+ bytes\n"
        "\\{GC\\}        Stack \\([0-9a-f]+\\[[0-9a-f]+\\] - [0-9a-f]+\\)\n"
        "\\{GC\\}     Choice \\([0-9a-f]+\\[[0-9a-f]+\\] - [0-9a-f]+\\)\n"
        "\\{GC\\}           Trail \\([0-9a-f]+\\[[0-9a-f]+\\] - [0-9a-f]+\\)\n"
        "\\{GC\\}  mark: [0-9]+ cells marked in [0-9]+\\.[0-9]{3} sec\n"
        "\\{GC\\}        no more than 0 garbage cells left\n"
        "\\{GC\\}  Compress: 35 cells reclaimed in [0-9]+\\.[0-9]{3} sec\n"
        "\\{GC\\}           Heap size= [0-9]+ bytes\n"
        "\\{GC\\}           Free heap= [0-9]+ bytes\n"
        "\\{GC\\}  [0-9]+ cells reclaimed in [0-9]+ gc's\n"
        "\\{GC\\}  GC time= [0-9]+\\.[0-9]{3}  Total GC time= [0-9]+\\.[0-9]{3}\n\n";
    EXPECT_TRUE(std::regex_match(text, std::regex(shape))) << text;
}

TEST_F(Collector, TrailGrowthTidiesFirst) {
    // A trail nearly full of entries for variables newer than the only
    // choicepoint: tidying makes the room, so the block stays as it is.
    push_choicepoint();
    eaddr size = w->choice_end - w->trail_start;
    term v = var();
    while (w->b - w->tr > 4096) cell_at(w->tr) = v, w->tr += 4;
    grow_choice_area(512);
    EXPECT_EQ(w->choice_end - w->trail_start, size);
    EXPECT_EQ(w->tr, choice_ptr(w->b)->tr & ~3u);
}

TEST_F(Collector, TrailGrowthKeepsEntriesOfAnAttemptItMayUndo) {
    // hb raised to h, as an attempt that undoes its bindings on failure
    // does: every entry it pushed must stay.
    push_choicepoint();
    term v = var();
    w->hb = w->h;
    eaddr tr = w->tr;
    for (int i = 0; i < 8; i++) cell_at(w->tr) = v, w->tr += 4;
    grow_choice_area(16);
    EXPECT_EQ(w->tr, tr + 32);
}

// A large heap: a collection there leaves a little garbage low in the heap
// in place (filled, so that no pass reads it as a term) rather than slide
// nearly everything above it.
class LargeHeapCollector : public Collector {
protected:
    uint32_t heap_bytes() const override { return 8u << 20; }

    // A list of `count` items, each a small structure, a float or a number
    // (now and then through a variable, which shunting makes garbage), at
    // the heap top; a garbage piece (a
    // variable, a dead float, a dead structure of one to seven arguments)
    // after every `gap` items, and a choicepoint pushed after every
    // `choice_gap` items, between a garbage piece and the item after it
    // (the binding of the list tail below it trailed). Gives the list and
    // adds the choicepoints to *choicepoints.
    term items(unsigned count, unsigned gap, unsigned choice_gap = 0, unsigned* choicepoints = nullptr) {
        eaddr tail = 0;
        term first = 0;
        bool trailed = false;
        for (unsigned k = 0; k < count; k++) {
            if (k % gap == gap - 1) {
                unsigned kind = (k / gap) % 4;
                if (kind == 0) var();
                else if (kind == 1) flt(-1.0);
                else s("junk", std::vector<term>(1 + (k / gap) % 7, num(7)));
                if (kind == 3) var();
            }
            if (choice_gap && k % choice_gap == choice_gap - 1) {
                push_choicepoint();
                ++*choicepoints;
                trailed = true;
            }
            term item;
            if (k % 3 == 0) {
                item = s("n", {num(int32_t(k))});
            } else if (k % 3 == 1) {
                item = flt(k + 0.25);
            } else if (k % 12 == 11) {
                item = var();
                cell_at(ref_addr(item)) = num(int32_t(k));
            } else {
                item = num(int32_t(k));
            }
            eaddr pair = w->h;
            w->h += 8;
            cell_at(pair) = item;
            cell_at(pair + 4) = ATOM_NIL;
            if (tail) cell_at(tail) = make_list(pair);
            else first = make_list(pair);
            if (trailed) cell_at(w->tr) = global_ref(tail), w->tr += 4, trailed = false;
            tail = pair + 4;
        }
        return first;
    }

    void expect_items(term l, unsigned count, const char* when) {
        for (unsigned k = 0; k < count; k++, l = list_tail(l)) {
            term item = deref(list_head(l));
            if (k % 3 == 0) {
                ASSERT_EQ(struct_arg(item, 1), num(int32_t(k))) << when << ", item " << k;
            } else if (k % 3 == 1) {
                ASSERT_EQ(number_to_double(item), k + 0.25) << when << ", item " << k;
            } else {
                ASSERT_EQ(item, num(int32_t(k))) << when << ", item " << k;
            }
        }
        EXPECT_EQ(l, ATOM_NIL) << when;
    }

    // A list of the terms, its pairs above them.
    term list_of(const std::vector<term>& terms) {
        eaddr first = w->h;
        for (size_t i = 0; i < terms.size(); i++) {
            eaddr pair = w->h;
            w->h += 8;
            cell_at(pair) = terms[i];
            cell_at(pair + 4) = i + 1 < terms.size() ? make_list(pair + 8) : ATOM_NIL;
        }
        return terms.empty() ? ATOM_NIL : make_list(first);
    }

    void expect_sound(const char* when) {
        EXPECT_TRUE(heap_marks_clean()) << when;
        heap_fault fault;
        EXPECT_TRUE(heap_verify(&fault)) << when << ": " << fault.area << " at " << fault.address << ": " << fault.what;
    }
};

// Garbage pieces of every length, dead boxes among them, and choicepoint
// heap tops between garbage and live cells, all spread thinly over a heap
// of more than a mebibyte: a collection moves no more than the top of the
// heap and leaves sound filler below, the next one finds the filler as
// garbage again and leaves it, backtracking to each choicepoint leaves
// a sound heap, and once most of the data is dead everything is slid down.
TEST_F(LargeHeapCollector, ThinGarbageStaysAsFillerUntilMoreJoinsIt) {
    constexpr unsigned count = 80000;
    for (unsigned choice_gap : {0u, 997u}) {
        unsigned choicepoints = 0;
        w->ref_count = 0;
        keep(items(count, 41, choice_gap, &choicepoints));
        eaddr h = w->h, list = compound_addr(refs[0]);
        collect(true);
        EXPECT_EQ(compound_addr(refs[0]), list) << "the bottom stays";
        EXPECT_LE(w->h, h);
        EXPECT_GE(w->h, h - (h - w->heap_start) / 16 / 8) << "at most the top's garbage goes";
        expect_sound("after the first collection");
        expect_items(refs[0], count, "after the first collection");
        h = w->h;
        uint32_t marked = gc_stats.marked;
        collect(true);
        EXPECT_EQ(compound_addr(refs[0]), list);
        EXPECT_GE(w->h, h - (h - w->heap_start) / 16 / 8);
        EXPECT_EQ(gc_stats.marked, marked);
        expect_sound("after the second collection");
        expect_items(refs[0], count, "after the second collection");
        // The choicepoints' tops lie among the filler: backtracking to each
        // leaves the heap whole.
        for (; choicepoints; choicepoints--) {
            w->h = choice_ptr(w->b)->h;
            pop_choicepoint();
            expect_sound("after backtracking");
        }
        // Everything but the first tenth of the list dies: that part is
        // moved down over the filler below it, with its last tail cut.
        w->ref_count = 0;
        eaddr start = w->h;
        term l = keep(items(count, 41));
        eaddr used = w->h - start;
        for (unsigned k = 1; k < count / 10; k++) l = list_tail(l);
        cell_at(compound_addr(l) + 4) = ATOM_NIL;
        collect(true);
        EXPECT_LT(w->h - w->heap_start, used / 9);
        expect_sound("after most died");
        expect_items(refs[0], count / 10, "after most died");
        w->ref_count = 0;
        collect(true);
        ASSERT_EQ(w->h, w->heap_start);
    }
}

// Garbage of a quarter of the heap or more is all taken back, and the
// backward pass finds where it begins: a dense live bottom (held by a root
// into its middle, under a choicepoint) stays where it is, the lowest
// garbage cell (at every alignment) is where moving begins, and the live
// cells above it, pointing down into the bottom and into themselves, with
// a choicepoint's top among them, slide down over the garbage.
TEST_F(LargeHeapCollector, DenseGarbageIsFoundFromItsLowestCell) {
    constexpr unsigned count = 2000, holders = 6000;
    for (unsigned shift = 0; shift < 8; shift++) {
        SCOPED_TRACE(testing::Message() << "shift " << shift);
        w->ref_count = 0;
        w->h = w->heap_start;
        std::vector<term> numbers;
        for (unsigned k = 0; k < count; k++) numbers.push_back(s("n", {num(int32_t(k))}));
        term bottom = keep(list_of(numbers));
        keep(s("pad", std::vector<term>(shift + 1, num(0))));
        term middle = bottom;
        for (unsigned k = 0; k < count / 2; k++) middle = list_tail(middle);
        keep(middle);
        push_choicepoint();
        eaddr bottom_top = w->h;
        eaddr lowest = ref_addr(var());
        // Above: holders of the bottom's middle and of each other, a third
        // of the cells garbage.
        term below = ATOM_NIL;
        for (unsigned k = 0; k < holders; k++) {
            s("junk", {num(1), num(2)});
            below = s("holder", {middle, below, flt(k + 0.5)});
            var();
            if (k == holders / 2) push_choicepoint();
        }
        keep(below);
        eaddr inner_top = choice_ptr(w->b)->h;
        collect(true);
        EXPECT_TRUE(gc_area.moving_found_by_slide);
        EXPECT_EQ(gc_area.moving, lowest);
        EXPECT_EQ(compound_addr(refs[0]), compound_addr(bottom)) << "the bottom stays";
        EXPECT_EQ(refs[2], middle);
        expect_sound("after the collection");
        term l = refs[0];
        for (unsigned k = 0; k < count; k++, l = list_tail(l)) ASSERT_EQ(struct_arg(list_head(l), 1), num(int32_t(k)));
        EXPECT_LT(choice_ptr(w->b)->h, inner_top);
        pop_choicepoint();
        EXPECT_EQ(choice_ptr(w->b)->h, bottom_top);
        unsigned k = holders;
        for (term h = refs[3]; h != ATOM_NIL; h = struct_arg(h, 2)) {
            --k;
            ASSERT_EQ(struct_arg(h, 1), middle) << k;
            ASSERT_EQ(number_to_double(struct_arg(h, 3)), k + 0.5) << k;
        }
        EXPECT_EQ(k, 0u);
        pop_choicepoint();
    }
}

// Dead wood low in the heap and dense garbage at its top: the top is
// reclaimed, and live cells among the filler that point into the part
// that moves (at every offset of a block) learn the new addresses.
TEST_F(LargeHeapCollector, StayingCellsAmongFillerFollowTheCellsThatMove) {
    constexpr unsigned count = 80000;
    keep(items(count, 41));
    // Holders low in the heap, each among garbage, whose arguments will
    // point above the garbage to come.
    std::vector<term> holders;
    for (unsigned k = 0; k < 16; k++) {
        for (unsigned i = 0; i < k % 9; i++) var();
        holders.push_back(s("holder", {num(0), num(0)}));
    }
    keep(s("holders", holders));
    keep(items(count, 43));
    eaddr h = w->h;
    // Dense garbage at the top, then the holders' targets.
    garbage(2000);
    for (unsigned k = 0; k < holders.size(); k++) {
        eaddr arg = compound_addr(holders[k]) + 4;
        cell_at(arg) = s("target", {num(int32_t(k)), flt(k + 0.5)});
        cell_at(arg + 4) = var();
    }
    collect(true);
    // The garbage at the top is gone, and so is the thin garbage below it
    // as far down as the part that moves reaches.
    EXPECT_LE(w->h, h + 16 * 32);
    expect_sound("after the collection");
    expect_items(refs[0], count, "the first list");
    expect_items(refs[2], count, "the second list");
    for (unsigned k = 0; k < holders.size(); k++) {
        term holder = struct_arg(refs[1], k + 1);
        term target = struct_arg(holder, 1);
        ASSERT_TRUE(is_struct(target)) << k;
        EXPECT_EQ(struct_arg(target, 1), num(int32_t(k)));
        EXPECT_EQ(number_to_double(struct_arg(target, 2)), k + 0.5);
        EXPECT_TRUE(is_unbound_ref(deref(struct_arg(holder, 2))));
    }
}
