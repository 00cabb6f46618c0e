// Modules: lookup and creation, module prolog's shared exports, lightweight
// and numbered modules, removal, module data and the enumerations, whose
// retry functions run here against the choicepoints the built-ins push.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "builtins/module_builtins.h"
#include "builtins/pred_builtins.h"
#include "engine/atoms.h"
#include "engine/hash_table.h"
#include "engine/block_alloc.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "tests/support/engine_fixture.h"

namespace {

// The tests call the built-ins as plain functions, with arguments in the worker's x registers and
// a nonzero return for success. No emulator runs, so nothing backtracks by itself: bindings stay
// until a test or enumerate() undoes them. The type-in module is global and several tests change
// it, so it is saved and put back around each one.
class Modules : public EngineFixture {
protected:
    module_record* saved_typein = nullptr;

    void SetUp() override {
        EngineFixture::SetUp();
        init_modules();
        saved_typein = typein_module;
    }
    void TearDown() override {
        typein_module = saved_typein;
        gcdef_bin_empty();
        EngineFixture::TearDown();
    }

    term spec(const char* name, int arity) { return s("/", {atom(name), num(arity)}); }
    module_record* module(const char* name) { return lookup_module(atom(name), true); }
    // Arguments go into x[0] upwards, and registers past the last one keep what they held. A
    // failed call leaves its bindings in place, so callers use fresh variables where that matters.
    int call(int (*bip)(worker*), std::initializer_list<term> args) {
        unsigned i = 0;
        for (term a : args) w->x[i++] = a;
        return bip(w);
    }
    // bip_define_predicate takes no module argument here and works in the type-in module, so that
    // is switched for the call and restored whatever the result. A module that does not exist yet
    // is created.
    int define_in(const char* m, term sp, const char* mode) {
        module_record* keep = typein_module;
        typein_module = module(m);
        int r = call(bip_define_predicate, {sp, atom(mode)});
        typein_module = keep;
        return r;
    }
    // Answers are reduced to text that can be sorted and compared. A compound becomes name/arity
    // without its arguments, so fresh variables inside an answer do not matter.
    std::string text_of(term t) {
        t = deref(t);
        if (is_atom(t)) return atom_text(t);
        if (is_small(t)) return std::to_string(small_value(t));
        if (is_struct(t)) return std::string(atom_text(functor_name(struct_functor(t)))) + "/" +
                                 std::to_string(functor_arity(struct_functor(t)));
        if (is_list(t)) return "./2";
        return "_";
    }
    // Run an enumeration: the first call, then retries until the
    // choicepoint goes, undoing the answer's binding of `out` each time.
    std::vector<std::string> enumerate(int (*first)(worker*), int (*retry)(worker*),
                                       std::initializer_list<term> args, term out) {
        std::vector<std::string> got;
        eaddr b = w->b;
        // Every binding of an argument is trailed and undone after each
        // answer, as backtracking would.
        w->hb = w->h;
        // Trail entries above this mark belong to the current answer. Those below it are left
        // alone.
        eaddr tr0 = w->tr;
        int ok = call(first, args);
        while (true) {
            // The text must be taken before the undo loop below, which makes `out` unbound again.
            if (ok) got.push_back(text_of(out));
            while (w->tr > tr0) {
                // The trail grows upwards, so entries are popped from the top. An unbound variable
                // is a reference to its own cell, and storing the reference there resets it.
                w->tr -= 4;
                term ref = cell_at(w->tr);
                cell_at(ref_addr(ref)) = ref;
            }
            // This test comes after the result has been recorded, because the last answer may
            // arrive with the choicepoint already popped. A failed call that leaves a choicepoint
            // is simply retried.
            if (w->b == b) break;
            ok = retry(w);
        }
        return got;
    }
};

// A compound names a module by functor alone, so md_c(1) and md_c(z) find the same record. Floats,
// unbound variables and numbers not in use give null even when creation is asked for.
TEST_F(Modules, LookupByTermShape) {
    module_record* a = module("md_a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(lookup_module(atom("md_a"), false), a);
    EXPECT_EQ(a->flags, MODULE_OWNS_TABLES | MODULE_NAMED);
    EXPECT_EQ(hash_slot_count(hash_at(a->preds)), NAMED_MODULE_PRED_SLOTS);
    EXPECT_EQ(hash_slot_count(hash_at(a->names)), NAMED_MODULE_NAME_SLOTS);
    term c = s("md_c", {num(1)});
    module_record* mc = lookup_module(c, true);
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->key, functor_word(atom("md_c"), 1));
    EXPECT_EQ(lookup_module(s("md_c", {atom("z")}), false), mc);
    EXPECT_EQ(lookup_module(atom("md_absent"), false), nullptr);
    EXPECT_EQ(lookup_module(flt(1.5), true), nullptr);
    EXPECT_EQ(lookup_module(var(), true), nullptr);
    EXPECT_EQ(lookup_module(num(100000), true), nullptr);
    EXPECT_EQ(lookup_module(atom("prolog"), false), prolog_module);
}

// A predicate is put on module prolog's export list by hand before md_sharer is first created,
// since a named module receives those exports when it is made. The shared entry is the system's
// own record, so defining md_sys/1 in md_sharer must fail and leave its kind unchanged.
TEST_F(Modules, NewNamedModulesShareSystemExportsButLightweightOnesDoNot) {
    module_record* keep = typein_module;
    typein_module = prolog_module;
    ASSERT_TRUE(call(bip_define_predicate, {spec("md_sys", 1), atom("compactcode")}));
    definition* sys = module_predicate(prolog_module, atom("md_sys"), 1, false);
    eaddr old_exports = prolog_module->exports;
    // The export list runs through the chain fields, with its head in the module. The new record
    // must take over the old head before it becomes the head itself.
    sys->chain = old_exports;
    prolog_module->exports = space_addr(sys);
    typein_module = keep;

    module_record* m = module("md_sharer");
    EXPECT_EQ(module_predicate(m, atom("md_sys"), 1, false), sys);
    EXPECT_FALSE(define_in("md_sharer", spec("md_sys", 1), "dynamic"));
    EXPECT_EQ(sys->kind, KIND_COMPACT);
    term lw = var();
    // An unbound first argument asks for a numbered module and is bound to its number. The size 4
    // given here leads to 8 predicate slots.
    ASSERT_TRUE(call(bip_make_lightweight_module, {lw, var(), num(4)}));
    module_record* l = lookup_module(lw, false);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(module_predicate(l, atom("md_sys"), 1, false), nullptr);
    EXPECT_EQ(hash_slot_count(hash_at(l->preds)), 8u);
    remove_module(l, true);

    // The list head is restored and the link cleared, so later modules do not receive the test
    // predicate.
    prolog_module->exports = old_exports;
    sys->chain = 0;
}

// New exports go on the front of the list: x/1 is linked first, then y/0 before it, and the
// repeated x/1 is skipped. The result is y, x, end.
TEST_F(Modules, ExportListLinksEachPredicateOnce) {
    module("md_ex");
    ASSERT_TRUE(call(bip_module, {atom("md_ex"), list({spec("x", 1), spec("y", 0), spec("x", 1)})}));
    module_record* m = module("md_ex");
    definition* x = module_predicate(m, atom("x"), 1, false);
    definition* y = module_predicate(m, atom("y"), 0, false);
    EXPECT_EQ(m->exports, space_addr(y));
    EXPECT_EQ(y->chain, space_addr(x));
    EXPECT_EQ(x->chain, 0u);
    EXPECT_FALSE(call(bip_module, {atom("md_ex"), list({spec("z", 1)}, atom("tail"))}));
    EXPECT_FALSE(call(bip_module, {atom("md_ex"), list({spec("z", 1), atom("bad")})}));
    // Had z/1 been linked at the front, its chain would name y/0. Zero shows that the bad tail or
    // element was found before any linking, although z/1 itself came first and was valid.
    EXPECT_EQ(module_predicate(m, atom("z"), 1, false)->chain, 0u) << "a bad list links nothing";
    EXPECT_FALSE(call(bip_module, {atom("md_no_module"), ATOM_NIL}));
}

// Freed numbers are handed out last in, first out. Here nums[3] is freed before nums[5], so the
// next two modules get nums[5] and then nums[3].
TEST_F(Modules, NumberedModulesReuseTheMostRecentlyFreedNumber) {
    std::vector<int32_t> nums;
    for (int i = 0; i < 6; i++) {
        term v = var();
        ASSERT_TRUE(call(bip_make_lightweight_module, {v, var(), num(1)}));
        nums.push_back(small_value(deref(v)));
    }
    for (int i = 1; i < 6; i++) EXPECT_NE(nums[i], nums[i - 1]);
    ASSERT_TRUE(call(bip_remove_module, {num(nums[3]), num(0)}));
    ASSERT_TRUE(call(bip_remove_module, {num(nums[5]), num(0)}));
    EXPECT_EQ(lookup_module(num(nums[3]), false), nullptr);
    term a = var(), b = var();
    ASSERT_TRUE(call(bip_make_lightweight_module, {a, var(), num(1)}));
    ASSERT_TRUE(call(bip_make_lightweight_module, {b, var(), num(1)}));
    EXPECT_EQ(small_value(deref(a)), nums[5]);
    EXPECT_EQ(small_value(deref(b)), nums[3]);
    // The expectations above do not stop the test, so the numbers really handed out are stored.
    // The loop below then removes the modules that exist even if the order was wrong.
    nums[3] = small_value(deref(b));
    nums[5] = small_value(deref(a));
    for (int32_t n : nums) ASSERT_TRUE(call(bip_remove_module, {num(n), num(1)}));
}

// A child made with a parent uses the parent's tables and does not own them. The parent is marked
// as shared, which later keeps it from being removed even with force.
TEST_F(Modules, LightweightChildSharesParentTablesAcrossRebuilds) {
    module_record* parent = module("md_parent");
    ASSERT_TRUE(call(bip_make_lightweight_module, {atom("md_child"), atom("md_parent"), num(0)}));
    module_record* child = lookup_module(atom("md_child"), false);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->preds, parent->preds);
    EXPECT_TRUE(parent->flags & MODULE_SHARED);
    EXPECT_FALSE(child->flags & MODULE_OWNS_TABLES);
    // Enough predicates through the child to rebuild the shared table.
    for (int i = 0; i < 300; i++)
        module_predicate(child, atom(("md_p" + std::to_string(i)).c_str()), 1, true);
    // After the 300 insertions both records must still name the same table. If only the child's
    // field followed a rebuild, the parent would be left with the old one.
    EXPECT_EQ(child->preds, parent->preds);
    EXPECT_NE(module_predicate(parent, atom("md_p299"), 1, false), nullptr);
    // A parent that does not exist is not created, and the failed call leaves no child behind
    // either.
    EXPECT_FALSE(call(bip_make_lightweight_module, {atom("md_orphan"), atom("md_missing"), num(0)}));
    EXPECT_EQ(lookup_module(atom("md_orphan"), false), nullptr);
    // A module whose tables others use stays.
    ASSERT_TRUE(call(bip_remove_module, {atom("md_parent"), num(1)}));
    EXPECT_EQ(lookup_module(atom("md_parent"), false), parent);
}

// Without force the predicate becomes undefined, but its record and the module remain. The record
// keeps its address, so pointers to it stay usable.
TEST_F(Modules, RemovalWithoutForceKeepsAModuleWithPredicates) {
    ASSERT_TRUE(define_in("md_rm", spec("r", 1), "compactcode"));
    definition* r = module_predicate(module("md_rm"), atom("r"), 1, false);
    ASSERT_TRUE(call(bip_remove_module, {atom("md_rm"), num(0)}));
    ASSERT_EQ(lookup_module(atom("md_rm"), false), module("md_rm"));
    EXPECT_EQ(r->kind, KIND_UNDEFINED);
    EXPECT_EQ(module_predicate(module("md_rm"), atom("r"), 1, false), r);

    // With force, and as the type-in module, it goes; the type-in module
    // falls back to module prolog.
    typein_module = module("md_rm");
    // The force argument is given here as the atom yes and elsewhere as the number 1. The calls
    // below show that removing an absent module, or module prolog, succeeds and changes nothing.
    ASSERT_TRUE(call(bip_remove_module, {atom("md_rm"), atom("yes")}));
    EXPECT_EQ(lookup_module(atom("md_rm"), false), nullptr);
    EXPECT_EQ(typein_module, prolog_module);
    ASSERT_TRUE(call(bip_remove_module, {atom("md_rm"), num(1)}));  // nothing left to remove
    ASSERT_TRUE(call(bip_remove_module, {num(9999), num(1)}));
    ASSERT_TRUE(call(bip_remove_module, {atom("prolog"), num(1)}));
    EXPECT_EQ(lookup_module(atom("prolog"), false), prolog_module);
}

// An import makes a record in md_stays that refers to the exporter through imported_from. Removing
// the exporter must clear that reference, or the importer would point into freed memory.
TEST_F(Modules, ForcedRemovalOfAnExporterFreesItsRecordsAndDetachesImporters) {
    ASSERT_TRUE(define_in("md_gone", spec("g", 0), "compactcode"));
    ASSERT_TRUE(call(bip_import_preds, {atom("md_gone"), atom("md_stays"), list({spec("g", 0)})}));
    definition* imp = module_predicate(module("md_stays"), atom("g"), 0, false);
    ASSERT_NE(imp->imported_from, 0u);
    int32_t before_space = program_space;
    ASSERT_TRUE(call(bip_remove_module, {atom("md_gone"), num(1)}));
    // The bin is emptied before program_space is compared, so the check holds whether removal
    // frees the records at once or leaves them for the bin.
    gcdef_bin_empty();
    EXPECT_LT(program_space, before_space);
    EXPECT_EQ(imp->imported_from, 0u);
    EXPECT_EQ(imp->kind, KIND_UNDEFINED);
    EXPECT_EQ(imp->module, space_addr(module("md_stays")));
    // The detached record belongs to md_stays again, so this definition reuses it in place and
    // `imp` stays valid.
    ASSERT_TRUE(define_in("md_stays", spec("g", 0), "dynamic"));
    EXPECT_EQ(imp->kind, KIND_DYNAMIC);
}

TEST_F(Modules, CreateAndRemoveCyclesReturnToBaseline) {
    // Outside module prolog, where redefinition frees nothing.
    typein_module = module("md_cyc_typein");
    // The lambda returns void because a failing ASSERT macro returns from the function around it.
    // Such a failure ends only the current cycle, not the test.
    auto cycle = [&]() {
        ASSERT_TRUE(define_in("md_cyc", spec("c", 2), "compactcode"));
        ASSERT_TRUE(define_in("md_cyc", spec("d", 0), "dynamic"));
        ASSERT_TRUE(call(bip_init_module_data, {atom("md_cyc"), var(), list({s("k", {num(1), atom("a")})})}));
        term v = var();
        ASSERT_TRUE(call(bip_make_lightweight_module, {v, var(), num(8)}));
        ASSERT_TRUE(call(bip_remove_module, {atom("md_cyc"), num(1)}));
        ASSERT_TRUE(call(bip_remove_module, {deref(v), num(0)}));
        gcdef_bin_empty();
    };
    // The first cycle runs before the baseline is taken, so things made once and kept, such as new
    // atoms, are not counted as growth. A block lost in each of the 20 later cycles would then
    // show up twentyfold.
    cycle();
    int32_t space = program_space;
    // Free small cells are counted as well as program_space, so cells that do not return to the
    // free lists are noticed too.
    size_t cells = small_free_cells();
    for (int i = 0; i < 20; i++) cycle();
    EXPECT_EQ(program_space, space);
    EXPECT_EQ(small_free_cells(), cells);
}

// The first argument is unified with the current type-in module and the second names the next one.
// Giving md_ti twice therefore succeeds once it is current, while a wrong first argument fails.
TEST_F(Modules, TypeinModuleSwapAndImportedFrom) {
    term old = var();
    ASSERT_TRUE(call(bip_typein_module, {old, atom("md_ti")}));
    EXPECT_EQ(deref(old), atom(atom_text(saved_typein->key)));
    EXPECT_EQ(typein_module, lookup_module(atom("md_ti"), false));
    ASSERT_TRUE(call(bip_typein_module, {atom("md_ti"), atom("md_ti")}));
    EXPECT_FALSE(call(bip_typein_module, {atom("wrong"), atom("md_x")}));

    ASSERT_TRUE(define_in("md_from", spec("f", 1), "compactcode"));
    ASSERT_TRUE(call(bip_import_preds, {atom("md_from"), atom("md_to"), list({spec("f", 1)})}));
    term from = var();
    ASSERT_TRUE(call(bip_imported, {s("f", {var()}), atom("md_to"), from}));
    EXPECT_EQ(deref(from), atom("md_from"));
    // md_from defines f/1 itself, so it has no import to report. An unbound goal names no
    // predicate and fails as well.
    EXPECT_FALSE(call(bip_imported, {s("f", {var()}), atom("md_from"), var()}));
    EXPECT_FALSE(call(bip_imported, {var(), atom("md_to"), var()}));
}

// Entries lie one after another in a single run of slots: pair/2 takes slots 0 and 1, and one/1
// takes slot 2, which makes 3. An index counts from its entry's first slot and is checked against
// the whole run, so pair index 2 reads 7 and index 3 fails. Both name and arity must match an
// entry.
TEST_F(Modules, ModuleDataSlots) {
    module("md_data");
    EXPECT_FALSE(call(bip_init_module_data, {atom("md_data"), var(), list({atom("notcompound")})}));
    ASSERT_TRUE(call(bip_init_module_data,
                     {atom("md_data"), var(), list({s("pair", {num(1), atom("b")}), s("one", {num(7)})})}));
    module_record* m = module("md_data");
    EXPECT_EQ(m->slot_count, 3u);
    struct get_case {
        const char* name;
        int arity, index;
        bool ok;
        std::string value;
    };
    const get_case cases[] = {{"pair", 2, 0, true, "1"}, {"pair", 2, 1, true, "b"},
                              {"pair", 2, 2, true, "7"},  // past its own arity: the next entry's slot
                              {"pair", 2, 3, false, ""},  {"pair", 2, -1, false, ""},
                              {"one", 1, 0, true, "7"},   {"pair", 1, 0, false, ""},
                              {"pair", 0, 0, false, ""},  {"none", 1, 0, false, ""}};
    for (const get_case& c : cases) {
        term v = var();
        int ok = call(bip_get_module_data_5, {atom("md_data"), atom(c.name), num(c.arity), num(c.index), v});
        EXPECT_EQ(ok != 0, c.ok) << c.name << "/" << c.arity << " " << c.index;
        if (ok) {
            EXPECT_EQ(text_of(v), c.value);
        }
    }
    // The forms with three arguments take a name without arity or index. Here they reach the
    // single slot of one/1 and replace its 7.
    ASSERT_TRUE(call(bip_set_module_data_3, {atom("md_data"), atom("one"), atom("seven")}));
    term v = var();
    ASSERT_TRUE(call(bip_get_module_data_3, {atom("md_data"), atom("one"), v}));
    EXPECT_EQ(deref(v), atom("seven"));
    ASSERT_TRUE(call(bip_set_module_data_5, {atom("md_data"), atom("pair"), num(2), num(1), num(42)}));
    v = var();
    ASSERT_TRUE(call(bip_get_module_data_5, {atom("md_data"), atom("pair"), num(2), num(1), v}));
    EXPECT_EQ(deref(v), num(42));

    // A copy needs the same names table: a lightweight child of md_data.
    ASSERT_TRUE(call(bip_make_lightweight_module, {atom("md_data_child"), atom("md_data"), num(0)}));
    ASSERT_TRUE(call(bip_init_module_data, {atom("md_data_child"), atom("copy"), atom("md_data")}));
    v = var();
    ASSERT_TRUE(call(bip_get_module_data_5, {atom("md_data_child"), atom("pair"), num(2), num(1), v}));
    EXPECT_EQ(deref(v), num(42));

    term t = var();
    auto entries = enumerate(bip_current_module_data, retry_current_module_data, {atom("md_data"), t}, t);
    // Answers come in table order, which is not fixed, so they are sorted before the comparison.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"one/1", "pair/2"}));
    EXPECT_TRUE(call(bip_current_module_data, {atom("md_data"), s("pair", {var(), var()})}));
    EXPECT_FALSE(call(bip_current_module_data, {atom("md_data"), s("pair", {var()})}));
}

TEST_F(Modules, PredicateAritiesAndProperties) {
    ASSERT_TRUE(define_in("md_props", spec("pp", 1), "compactcode"));
    ASSERT_TRUE(define_in("md_props", spec("pp", 3), "dynamic"));
    // This creates a record without defining it. Looking up its properties directly must fail, and
    // the enumeration at the end must leave it out.
    module_predicate(module("md_props"), atom("undefined_one"), 2, true);
    // The answers are the lowest and highest defined arity, 1 and 3. They do not say that every
    // arity between them exists, and here 2 does not.
    term lo = var(), hi = var();
    ASSERT_TRUE(call(bip_predicate_arities, {atom("md_props"), atom("pp"), lo, hi}));
    EXPECT_EQ(deref(lo), num(1));
    EXPECT_EQ(deref(hi), num(3));
    EXPECT_FALSE(call(bip_predicate_arities, {atom("md_props"), atom("zz"), var(), var()}));

    definition* d3 = module_predicate(module("md_props"), atom("pp"), 3, false);
    set_pred_flags(d3, PRED_DYNAMIC | PRED_MULTIFILE, 0);
    term kind = var(), flags = var(), home = var();
    ASSERT_TRUE(call(bip_predicate_property, {s("pp", {var(), var(), var()}), kind, flags, atom("md_props"), home}));
    EXPECT_EQ(deref(kind), num(KIND_DYNAMIC));
    // The flags come back as one sum of bits: the two set above count 2 and 8, giving 10.
    EXPECT_EQ(deref(flags), num(2 + 8));
    EXPECT_EQ(deref(home), atom("md_props"));
    EXPECT_FALSE(call(bip_predicate_property, {s("undefined_one", {var(), var()}), var(), var(), atom("md_props"), var()}));

    term g = var();
    auto got = enumerate(bip_predicate_property, retry_predicate_property, {g, var(), var(), atom("md_props"), var()}, g);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"pp/1", "pp/3"}));
}

TEST_F(Modules, CurrentModuleTestsAndEnumerates) {
    module("md_cur");
    term num_mod = var();
    ASSERT_TRUE(call(bip_make_lightweight_module, {num_mod, var(), num(1)}));
    EXPECT_TRUE(call(bip_current_module, {atom("md_cur")}));
    EXPECT_FALSE(call(bip_current_module, {atom("md_not_a_module")}));
    EXPECT_TRUE(call(bip_current_module, {deref(num_mod)}));
    term m = var();
    auto names = enumerate(bip_current_module, retry_current_module, {m}, m);
    // Other modules may exist beside the ones made here, so the test checks for membership and for
    // duplicates, not for an exact list. A repeated name would make the set smaller than the
    // vector.
    std::set<std::string> seen(names.begin(), names.end());
    EXPECT_EQ(seen.size(), names.size()) << "each module once";
    EXPECT_TRUE(seen.count("prolog"));
    EXPECT_TRUE(seen.count("md_cur"));
    EXPECT_TRUE(seen.count(std::to_string(small_value(deref(num_mod)))));
    // Numbered modules come after the named ones.
    auto pos_named = std::find(names.begin(), names.end(), "md_cur");
    auto pos_num = std::find(names.begin(), names.end(), std::to_string(small_value(deref(num_mod))));
    // If md_cur were missing, its position would be the end and this would fail. A missing number
    // would pass here, but the membership check above catches it.
    EXPECT_LT(pos_named, pos_num);
    ASSERT_TRUE(call(bip_remove_module, {deref(num_mod), num(1)}));
}

// The enumeration goes by atom index, from 0 up to the count noted at the first call. With N atoms
// at the start it gives N answers, although another atom is interned while it runs.
TEST_F(Modules, CurrentAtomStopsAtTheCountWhenItBegan) {
    term a = var();
    uint32_t count = atom_count();
    eaddr b = w->b;
    ASSERT_TRUE(call(bip_current_atom, {a}));
    EXPECT_EQ(deref(a), atom_word(0));
    // This test does not use enumerate(), so it resets the variable by hand after each answer.
    // Otherwise the next retry would meet an argument that is already bound.
    cell_at(ref_addr(a)) = a;
    intern_atom("md_created_after_the_start");
    uint32_t answers = 1;
    while (w->b != b) {
        // The retry that removes the choicepoint may or may not carry an answer, so the return
        // value decides what is counted. The count starts at 1 for the answer of the first call.
        if (retry_current_atom(w)) answers++;
        cell_at(ref_addr(a)) = a;
    }
    EXPECT_EQ(answers, count);
    // With a bound argument the built-in is a plain test: an atom passes and a number fails.
    EXPECT_TRUE(call(bip_current_atom, {atom("x")}));
    EXPECT_FALSE(call(bip_current_atom, {num(1)}));
}

}  // namespace
