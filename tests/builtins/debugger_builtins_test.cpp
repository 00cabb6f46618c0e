// The debugger's built-ins over hand-made choicepoints: which ones count
// as the debugger's, what $debugger_invocation/1 and $debugger_ancestors/1
// read from them, where $retry_cut/2 lands, and the spy switch of
// $spypoint/4 with the entry code it leaves.
#include <gtest/gtest.h>

#include "builtins/debugger_builtins.h"
#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/choicepoints.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/unify.h"
#include "tests/support/engine_fixture.h"

namespace {

class DebuggerBuiltins : public EngineFixture {
protected:
    // A try node whose choicepoints save n registers.
    eaddr node(unsigned n) {
        auto* t = static_cast<try_node*>(block_alloc(sizeof(try_node)));
        *t = try_node{};
        t->frame_size = int16_t(sizeof(choicepoint) + 4 * n);
        blocks.push_back({space_addr(t), sizeof(try_node)});
        return space_addr(t);
    }
    // A choicepoint saving X0..X(regs.size()-1) = regs.
    eaddr push(std::initializer_list<term> regs) {
        unsigned i = 0;
        for (term r : regs) w->x[i++] = r;
        ::push_choicepoint(w, node(i), w->h);
        return w->b;
    }
    // A box of invocation inv whose ancestors start with its own frame.
    eaddr box(int32_t inv, term mark, term parent = 0xa0000000u) {
        term frame = s("$frame", {num(inv), num(1), atom("g"), atom("user")});
        return push({num(inv), atom("call"), atom("compiled"), mark, list({frame}, parent),
                     atom("$$retry_hook")});
    }
    int call(int (*fn)(worker*), term a, term b = 0) {
        w->x[0] = a;
        w->x[1] = b;
        return fn(w);
    }
};

TEST_F(DebuggerBuiltins, OnlyChoicepointsWithTheHookInX5Count) {
    EXPECT_EQ(call(bip_debugger_invocation, var()), 0) << "no debugger choicepoint yet";
    eaddr outer = box(1, atom("box"));
    push({num(7), atom("a"), atom("b"), atom("c"), atom("d"), atom("not_the_hook")});
    push({num(8), atom("$$retry_hook")});  // the hook, but in X1 of a short frame
    term inv = var();
    ASSERT_EQ(call(bip_debugger_invocation, inv), 1);
    EXPECT_EQ(deref(inv), num(1));
    EXPECT_EQ(call(bip_debugger_invocation, num(2)), 0);
    term anc = var();
    ASSERT_EQ(call(bip_debugger_ancestors, anc), 1);
    EXPECT_EQ(deref(anc), deref(choice_regs(choice_ptr(outer))[4]));
}

TEST_F(DebuggerBuiltins, AncestorsPassOverAnUnboundMark) {
    box(1, atom("box"));
    box(2, var());
    term anc = var();
    ASSERT_EQ(call(bip_debugger_ancestors, anc), 1);
    term frame = deref(list_head(deref(anc)));
    EXPECT_EQ(deref(struct_arg(frame, 1)), num(1));
    term inv = var();
    ASSERT_EQ(call(bip_debugger_invocation, inv), 1);
    EXPECT_EQ(deref(inv), num(2)) << "the invocation is the newest one's, bound or not";
}

TEST_F(DebuggerBuiltins, RetryCutLandsOnTheFirstBoxNotAfterTheInvocation) {
    eaddr first = box(1, atom("box"));
    eaddr second = box(3, atom("box"));
    push({num(9), atom("x")});
    struct Case {
        const char* what;
        term inv;
        int result;
        eaddr target;
    } cases[] = {
        {"the newest box", num(3), 1, second},
        {"a number between two boxes", num(2), 1, first},
        {"a number before every box", num(0), 0, 0},
        {"not an integer", atom("one"), 0, 0},
    };
    for (const Case& c : cases) {
        eaddr before = w->b;
        ASSERT_EQ(call(bip_retry_cut, c.inv, atom("retry")), c.result) << c.what;
        if (!c.result) {
            EXPECT_EQ(w->b, before) << c.what;
            continue;
        }
        EXPECT_EQ(w->b, c.target) << c.what;
        EXPECT_EQ(w->hb, choice_ptr(c.target)->h) << c.what;
        EXPECT_EQ(w->hb_local, choice_ptr(c.target)->local_top) << c.what;
        EXPECT_EQ(choice_regs(choice_ptr(c.target))[1], atom("retry")) << c.what;
        w->b = before;
    }
}

TEST_F(DebuggerBuiltins, RetryCutRefusesAGoalThatBacktrackingWouldLose) {
    eaddr target = box(1, atom("box"));
    term newer = s("retry", {num(1)});
    EXPECT_EQ(call(bip_retry_cut, num(1), newer), 0);
    EXPECT_EQ(w->b, target);
    EXPECT_EQ(choice_regs(choice_ptr(target))[1], atom("call"));
    EXPECT_EQ(call(bip_retry_cut, num(1), var()), 0);
}

TEST_F(DebuggerBuiltins, SpypointSwitchesTheEntryCode) {
    init_modules();
    definition* d = module_predicate(prolog_module, atom("debugger_spy_probe"), 1, true);
    set_pred_kind(d, KIND_FAIL);
    term goal = s("debugger_spy_probe", {var()});
    term prolog = atom("prolog");
    auto spy = [&](term old, const char* want) {
        w->x[0] = goal;
        w->x[1] = prolog;
        w->x[2] = old;
        w->x[3] = atom(want);
        return bip_spypoint(w);
    };
    term old = var();
    ASSERT_EQ(spy(old, "on"), 1);
    EXPECT_EQ(deref(old), atom("off"));
    EXPECT_EQ(d->entry_code, KIND_SPIED);
    EXPECT_EQ(d->kind, KIND_FAIL);
    EXPECT_EQ(spy(atom("off"), "on"), 0) << "Old must match the switch";
    EXPECT_EQ(spy(atom("on"), "on"), 1);
    EXPECT_EQ(spy(atom("on"), "off"), 1);
    EXPECT_EQ(d->entry_code, KIND_FAIL);
    EXPECT_EQ(d->flags & PRED_SPY, 0);
    w->x[1] = atom("no_such_module_here");
    w->x[2] = var();
    w->x[3] = atom("on");
    w->x[0] = goal;
    EXPECT_EQ(bip_spypoint(w), 0);
    EXPECT_EQ(spy(var(), "on"), 1);
    goal = atom("debugger_spy_absent");
    EXPECT_EQ(spy(var(), "on"), 0);
    goal = num(3);
    EXPECT_EQ(spy(var(), "on"), 0);
    goal = s("debugger_spy_probe", {var()});
    EXPECT_EQ(spy(var(), "off"), 1);
}

}  // namespace
