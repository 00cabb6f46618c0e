// The resource's domain built-ins and variable predicates, called as the
// emulator calls them: argument registers in, success or failure out,
// results read back as text. Each table row is a call and the answer it
// must give; malformed inputs fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_table.h"
#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/attributes.h"
#include "engine/modules.h"
#include "engine/scratch_area.h"
#include "engine/space.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "resources/fincon/fd_builtins.h"
#include "tests/resources/fincon_engine_fixture.h"


namespace {


class FdBuiltins : public FdEngine {
protected:


    // Lists are printed as raw pairs without the usual shortening, because an interval [1|3] has a
    // number as its tail. The set 1..3 thus reads [[1|3]|[]], and the expected texts below depend
    // on that form.
    std::string show(term t) {
        t = deref(t);
        if (is_ref(t)) return "_";
        if (is_small(t)) return std::to_string(small_value(t));
        if (is_list(t)) {
            std::string s = "[" + show(cell_at(compound_addr(t))) + "|" + show(cell_at(compound_addr(t) + 4)) + "]";
            return s;
        }
        if (is_struct(t)) {
            // The first word of a compound is its functor, and argument i follows at 4 * i bytes.
            term f = cell_at(compound_addr(t));
            std::string s = std::string(atom_text(f)) + "(";
            for (unsigned i = 1; i <= functor_arity(f); i++)
                s += (i > 1 ? "," : "") + show(cell_at(compound_addr(t) + 4 * i));
            return s + ")";
        }
        return atom_text(t);
    }
    // [[1|3],[5|9]] written as the cells are.
    term set(std::initializer_list<std::pair<term, term>> iv) {
        std::vector<term> cells;
        for (auto [lo, hi] : iv) cells.push_back(list({lo}, hi));
        term l = ATOM_NIL;
        // The list is built from its end, since each cell needs its tail first. No input gives the
        // empty set []. The order and bounds of the intervals are not checked, which lets the
        // tables build malformed sets too.
        for (size_t i = cells.size(); i-- > 0;) l = list({cells[i]}, l);
        return l;
    }
    term inf() { return atom("inf"); }
    term sup() { return atom("sup"); }
};

TEST_F(FdBuiltins, SetBuiltins) {
    struct row {
        const char* name;
        std::vector<term> args;
        // The text is compared with the last argument, so a row that expects success must end with
        // its output variable.
        const char* answer;  // the last argument, or null for failure
    };
    // This variable stays unbound and stands where a set is expected, to show that an unknown set
    // fails.
    term r = var();
    // The infinities are bounds and not values, so inf..inf and sup..sup are empty. A set keeps
    // its intervals apart: $fd_cons takes 1..3 before 5..9 but refuses 1..4, which touches it,
    // while a union or insertion joins touching parts. $fd_dom_intersect answers 1 for an empty
    // first set, 2 for one inside the second and 3 for one reaching beyond it. The malformed rows
    // cover reversed and touching intervals, an infinite end in the middle, and cells, tails or
    // bounds of the wrong type.
    std::vector<row> rows = {
        {"$fd_range", {num(1), num(0), var()}, "[]"},
        {"$fd_range", {inf(), sup(), var()}, "[[inf|sup]|[]]"},
        {"$fd_range", {sup(), sup(), var()}, "[]"},
        {"$fd_range", {inf(), inf(), var()}, "[]"},
        {"$fd_range", {num(2), num(5), var()}, "[[2|5]|[]]"},
        {"$fd_range", {var(), num(3), var()}, nullptr},
        {"$fd_range", {atom("a"), num(3), var()}, nullptr},
        {"$fd_cons", {num(1), num(3), set({{num(5), num(9)}}), var()}, "[[1|3]|[[5|9]|[]]]"},
        {"$fd_cons", {num(1), num(4), set({{num(5), num(9)}}), var()}, nullptr},
        {"$fd_cons", {num(3), num(1), ATOM_NIL, var()}, nullptr},
        {"$fd_cons", {inf(), num(1), ATOM_NIL, var()}, "[[inf|1]|[]]"},
        {"$fd_dom_complement", {set({{num(0), sup()}}), var()}, "[[inf|-1]|[]]"},
        {"$fd_dom_union", {set({{num(1), num(2)}}), set({{num(3), num(5)}}), var()}, "[[1|5]|[]]"},
        {"$fd_dom_intersection", {set({{num(1), num(9)}}), set({{num(3), num(5)}, {num(8), sup()}}), var()},
         "[[3|5]|[[8|9]|[]]]"},
        {"$fd_dom_subtract", {set({{num(1), num(9)}}), set({{num(3), num(5)}}), var()}, "[[1|2]|[[6|9]|[]]]"},
        {"$fd_dom_insert", {set({{num(1), num(3)}, {num(5), num(7)}}), num(4), var()}, "[[1|7]|[]]"},
        {"$fd_dom_delete", {set({{num(1), num(7)}}), num(4), var()}, "[[1|3]|[[5|7]|[]]]"},
        {"$fd_dom_intersect", {ATOM_NIL, set({{num(1), num(5)}}), var()}, "1"},
        {"$fd_dom_intersect", {set({{num(2), num(3)}}), set({{num(1), num(5)}}), var()}, "2"},
        {"$fd_dom_intersect", {set({{num(1), num(5)}}), set({{num(2), num(3)}}), var()}, "3"},
        // Malformed sets fail.
        {"$fd_dom_union", {set({{num(3), num(1)}}), ATOM_NIL, var()}, nullptr},
        {"$fd_dom_union", {set({{num(1), num(2)}, {num(3), num(4)}}), ATOM_NIL, var()}, nullptr},
        {"$fd_dom_union", {list({atom("a")}), ATOM_NIL, var()}, nullptr},
        {"$fd_dom_union", {list({list({num(1)}, num(2))}, atom("foo")), ATOM_NIL, var()}, nullptr},
        {"$fd_dom_union", {set({{inf(), num(2)}, {inf(), num(5)}}), ATOM_NIL, var()}, nullptr},
        {"$fd_dom_union", {set({{num(1), sup()}, {num(9), num(9)}}), ATOM_NIL, var()}, nullptr},
        {"$fd_dom_union", {set({{num(1), atom("a")}}), ATOM_NIL, var()}, nullptr},
        {"$fd_dom_union", {r, ATOM_NIL, var()}, nullptr},
        {"$fd_dom_contains", {r, num(1)}, nullptr},
    };
    for (const row& c : rows) {
        int got = call(c.name, c.args);
        std::string where = std::string(c.name) + " " + show(c.args[0]);
        // A failed call promises nothing about its output, so only the return code is checked.
        if (!c.answer) {
            EXPECT_EQ(got, 0) << where;
            continue;
        }
        EXPECT_EQ(got, 1) << where;
        EXPECT_EQ(show(c.args.back()), c.answer) << where;
        w->eval_context = 0;
    }
    // This predicate only tests membership and has no output argument, so it does not fit the
    // successful rows above. The value 4 falls in the gap between two intervals.
    EXPECT_EQ(call("$fd_dom_contains", {set({{num(1), num(3)}, {num(5), num(7)}}), num(6)}), 1);
    EXPECT_EQ(call("$fd_dom_contains", {set({{num(1), num(3)}, {num(5), num(7)}}), num(4)}), 0);
    EXPECT_EQ(call("$fd_dom_contains", {ATOM_NIL, num(4)}), 0);
}

// A set whose cells hold references (built before its bounds were known)
// reads as its values.
TEST_F(FdBuiltins, SetsThroughReferences) {
    term lo = var(), tail = var();
    term s = list({list({lo}, num(5))}, tail);
    // Binding after the list is built leaves references inside the cells, where other tests have
    // plain values. A reader that skipped the dereference would take the bound or the tail for
    // something malformed.
    unify_terms(lo, num(1));
    unify_terms(tail, ATOM_NIL);
    term out = var();
    EXPECT_EQ(call("$fd_dom_union", {s, set({{num(7), num(8)}}), out}), 1);
    // The value 6 is in neither set, so the two intervals stay separate.
    EXPECT_EQ(show(out), "[[1|5]|[[7|8]|[]]]");
}

TEST_F(FdBuiltins, ComplementLeavingTheRangeRaises) {
    term out = var();
    // The complement would have to end its lower part at FD_SMALL_MIN - 1, which is no small
    // integer. The second call needs FD_SMALL_MAX + 1 in the same way.
    EXPECT_EQ(call("$fd_dom_complement", {set({{num(FD_SMALL_MIN), num(0)}}), out}), 0);
    EXPECT_TRUE(fd_test_thrown);
    // The flag has to be cleared here, or the second check would pass on the first call's raise.
    fd_test_thrown = false;
    EXPECT_EQ(call("$fd_dom_complement", {set({{num(0), num(FD_SMALL_MAX)}}), var()}), 0);
    EXPECT_TRUE(fd_test_thrown);
}

TEST_F(FdBuiltins, CheckArguments) {
    term m = var(), a = var();
    // A goal without arguments comes back unchanged in both outputs.
    EXPECT_EQ(call("$fd_check_arguments", {atom("foo"), m, a}), 1);
    EXPECT_EQ(show(m), "foo");
    EXPECT_EQ(show(a), "foo");
    term x = var();
    // Both outputs were bound to foo by the first call, so the next one needs fresh variables.
    m = var(), a = var();
    EXPECT_EQ(call("$fd_check_arguments", {s("c", {x, num(3)}), m, a}), 1);
    // Each argument is replaced by its domain mutable. An integer counts as a domain of one value:
    // the set 3..3, minimum 3, maximum 3 and size 1.
    EXPECT_EQ(show(m), "c($mutable(dom([[inf|sup]|[]],inf,sup,sup),0),$mutable(dom([[3|3]|[]],3,3,1),0))");
    EXPECT_EQ(show(a).substr(0, 6), "c(v(1,");
    EXPECT_NE(show(a).find("[](1,0,$mutable(dom([[3|3]|[]],3,3,1),0))"), std::string::npos);
    // An argument must be a variable or an integer, and one atom among them fails the whole call.
    EXPECT_EQ(call("$fd_check_arguments", {s("c", {var(), atom("a")}), var(), var()}), 0);
}

TEST_F(FdBuiltins, StatisticsReadAndReset) {
    term v = var();
    EXPECT_EQ(call("$fd_statistics", {num(7), v}), 1);
    EXPECT_EQ(show(v), "0");
    call("$fd_global_created", {});
    call("$fd_global_created", {});
    v = var();
    // Reading a counter also sets it back to 0, which the second read confirms.
    EXPECT_EQ(call("$fd_statistics", {num(FD_STAT_CONSTRAINTS), v}), 1);
    EXPECT_EQ(show(v), "2");
    v = var();
    EXPECT_EQ(call("$fd_statistics", {num(FD_STAT_CONSTRAINTS), v}), 1);
    EXPECT_EQ(show(v), "0");
    // A status of 0 makes the call fail and counts as a failure. The status 1 and an unbound one
    // both succeed, so the three calls give three runs and one failure.
    EXPECT_EQ(call("$fd_global_told", {num(0), var()}), 0);
    EXPECT_EQ(call("$fd_global_told", {num(1), var()}), 1);
    EXPECT_EQ(call("$fd_global_told", {var(), var()}), 1);
    v = var();
    call("$fd_statistics", {num(FD_STAT_RUNS), v});
    EXPECT_EQ(show(v), "3");
    v = var();
    call("$fd_statistics", {num(FD_STAT_FAILURES), v});
    EXPECT_EQ(show(v), "1");
}

TEST_F(FdBuiltins, MarkedDomainsChangedSinceAChoicepoint) {
    term x = var(), y = var();
    term m = var();
    ASSERT_EQ(call("$fd_check_arguments", {s("c", {x, y}), m, var()}), 1);
    // The first argument of the goal of mutables is the domain mutable of x, one word past the
    // functor.
    term mx = deref(cell_at(compound_addr(deref(m)) + 4));
    ASSERT_EQ(call("$fd_mark_variable", {mx, num(7)}), 1);
    // The choicepoint must exist before the pruning, because the question asked is which marked
    // domains changed since it was made.
    push_choicepoint();
    // The level is the distance of the newest choicepoint from the tagged end of the choice stack.
    term level = w->choice_end_tagged - w->b;
    term ax = fd_get_attribute(w, x, 0, 0, 0), ay = fd_get_attribute(w, y, 0, 0, 0);
    fd_prune_intersect_interval(w, ax, x, num(1), num(5), 0);
    fd_prune_intersect_interval(w, ay, y, num(1), num(5), 0);  // unmarked: not listed
    term list = var();
    EXPECT_EQ(call("$fd_trailed_mutables", {level, list}), 1);
    // Each entry pairs the mark with the domain as it is now, here 7 with 1..5.
    EXPECT_EQ(show(list), "[-(7,[[1|5]|[]])|[]]");
    // A level naming no choicepoint of the stack (one below the newest).
    EXPECT_EQ(call("$fd_trailed_mutables", {w->choice_end_tagged - (w->b - 64), var()}), 0);
    EXPECT_EQ(call("$fd_mark_variable", {atom("a"), num(1)}), 0);
}

TEST_F(FdBuiltins, LinkAndSingleton) {
    term x = var(), y = var();
    term goal = s("g", {x, y});
    // The list says which kind of change in which variable concerns the goal. The integer inside
    // val(3) is accepted although there is no variable to attach anything to.
    EXPECT_EQ(call("$fd_link", {list({s("min", {x}), s("dom", {y}), s("val", {num(3)})}), goal}), 1);
    term lx = fd_attr_lists(fd_get_attribute(w, x, 0, 0, 0));
    // For x the goal sits only in the list that min selects. The dom entry names y, so it leaves
    // nothing here, although both variables occur in the goal.
    EXPECT_EQ(show(lx), "lists(1,2,[],[g(_,_)|[]],[],[],[])");
    EXPECT_EQ(call("$fd_link", {list({atom("nonsense")}), goal}), 0);
    term m = var();
    ASSERT_EQ(call("$fd_check_arguments", {s("c", {x}), m, var()}), 1);
    term mx = deref(cell_at(compound_addr(deref(m)) + 4));
    EXPECT_EQ(call("$fd_set_singleton", {num(4), mx}), 1);
    EXPECT_EQ(show(mx), "$mutable(dom([[4|4]|[]],4,4,1),0)");
    // The domain is already down to 4, so 5 is not a member and the call fails.
    EXPECT_EQ(call("$fd_set_singleton", {num(5), mx}), 0);
}

}  // namespace
