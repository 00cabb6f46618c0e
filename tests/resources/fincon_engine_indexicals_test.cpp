// Installing indexicals into a constraint predicate and making their
// propagators, over the engine: lists per kind, literals converted,
// propagators ordered by their targets, refused code changing nothing,
// and records kept while propagators may name them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_table.h"
#include "engine/atoms.h"
#include "engine/attributes.h"
#include "engine/block_alloc.h"
#include "engine/hash_table.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/scratch_area.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "resources/fincon/fd_builtins.h"
#include "resources/fincon/fd_indexicals.h"
#include "resources/fincon/fd_opcodes.h"
#include "tests/resources/fincon_engine_fixture.h"


namespace {


// Drives the installer and the propagator maker through their predicates, on a constraint eq/2 in
// module user. The helpers build ix terms and install them under a kind, then find the predicate's
// definition and follow its record lists in engine memory. Tests that make propagators first run
// $fd_check_arguments, whose two outputs fd_get_indexicals needs along with the definition's
// address. The definition and its records are read straight from memory, so a test has to install
// something before it looks.
class FdIndexicals : public FdEngine {
protected:
    // ix(Deps, NDeps, Target, Code, CodeLen, Literals, NLits)
    term ixterm(std::vector<term> deps, int target, std::vector<term> items, std::vector<term> lits = {}) {
        // The three counts are taken from the vectors, so they always agree with the lists beside
        // them.
        return s("ix", {list_of(deps), num(int32_t(deps.size())), num(target), list_of(items),
                        num(int32_t(items.size())), list_of(lits), num(int32_t(lits.size()))});
    }
    // x in min(y)..max(y) on argument `target` of a two-argument constraint.
    term range_ix(int target) {
        // The indexical depends on the other argument, 1 - target. For target 0 the code reads the
        // min and max of argument 1 and tells that range.
        return ixterm({s("d", {num(1 - target), num(6)})}, target,
                      {num(target == 0 ? OP_MIN_1 : OP_MIN_0), num(target == 0 ? OP_MAX_1 : OP_MAX_0), num(OP_TELL_RANGE),
                       num(0)});
    }
    term spec() { return s("/", {atom("eq"), num(2)}); }
    int install(int kind, std::vector<term> ixs) {
        return call(fd_install, {spec(), atom("user"), num(kind), num(int32_t(ixs.size())), list_of(ixs)});
    }
    definition* def() {
        term goal = s("eq", {var(), var()});
        eaddr args = 0;
        // Looks the predicate up without creating it, so an installation has to come first.
        return goal_predicate(lookup_module(atom("user"), true), goal, &args, false);
    }
    unsigned records(int kind) {
        unsigned n = 0;
        // clause_info starts with one word per kind, the address of that kind's first record; 0
        // ends a chain, and an empty kind has 0 at once.
        for (QV_eaddr r = cell_at(def()->clause_info + 4 * kind); r; r = fd_record(r)->next) n++;
        return n;
    }
};

TEST_F(FdIndexicals, ListsPerKind) {
    ASSERT_EQ(install(0, {range_ix(0), range_ix(1)}), 1);
    ASSERT_EQ(install(2, {range_ix(0)}), 1);
    EXPECT_EQ(def()->kind, QV_KIND_FD_CONSTRAINT);
    EXPECT_EQ(records(0), 2u);
    // Installing replaces the list of its own kind and does not add to it: kind 0 drops from two
    // records to one, while kind 2 keeps its own.
    ASSERT_EQ(install(0, {range_ix(1)}), 1);
    EXPECT_EQ(records(0), 1u);
    EXPECT_EQ(records(2), 1u);
    EXPECT_EQ(records(1), 0u);
    // An empty installation empties the list.
    ASSERT_EQ(install(2, {}), 1);
    EXPECT_EQ(records(2), 0u);
    term kind = var(), module = var();
    // The first word of clause_info is the head of kind 0. The predicate gets that address as a
    // word and finds kind and module from the record alone.
    fd_word first = QV_address_word(cell_at(def()->clause_info));
    ASSERT_EQ(call(fd_indexical_data, {first, kind, module}), 1);
    EXPECT_EQ(deref(kind), num(0));
    EXPECT_EQ(deref(module), atom("user"));
}

TEST_F(FdIndexicals, LiteralsAreConverted) {
    // The set {1..3, 5}, written as intervals [1|3] and [5|5]. In the code below, d(0) and d(1)
    // name the literals by index.
    term set = list({list({num(1)}, num(3)), list({num(5)}, num(5))});
    term ix = ixterm({}, 0, {num(OP_PUSH), s("d", {num(0)}), num(OP_PUSH), s("d", {num(1)}), num(OP_UNION),
                             num(OP_TELL_IN), num(0)},
                     {s("d", {set}), s("d", {ATOM_NIL})});
    ASSERT_EQ(install(1, {ix}), 1);
    const indexical_record* r = fd_record(cell_at(def()->clause_info + 4));
    const fd_word* lits = static_cast<const fd_word*>(space_ptr(r->literals));
    EXPECT_EQ(lits[1], ATOM_NIL);
    ASSERT_TRUE(is_struct(lits[0]));
    // The set is copied into one block: two list cells and two interval pairs, with the list
    // starting at the word after the header.
    EXPECT_EQ(cell_at(compound_addr(lits[0])), 0xb0000000u | 36);  // 9 words
    const fd_word* words = static_cast<const fd_word*>(space_ptr(r->code));
    // Installing has put the literal itself where d(0) stood, so the code word after the first
    // push is the list. The empty set needs no block and stays the empty list.
    EXPECT_EQ(words[1], make_list(compound_addr(lits[0]) + 4));
    EXPECT_EQ(words[3], ATOM_NIL);
    // Counts values, not intervals: three in 1..3 and one in 5..5.
    EXPECT_EQ(fd_set_size(words[1]), 4);
    EXPECT_EQ(fd_record_kind(r), 1u);
}

TEST_F(FdIndexicals, UnsoundCodeIsRefusedAndChangesNothing) {
    ASSERT_EQ(install(0, {range_ix(0)}), 1);
    term bad = ixterm({}, 0, {num(OP_MIN_1), num(OP_LOCAL), num(200), num(OP_TELL_RANGE), num(0)});
    // A sound indexical comes before the bad one, so the refusal has to cover the whole call; the
    // list of kind 0 still has one record afterwards.
    EXPECT_EQ(install(0, {range_ix(1), bad}), 0);
    EXPECT_NE(fd_test_reason.find("local"), std::string::npos) << fd_test_reason;
    EXPECT_EQ(records(0), 1u);
    // Depends on argument 5, but the constraint has only two, numbered 0 and 1.
    term beyond = ixterm({s("d", {num(5), num(1)})}, 0, {num(OP_MIN_1), num(OP_MAX_1), num(OP_TELL_RANGE), num(0)});
    EXPECT_EQ(install(0, {beyond}), 0);
    EXPECT_EQ(install(0, {atom("junk")}), 0);
}

TEST_F(FdIndexicals, PropagatorsUnboundTargetsFirst) {
    ASSERT_EQ(install(0, {range_ix(0), range_ix(1)}), 1);
    // One argument is a variable and the other an integer, so the two indexicals differ in whether
    // their target is bound.
    term x = var();
    term args = s("eq", {x, num(3)});
    term muts = var(), attrs = var();
    ASSERT_EQ(call(by_name("$fd_check_arguments"), {args, muts, attrs}), 1);
    // The definition is passed as its address packed into a word, the same form fd_find_definition
    // answers with.
    term d = QV_address_word(space_addr(def()));
    term end = var(), out = var();
    ASSERT_EQ(call(fd_get_indexicals, {d, num(0), args, end, var(), muts, attrs, out}), 1);
    std::vector<term> props;
    for (term l = deref(out); is_list(l); l = deref(cell_at(compound_addr(l) + 4)))
        props.push_back(deref(cell_at(compound_addr(l))));
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(fd_record(QV_address_of_word(fd_arg(props[0], 1)))->flags & 0xff, 0u);  // the target X
    // Both propagators hold the same End in their fourth argument, so binding it once reaches
    // both.
    EXPECT_EQ(fd_arg(props[0], 4), fd_arg(props[1], 4));
    EXPECT_EQ(fd_arg(fd_arg(props[0], 3), 1), num(1));
    term none = var();
    // Nothing was installed under kind 3, so the call succeeds with an empty list.
    ASSERT_EQ(call(fd_get_indexicals, {d, num(3), args, var(), var(), muts, attrs, none}), 1);
    EXPECT_EQ(deref(none), ATOM_NIL);
    // Reinstalling keeps the records the propagators name.
    ASSERT_EQ(install(0, {range_ix(1)}), 1);
    // The new list has one fresh record, yet the record that the old propagator names must still
    // be found by its address.
    EXPECT_NE(fd_known_record(fd_arg(props[0], 1)), nullptr);
    term vars = var();
    ASSERT_EQ(call(fd_mon_vars, {props[0], vars}), 1);
    EXPECT_EQ(deref(vars), ATOM_NIL);
}

// End and Bool as a caller passes its permanent variables: references to
// cells of the local stack, one unbound, one bound to a heap variable.
// The propagators keep heap words only.
TEST_F(FdIndexicals, PropagatorsKeepNoLocalReferences) {
    ASSERT_EQ(install(0, {range_ix(0)}), 1);
    term args = s("eq", {var(), var()});
    term muts = var(), attrs = var();
    ASSERT_EQ(call(by_name("$fd_check_arguments"), {args, muts, attrs}), 1);
    term b = var();
    // Takes two cells by hand at the top of the local stack, as a caller's frame would hold them.
    // A cell that refers to itself is unbound.
    eaddr slots = w->local_top;
    w->local_top += 8;
    cell_at(slots) = local_ref(slots);
    cell_at(slots + 4) = b;
    term d = QV_address_word(space_addr(def()));
    term out = var();
    ASSERT_EQ(call(fd_get_indexicals, {d, num(0), args, local_ref(slots), local_ref(slots + 4), muts, attrs, out}), 1);
    term p = deref(cell_at(compound_addr(deref(out))));
    // The functor is at offset 0, so 16 and 20 are the fourth and fifth arguments. The cells are
    // read raw, because dereferencing would hide a local reference stored in them.
    term end_cell = cell_at(compound_addr(p) + 16), bool_cell = cell_at(compound_addr(p) + 20);
    EXPECT_FALSE(is_local_ref(end_cell));
    EXPECT_FALSE(is_local_ref(bool_cell));
    EXPECT_EQ(deref(bool_cell), deref(b));
    // The unbound local cell must now lead to the propagator's own heap variable; otherwise the
    // caller and the propagator would have two unrelated Ends.
    EXPECT_EQ(deref(local_ref(slots)), deref(end_cell));
}

TEST_F(FdIndexicals, FindDefinition) {
    ASSERT_EQ(install(0, {range_ix(0)}), 1);
    term found = var(), other = var(), unknown = var();
    ASSERT_EQ(call(fd_find_definition, {s("eq", {var(), var()}), atom("user"), found}), 1);
    EXPECT_EQ(deref(found), QV_address_word(space_addr(def())));
    // An unknown predicate is not a failure: the call succeeds and answers 0. The same goes for a
    // module that does not exist, as the next call shows.
    ASSERT_EQ(call(fd_find_definition, {s("nothing_here", {var()}), atom("user"), unknown}), 1);
    EXPECT_EQ(deref(unknown), num(0));
    ASSERT_EQ(call(fd_find_definition, {s("eq", {var(), var()}), atom("no_such_module"), other}), 1);
    EXPECT_EQ(deref(other), num(0));
}

}  // namespace
