// The built-in predicate table: its rows, their definition in module
// prolog, the boot loop's direct call, and the flag built-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <span>
#include <string>

#include "builtins/flag_builtins.h"
#include "engine/flags.h"
#include "engine/atoms.h"
#include "builtins/builtin_table.h"
#include "engine/gc.h"
#include "engine/errors.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/startup.h"
#include "tests/support/engine_fixture.h"

namespace {

// Checks the built-in predicate table first as plain data, then as definitions made from it, and
// last the flag built-ins as functions. The definition tests load the table into module prolog and
// compare each record and special_preds slot with its row; others run goals through
// call_c_builtin. Built-ins take their arguments from w->x and return 1 for success or 0 for
// failure. Flags and collector settings are global, so the tests that change them put values back
// afterwards.
std::string row_name(const builtin_row& r) { return std::string(r.name) + "/" + std::to_string(builtin_arity(r)); }

TEST(BuiltinTable, RowsByKind) {
    // Counts rows by kind, with the kind as index.
    unsigned by_kind[32] = {};
    std::set<std::string> names;
    for (const builtin_row& r : std::span(builtin_table, builtin_count)) {
        by_kind[builtin_kind(r)]++;
        // insert() reports false for a name and arity already present, so a duplicate row is
        // caught with its name. The same name with another arity is a different predicate.
        EXPECT_TRUE(names.insert(row_name(r)).second) << row_name(r) << " appears twice";
        // Only native rows may carry a function. The reverse is not demanded: a native row may
        // have a null one.
        if (builtin_kind(r) != KIND_NATIVE) {
            EXPECT_EQ(r.fn, nullptr) << row_name(r);
        }
        // The word of a row uses its low 17 bits only; anything above them fails here.
        EXPECT_EQ(r.word >> 17, 0u) << row_name(r);
    }
    // These totals are exact, so adding, removing or changing the kind of a row means updating
    // them.
    EXPECT_EQ(by_kind[KIND_NATIVE], 207u);
    EXPECT_EQ(by_kind[KIND_UNDEFINED], 13u);
    EXPECT_EQ(by_kind[KIND_FAIL], 2u);
    // Each remaining kind in this range belongs to a single row. KIND_FAIL is left out because it
    // has two, counted above.
    for (unsigned k = KIND_APPLY; k <= KIND_RESTORE; k++)
        if (k != KIND_FAIL) {
            EXPECT_EQ(by_kind[k], 1u) << "kind " << k;
        }
    EXPECT_STREQ(builtin_table[0].name, "$atom_mode");
    EXPECT_STREQ(builtin_table[builtin_count - 1].name, "$user_event");
}

TEST(BuiltinTable, SpecialRowsInTheOrderOfTheSpecialArray) {
    // The position in this list is the slot in special_preds: "$cerror/3" is the 24th name and so
    // slot 23. Moving a special row past another in the table changes which predicate a slot
    // means.
    const char* expected[SPECIAL_PRED_COUNT] = {
        "get/1", "get/2", "get0/1", "get0/2", "$skip/1", "$skip/2", "$read_token/5", "$zap_chpt/1",
        "true/0", "fail/0", "metacall/4", "undefined_goal/2", "solve_fd_constraint/2",
        "interpret_compiled_goal/3", "reboot/1", "debug_goal/2", "unify_cva/2", "call_goals/1",
        "slow_apply/3", "call_module/2", "$nodebug_call/2", "undefined_native/2", "$resume/5",
        "$cerror/3", "raise_exception/1", "$dummy/0", "control_c_handler/0", "$user_event/0"};
    unsigned n = 0;
    for (const builtin_row& r : std::span(builtin_table, builtin_count))
        if (builtin_special(r)) {
            // Stops the test before expected is read past its end if the table has too many
            // special rows.
            ASSERT_LT(n, unsigned(SPECIAL_PRED_COUNT));
            EXPECT_EQ(row_name(r), expected[n]) << "special " << n;
            n++;
        }
    EXPECT_EQ(n, unsigned(SPECIAL_PRED_COUNT));
}

// The definitions live in module prolog, which survives every test.
class BuiltinDefinitions : public EngineFixture {
protected:
    // The order matters: the base fixture comes first, and the modules must exist before
    // predicates are defined in prolog.
    void SetUp() override {
        EngineFixture::SetUp();
        init_modules();
        define_builtin_predicates(builtin_table, builtin_count);
    }
    definition* lookup(const char* name, unsigned arity) {
        return module_predicate(prolog_module, intern_atom(name), arity, false);
    }
};

TEST_F(BuiltinDefinitions, EveryRowIsDefinedWithItsKind) {
    unsigned special = 0;
    for (const builtin_row& r : std::span(builtin_table, builtin_count)) {
        definition* d = lookup(r.name, builtin_arity(r));
        ASSERT_NE(d, nullptr) << row_name(r);
        EXPECT_EQ(d->kind, builtin_kind(r)) << row_name(r);
        // The entry code of a freshly defined built-in is its kind number.
        EXPECT_EQ(d->entry_code, builtin_kind(r)) << row_name(r);
        if (builtin_kind(r) == KIND_NATIVE) {
            // For a linked native clause_info is the handle of its function. Without a function it
            // must still be non-zero, since a stub that raises an error stands there.
            if (r.fn) EXPECT_EQ(d->clause_info, fn_handle_of(r.fn)) << row_name(r);
            else EXPECT_NE(d->clause_info, 0u) << row_name(r);
        }
        if (builtin_special(r)) {
            // special_preds holds record addresses in row order, so the counter moves on only at
            // special rows.
            EXPECT_EQ(special_preds[special++], space_addr(d)) << row_name(r);
        }
    }
    EXPECT_EQ(special_pred_count, unsigned(SPECIAL_PRED_COUNT));
    // $vorn/1 and $fastcode/1 share one function that fails.
    EXPECT_EQ(lookup("$vorn", 1)->clause_info, lookup("$fastcode", 1)->clause_info);
}

TEST_F(BuiltinDefinitions, DefiningAgainKeepsTheRecords) {
    // A second definition must reuse the existing records, because special_preds and other holders
    // keep their addresses. The count must also start afresh: 28 special rows stay 28 and do not
    // become 56.
    definition* before = lookup("$version", 1);
    eaddr cerror = special_preds[SP_CERROR_3];
    define_builtin_predicates(builtin_table, builtin_count);
    EXPECT_EQ(lookup("$version", 1), before);
    EXPECT_EQ(special_preds[SP_CERROR_3], cerror);
    EXPECT_EQ(special_pred_count, unsigned(SPECIAL_PRED_COUNT));
}

// A native row whose function is not linked in raises an error for its
// own goal that says it is not available, never failing quietly: each such
// row names itself, and defining the table again keeps the same stubs.
TEST_F(BuiltinDefinitions, UnlinkedNativesRaiseNotAvailable) {
    std::vector<const builtin_row*> unlinked;
    for (const builtin_row& r : std::span(builtin_table, builtin_count))
        if (builtin_kind(r) == KIND_NATIVE && !r.fn) unlinked.push_back(&r);
    // With no such row there is nothing to check, so the test is reported as skipped and not as
    // passed.
    if (unlinked.empty()) GTEST_SKIP() << "every native is linked in";
    std::vector<eaddr> handles;
    for (const builtin_row* r : unlinked) {
        definition* d = lookup(r->name, builtin_arity(*r));
        // Fresh variables fill the argument registers, so the goal built for the error has valid
        // terms as its arguments.
        for (unsigned i = 0; i < builtin_arity(*r); i++) w->x[i] = var();
        // Reset for every row; otherwise the code left by the previous row would satisfy the check
        // below.
        error_state.code = -1;
        EXPECT_EQ(fn_from_handle<int(worker*)>(d->clause_info)(w), 0) << row_name(*r);
        EXPECT_EQ(error_state.code, ERR_NOT_AVAILABLE) << row_name(*r);
        // After the call x[0] holds the goal that raised the error. A goal without arguments is a
        // bare atom, so name and arity are taken differently for the two shapes.
        term goal = deref(w->x[0]);
        term name = is_struct(goal) ? functor_name(struct_functor(goal)) : goal;
        EXPECT_EQ(name, atom(r->name)) << row_name(*r);
        EXPECT_EQ(is_struct(goal) ? functor_arity(struct_functor(goal)) : 0u, builtin_arity(*r)) << row_name(*r);
        handles.push_back(d->clause_info);
    }
    // The handles gathered above must come back unchanged, which shows that a second definition
    // makes no new stubs.
    define_builtin_predicates(builtin_table, builtin_count);
    for (size_t k = 0; k < unlinked.size(); k++)
        EXPECT_EQ(lookup(unlinked[k]->name, builtin_arity(*unlinked[k]))->clause_info, handles[k]);
}

TEST_F(BuiltinDefinitions, BootLoopCallsOnlyNatives) {
    // Both flags are global and the cases below change them, so their values are kept for the end
    // of the test.
    term saved_leash = flag_leash_mode, saved_unknown = flag_unknown;
    flag_leash_mode = num(31);
    flag_unknown = atom("error");
    term old = var();
    // Only a native that succeeds gives 1. A native that fails, a predicate of another kind, an
    // unknown name and a term that is no goal all give 0 alike.
    struct Case {
        const char* what;
        term goal;
        int result;
    } cases[] = {
        {"a native with arguments", s("$leash_mode", {old, num(7)}), 1},
        {"a failing native", s("$unknown", {var(), atom("warning")}), 0},
        {"an emulator predicate", atom("true"), 0},
        {"a predicate the boot file defines", s("reboot", {num(3)}), 0},
        {"no such predicate", s("no_such_builtin", {num(1)}), 0},
        {"not a goal", num(12), 0},
        {"a clause", s(":-", {atom("a"), atom("true")}), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(call_c_builtin(w, c.goal), c.result) << c.what;
    // The first case returned the old value 31 and stored 7, so its arguments did reach the
    // function. The rejected "warning" left flag_unknown as it was.
    EXPECT_EQ(deref(old), num(31));
    EXPECT_EQ(flag_leash_mode, num(7));
    EXPECT_EQ(flag_unknown, atom("error"));
    // EXPECT failures do not leave the test, so the flags are restored even when a case above
    // fails.
    flag_leash_mode = saved_leash;
    flag_unknown = saved_unknown;
}

TEST_F(BuiltinDefinitions, BootLoopFollowsAReferenceToTheGoal) {
    term goal = var();
    // The goal is stored in the variable's own cell, so call_c_builtin is handed a reference and
    // must follow it to find the structure.
    cell_at(ref_addr(goal)) = s("$version", {num(BOOT_VERSION)});
    EXPECT_EQ(call_c_builtin(w, goal), 1);
}

// Flag built-ins, on saved and restored cells.
class FlagBuiltins : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        init_flag_cells();
        reset_flag_cells();
        // The collector reads these plain variables, not the flag cells, and some built-ins here
        // change them, so they are saved separately.
        saved_gc_enabled = gc_enabled;
        saved_margin = gc_margin_kb;
    }
    void TearDown() override {
        // The cells are reset first and the saved collector settings written last, so the saved
        // values are the ones that remain.
        init_flag_cells();
        reset_flag_cells();
        gc_enabled = saved_gc_enabled;
        gc_margin_kb = saved_margin;
        EngineFixture::TearDown();
    }
    // Loads the two argument registers as a caller would. One-argument built-ins are called
    // without b, which leaves 0 in x[1].
    int call(int (*fn)(worker*), term a, term b = 0) {
        w->x[0] = a;
        w->x[1] = b;
        return fn(w);
    }
    bool saved_gc_enabled = true;
    int32_t saved_margin = 0;
};

TEST_F(FlagBuiltins, SwapUnifiesOldAndStoresNew) {
    struct Case {
        const char* what;
        int (*fn)(worker*);
        term* cell;
        // start is the value the cell has after reset_flag_cells, and fresh_new is another value
        // the built-in accepts.
        term start, fresh_new;
    } cases[] = {
        {"$syntax", bip_syntax, &flag_syntax, atom("error"), atom("quiet")},
        {"$leash_mode", bip_leash_mode, &flag_leash_mode, num(31), num(5)},
        {"$spypoint_leash", bip_spypoint_leash, &flag_spypoint_leash, atom("on"), atom("off")},
        {"$escape_flag", bip_escape_flag, &flag_escape, atom("on"), atom("off")},
        {"$ferror_flag", bip_ferror_flag, &flag_ferror, atom("on"), atom("off")},
        {"$single_var_flag", bip_single_var_flag, &flag_single_var, atom("on"), atom("off")},
        {"$multiple_flag", bip_multiple_flag, &flag_multiple, atom("on"), atom("off")},
        {"$debugger_global", bip_debugger_global, &flag_debugger_global, atom("off"), atom("trace")},
        {"$debugger_local", bip_debugger_local, &w->debug_mode, atom("off"), atom("trace")},
        {"$debugger_local_cond", bip_debugger_local_cond, &flag_debugger_local_cond, atom("on"), atom("off")},
        {"$gc_trace", bip_gc_trace, &flag_gc_trace, atom("off"), atom("verbose")},
        {"$gc_margin", bip_gc_margin, &flag_gc_margin, num(500), num(64)},
        {"$compiling", bip_compiling, &flag_compiling, atom("compactcode"), atom("profiledcode")},
        {"$unknown", bip_unknown, &flag_unknown, atom("error"), atom("fail")},
    };
    for (const Case& c : cases) {
        // Stays unbound through the failing calls, as only the successful swap is given it. It
        // must then hold the start value.
        term old = var();
        // A bound Old that differs fails and keeps the cell.
        EXPECT_EQ(call(c.fn, atom("no_such_value"), c.fresh_new), 0) << c.what;
        EXPECT_EQ(*c.cell, c.start) << c.what;
        // New must be a constant.
        EXPECT_EQ(call(c.fn, var(), var()), 0) << c.what;
        // A compound is refused like an unbound New, and in both cases the cell must still hold
        // its start value.
        EXPECT_EQ(call(c.fn, var(), s("f", {num(1)})), 0) << c.what;
        EXPECT_EQ(*c.cell, c.start) << c.what;
        ASSERT_EQ(call(c.fn, old, c.fresh_new), 1) << c.what;
        EXPECT_EQ(deref(old), c.start) << c.what;
        EXPECT_EQ(*c.cell, c.fresh_new) << c.what;
        // A bound Old equal to the cell passes.
        EXPECT_EQ(call(c.fn, c.fresh_new, c.start), 1) << c.what;
        EXPECT_EQ(*c.cell, c.start) << c.what;
    }
}

TEST_F(FlagBuiltins, AcceptedValuesOfUnknownAndCompiling) {
    struct Case {
        int (*fn)(worker*);
        term* cell;
        const char* value;
        int result;
    } cases[] = {
        {bip_unknown, &flag_unknown, "warning", 0}, {bip_unknown, &flag_unknown, "trace", 1},
        {bip_unknown, &flag_unknown, "fail", 1},     {bip_unknown, &flag_unknown, "error", 1},
        {bip_compiling, &flag_compiling, "fastcode", 0}, {bip_compiling, &flag_compiling, "debugcode", 1},
        {bip_compiling, &flag_compiling, "profiledcode", 1}, {bip_compiling, &flag_compiling, "compactcode", 1},
    };
    for (const Case& c : cases) {
        // Read before the call, because a refused value such as "warning" must leave the cell
        // exactly as it was.
        term before = *c.cell;
        EXPECT_EQ(call(c.fn, var(), atom(c.value)), c.result) << c.value;
        EXPECT_EQ(*c.cell, c.result ? atom(c.value) : before) << c.value;
    }
}

// The second argument is added to the level, not stored. Two calls with 1 return the old levels 0
// and 1 and leave 2, and adding -2 brings it back to 0.
TEST_F(FlagBuiltins, BreaklevelAddsAndResetClearsIt) {
    term first = var(), second = var();
    ASSERT_EQ(call(bip_breaklevel, first, num(1)), 1);
    ASSERT_EQ(call(bip_breaklevel, second, num(1)), 1);
    EXPECT_EQ(deref(first), num(0));
    EXPECT_EQ(deref(second), num(1));
    EXPECT_EQ(call(bip_breaklevel, var(), num(-2)), 1);
    EXPECT_EQ(flag_breaklevel, num(0));
    EXPECT_EQ(call(bip_breaklevel, var(), atom("one")), 0);
    // From level 0 this reaches exactly SMALL_MAX, which is still allowed. One more would not fit
    // a small integer, so the next call fails.
    EXPECT_EQ(call(bip_breaklevel, var(), num(SMALL_MAX)), 1);
    EXPECT_EQ(call(bip_breaklevel, var(), num(1)), 0) << "the level stays a small integer";
    reset_flag_cells();
    EXPECT_EQ(flag_breaklevel, num(0));
}

TEST_F(FlagBuiltins, CondDebuggerLocalObeysItsSwitch) {
    term x = var();
    // With the switch off the call still succeeds and returns the current mode, but the new mode
    // is not stored.
    flag_debugger_local_cond = atom("off");
    EXPECT_EQ(call(bip_cond_debugger_local, x, atom("trace")), 1);
    EXPECT_EQ(deref(x), atom("off"));
    EXPECT_EQ(w->debug_mode, atom("off"));
    flag_debugger_local_cond = atom("on");
    EXPECT_EQ(call(bip_cond_debugger_local, var(), atom("trace")), 1);
    EXPECT_EQ(w->debug_mode, atom("trace"));
    // The mode is now "trace", so a bound Old of "off" does not unify and the call fails.
    EXPECT_EQ(call(bip_cond_debugger_local, atom("off"), atom("debug")), 0);
}

TEST_F(FlagBuiltins, CollectorSettingsFollowTheirCells) {
    term x = var();
    // The same variable is passed as Old and New. Unifying Old binds it to 500 first, so New is
    // then a constant and the call succeeds as a plain query, whereas two separate variables fail.
    EXPECT_EQ(call(bip_gc_margin, x, x), 1);
    EXPECT_EQ(deref(x), num(500));
    EXPECT_EQ(call(bip_gc_margin, var(), num(64)), 1);
    // The built-in updates the collector's own integer along with the flag cell.
    EXPECT_EQ(gc_margin_kb, 64);
    // The atoms off and on are turned into the boolean gc_enabled.
    EXPECT_EQ(call(bip_gc_mode, var(), atom("off")), 1);
    EXPECT_FALSE(gc_enabled);
    EXPECT_EQ(call(bip_gc_mode, atom("off"), atom("on")), 1);
    EXPECT_TRUE(gc_enabled);
}

TEST_F(FlagBuiltins, ReadOnlyFlags) {
    term x = var(), y = var();
    EXPECT_EQ(call(bip_system_type_flag, x), 1);
    EXPECT_EQ(deref(x), atom("development"));
    EXPECT_EQ(call(bip_version_flag, y), 1);
    EXPECT_EQ(deref(y), atom("Tolvane 3 : #6: 1997 Oct 31"));
    // A bound argument is compared with the flag's value, so a different atom fails.
    EXPECT_EQ(call(bip_version_flag, atom("other")), 0);
}

}  // namespace

// The system rows come after the table: defined in module prolog with
// their kinds and functions, leaving the special array as the table made
// it.
TEST_F(BuiltinDefinitions, SystemRowsLeaveTheSpecialArray) {
    // Kept to show that adding the system rows does not overwrite a slot already filled from the
    // table.
    eaddr cerror = special_preds[SP_CERROR_3];
    define_system_predicates(system_rows, system_row_count);
    for (const builtin_row& r : std::span(system_rows, system_row_count)) {
        definition* d = lookup(r.name, builtin_arity(r));
        ASSERT_NE(d, nullptr) << row_name(r);
        EXPECT_EQ(d->kind, builtin_kind(r)) << row_name(r);
        // Stricter than for the main table: here a native row must have its function, and a row of
        // any other kind must not.
        EXPECT_EQ(r.fn != nullptr, builtin_kind(r) == KIND_NATIVE) << row_name(r);
        if (r.fn) EXPECT_EQ(d->clause_info, fn_handle_of(r.fn)) << row_name(r);
        // A special row here would claim a further slot, and the count checked below would no
        // longer match SPECIAL_PRED_COUNT.
        EXPECT_FALSE(builtin_special(r)) << row_name(r);
    }
    EXPECT_EQ(special_pred_count, unsigned(SPECIAL_PRED_COUNT));
    EXPECT_EQ(special_preds[SP_CERROR_3], cerror);
}
