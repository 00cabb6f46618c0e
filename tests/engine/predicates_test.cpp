// The predicate store: records in modules, clause-local predicates,
// definition built-ins, imports reaching importers, declarations, and
// define/redefine/abolish cycles returning the allocator to its baseline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/module_builtins.h"
#include "builtins/pred_builtins.h"
#include "engine/atoms.h"
#include "engine/clause_index.h"
#include "engine/hash_table.h"
#include "engine/block_alloc.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "tests/support/engine_fixture.h"

namespace {

class Predicates : public EngineFixture {
protected:
    // The type-in module is a global that nearly every test here changes, so its value is kept and
    // put back in TearDown.
    module_record* saved_typein = nullptr;

    void SetUp() override {
        EngineFixture::SetUp();
        init_modules();
        saved_typein = typein_module;
    }
    void TearDown() override {
        typein_module = saved_typein;
        // The bin is emptied while the engine still exists, since the base TearDown comes last.
        gcdef_bin_empty();
        EngineFixture::TearDown();
    }

    term spec(const char* name, int arity) { return s("/", {atom(name), num(arity)}); }
    module_record* module(const char* name) { return lookup_module(atom(name), true); }
    void in_module(const char* name) { typein_module = module(name); }

    // Loads the arguments into x[0], x[1] and so on in order. Nothing checks the count, so the
    // list must match what the built-in reads.
    int call(int (*bip)(worker*), std::initializer_list<term> args) {
        unsigned i = 0;
        for (term a : args) w->x[i++] = a;
        return bip(w);
    }
    // An unqualified specification is defined in the current type-in module, so call in_module
    // first.
    int define(term sp, const char* mode) { return call(bip_define_predicate, {sp, atom(mode)}); }
    // Looks the predicate up without creating it and gives null if there is none. The module
    // itself is created when it does not exist yet.
    definition* pred(const char* m, const char* name, unsigned arity) {
        return module_predicate(module(m), atom(name), arity, false);
    }
};

TEST_F(Predicates, EntryCodeFollowsSpyAndBlockFlags) {
    // The entry code is worked out from the kind and the flags: a spy flag hides a block flag,
    // which hides the kind. Clearing a flag must bring back the next one down, so the kind has to
    // be kept apart from the entry code. set_pred_flags takes the bits to set, then the bits to
    // clear.
    definition* d = new_definition(atom("ec"), 1);
    EXPECT_EQ(d->entry_code, KIND_UNDEFINED);
    set_pred_kind(d, KIND_COMPACT_INDEXED);
    EXPECT_EQ(d->entry_code, KIND_COMPACT_INDEXED);
    set_pred_flags(d, PRED_BLOCK, 0);
    EXPECT_EQ(d->entry_code, KIND_BLOCKED);
    set_pred_flags(d, PRED_SPY, 0);
    EXPECT_EQ(d->entry_code, KIND_SPIED);
    set_pred_flags(d, 0, PRED_SPY);
    EXPECT_EQ(d->entry_code, KIND_BLOCKED);
    set_pred_flags(d, 0, PRED_BLOCK);
    EXPECT_EQ(d->entry_code, KIND_COMPACT_INDEXED);
    // This definition was never entered in a module table, so the test has to free it itself.
    block_free(d, sizeof *d);
}

TEST_F(Predicates, ModulePredicateCreatesOnceAndWidensArityRange) {
    module_record* m = module("pt_mod");
    term name = atom("ranged");
    EXPECT_EQ(module_predicate(m, name, 2, false), nullptr);
    definition* d2 = module_predicate(m, name, 2, true);
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(module_predicate(m, name, 2, true), d2);
    // Links between records are kept as engine addresses rather than C++ pointers, so comparisons
    // go through space_addr.
    EXPECT_EQ(d2->module, space_addr(m));
    EXPECT_EQ(d2->kind, KIND_UNDEFINED);
    // The names table keeps one arity range for each name. It starts at 2, arity 5 stretches it to
    // 2..5 and arity 0 to 0..5, while each arity has its own record in preds.
    module_predicate(m, name, 5, true);
    module_predicate(m, name, 0, true);
    EXPECT_EQ(hash_lookup(hash_at(m->names), name)->value, arity_range(0, 5));
    EXPECT_EQ(hash_lookup(hash_at(m->preds), functor_word(name, 2))->value, space_addr(d2));
}

TEST_F(Predicates, GoalPredicateByGoalShape) {
    module_record* m = module("pt_goal");
    eaddr args = 0;
    term g = s("g", {num(1), num(2)});
    definition* d = goal_predicate(m, g, &args, true);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->arity, 2);
    // args receives the address of the first argument. A structure has a functor cell before it; a
    // list cell has none, so for a list the address is that of the cell itself.
    EXPECT_EQ(args, arg_addr(g, 1));
    term l = list({num(1)});
    definition* dot = goal_predicate(m, l, &args, true);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->name, atom("."));
    EXPECT_EQ(args, compound_addr(l));
    EXPECT_EQ(goal_predicate(m, atom("g"), nullptr, true)->arity, 0);
    // Without a module, or with a number as the goal, the result is null even though creation is
    // asked for.
    EXPECT_EQ(goal_predicate(nullptr, g, nullptr, true), nullptr);
    EXPECT_EQ(goal_predicate(m, num(3), nullptr, true), nullptr);
}

TEST_F(Predicates, FunctorSkeletonGivesFreshArguments) {
    term sk = functor_skeleton(functor_word(atom("f"), 3));
    ASSERT_TRUE(is_struct(sk));
    EXPECT_EQ(struct_functor(sk), functor_word(atom("f"), 3));
    for (unsigned i = 1; i <= 3; i++) EXPECT_TRUE(is_unbound_ref(struct_arg(sk, i)));
    // The functor './2' gives a list cell, not a structure, matching how goal_predicate names a
    // list goal.
    term l = functor_skeleton(functor_word(atom("."), 2));
    ASSERT_TRUE(is_list(l));
    EXPECT_TRUE(is_unbound_ref(list_head(l)));
    // A word that is no functor, such as an atom or a small integer, comes back unchanged.
    EXPECT_EQ(functor_skeleton(atom("a")), atom("a"));
    EXPECT_EQ(functor_skeleton(num(7)), num(7));
}

TEST_F(Predicates, ResolveSpecForms) {
    module_record* m = module("pt_res");
    definition* d = resolve_pred_spec(spec("r", 1), m);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, module_predicate(m, atom("r"), 1, false));
    // The qualifier overrides the module passed in and creates it if needed; the lookup below,
    // which doesn't create, shows that it now exists.
    definition* q = resolve_pred_spec(s("/", {s(":", {atom("pt_res_other"), atom("r")}), num(1)}), m);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->module, space_addr(lookup_module(atom("pt_res_other"), false)));
    // Each entry breaks one part of Name/Arity: no slash, an arity that is an atom, negative or
    // 256, a name that is a number, and the wrong functor.
    const term bad[] = {atom("r"), s("/", {atom("r"), atom("x")}), s("/", {atom("r"), num(-1)}),
                        s("/", {atom("r"), num(256)}), s("/", {num(1), num(1)}), s("-", {atom("r"), num(1)})};
    for (term b : bad) EXPECT_EQ(resolve_pred_spec(b, m), nullptr);
}

TEST_F(Predicates, ClauseLocalPredicatesLinkThroughNameWords) {
    in_module("pt_local");
    ASSERT_TRUE(define(spec("foo", 2), "compactcode"));
    definition* owner = pred("pt_local", "foo", 2);
    // Builds Owner/Clause-K/Arity, where the owner is foo/2 and K numbers the locals of one clause
    // from 1. Resolving it may create the local.
    auto local = [&](int clause, int k, int arity) {
        return resolve_pred_spec(s("/", {s("-", {s("/", {spec("foo", 2), num(clause)}), num(k)}), num(arity)}),
                                 typein_module);
    };
    definition* first = local(3, 1, 2);
    ASSERT_NE(first, nullptr);
    // A local belongs to no module table; it is reached only through its owner, so its module word
    // is 0.
    EXPECT_EQ(first->module, 0u);
    EXPECT_EQ(first->arity, 2);
    // The name word of a local holds a link instead of an atom, and the low bits tell its target:
    // 3 goes with the owner, 1 with the next local.
    EXPECT_EQ(first->name, space_addr(owner) | 3);
    definition* second = local(3, 2, 1);
    ASSERT_NE(second, nullptr);
    // A new local takes over the link to the owner, and the one before it is redirected to the new
    // one. The path is then first, second, owner, so only the newest local points at the owner
    // directly.
    EXPECT_EQ(first->name, space_addr(second) | 1);
    EXPECT_EQ(second->name, space_addr(owner) | 3);
    EXPECT_EQ(local(3, 1, 2), first);
    EXPECT_EQ(local(3, 2, 1), second);
    // A reference that does not fit names nothing and makes nothing: another
    // arity than the local's, a K beyond the next one to make, K below 1.
    EXPECT_EQ(local(3, 1, 1), nullptr);
    // Two locals exist for clause 3, so the next K that can be made is 3 and 4 leaves a gap.
    // Clause 4 has none yet, so there only K = 1 would fit.
    EXPECT_EQ(local(3, 4, 0), nullptr);
    EXPECT_EQ(local(3, 0, 0), nullptr);
    EXPECT_EQ(local(4, 2, 0), nullptr);
    // Checked again to show that the refused references left the chain as it was; K = 3 is then
    // accepted below.
    EXPECT_EQ(second->name, space_addr(owner) | 3);
    EXPECT_NE(local(3, 3, 0), nullptr);
    // The owner must be a static predicate.
    ASSERT_TRUE(define(spec("dyn", 1), "dynamic"));
    EXPECT_EQ(resolve_pred_spec(s("/", {s("-", {s("/", {spec("dyn", 1), num(1)}), num(1)}), num(0)}),
                                typein_module),
              nullptr);
}

// A local of a local of ... names its owners from the outermost in, each
// owner a defined static predicate; a nesting deeper than the C stack could
// recurse through, or a cyclic specification, names nothing and ends.
class DeepSpecs : public Predicates {
protected:
    // The 50000-level specification below takes three two-argument structures a level, twelve
    // bytes each, so about 1.8 MB.
    uint32_t heap_bytes() const override { return 8u << 20; }
};

TEST_F(DeepSpecs, NestedAndCyclicClauseLocalSpecs) {
    in_module("pt_nested");
    term sp = spec("deep", 0);
    ASSERT_TRUE(define(sp, "compactcode"));
    // Each level first resolves the local, which creates it undefined, and then defines it.
    // Without the second step it could not own the local of the next level.
    for (int level = 0; level < 300; level++) {
        sp = s("/", {s("-", {s("/", {sp, num(1)}), num(1)}), num(0)});
        ASSERT_NE(resolve_pred_spec(sp, typein_module), nullptr) << level;
        ASSERT_TRUE(define(sp, "compactcode")) << level;
    }
    // This local's owner is defined but the local itself is not, so no level built around it by
    // the loop has a defined owner. Resolution must fail without recursing through all of them.
    term undefined_owner = s("/", {s("-", {s("/", {sp, num(1)}), num(1)}), num(0)});
    for (int level = 0; level < 50000; level++)
        undefined_owner = s("/", {s("-", {s("/", {undefined_owner, num(1)}), num(1)}), num(0)});
    EXPECT_EQ(resolve_pred_spec(undefined_owner, typein_module), nullptr);
    // The atom x only holds the place of the innermost owner until the whole term is written over
    // it below.
    term loop = s("/", {s("-", {s("/", {atom("x"), num(1)}), num(1)}), num(0)});
    // Owner/Clause's owner is the whole predicate term itself: a cycle.
    term owner_clause = deref(struct_arg(deref(struct_arg(deref(loop), 1)), 1));
    cell_at(arg_addr(owner_clause, 1)) = loop;
    EXPECT_EQ(resolve_pred_spec(loop, typein_module), nullptr);
}

TEST_F(Predicates, CalleeSpecsNameTheModulesOwnRecordForLibraryCode) {
    // define works on the type-in module, so these switches put pt_lib in prolog only and pt_both
    // in both modules, while pt_none is defined nowhere.
    in_module("prolog");
    ASSERT_TRUE(define(spec("pt_lib", 1), "compactcode"));
    ASSERT_TRUE(define(spec("pt_both", 1), "compactcode"));
    in_module("pt_callee");
    ASSERT_TRUE(define(spec("pt_both", 1), "compactcode"));
    module_record* m = typein_module;
    // Compiled code defined only in prolog: the module's own record, left
    // undefined so that a later definition of the module's takes the call
    // (until then the emulator runs prolog's); defined in both: the
    // module's own; defined in neither: the module's, made undefined.
    definition* lib = resolve_callee_spec(spec("pt_lib", 1), m);
    EXPECT_EQ(lib, pred("pt_callee", "pt_lib", 1));
    // The callee must not be bound to prolog's record: the compiled call would then keep using it
    // after this module defined its own pt_lib/1.
    EXPECT_EQ(lib->kind, KIND_UNDEFINED);
    EXPECT_EQ(resolve_callee_spec(spec("pt_both", 1), m), pred("pt_callee", "pt_both", 1));
    definition* none = resolve_callee_spec(spec("pt_none", 1), m);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none, pred("pt_callee", "pt_none", 1));
    // A qualified indicator is taken as it stands.
    definition* qualified = resolve_callee_spec(s("/", {s(":", {atom("pt_callee"), atom("pt_lib")}), num(1)}), m);
    EXPECT_EQ(qualified, pred("pt_callee", "pt_lib", 1));
}

TEST_F(Predicates, DefineModes) {
    in_module("pt_modes");
    struct mode_case {
        const char* mode;
        unsigned kind;
    };
    // The rows share one predicate, so each after the first also tests redefinition from the
    // previous kind. A mode that isn't recognised, such as "anything", gives a dynamic predicate.
    const mode_case cases[] = {{"compactcode", KIND_COMPACT}, {"profiledcode", KIND_PROFILED},
                               {"fastcode", KIND_FAST}, {"dynamic", KIND_DYNAMIC}, {"anything", KIND_DYNAMIC}};
    for (const mode_case& c : cases) {
        ASSERT_TRUE(define(spec("m", 1), c.mode)) << c.mode;
        definition* d = pred("pt_modes", "m", 1);
        EXPECT_EQ(d->kind, c.kind) << c.mode;
        // With no spy, block or meta declaration the entry code equals the kind.
        EXPECT_EQ(d->entry_code, c.kind) << c.mode;
        // A defined predicate has clause information even while it has no clauses.
        EXPECT_NE(d->clause_info, 0u) << c.mode;
    }
    // Both arguments are checked: the mode must be an atom and the predicate must be given as
    // Name/Arity.
    EXPECT_FALSE(call(bip_define_predicate, {spec("m", 1), num(3)}));
    EXPECT_FALSE(call(bip_define_predicate, {atom("m"), atom("compactcode")}));
}

TEST_F(Predicates, MultifileRedefinitionKeepsClauseInformation) {
    in_module("pt_multi");
    ASSERT_TRUE(define(spec("mf", 0), "compactcode"));
    // The flag has to be there before the redefinition. Together with the "multifile" mode it
    // makes define keep the clause information instead of replacing it, so clauses from an earlier
    // file survive.
    ASSERT_TRUE(call(bip_set_property, {atom("mf"), atom("multifile")}));
    definition* d = pred("pt_multi", "mf", 0);
    uint32_t info = d->clause_info;
    ASSERT_TRUE(define(spec("mf", 0), "multifile"));
    EXPECT_EQ(d->clause_info, info);
    EXPECT_TRUE(d->flags & PRED_MULTIFILE);
}

TEST_F(Predicates, SystemPredicatesAreProtectedFromOtherModules) {
    typein_module = prolog_module;
    ASSERT_TRUE(define(spec("pt_sys", 1), "compactcode"));
    definition* sys = module_predicate(prolog_module, atom("pt_sys"), 1, false);
    in_module("pt_user");
    // The qualifier aims the definition at prolog while another module is the type-in one, and
    // that difference is what gets it refused.
    EXPECT_FALSE(define(s("/", {s(":", {atom("prolog"), atom("pt_sys")}), num(1)}), "dynamic"));
    EXPECT_EQ(sys->kind, KIND_COMPACT);
    // Abolishing through another module that shares it is refused too.
    module_record* u = module("pt_user");
    uint32_t k = predicate_key(atom("pt_sys"), 1);
    // Puts prolog's own record into the table of pt_user, so both modules reach the same
    // definition. Abolish finds it there and must still see that it belongs to prolog.
    hash_store_grow_field(&u->preds, hash_lookup(hash_at(u->preds), k), k, space_addr(sys));
    EXPECT_FALSE(call(bip_abolish, {s("pt_sys", {var()}), atom("pt_user")}));
    EXPECT_EQ(sys->kind, KIND_COMPACT);
}

TEST_F(Predicates, SetPropertyNeedsAPredicateWithoutClauses) {
    in_module("pt_prop");
    EXPECT_FALSE(call(bip_set_property, {atom("nothere"), atom("dynamic")}));
    // This creates a record without defining it. A record alone is not enough: the property is
    // refused just as for the name that has no record at all.
    module_predicate(typein_module, atom("undef"), 0, true);
    EXPECT_FALSE(call(bip_set_property, {atom("undef"), atom("dynamic")}));
    ASSERT_TRUE(define(spec("st", 1), "compactcode"));
    ASSERT_TRUE(call(bip_set_property, {s("st", {var()}), atom("dynamic")}));
    definition* d = pred("pt_prop", "st", 1);
    // Declaring a static predicate dynamic changes its kind as well as its flag. That is possible
    // here because it has no clauses yet.
    EXPECT_EQ(d->kind, KIND_DYNAMIC);
    EXPECT_TRUE(d->flags & PRED_DYNAMIC);
    EXPECT_TRUE(call(bip_set_property, {s(":", {atom("pt_prop"), s("st", {var()})}), atom("dynamic")}));
    // An unknown property succeeds, so a true result doesn't prove that anything was changed.
    EXPECT_TRUE(call(bip_set_property, {s("st", {var()}), atom("other")}));
}

TEST_F(Predicates, BlockDeclarationsReplaceContainedOnes) {
    in_module("pt_block");
    ASSERT_TRUE(define(spec("b", 3), "compactcode"));
    definition* d = pred("pt_block", "b", 3);
    // Reads the declarations back as strings with one digit an argument: 0 where the call waits on
    // it, 1 elsewhere. block b(0,0,x) gives "001". When the built-in fails, because nothing is
    // declared, the result is empty.
    auto declared = [&]() {
        term out = var();
        std::vector<std::string> got;
        if (!call(bip_block_declaration, {s("b", {var(), var(), var()}), atom("pt_block"), out})) return got;
        for (term l = deref(out); is_list(l); l = deref(list_tail(l))) {
            term r = deref(list_head(l));
            std::string one;
            for (unsigned i = 1; i <= 3; i++) one += char('0' + small_value(deref(struct_arg(r, i))));
            got.push_back(one);
        }
        return got;
    };
    EXPECT_TRUE(declared().empty());
    ASSERT_TRUE(call(bip_block, {s("b", {num(0), num(0), atom("x")})}));  // {1,2}
    EXPECT_EQ(d->entry_code, KIND_BLOCKED);
    EXPECT_EQ(declared(), std::vector<std::string>{"001"});
    ASSERT_TRUE(call(bip_block, {s("b", {atom("x"), atom("x"), num(0)})}));  // {3}, unrelated
    EXPECT_EQ(declared(), (std::vector<std::string>{"001", "110"}));
    ASSERT_TRUE(call(bip_block, {s("b", {num(0), atom("x"), atom("x")})}));  // {1} replaces {1,2}
    // The replaced declaration is taken out and the new one goes to the end, so {3} moves to the
    // front. The order is compared too, not just the set.
    EXPECT_EQ(declared(), (std::vector<std::string>{"110", "011"}));
    ASSERT_TRUE(call(bip_block, {s("b", {num(0), atom("x"), num(0)})}));  // contains {1}: nothing
    EXPECT_EQ(declared(), (std::vector<std::string>{"110", "011"}));
    EXPECT_FALSE(call(bip_block, {var()}));
}

TEST_F(Predicates, BlockSubsetWalk) {
    struct subset_case {
        const char* a;
        const char* b;
        bool expected;
    };
    // The sets are zero-terminated strings of ascending argument positions. For "\1\3" in "\1\2\3"
    // the walk matches 1, skips 2 and matches 3; for "\1\4" it runs out of positions before
    // finding 4. The empty set is contained in any set.
    const subset_case cases[] = {{"", "", true},        {"\1", "\1\2", true}, {"\2", "\1\2\3", true},
                                 {"\1\3", "\1\2\3", true}, {"\1\4", "\1\2\3", false}, {"\2", "\1", false},
                                 {"\1\2", "\1", false}};
    for (const subset_case& c : cases)
        EXPECT_EQ(block_subset(reinterpret_cast<const unsigned char*>(c.a), reinterpret_cast<const unsigned char*>(c.b)),
                  c.expected);
}

// A meta-predicate of a module's own table qualifies its goal arguments
// on entry, past its spy flag and until it is undefined; one of module
// prolog's leaves them to the type-in module.
TEST_F(Predicates, MetaDeclarationGivesTheQualifyingEntryOutsideModuleProlog) {
    in_module("pt_entry");
    ASSERT_TRUE(define(spec("mq", 1), "compactcode"));
    definition* d = pred("pt_entry", "mq", 1);
    EXPECT_EQ(d->entry_code, KIND_COMPACT);
    // The 0 marks a goal argument, which is what calls for qualification. The entry code alone
    // changes for this, so a spy flag can cover it and give it back.
    ASSERT_TRUE(call(bip_meta_predicate, {s("mq", {num(0)})}));
    EXPECT_EQ(d->entry_code, ENTRY_META_QUALIFY);
    set_pred_flags(d, PRED_SPY, 0);
    EXPECT_EQ(d->entry_code, KIND_SPIED);
    set_pred_flags(d, 0, PRED_SPY);
    EXPECT_EQ(d->entry_code, ENTRY_META_QUALIFY);
    // Undefining must drop the qualifying entry as well, or a call would still go through it
    // instead of being treated as undefined.
    undefine_predicate(d, module("pt_entry"), false);
    EXPECT_EQ(d->entry_code, KIND_UNDEFINED);

    in_module("prolog");
    ASSERT_TRUE(define(spec("mq_lib", 1), "compactcode"));
    ASSERT_TRUE(call(bip_meta_predicate, {s("mq_lib", {num(0)})}));
    EXPECT_EQ(pred("prolog", "mq_lib", 1)->entry_code, KIND_COMPACT);
}

TEST_F(Predicates, MetaDeclarationRoundTripAndReplacedSpecIsFreed) {
    in_module("pt_meta");
    ASSERT_TRUE(define(spec("mp", 3), "compactcode"));
    ASSERT_TRUE(call(bip_meta_predicate, {s("mp", {atom(":"), atom("+"), num(0)})}));
    // The baseline is taken after the first declaration, when its storage is already in use. Each
    // later one is for the same three arguments, so a replaced declaration that stayed allocated
    // would lower the count.
    size_t cells = small_free_cells();
    for (int i = 0; i < 20; i++) ASSERT_TRUE(call(bip_meta_predicate, {s("mp", {num(1), atom("?"), atom(":")})}));
    EXPECT_EQ(small_free_cells(), cells) << "replaced meta declarations are freed";
    term out = var();
    ASSERT_TRUE(call(bip_meta_declaration, {s("mp", {var(), var(), var()}), atom("pt_meta"), out}));
    term d = deref(out);
    // The declaration was made with the number 1 and reads back as ':', so the stored form doesn't
    // keep the difference between the two.
    EXPECT_EQ(deref(struct_arg(d, 1)), atom(":"));
    EXPECT_EQ(deref(struct_arg(d, 2)), atom("?"));
    EXPECT_EQ(deref(struct_arg(d, 3)), atom(":"));
    ASSERT_TRUE(define(spec("plain", 1), "compactcode"));
    EXPECT_FALSE(call(bip_meta_declaration, {s("plain", {var()}), atom("pt_meta"), var()}));
}

TEST_F(Predicates, ImportersFollowRedefinitionAndLeaveOnUndefinition) {
    in_module("pt_exp");
    ASSERT_TRUE(define(spec("p", 1), "compactcode"));
    definition* exp = pred("pt_exp", "p", 1);
    // The arguments are the exporting module, the importing module and the list of predicates.
    // Each importer gets its own record, which carries the exporter's kind and clause information
    // and is linked into its chain.
    ASSERT_TRUE(call(bip_import_preds, {atom("pt_exp"), atom("pt_imp1"), list({spec("p", 1)})}));
    ASSERT_TRUE(call(bip_import_preds, {atom("pt_exp"), atom("pt_imp2"), list({spec("p", 1)})}));
    definition* i1 = pred("pt_imp1", "p", 1);
    definition* i2 = pred("pt_imp2", "p", 1);
    // Both importers sit right after the exporter, the newest first.
    EXPECT_EQ(exp->chain, space_addr(i2));
    EXPECT_EQ(i2->chain, space_addr(i1));
    for (definition* i : {i1, i2}) {
        EXPECT_EQ(i->kind, KIND_COMPACT);
        EXPECT_EQ(i->clause_info, exp->clause_info);
        EXPECT_EQ(i->imported_from, space_addr(module("pt_exp")));
    }
    // Redefinition replaces the clause information, so define has to walk the chain and update
    // each importer; a stale copy would still refer to the old one.
    ASSERT_TRUE(define(spec("p", 1), "dynamic"));
    for (definition* i : {i1, i2}) {
        EXPECT_EQ(i->kind, KIND_DYNAMIC);
        EXPECT_EQ(i->clause_info, exp->clause_info);
    }
    // Abolishing an import affects the importer alone: it leaves the chain and forgets its source,
    // while the exporter stays defined.
    ASSERT_TRUE(call(bip_abolish, {s("p", {var()}), atom("pt_imp2")}));
    EXPECT_EQ(exp->chain, space_addr(i1));
    EXPECT_EQ(i2->imported_from, 0u);
    EXPECT_EQ(i2->kind, KIND_UNDEFINED);
    // i1 is still linked and follows; i2 has left the chain and must stay undefined.
    ASSERT_TRUE(define(spec("p", 1), "compactcode"));
    EXPECT_EQ(i1->kind, KIND_COMPACT);
    EXPECT_EQ(i2->kind, KIND_UNDEFINED);
}

TEST_F(Predicates, PropagationStopsAtTheNextExport) {
    in_module("pt_exps");
    ASSERT_TRUE(define(spec("e1", 0), "compactcode"));
    ASSERT_TRUE(define(spec("e2", 0), "dynamic"));
    // The export list is linked in reverse: e2 is listed first but ends up after e1. The test
    // needs this order so that another export follows e1.
    ASSERT_TRUE(call(bip_module, {atom("pt_exps"), list({spec("e2", 0), spec("e1", 0)})}));
    definition* e1 = pred("pt_exps", "e1", 0);
    definition* e2 = pred("pt_exps", "e2", 0);
    ASSERT_EQ(e1->chain, space_addr(e2));
    ASSERT_TRUE(call(bip_import_preds, {atom("pt_exps"), atom("pt_expu"), list({spec("e1", 0)})}));
    definition* imp = pred("pt_expu", "e1", 0);
    // The importer is placed between the two exports, so one chain holds both kinds of record.
    EXPECT_EQ(e1->chain, space_addr(imp));
    EXPECT_EQ(imp->chain, space_addr(e2));
    // The walk starts at e1, updates the importer and has to stop at e2. Going on would overwrite
    // a separate predicate with e1's definition.
    ASSERT_TRUE(define(spec("e1", 0), "profiledcode"));
    EXPECT_EQ(imp->kind, KIND_PROFILED);
    EXPECT_EQ(e2->kind, KIND_DYNAMIC) << "the next export keeps its own definition";
    EXPECT_EQ(e2->module, space_addr(module("pt_exps")));
}

TEST_F(Predicates, ImportCyclesAndSharedSystemTargetsAreRefused) {
    in_module("pt_cyc_a");
    ASSERT_TRUE(define(spec("c", 0), "compactcode"));
    ASSERT_TRUE(call(bip_import_preds, {atom("pt_cyc_a"), atom("pt_cyc_b"), list({spec("c", 0)})}));
    // The record in pt_cyc_b is itself an import from pt_cyc_a. Importing it back would close the
    // chain into a loop, and a walk along it would not end.
    EXPECT_FALSE(call(bip_import_preds, {atom("pt_cyc_b"), atom("pt_cyc_a"), list({spec("c", 0)})}));
    // Importing from a module into itself succeeds but changes nothing: the checks below find the
    // chain going from a to b and ending there, with no link of a to itself.
    EXPECT_TRUE(call(bip_import_preds, {atom("pt_cyc_a"), atom("pt_cyc_a"), list({spec("c", 0)})}));
    definition* a = pred("pt_cyc_a", "c", 0);
    EXPECT_EQ(a->kind, KIND_COMPACT);
    EXPECT_EQ(def_ptr(a->chain), pred("pt_cyc_b", "c", 0));
    EXPECT_EQ(def_ptr(a->chain)->chain, 0u);

    typein_module = prolog_module;
    ASSERT_TRUE(define(spec("pt_shared", 0), "compactcode"));
    definition* sys = module_predicate(prolog_module, atom("pt_shared"), 0, false);
    module_record* t = module("pt_cyc_t");
    uint32_t k = predicate_key(atom("pt_shared"), 0);
    // Makes pt_cyc_t share prolog's record. An import into that module would write over the shared
    // definition and so change it for prolog too.
    hash_store_grow_field(&t->preds, hash_lookup(hash_at(t->preds), k), k, space_addr(sys));
    in_module("pt_cyc_a");
    ASSERT_TRUE(define(spec("pt_shared", 0), "dynamic"));
    EXPECT_FALSE(call(bip_import_preds, {atom("pt_cyc_a"), atom("pt_cyc_t"), list({spec("pt_shared", 0)})}));
    EXPECT_EQ(sys->kind, KIND_COMPACT);
    EXPECT_EQ(sys->imported_from, 0u);
}

TEST_F(Predicates, UndefineAllLeavesSystemPredicates) {
    typein_module = prolog_module;
    ASSERT_TRUE(define(spec("pt_keep", 0), "compactcode"));
    definition* sys = module_predicate(prolog_module, atom("pt_keep"), 0, false);
    in_module("pt_all");
    module_record* m = typein_module;
    uint32_t k = predicate_key(atom("pt_keep"), 0);
    // Enters prolog's record in this module's table, so the sweep over the table meets a predicate
    // it must pass by.
    hash_store_grow_field(&m->preds, hash_lookup(hash_at(m->preds), k), k, space_addr(sys));
    ASSERT_TRUE(define(spec("u1", 0), "compactcode"));
    ASSERT_TRUE(define(spec("u2", 2), "dynamic"));
    ASSERT_TRUE(call(bip_undefine_all, {atom("pt_all")}));
    // The records stay in the table after the sweep and only become undefined, which is why pred
    // still finds them.
    EXPECT_EQ(pred("pt_all", "u1", 0)->kind, KIND_UNDEFINED);
    EXPECT_EQ(pred("pt_all", "u2", 2)->kind, KIND_UNDEFINED);
    EXPECT_EQ(sys->kind, KIND_COMPACT);
    EXPECT_FALSE(call(bip_undefine_all, {atom("pt_no_such_module")}));
}

TEST_F(Predicates, RedefinitionWhileBootingFreesNothing) {
    typein_module = prolog_module;
    ASSERT_TRUE(define(spec("pt_boot", 0), "compactcode"));
    // The number of entries waiting in the bin is compared before and after: with prolog as the
    // type-in module, redefinition must not put the old clause information there.
    uint32_t before = gcdef_bin_count();
    ASSERT_TRUE(define(spec("pt_boot", 0), "compactcode"));
    EXPECT_EQ(gcdef_bin_count(), before);
}

TEST_F(Predicates, DefineRedefineAbolishCyclesReturnToBaseline) {
    in_module("pt_cycle");
    // The import comes before any definition, so the importer starts undefined and follows the
    // exporter through every round, its space included in the measurement.
    ASSERT_TRUE(call(bip_import_preds, {atom("pt_cycle"), atom("pt_cycle_imp"), list({spec("cy", 2)})}));
    // ASSERT inside a lambda leaves only the lambda, so a failed step ends its round and not the
    // whole test.
    auto cycle = [&]() {
        ASSERT_TRUE(define(spec("cy", 2), "compactcode"));
        // A clause-local predicate, held by a placeholder clause.
        ASSERT_NE(resolve_pred_spec(s("/", {s("-", {s("/", {spec("cy", 2), num(1)}), num(1)}), num(1)}),
                                    typein_module),
                  nullptr);
        ASSERT_TRUE(call(bip_block, {s("cy", {num(0), atom("x")})}));
        ASSERT_TRUE(call(bip_meta_predicate, {s("cy", {atom(":"), atom("+")})}));
        // Each redefinition throws away the clause information of the one before. The first also
        // has to release the local predicate, the block declaration and the storage tied to them.
        ASSERT_TRUE(define(spec("cy", 2), "profiledcode"));
        ASSERT_TRUE(define(spec("cy", 2), "fastcode"));
        ASSERT_TRUE(define(spec("cy", 2), "dynamic"));
        ASSERT_TRUE(call(bip_set_property, {s("cy", {var(), var()}), atom("multifile")}));
        ASSERT_TRUE(call(bip_abolish, {s("cy", {var(), var()}), atom("pt_cycle")}));
        // Discarded definitions wait in the bin, so it has to be emptied before the allocator's
        // counts can be compared.
        ASSERT_TRUE(call(bip_empty_gcdef_bin, {}));
    };
    cycle();  // the first round sizes the gcdef bin
    int32_t space = program_space;
    size_t cells = small_free_cells();
    // Thirty rounds add up: even a single cell lost in each would leave the free count 30 short of
    // the baseline.
    for (int i = 0; i < 30; i++) cycle();
    EXPECT_EQ(program_space, space);
    EXPECT_EQ(small_free_cells(), cells);
    EXPECT_EQ(pred("pt_cycle_imp", "cy", 2)->kind, KIND_UNDEFINED);
}

}  // namespace
