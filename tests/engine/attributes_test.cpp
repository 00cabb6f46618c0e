// Attribute operations by the age of the variable and its vector, vectors
// older and shorter than the module table, the limit of 256 attribute
// modules, and the wake-up step: handlers queued oldest binding first, the
// bindings undone and their trail entries squeezed out.
#include <gtest/gtest.h>

#include "engine/atoms.h"
#include "engine/attributes.h"
#include "builtins/builtin_table.h"
#include "engine/modules.h"
#include "engine/unify.h"
#include "engine/compare.h"
#include "tests/support/engine_fixture.h"

namespace {

class Attributes : public EngineFixture {
protected:
    module_record* m1 = nullptr;
    module_record* m2 = nullptr;

    void SetUp() override {
        EngineFixture::SetUp();
        init_modules();
        clear_attribute_modules();
        m1 = lookup_module(atom("attr_one"), true);
        m2 = lookup_module(atom("attr_two"), true);
        m1->attr_index = m2->attr_index = 0;
        ASSERT_EQ(register_module(m1), 1);
    }
    void TearDown() override {
        m1->attr_index = m2->attr_index = 0;
        clear_attribute_modules();
        EngineFixture::TearDown();
    }
    int register_module(module_record* m) {
        w->x[0] = m->key;
        return bip_save_attribute_info(w);
    }
    term attr(int n) { return s("a", {num(n)}); }
    bool plain(term v) { return is_global_ref(deref(v)) && is_unbound_ref(deref(v)); }
};

TEST_F(Attributes, OldVariableIsPlainAgainAfterBacktracking) {
    term v = var();
    push_choicepoint();
    attr_put(v, attr(1), m1);
    EXPECT_TRUE(is_attr_ref(deref(v)));
    EXPECT_EQ(compare_terms(attr_get(v, m1), attr(1)), 0);
    pop_choicepoint();
    EXPECT_TRUE(plain(v));
}

TEST_F(Attributes, VectorChangedInPlaceOrCopiedByAge) {
    ASSERT_EQ(register_module(m2), 1);
    // Made after the choicepoint: the vector is changed in place.
    push_choicepoint();
    term v = var();
    attr_put(v, attr(1), m1);
    term vector = cell_at(ref_addr(deref(v)) + 4);
    attr_put(v, attr(2), m2);
    EXPECT_EQ(cell_at(ref_addr(deref(v)) + 4), vector);
    pop_choicepoint();
    // Made before it: a new version, the old one restored on backtracking.
    term u = var();
    attr_put(u, attr(1), m1);
    term old = deref(u);
    push_choicepoint();
    attr_delete(u, m1);
    attr_put(u, attr(3), m2);
    EXPECT_NE(deref(u), old);
    EXPECT_EQ(attr_get(u, m1), 0u);
    pop_choicepoint();
    EXPECT_EQ(deref(u), old);
    EXPECT_EQ(compare_terms(attr_get(u, m1), attr(1)), 0);
    EXPECT_EQ(attr_get(u, m2), 0u);
}

TEST_F(Attributes, DeletingTheOnlyAttributeMakesThePlainVariable) {
    term v = var();
    attr_put(v, attr(1), m1);
    attr_delete(v, m1);
    EXPECT_TRUE(plain(v));
}

TEST_F(Attributes, OlderShorterVectorReadAndExtended) {
    term v = var();
    attr_put(v, attr(1), m1);  // a vector of one slot
    ASSERT_EQ(register_module(m2), 1);
    EXPECT_EQ(attr_get(v, m2), 0u);
    attr_delete(v, m2);  // nothing there: nothing read past the vector
    attr_put(v, attr(2), m2);
    term vector = deref(cell_at(ref_addr(deref(v)) + 4));
    EXPECT_EQ(functor_arity(struct_functor(vector)), 2u);
    EXPECT_EQ(compare_terms(attr_get(v, m1), attr(1)), 0);
    EXPECT_EQ(compare_terms(attr_get(v, m2), attr(2)), 0);
}


// m2 was never registered: putting or deleting its attribute changes
// nothing, on a plain variable and on one with a vector.
TEST_F(Attributes, UnregisteredModuleIsRefused) {
    term v = var();
    attr_put(v, attr(2), m2);
    EXPECT_TRUE(plain(v));
    attr_put(v, attr(1), m1);
    term cva = deref(v);
    term vector = deref(cell_at(ref_addr(cva) + 4));
    term functor = cell_at(compound_addr(vector));
    attr_put(v, attr(2), m2);
    attr_delete(v, m2);
    EXPECT_EQ(deref(v), cva);
    EXPECT_EQ(cell_at(compound_addr(vector)), functor);
    EXPECT_EQ(compare_terms(attr_get(v, m1), attr(1)), 0);
    EXPECT_EQ(attr_get(v, m2), 0u);
}
TEST_F(Attributes, AttributeModuleTableHolds256) {
    std::vector<module_record*> made;
    for (unsigned i = 1; i < ATTRIBUTE_MODULES_MAX; i++) {
        module_record* m = lookup_module(atom(("attr_many_" + std::to_string(i)).c_str()), true);
        m->attr_index = 0;
        made.push_back(m);
        ASSERT_EQ(register_module(m), 1);
    }
    module_record* extra = lookup_module(atom("attr_one_too_many"), true);
    extra->attr_index = 0;
    EXPECT_EQ(register_module(extra), 0);
    EXPECT_EQ(extra->attr_index, 0u);
    for (module_record* m : made) m->attr_index = 0;
}

TEST_F(Attributes, WakeUpsQueuedOldestFirst) {
    define_builtin_predicates(builtin_table, builtin_count);
    definition* unify_cva = special_pred_def(SP_UNIFY_CVA_2);
    definition* callee = special_pred_def(SP_TRUE_0);
    term a = var(), b = var();
    attr_put(a, attr(1), m1);
    attr_put(b, attr(2), m1);
    term ca = deref(a), cb = deref(b);
    push_choicepoint();
    eaddr tr0 = w->tr;
    bind_variable(ca, num(10));
    bind_variable(cb, num(20));
    EXPECT_EQ(w->wake_count, 2u);
    eaddr e0 = w->e;
    definition* first = queue_wakeups(w, callee);
    EXPECT_EQ(first, unify_cva);
    EXPECT_EQ(w->x[0], ca);
    EXPECT_EQ(w->x[1], num(10));
    // Its proceed resumes the later binding's handler, whose proceed resumes
    // the interrupted call.
    eaddr cp0 = w->cp;
    auto* env = space_ptr<environment>(w->e);
    EXPECT_EQ(cp0, space_addr(unify_cva) + eaddr(offsetof(definition, resume_op)));
    EXPECT_EQ(env->y[0], cb);
    EXPECT_EQ(env->y[1], num(20));
    EXPECT_EQ(env->cp, space_addr(callee) + eaddr(offsetof(definition, resume_op)));
    EXPECT_EQ(env->ce + 8 + 4 * callee->arity, w->e);
    EXPECT_EQ(space_ptr<environment>(env->ce)->ce, e0);
    // Both bindings undone, their trail entries gone.
    EXPECT_TRUE(is_unbound_ref(ca));
    EXPECT_TRUE(is_unbound_ref(cb));
    EXPECT_EQ(w->tr, tr0);
    EXPECT_EQ(w->wake_count, 0u);
    w->e = e0;
    pop_choicepoint();
}

}  // namespace
