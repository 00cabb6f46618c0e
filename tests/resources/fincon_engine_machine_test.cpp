// The indexical machine over the engine: tells and asks with their
// outcomes and counters, giving up, unions and cases, the agenda loop
// and the queue woken by values, and a differential check of the
// propagation of x = y + c and x \= y + c against brute force.
#include <gtest/gtest.h>

#include <random>
#include <set>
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
#include "resources/fincon/fd_machine.h"
#include "resources/fincon/fd_opcodes.h"
#include "tests/resources/fincon_engine_fixture.h"


namespace {


using intervals = fd_intervals;

// Shared helpers for the tests below. A test describes indexicals as terms with ixterm, stores
// them under a name with install, turns a goal into propagators with props, and drives those to a
// fixpoint with run. The tests then read the domains, the end variable and the status from the
// same terms they passed in.
class FdMachine : public FdEngine {
protected:
    // Builds one ix term: the dependencies, the target argument, the code items and the literals,
    // with each length taken from its vector so that count and list agree. Arguments count from 0.
    // In items, t(n) refers to literal n, also from 0, and l(n) is a position in items counting
    // opcodes and operands alike: in "doubled" below, l(11) is the OP_TELL_IN and l(3) the
    // OP_LOCAL.
    term ixterm(std::vector<term> deps, int target, std::vector<term> items, std::vector<term> lits = {}) {
        return s("ix", {list_of(deps), num(int32_t(deps.size())), num(target), list_of(items),
                        num(int32_t(items.size())), list_of(lits), num(int32_t(lits.size()))});
    }
    // Install the indexicals as kind `kind` of name/arity.
    void install(const char* name, int arity, int kind, std::vector<term> ixs) {
        // A failed ASSERT here returns from install only; the calling test carries on and fails
        // later, at its first use of the name.
        ASSERT_EQ(call("$fd_install", {s("/", {atom(name), num(arity)}), atom("user"), num(kind),
                                       num(int32_t(ixs.size())), list_of(ixs)}),
                  1);
    }
    // The propagators of kind `kind` for goal name(args), sharing End.
    std::vector<term> props(const char* name, std::vector<term> args, int kind = 0, term end = 0, term b = 0) {
        // The goal holds the caller's own terms, so whatever the propagators narrow or bind can be
        // read afterwards through the variables the test kept. A zero for end or b stands for "not
        // given" and is replaced by a fresh variable.
        term goal = s(name, args);
        term muts = var(), attrs = var();
        // The check yields the mutables and attributes of the arguments, which $fd_get_indexicals
        // needs along with the definition, so it has to come first.
        EXPECT_EQ(call("$fd_check_arguments", {goal, muts, attrs}), 1);
        term d = var();
        call("$fd_find_definition", {goal, atom("user"), d});
        term out = var();
        EXPECT_EQ(call("$fd_get_indexicals", {deref(d), num(kind), goal, end ? end : var(), b ? b : var(),
                                              deref(muts), deref(attrs), out}),
                  1);
        std::vector<term> ps;
        // A list cell keeps its head at its address and its tail 4 bytes further on; the walk ends
        // at the first tail that is not a list.
        for (term l = deref(out); is_list(l); l = deref(cell_at(compound_addr(l) + 4)))
            ps.push_back(deref(cell_at(compound_addr(l))));
        return ps;
    }
    // Run the agenda ps (the first as Prop) to its end; 0 when a
    // propagator failed. Woken propagators join the agenda until none is
    // left, as the library's loop does.
    int run(std::vector<term> ps) {
        // ps must hold at least one propagator: the first goes into x[0] by itself and the others
        // form a list whose tail stays an unbound variable. AgendaStopsAtTheHeapLimit relies on
        // the same layout to see how much of the agenda was used up.
        term agenda_tail = var();
        std::vector<term> rest(ps.begin() + 1, ps.end());
        term q[6];
        // All six queue arguments start as fresh variables on each call, so a recursive run never
        // sees the queues of the one before it.
        for (term& t : q) t = var();
        w->x[0] = ps[0];
        w->x[1] = rest_out = var();
        w->x[2] = list_of(rest, agenda_tail);
        w->x[3] = q[0], w->x[4] = q[1], w->x[5] = q[2], w->x[6] = q[3], w->x[7] = q[4], w->x[8] = q[5];
        int r = fd_evaluate_indexical(w);
        // Returning at once leaves the queues unread, so propagators woken before the failure are
        // dropped.
        if (!r) return 0;
        // Queue 2 (propagators woken by changes) runs next.
        unify_terms(q[1], ATOM_NIL);
        std::vector<term> more;
        // q[0] is the head of the queue and q[1] its open tail. With the tail closed by [] above,
        // this loop ends whether or not anything was woken, and the propagators found become the
        // agenda of the recursive call.
        for (term l = deref(q[0]); is_list(l); l = deref(cell_at(compound_addr(l) + 4)))
            more.push_back(deref(cell_at(compound_addr(l))));
        if (more.empty()) return 1;
        return run(more);
    }
    term rest_out = 0;
    term ranged(intervals iv) { return ranged_var(iv); }
    // The third argument of a propagator is a mutable and the status is its first argument. The
    // tests below expect 2 for a propagator that is left suspended.
    term status(term p) { return fd_arg(fd_arg(p, 3), 1); }
    // x in min(y)+c .. max(y)+c and y in min(x)-c .. max(x)-c over
    // plus(X, Y, C).
    void install_plus() {
        // The first argument of d is the position of the argument watched. The indexical that
        // narrows x reads only y and so depends on argument 1; the one that narrows y reads only x
        // and depends on argument 0. Each wakes the other until the bounds agree.
        term dep_y = s("d", {num(1), num(6)}), dep_x = s("d", {num(0), num(6)});
        install("plus", 3, 0,
                {ixterm({dep_y}, 0,
                        {num(OP_MIN_1), num(OP_ARG_2), num(OP_ADD), num(OP_MAX_1), num(OP_ARG_2), num(OP_ADD),
                         num(OP_TELL_RANGE), num(1)}),
                 ixterm({dep_x}, 1,
                        {num(OP_MIN_0), num(OP_ARG_2), num(OP_SUB), num(OP_MAX_0), num(OP_ARG_2), num(OP_SUB),
                         num(OP_TELL_RANGE), num(1)})});
    }
    // x \= y + c, told once y is a value: x in complement({y + c}).
    void install_differ() {
        term dep_y = s("d", {num(1), num(1)}), dep_x = s("d", {num(0), num(1)});
        install("differ", 3, 0,
                {ixterm({dep_y}, 0,
                        {num(OP_SET_1), num(OP_ARG_2), num(OP_SHIFT_UP), num(OP_SIZE_1), num(OP_PUSH), s("t", {num(0)}),
                         num(OP_IF_SAME), num(OP_IF_EMPTY), s("l", {num(13)}), num(OP_SET_1_QUIET), num(OP_ARG_2),
                         num(OP_SHIFT_UP), num(OP_TELL_NOT_IN), num(0), num(OP_END)},
                        {num(1)})});
    }
};

// Covers an empty interval, a plain narrowing, a narrowing across a hole, a disjoint interval, an
// infinite point, and a propagator that is entailed at once.
TEST_F(FdMachine, TellsAndTheirOutcomes) {
    install("in_range", 3, 0,
            {ixterm({}, 0, {num(OP_ARG_1), num(OP_ARG_2), num(OP_TELL_RANGE), num(0)})});
    // For 5..3 the interval itself is empty, and 30..40 misses 0..20, so both fail. 3..9 cuts
    // {0..4, 8..20} down to {3..4, 8..9}: the hole at 5..7 stays.
    struct row {
        intervals dom;
        term lo, hi;
        int result;
        intervals after;
    } rows[] = {
        {{{0, 20}}, num(5), num(3), 0, {{0, 20}}},
        {{{0, 20}}, num(3), num(9), 1, {{3, 9}}},
        {{{0, 4}, {8, 20}}, num(3), num(9), 1, {{3, 4}, {8, 9}}},
        {{{0, 20}}, num(30), num(40), 0, {{0, 20}}},
    };
    for (const row& r : rows) {
        // The counter is reset for each row, which lets the check below demand exactly one counted
        // failure from a failing run and none from a successful one.
        fd_stats[FD_STAT_FAILURES] = 0;
        term x = ranged(r.dom);
        push_choicepoint();
        std::vector<term> ps = props("in_range", {x, r.lo, r.hi});
        EXPECT_EQ(run(ps), r.result);
        EXPECT_EQ(fd_stats[FD_STAT_FAILURES], r.result ? 0 : 1);
        // The domain is compared only after success; the after column of a failing row is not
        // looked at.
        if (r.result) EXPECT_EQ(domain(x), r.after);
        pop_choicepoint();
    }
    // Both bounds are the literal FD_INF, so the interval told is inf..inf. It holds no integer
    // and must fail even though its two ends are equal.
    install("nowhere", 1, 0, {ixterm({}, 0, {num(OP_PUSH), s("t", {num(0)}), num(OP_PUSH), s("t", {num(0)}),
                                          num(OP_TELL_RANGE), num(0)},
                                     {FD_INF})});
    EXPECT_EQ(run(props("nowhere", {ranged({{0, 20}})})), 0);
    // A fixed target within the interval: no narrowing, and with every
    // variable read fixed the propagator is entailed.
    term end = var();
    // x is the integer 4 here, not a variable, and 4 lies within 0..9. The caller passes its own
    // end variable so that entailment shows as End = 1.
    std::vector<term> ps = props("in_range", {num(4), num(0), num(9)}, 0, end);
    EXPECT_EQ(run(ps), 1);
    EXPECT_EQ(deref(end), num(1));
    // A finished propagator is skipped without a run.
    fd_stats[FD_STAT_RUNS] = 0;
    // The same propagator terms are run again on purpose: success together with a run counter
    // still at 0 shows that the end value set by the first run is enough to skip them.
    EXPECT_EQ(run(ps), 1);
    EXPECT_EQ(fd_stats[FD_STAT_RUNS], 0);
}

// x in \({val(y)} + c), and - c, as the library compiles x #\= y + c:
// the value moved by an argument or by a literal, then told as a
// complement. Each row runs both forms.
TEST_F(FdMachine, MovedValuesToldAsComplements) {
    // With y = 5 and c = 2 the value taken out is 7 when shifted up and 3 when shifted down. 5 +
    // 20 = 25 lies outside 0..10 and changes nothing, while 5 + 5 = 10 only trims the upper bound
    // to 9. Removing 7 from 7..7 leaves nothing and fails; from 7..8 it leaves the value 8.
    // FD_SMALL_MAX + 1 passes the largest small integer, and x must then stay as it was.
    struct row {
        intervals x;
        term y;
        int c;
        unsigned shift;
        int result;
        intervals after;
    } rows[] = {
        {{{0, 10}}, num(5), 2, OP_SHIFT_UP, 1, {{0, 6}, {8, 10}}},
        {{{0, 10}}, num(5), 2, OP_SHIFT_DOWN, 1, {{0, 2}, {4, 10}}},
        {{{0, 10}}, num(5), 20, OP_SHIFT_UP, 1, {{0, 10}}},
        {{{0, 10}}, num(5), 5, OP_SHIFT_UP, 1, {{0, 9}}},
        {{{7, 7}}, num(5), 2, OP_SHIFT_UP, 0, {}},
        {{{7, 8}}, num(5), 2, OP_SHIFT_UP, 1, {{8, 8}}},
        {{{0, 10}}, num(FD_SMALL_MAX), 1, OP_SHIFT_UP, 1, {{0, 10}}},
        {{{0, 10}}, 0, 2, OP_SHIFT_UP, 1, {{0, 10}}},  // y not fixed
    };
    // Told into the complement or out of the set, from an argument or a
    // literal.
    for (const row& r : rows)
        for (int form = 0; form < 4; form++) {
            // Bit 0 of form picks where c comes from and bit 1 how the result is told, so the
            // values 0 to 3 cover the four combinations.
            bool literal = form & 1, not_in = form & 2;
            SCOPED_TRACE(std::to_string(r.c) + (literal ? " literal" : " argument") + (not_in ? " not in" : ""));
            // OP_IF_SAME goes on only when the minimum and maximum of y are equal, leaving that
            // value to be shifted. For the row whose y is not fixed the bounds are 4 and 6, so the
            // run stops there, succeeds and leaves x alone.
            std::vector<term> code{num(OP_MIN_1), num(OP_MAX_1), num(OP_IF_SAME)};
            if (literal) code.insert(code.end(), {num(OP_PUSH), s("t", {num(0)})});
            else code.push_back(num(OP_ARG_2));
            code.push_back(num(int(r.shift)));
            if (not_in) code.insert(code.end(), {num(OP_TELL_NOT_IN), num(0)});
            else code.insert(code.end(), {num(OP_COMPLEMENT), num(OP_TELL_IN), num(0)});
            install("moved", 3, 0, {ixterm({}, 0, code, {num(r.c)})});
            // A zero y marks the row with an unfixed y, which gets the domain 4..6 instead of a
            // value.
            term x = ranged(r.x), y = r.y ? r.y : ranged({{4, 6}});
            push_choicepoint();
            EXPECT_EQ(run(props("moved", {x, y, num(r.c)})), r.result);
            // Once a single value is left the variable is bound to that integer and has no domain
            // to read, so this case compares the integer itself.
            if (r.result && r.after.size() == 1 && r.after[0].first == r.after[0].second)
                EXPECT_EQ(deref(x), num(int32_t(r.after[0].first)));
            else if (r.result)
                EXPECT_EQ(domain(x), r.after);
            pop_choicepoint();
        }
}

// A computation without a value is not a failure: the run returns 1, the target keeps its domain,
// and the propagator stays suspended with status 2 instead of being finished.
TEST_F(FdMachine, GivingUpLeavesItSuspended) {
    // x in min(y) // min(z) .. sup: 0 // 0 has no value.
    install("quot", 3, 0,
            {ixterm({s("d", {num(1), num(2)}), s("d", {num(2), num(2)})}, 0,
                    {num(OP_MIN_1), num(OP_DIV_FLOOR_ARG), num(2), num(OP_TELL_FROM), num(0)})});
    term x = ranged({{-5, 5}});
    std::vector<term> ps = props("quot", {x, num(0), num(0)});
    EXPECT_EQ(run(ps), 1);
    EXPECT_EQ(status(ps[0]), num(2));
    EXPECT_EQ(domain(x), (intervals{{-5, 5}}));
}

TEST_F(FdMachine, UnionsAndCases) {
    // x in union over v in dom(y) of {v * 2}
    install("doubled", 2, 0,
            {ixterm({s("d", {num(1), num(1)})}, 0,
                    {num(OP_SET_1), num(OP_UNION_START), s("l", {num(11)}), num(OP_LOCAL), num(0), num(OP_MUL_C),
                     s("t", {num(0)}), num(OP_VALUE_SET), num(OP_UNION_NEXT), num(0), s("l", {num(3)}),
                     num(OP_TELL_IN), num(0)},
                    {num(2)})});
    // The loop body takes each v of 1..3, multiplies it by the literal 2 and adds the resulting
    // one-value set to the union: 2, 4 and 6. These are kept as three separate intervals, not as
    // the range 2..6.
    term x = ranged({{0, 20}});
    term y = ranged({{1, 3}});
    EXPECT_EQ(run(props("doubled", {x, y})), 1);
    EXPECT_EQ(domain(x), (intervals{{2, 2}, {4, 4}, {6, 6}}));
    term open = ranged({{0, 20}});
    term z = var();
    // z is given the domain inf..sup, whose size is FD_SUP. A union over its members cannot be
    // enumerated, so the propagator must give up: open keeps 0..20 and the status is 2.
    fd_get_attribute(w, z, FD_INF, FD_SUP, FD_SUP);
    std::vector<term> ps = props("doubled", {open, z});
    EXPECT_EQ(run(ps), 1);
    EXPECT_EQ(domain(open), (intervals{{0, 20}}));
    EXPECT_EQ(status(ps[0]), num(2));
    // case on the argument: 1 gives 5..5, a key missing gives [] (fails).
    term table = s("table", {list({s("-", {num(1), num(4)})})});
    install("cased", 2, 0,
            {ixterm({}, 0,
                    {num(OP_ARG_1), num(OP_CASE), s("h", {num(0)}), s("l", {num(8)}), num(OP_PUSH), s("t", {num(1)}),
                     num(OP_VALUE_SET), num(OP_RETURN), num(OP_TELL_IN), num(0)},
                    {table, num(5)})});
    // The table maps key 1 to position 4, where the literal 5 is pushed and made a set; OP_RETURN
    // then continues at l(8), the OP_TELL_IN, and c becomes 5.
    term c = ranged({{0, 9}});
    EXPECT_EQ(run(props("cased", {c, num(1)})), 1);
    EXPECT_EQ(deref(c), num(5));
    term d = ranged({{0, 9}});
    // Key 2 is not in the table, so the set told is empty and the run fails although d could still
    // take ten values.
    EXPECT_EQ(run(props("cased", {d, num(2)})), 0);
}

TEST_F(FdMachine, AsksDecideTheBoolean) {
    // Kind 1 with an ask instead of a tell: the code compares x with the literal range 1..5 and
    // reports the answer through b and End, without narrowing x.
    install("in15", 1, 1, {ixterm({s("d", {num(0), num(7)})}, 0,
                                  {num(OP_PUSH), s("t", {num(0)}), num(OP_PUSH), s("t", {num(1)}), num(OP_ASK_RANGE)},
                                  {num(1), num(5)})});
    // 2..3 lies wholly inside 1..5, so the answer is 1. 7..9 lies wholly outside, so it is 0. 4..9
    // has 4 and 5 inside and 6..9 outside, so nothing can be said yet and both b and End stay
    // unbound.
    struct row {
        intervals dom;
        int end;  // -1: still suspended
    } rows[] = {{{{2, 3}}, 1}, {{{7, 9}}, 0}, {{{4, 9}}, -1}};
    for (const row& r : rows) {
        term x = ranged(r.dom);
        term end = var(), b = var();
        // The Boolean is a variable with the domain 0..1 and size 2; an ask that is decided binds
        // it to 0 or 1.
        fd_get_attribute(w, b, num(0), num(1), num(2));
        std::vector<term> ps = props("in15", {x}, 1, end, b);
        EXPECT_EQ(run(ps), 1);
        if (r.end < 0) {
            EXPECT_TRUE(is_ref(deref(end)));
            EXPECT_TRUE(is_ref(deref(b)));
            EXPECT_EQ(status(ps[0]), num(2));
        } else {
            EXPECT_EQ(deref(end), num(r.end));
            EXPECT_EQ(deref(b), num(r.end));
        }
    }
    // The Boolean must take the value within its domain.
    term x = ranged({{2, 3}});
    // Here b may only be 0, yet 2..3 within 1..5 makes the answer 1, so telling the Boolean fails
    // and the whole run with it.
    term b = var();
    fd_get_attribute(w, b, num(0), num(0), num(1));
    EXPECT_EQ(run(props("in15", {x}, 1, var(), b)), 0);
}

// Narrowing the Boolean wakes the Boolean's own suspensions.
TEST_F(FdMachine, TheBooleansSuspensionsWake) {
    install("in15", 1, 1, {ixterm({s("d", {num(0), num(7)})}, 0,
                                  {num(OP_PUSH), s("t", {num(0)}), num(OP_PUSH), s("t", {num(1)}), num(OP_ASK_RANGE)},
                                  {num(1), num(5)})});
    install_plus();
    term b = ranged({{0, 1}});
    term y = ranged({{0, 9}});
    // y = b + 3 waits on b.
    std::vector<term> py = props("plus", {y, b, num(3)});
    // The first run narrows y to 3..4 from b in 0..1 and leaves the propagator suspended on b,
    // which the second part of the test depends on.
    EXPECT_EQ(run(py), 1);
    EXPECT_EQ(domain(y), (intervals{{3, 4}}));
    term x = ranged({{2, 3}});
    // x in 2..3 decides the ask and sets b to 1. Only if the suspended plus propagator is woken
    // does y go from 3..4 to 1 + 3 = 4.
    EXPECT_EQ(run(props("in15", {x}, 1, var(), b)), 1);
    EXPECT_EQ(deref(b), num(1));
    EXPECT_EQ(deref(y), num(4));
}

// Sets the argument registers by hand instead of using run, because the part of the agenda that is
// handed back in x[1] is what is being checked.
TEST_F(FdMachine, AgendaStopsAtTheHeapLimit) {
    install("in_range", 3, 0, {ixterm({}, 0, {num(OP_ARG_1), num(OP_ARG_2), num(OP_TELL_RANGE), num(0)})});
    term x = ranged({{0, 9}}), y = ranged({{0, 9}});
    term p1 = props("in_range", {x, num(1), num(5)})[0], p2 = props("in_range", {y, num(2), num(6)})[0];
    term t = var(), rest = var();
    w->x[0] = p1;
    w->x[1] = rest;
    w->x[2] = list({p2}, t);
    for (unsigned i = 3; i <= 8; i++) w->x[i] = var();
    ASSERT_EQ(fd_evaluate_indexical(w), 1);
    // With the limit untouched both propagators run in one call. The agenda is then used up, so
    // the rest is its open tail t itself.
    EXPECT_EQ(deref(rest), deref(t));
    EXPECT_EQ(domain(y), (intervals{{2, 6}}));
    term z = ranged({{0, 9}});
    // These propagators are built while the limit is still normal; only the call to the machine
    // runs under the changed one.
    term p3 = props("in_range", {z, num(3), num(4)})[0], p4 = props("in_range", {x, num(2), num(3)})[0];
    term t2 = var(), rest2 = var();
    w->x[0] = p3;
    w->x[1] = rest2;
    w->x[2] = list({p4}, t2);
    for (unsigned i = 3; i <= 8; i++) w->x[i] = var();
    // No heap address is below a limit of 0, so the machine finds the limit reached from the
    // start. It must still run the propagator it was given in x[0], then return success with the
    // others unrun. The old limit is put back before anything is checked.
    eaddr limit = w->heap_limit_active;
    w->heap_limit_active = 0;
    ASSERT_EQ(fd_evaluate_indexical(w), 1);
    w->heap_limit_active = limit;
    // p3 has run and z is 3..4. p4 would have cut x to 2..3, so x still at 1..5 from the first
    // call, with p4 at the head of the rest, shows it was handed back and not lost.
    EXPECT_EQ(domain(z), (intervals{{3, 4}}));
    EXPECT_EQ(domain(x), (intervals{{1, 5}}));
    term r = deref(rest2);
    ASSERT_TRUE(is_list(r));
    EXPECT_EQ(deref(cell_at(compound_addr(r))), p4);
}

// x = y + c over random domains: the fixpoint keeps every solution, and
// each bound is within the other's bounds shifted.
TEST_F(FdMachine, PlusAgainstBruteForce) {
    install_plus();
    // A fixed seed makes each execution draw the same domains, so a round number reported by a
    // failure can be reproduced.
    std::mt19937 rng(4104);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Draws one to three intervals within -8..8, in ascending order. The first start is at most
    // -4, so the result is never empty. The next start is at least hi + 2, which leaves out at
    // least one value: after an interval ending at -4 the next begins at -2 or later.
    auto random_domain = [&]() {
        intervals iv;
        int at = pick(-8, -4);
        while (at <= 8 && iv.size() < 3) {
            int hi = std::min(8, at + pick(0, 4));
            iv.push_back({at, hi});
            at = hi + 2 + pick(0, 3);
        }
        return iv;
    };
    auto members = [](const intervals& iv) {
        std::set<int64_t> m;
        for (auto [lo, hi] : iv)
            for (int64_t v = lo; v <= hi; v++) m.insert(v);
        return m;
    };
    for (int round = 0; round < 400; round++) {
        intervals dx = random_domain(), dy = random_domain();
        int c = pick(-4, 4);
        push_choicepoint();
        term x = ranged(dx), y = ranged(dy);
        std::set<int64_t> mx = members(dx), my = members(dy);
        // The reference answer: every pair (a, a - c) with both members in the starting domains.
        std::set<std::pair<int64_t, int64_t>> solutions;
        for (int64_t a : mx)
            if (my.count(a - c)) solutions.insert({a, a - c});
        int ok = run(props("plus", {x, y, num(c)}));
        if (!ok) {
            // The propagation may fail only when there is no solution at all.
            EXPECT_TRUE(solutions.empty());
        } else {
            // A variable narrowed to one value is bound to an integer, so the set is built from
            // that integer; otherwise it is built from the domain.
            std::set<int64_t> fx = is_small(deref(x)) ? std::set<int64_t>{small_value(deref(x))} : members(domain(x));
            std::set<int64_t> fy = is_small(deref(y)) ? std::set<int64_t>{small_value(deref(y))} : members(domain(y));
            // No value that takes part in a solution may have been removed. The reverse is not
            // demanded: propagation works on bounds, so a value inside x may stay although y has a
            // hole at its partner.
            for (auto [a, b] : solutions) {
                EXPECT_TRUE(fx.count(a)) << round;
                EXPECT_TRUE(fy.count(b)) << round;
            }
            // Taken together the four checks force equality: min(x) = min(y) + c and max(x) =
            // max(y) + c. If one propagator had not been woken after the other narrowed its
            // variable, one of them would not hold.
            EXPECT_GE(*fx.begin(), *fy.begin() + c);
            EXPECT_LE(*fx.rbegin(), *fy.rbegin() + c);
            EXPECT_GE(*fy.begin(), *fx.begin() - c);
            EXPECT_LE(*fy.rbegin(), *fx.rbegin() - c);
        }
        pop_choicepoint();
        w->eval_context = 0;
    }
}

// Code of the shapes the machine runs without its dispatch loop: over
// random domains, the run with the shape and the run through the loop
// (the shape bits cleared) end alike, in the domains, the end variable,
// the Boolean and the status.
TEST_F(FdMachine, ShapedCodeRunsAsTheLoopDoes) {
    // Builds the operand that refers to literal n of the row.
    auto t = [&](int n) { return s("t", {num(n)}); };
    // target is the argument that the code narrows or asks about, and the code of each row reads
    // only the other one of x and y. The dependency can therefore be chosen from target alone when
    // the row is installed.
    struct row {
        const char* name;
        int kind, target;
        std::vector<term> code;
        std::vector<term> lits;
    } rows[] = {
        {"up_to", 0, 0, {num(OP_MAX_1), num(OP_ARG_2), num(OP_ADD), num(OP_TELL_UP_TO), num(1)}, {}},
        {"from", 0, 1, {num(OP_MIN_0), num(OP_ARG_2), num(OP_SUB), num(OP_TELL_FROM), num(1)}, {}},
        {"from_plus_1", 1, 0,
         {num(OP_MIN_1), num(OP_ARG_2), num(OP_ADD), num(OP_PUSH), t(0), num(OP_ADD), num(OP_TELL_FROM), num(0)},
         {num(1)}},
        {"long_forms", 0, 0, {num(OP_MAX), num(1), num(OP_ARG), num(2), num(OP_ADD), num(OP_TELL_UP_TO), num(1)}, {}},
        {"plus", 0, 0,
         {num(OP_MIN_1), num(OP_ARG_2), num(OP_ADD), num(OP_MAX_1), num(OP_ARG_2), num(OP_ADD), num(OP_TELL_RANGE),
          num(1)}, {}},
        {"times", 0, 0,
         {num(OP_MIN_1), num(OP_MUL_ARG), num(2), num(OP_MAX_1), num(OP_MUL_ARG), num(2), num(OP_TELL_RANGE), num(1)}, {}},
        {"divided", 0, 1,
         {num(OP_MIN_0), num(OP_DIV_CEIL_ARG), num(2), num(OP_MAX_0), num(OP_DIV_FLOOR_ARG), num(2),
          num(OP_TELL_RANGE), num(1)}, {}},
        {"divided_c", 0, 1,
         {num(OP_MIN_0), num(OP_DIV_CEIL_C), t(0), num(OP_MAX_0), num(OP_DIV_FLOOR_C), t(0), num(OP_TELL_RANGE),
          num(0)},
         {num(2)}},
        {"ask_up_to", 3, 0, {num(OP_MIN_1), num(OP_ARG_2), num(OP_ADD), num(OP_ASK_UP_TO)}, {}},
        {"ask_from", 2, 0,
         {num(OP_MAX_1), num(OP_ARG_2), num(OP_ADD), num(OP_PUSH), t(0), num(OP_ADD), num(OP_ASK_FROM)},
         {num(1)}},
        {"ask_range", 3, 0,
         {num(OP_MIN_1), num(OP_MUL_C), t(0), num(OP_MAX_1), num(OP_ARG_2), num(OP_SUB), num(OP_ASK_RANGE)},
         {num(-1)}},
        {"not_value", 0, 0,
         {num(OP_MIN_1), num(OP_MAX_1), num(OP_IF_SAME), num(OP_ARG_2), num(OP_SHIFT_UP), num(OP_TELL_NOT_IN),
          num(0)}, {}},
        {"shifted", 0, 0, {num(OP_SET_1), num(OP_ARG_2), num(OP_SHIFT_UP), num(OP_TELL_IN), num(1)}, {}},
        {"shifted_c", 0, 1, {num(OP_SET_0), num(OP_PUSH), t(0), num(OP_SHIFT_DOWN), num(OP_TELL_IN), num(0)},
         {num(2)}},
        {"ask_shifted_out", 2, 0, {num(OP_SET_1), num(OP_ARG_2), num(OP_SHIFT_UP), num(OP_ASK_NOT_IN)}, {}},
        {"ask_moved_in", 3, 0,
         {num(OP_MIN_1), num(OP_MAX_1), num(OP_IF_SAME), num(OP_ARG_2), num(OP_SHIFT_DOWN), num(OP_ASK_IN)}, {}},
        {"not_value_c", 0, 0,
         {num(OP_MIN_1), num(OP_MAX_1), num(OP_IF_SAME), num(OP_PUSH), t(0), num(OP_SHIFT_DOWN),
          num(OP_TELL_NOT_IN), num(1)},
         {num(2)}},
    };
    std::mt19937 rng(4110);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto random_domain = [&]() {
        intervals iv;
        int at = pick(-8, 4);
        // About one domain in five is a single value. The rows with OP_IF_SAME do nothing until y
        // is fixed, so without this they would be tested almost only in giving up.
        if (pick(0, 4) == 0) return intervals{{at, at}};
        while (at <= 8 && iv.size() < 3) {
            int hi = std::min(8, at + pick(0, 5));
            iv.push_back({at, hi});
            at = hi + 2 + pick(0, 3);
        }
        return iv;
    };
    // Writes an integer as itself and a variable as its intervals, so that the results of two runs
    // on different variables can be compared as text.
    auto shown = [&](term v) {
        v = deref(v);
        if (!is_ref(v)) return std::to_string(small_value(v));
        std::string out;
        for (auto [lo, hi] : domain(v)) out += std::to_string(lo) + ".." + std::to_string(hi) + " ";
        return out;
    };
    // An unbound variable becomes "_", because the two runs use different variables and only
    // whether they are bound may count.
    auto bound_or_free = [&](term v) {
        v = deref(v);
        return is_ref(v) ? std::string("_") : std::to_string(small_value(v));
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        term dep_x = s("d", {num(0), num(6)}), dep_y = s("d", {num(1), num(6)});
        install(r.name, 3, r.kind, {ixterm({r.target ? dep_x : dep_y}, r.target, r.code, r.lits)});
        for (int round = 0; round < 150; round++) {
            // Domains and c are drawn once per round, outside the loop over the two runs, so both
            // start from equal inputs.
            intervals dx = random_domain(), dy = random_domain(), db = {{0, 1}};
            int c = pick(-3, 3);
            // Now and then the Boolean may be limited to 1, so that an ask whose answer is 0 has
            // to fail in both runs.
            if (pick(0, 9) == 0) db = {{pick(0, 1), 1}};
            std::string outcome[2];
            for (int shaped = 0; shaped < 2; shaped++) {
                push_choicepoint();
                term x = ranged(dx), y = ranged(dy), b = ranged(db), end = var();
                std::vector<term> ps = props(r.name, {x, y, num(c)}, r.kind, end, b);
                // The first argument of a propagator leads to the record of its indexical, whose
                // flags hold the shape in the bits from FD_FLAG_SHAPE_SHIFT upwards.
                indexical_record* rec = fd_record(QV_address_of_word(fd_arg(ps[0], 1)));
                uint32_t flags = rec->flags;
                // Without a recognised shape both runs would go through the loop and agree
                // trivially, so each row must have one.
                EXPECT_NE(flags >> FD_FLAG_SHAPE_SHIFT, 0u);
                // The mask keeps the bits below the shift and clears the shape, which sends this
                // run through the dispatch loop.
                if (!shaped) rec->flags &= (1u << FD_FLAG_SHAPE_SHIFT) - 1;
                int ok = run(ps);
                // The flags are put back right after the run, since the record belongs to the
                // installed definition and the second run needs the shape again.
                rec->flags = flags;
                outcome[shaped] = std::to_string(ok);
                // After a failure only the result 0 is compared; how far the domains were narrowed
                // before it may differ between the two ways.
                if (ok)
                    outcome[shaped] += " x " + shown(x) + " y " + shown(y) + " b " + bound_or_free(b) + " end " +
                                       bound_or_free(end) + " status " + shown(status(ps[0]));
                pop_choicepoint();
                w->eval_context = 0;
            }
            EXPECT_EQ(outcome[1], outcome[0]) << "round " << round << " c " << c;
        }
    }
}

// Which code has a shape: the forms the machine runs directly, and near
// misses that it leaves to the loop.
TEST_F(FdMachine, CodeShapes) {
    // In finished code a literal stands directly after OP_PUSH as a word. One is a small integer
    // and the other an atom: the rows accept the integer as an operand of a shape and refuse the
    // atom.
    const fd_word lit = fd_small(1), atom_word = FD_INF;
    // The near misses each break one condition: an operand missing at the end, no operation
    // between bound and tell, an atom as operand, bounds taken from two different arguments, or an
    // extra OP_COMPLEMENT.
    struct row {
        std::vector<fd_word> code;
        uint32_t shape;
    } rows[] = {
        {{OP_MAX_1, OP_ARG_2, OP_ADD, OP_TELL_UP_TO, 1}, FD_SHAPE_BOUND},
        {{OP_MAX_1, OP_ARG_2, OP_ADD, OP_TELL_UP_TO}, FD_SHAPE_NONE},  // the flag missing
        {{OP_MAX_1, OP_ARG_2, OP_TELL_UP_TO, 1}, FD_SHAPE_NONE},       // no operation on the argument
        {{OP_MAX_1, OP_PUSH, atom_word, OP_ADD, OP_TELL_UP_TO, 1}, FD_SHAPE_NONE},
        {{OP_MIN, 4, OP_PUSH, lit, OP_SUB, OP_ASK_FROM}, FD_SHAPE_BOUND},
        {{OP_MIN_1, OP_MUL_ARG, 2, OP_MAX_1, OP_MUL_ARG, 2, OP_TELL_RANGE, 1}, FD_SHAPE_BOUND},
        {{OP_MIN_1, OP_MAX_1, OP_TELL_UP_TO, 1}, FD_SHAPE_NONE},
        {{OP_SET_1, OP_ARG_2, OP_SHIFT_UP, OP_TELL_IN, 1}, FD_SHAPE_SHIFTED},
        {{OP_SET, 3, OP_PUSH, lit, OP_SHIFT_DOWN, OP_ASK_NOT_IN}, FD_SHAPE_SHIFTED},
        {{OP_SET_1, OP_ARG_2, OP_SHIFT_UP, OP_TELL_NOT_IN, 1}, FD_SHAPE_NONE},
        {{OP_SET_1, OP_ARG_2, OP_SHIFT_UP, OP_TELL_IN}, FD_SHAPE_NONE},
        {{OP_MIN_1, OP_MAX_1, OP_IF_SAME, OP_ARG_2, OP_SHIFT_UP, OP_TELL_NOT_IN, 0}, FD_SHAPE_MOVED},
        {{OP_MIN_1, OP_MAX_2, OP_IF_SAME, OP_ARG_2, OP_SHIFT_UP, OP_TELL_NOT_IN, 0}, FD_SHAPE_NONE},
        {{OP_MIN_1, OP_MAX_1, OP_IF_SAME, OP_ARG_2, OP_SHIFT_UP, OP_COMPLEMENT, OP_TELL_IN, 0}, FD_SHAPE_NONE},
        {{OP_MIN_1, OP_MAX_1, OP_IF_SAME, OP_ARG_2, OP_SHIFT_UP, OP_TELL_NOT_IN}, FD_SHAPE_NONE},
        {{OP_MIN_1, OP_MAX_1, OP_IF_SAME, OP_ARG_2, OP_SHIFT_DOWN, OP_ASK_IN}, FD_SHAPE_MOVED},
    };
    // The length is passed with the code because some rows are the start of an accepted form and
    // differ from it only in lacking the last word.
    for (const row& r : rows) EXPECT_EQ(fd_code_shape(r.code.data(), uint32_t(r.code.size())), r.shape);
}

}  // namespace
