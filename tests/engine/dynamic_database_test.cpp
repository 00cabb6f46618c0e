// The dynamic database at the engine level: the logical update view of
// running calls, freeing of erased clauses once no call can reach them
// (program space back at its baseline), generation renumbering with calls
// left open, keyed calls, and stale or forged record addresses refused.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/atoms.h"
#include "engine/code_cells.h"
#include "engine/dynamic_database.h"
#include "engine/block_alloc.h"
#include "engine/events.h"
#include "engine/memory_error.h"
#include "engine/modules.h"
#include "engine/setof_roots.h"
#include "engine/stored_terms.h"
#include "engine/unify.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/space_ballast.h"

namespace {

class DynamicDatabase : public EngineFixture {
protected:
    definition* def = nullptr;

    void SetUp() override {
        EngineFixture::SetUp();
        init_special_code();
        init_setof_roots();
        // In a module, where the generation renumbering finds it.
        init_modules();
        def = module_predicate(prolog_module, atom("dp"), 1, true);
        make_dynamic(def, new_instance_chains());
    }
    void TearDown() override {
        free_definition(KIND_DYNAMIC, def->clause_info);
        def->clause_info = 0;
        set_pred_kind(def, KIND_UNDEFINED);
        EngineFixture::TearDown();
    }

    term root() { return address_word(space_addr(def)); }

    // dp(Arg) as a new last (or first) clause; its address word.
    term insert(term arg, bool front = false) {
        term ref = var();
        w->x[0] = root();
        w->x[1] = list({s("dp", {arg})});
        w->x[2] = ref;
        EXPECT_EQ(front ? bip_inserta(w) : bip_insertz(w), 1);
        return deref(ref);
    }
    int call1(int (*fn)(worker*), term a) {
        w->x[0] = a;
        return fn(w);
    }

    term first_arg(eaddr clause) {
        term copy = load_stored_term(clause, 6);
        return deref(struct_arg(deref(list_head(copy)), 1));
    }
    eaddr start(term arg, bool* pushed) {
        eaddr b = w->b;
        w->x[0] = s("dp", {arg});
        w->x[2] = root();
        eaddr c = dynamic_first_clause(w, def);
        *pushed = w->b != b;
        return c;
    }
    // Backtrack into the open call on top: the next clause, 0 when the call
    // has none left (its choicepoint then popped).
    eaddr next() {
        term* regs = choice_regs(choice_ptr(w->b));
        for (int i = 0; i < 6; i++) w->x[i] = regs[i];
        int more = 0;
        eaddr c = dynamic_next_clause(w, &more);
        if (!more) pop_choicepoint();
        return c;
    }
    // The clauses the open call on top still gives, to its end.
    std::vector<term> rest_of_call() {
        std::vector<term> v;
        eaddr top = w->b;
        while (w->b == top && dynamic_call_on_top()) v.push_back(first_arg(next()));
        return v;
    }
    bool dynamic_call_on_top() { return choice_ptr(w->b)->alternative == dynamic_retry_cell; }
};

TEST_F(DynamicDatabase, RunningCallKeepsItsView) {
    insert(num(1));
    insert(num(2));
    insert(num(3));
    bool pushed;
    eaddr c = start(var(), &pushed);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(first_arg(c), num(1));
    insert(num(4));                     // not seen by the running call
    term r3 = insert(num(5), true);     // nor is this one
    (void)r3;
    // Erase clause 2 while the call runs: it is still seen.
    w->x[2] = root();
    bool p2;
    eaddr c2 = start(num(2), &p2);
    ASSERT_NE(c2, 0u);
    EXPECT_FALSE(p2);
    EXPECT_EQ(call1(bip_erase, address_word(c2)), 1);
    EXPECT_EQ(rest_of_call(), (std::vector<term>{num(2), num(3)}));
    // A new call sees the database as it is now.
    eaddr n = start(var(), &pushed);
    std::vector<term> now{first_arg(n)};
    for (term t : rest_of_call()) now.push_back(t);
    EXPECT_EQ(now, (std::vector<term>{num(5), num(1), num(3), num(4)}));
}

TEST_F(DynamicDatabase, ErasedClausesFreedOnceUnreachable) {
    insert(var());
    bool pushed;
    // One round first, so that the copier's and the walk's work areas exist.
    term warm = insert(var());
    start(var(), &pushed);
    call1(bip_erase, warm);
    rest_of_call();
    start(var(), &pushed);
    int32_t base = program_space;
    std::vector<term> refs;
    for (int i = 0; i < 50; i++) refs.push_back(insert(var()));
    start(var(), &pushed);
    ASSERT_TRUE(pushed);
    for (term r : refs) EXPECT_EQ(call1(bip_erase, r), 1);
    // The open call can still reach them.
    EXPECT_GT(program_space, base);
    EXPECT_EQ(rest_of_call().size(), 50u);
    // Nothing can reach them now: the next walk frees them.
    EXPECT_EQ(start(var(), &pushed) != 0, true);
    EXPECT_FALSE(pushed);
    EXPECT_EQ(program_space, base);
}

TEST_F(DynamicDatabase, KeyedCallMergesVariableAndKeyChains) {
    term foo1 = s("foo", {num(1)});
    insert(foo1);
    insert(var());
    insert(atom("bar"));
    insert(s("foo", {num(2)}));
    insert(var());
    bool pushed;
    eaddr c = start(s("foo", {var()}), &pushed);
    std::vector<term> seen{first_arg(c)};
    for (term t : rest_of_call()) seen.push_back(t);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(is_struct(seen[0]));
    EXPECT_TRUE(is_unbound_ref(seen[1]));
    EXPECT_TRUE(is_struct(seen[2]));
    EXPECT_TRUE(is_unbound_ref(seen[3]));
    c = start(atom("bar"), &pushed);
    seen = {first_arg(c)};
    for (term t : rest_of_call()) seen.push_back(t);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], atom("bar"));
}

TEST_F(DynamicDatabase, GenerationsRenumberedWithCallsOpen) {
    insert(num(1));
    insert(num(2));
    bool pushed;
    start(var(), &pushed);  // left open across the wrap
    ASSERT_TRUE(pushed);
    eaddr open_b = w->b;
    insert(num(3));
    eaddr h = w->h;
    for (int i = 0; i < 70000; i++) {
        w->h = h;  // the terms of a cycle are garbage after it
        term r = insert(num(100));
        eaddr c = start(var(), &pushed);
        ASSERT_NE(c, 0u);
        ASSERT_TRUE(pushed) << "cycle " << i << " next " << generation_next;
        pop_choicepoint();
        ASSERT_EQ(call1(bip_erase, r), 1);
        ASSERT_LT(generation_next, 0xffff);
    }
    ASSERT_EQ(w->b, open_b);
    EXPECT_EQ(rest_of_call(), (std::vector<term>{num(2)}));
    eaddr c = start(var(), &pushed);
    std::vector<term> now{first_arg(c)};
    for (term t : rest_of_call()) now.push_back(t);
    EXPECT_EQ(now, (std::vector<term>{num(1), num(2), num(3)}));
}

// The space filled to its last block, the memory error the case noted
// taken back with its event.
class FullSpaceDatabase : public DynamicDatabase {
protected:
    uint32_t block_bytes() const override { return 1u << 20; }
    void SetUp() override {
        DynamicDatabase::SetUp();
        reset_event_ring();
    }
    void TearDown() override {
        ballast.release();
        given_up_error = 0;
        reset_event_ring();
        DynamicDatabase::TearDown();
    }

    space_ballast ballast;
};

// More open calls than the list of the calls reaching a record has room
// for in a full space: an erase still frees the record no call can reach
// and keeps the one they can, as it does with room.
TEST_F(FullSpaceDatabase, ErasingFreesWhatNoOpenCallReaches) {
    std::vector<term> refs;
    for (int i = 1; i <= 10; i++) refs.push_back(insert(num(i)));
    bool pushed;
    // Each call has given clause 1; its candidates are clause 2 on.
    for (int i = 0; i < 3000; i++) {
        start(var(), &pushed);
        ASSERT_TRUE(pushed);
    }
    ballast.fill();
    int32_t before = program_space;
    EXPECT_EQ(call1(bip_erase, refs[0]), 1);
    EXPECT_LT(program_space, before);
    before = program_space;
    EXPECT_EQ(call1(bip_erase, refs[4]), 1);
    EXPECT_EQ(program_space, before);
    EXPECT_EQ(given_up_error, 0);
    ballast.release();
    EXPECT_EQ(rest_of_call(), (std::vector<term>{num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9),
                                                 num(10)}));
}

// A call that must renumber the generations, with more dynamic
// predicates than the space has room to list: it gives up with the
// memory error, the generations and the open call's view as they were,
// and renumbers once there is room.
TEST_F(FullSpaceDatabase, RenumberingGivesUpWithNothingChanged) {
    std::vector<definition*> defs;
    for (int i = 0; i < 5000; i++) {
        definition* d = module_predicate(prolog_module, atom(("dp" + std::to_string(i)).c_str()), 0, true);
        make_dynamic(d, new_instance_chains());
        defs.push_back(d);
    }
    insert(num(1));
    insert(num(2));
    bool pushed;
    start(var(), &pushed);  // open across the attempts
    ASSERT_TRUE(pushed);
    eaddr open_b = w->b;
    eaddr h = w->h;
    while (generation_current != 0xfffe) {
        w->h = h;
        term r = insert(num(3));
        start(var(), &pushed);
        ASSERT_TRUE(pushed);
        pop_choicepoint();
        ASSERT_EQ(call1(bip_erase, r), 1);
    }
    ballast.fill();
    for (int attempt = 0; attempt < 2; attempt++) {
        EXPECT_EQ(start(var(), &pushed), 0u);
        EXPECT_FALSE(pushed);
        EXPECT_EQ(given_up_error, ERR_NO_MEMORY);
        given_up_error = 0;
        reset_event_ring();
        EXPECT_EQ(generation_current, 0xfffe);
        EXPECT_EQ(w->b, open_b);
    }
    ballast.release();
    eaddr c = start(var(), &pushed);
    ASSERT_NE(c, 0u);
    EXPECT_TRUE(pushed);
    EXPECT_LT(generation_current, 0xfffe);
    std::vector<term> now{first_arg(c)};
    for (term t : rest_of_call()) now.push_back(t);
    EXPECT_EQ(now, (std::vector<term>{num(1), num(2)}));
    ASSERT_EQ(w->b, open_b);
    EXPECT_EQ(rest_of_call(), (std::vector<term>{num(2)}));
    for (definition* d : defs) {
        free_definition(KIND_DYNAMIC, d->clause_info);
        d->clause_info = 0;
        set_pred_kind(d, KIND_UNDEFINED);
    }
}

TEST_F(DynamicDatabase, StaleAndForgedAddressesRefused) {
    term r = insert(num(1));
    eaddr a = address_of_word(r);
    // '$ref'(Ptr, Serial) of the live clause.
    term ref = var();
    w->x[0] = r;
    w->x[1] = ref;
    ASSERT_EQ(bip_ptr_ref(w), 1);
    ref = deref(ref);
    EXPECT_EQ(call1(bip_erase, r), 1);
    EXPECT_EQ(call1(bip_erase, r), 0);  // double erase
    EXPECT_EQ(call1(bip_purge, r), 0);
    EXPECT_EQ(call1(bip_deallocate_instance, r), 0);
    term ptr = var();
    w->x[0] = ptr;
    w->x[1] = ref;
    ASSERT_EQ(bip_ptr_ref(w), 1);
    EXPECT_EQ(deref(ptr), make_small(0));
    // The freed place taken by a new clause: the old reference stays stale.
    term r2 = insert(num(2));
    if (address_of_word(r2) == a) {
        ptr = var();
        w->x[0] = ptr;
        w->x[1] = ref;
        ASSERT_EQ(bip_ptr_ref(w), 1);
        EXPECT_EQ(deref(ptr), make_small(0));
    }
    const term forged[] = {make_small(0), make_small(12), address_word(space_addr(def)), atom("x")};
    for (term f : forged) {
        EXPECT_EQ(call1(bip_erase, f), 0);
        EXPECT_EQ(call1(bip_purge, f), 0);
        EXPECT_EQ(call1(bip_deallocate_instance, f), 0);
    }
}

TEST_F(DynamicDatabase, FailedLinkLeavesNothing) {
    insert(num(0));
    int32_t base = program_space;
    w->x[0] = root();
    w->x[1] = list({s("dp", {num(1)})});
    w->x[2] = atom("bound");
    EXPECT_EQ(bip_insertz(w), 0);
    EXPECT_EQ(program_space, base);
}

}  // namespace
