// The inline-operation table built from the functions the program links
// in, its two name lists, the evaluable table built from them and the
// kind-9 predicates of the inline-predicate names.
#include "engine/inline_ops.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/startup.h"
#include "engine/unify.h"

namespace {

constexpr uint32_t ca(unsigned code, unsigned arity) { return code << 8 | arity; }

}  // namespace

const inline_name evaluable_names[EVALUABLE_NAME_COUNT] = {
    {"-", ca(0, 1)}, {"+", ca(1, 1)}, {"integer", ca(2, 1)}, {"float", ca(3, 1)},
    {"+", ca(4, 2)}, {"-", ca(5, 2)}, {"*", ca(6, 2)}, {"/", ca(7, 2)}, {"//", ca(8, 2)}, {"mod", ca(9, 2)},
    {"\\", ca(10, 1)}, {"#", ca(11, 2)}, {"/\\", ca(12, 2)}, {"\\/", ca(13, 2)}, {"<<", ca(14, 2)}, {">>", ca(15, 2)},
    {"IF FUNCTION", ca(16, 0)},
    {"inf", ca(17, 0)}, {"nan", ca(18, 0)},
    {"sin", ca(19, 1)}, {"cos", ca(20, 1)}, {"tan", ca(21, 1)}, {"cot", ca(22, 1)},
    {"sinh", ca(23, 1)}, {"cosh", ca(24, 1)}, {"tanh", ca(25, 1)}, {"coth", ca(26, 1)},
    {"asin", ca(27, 1)}, {"acos", ca(28, 1)}, {"atan", ca(29, 1)}, {"atan2", ca(30, 2)},
    {"acot", ca(31, 1)}, {"acot2", ca(32, 2)},
    {"asinh", ca(33, 1)}, {"acosh", ca(34, 1)}, {"atanh", ca(35, 1)}, {"acoth", ca(36, 1)},
    {"sqrt", ca(37, 1)}, {"log", ca(38, 1)}, {"exp", ca(39, 1)},
    {"abs", ca(40, 1)}, {"msb", ca(41, 1)},
    {"round", ca(42, 1)}, {"truncate", ca(43, 1)}, {"floor", ca(44, 1)}, {"ceiling", ca(45, 1)},
    {"min", ca(46, 2)}, {"max", ca(47, 2)},
    {"log", ca(48, 2)}, {"exp", ca(49, 2)},
    {"ARG FUNCTION", ca(50, 2)}, {"COMPARE FUNCTION", ca(51, 2)}, {"gcd", ca(52, 2)},
};

const inline_name inline_predicate_names[INLINE_PREDICATE_NAME_COUNT] = {
    {"=:=", ca(70, 2)}, {"=\\=", ca(71, 2)}, {"<", ca(72, 2)},
    {"=<", ca(73, 2)}, {">", ca(74, 2)}, {">=", ca(75, 2)},
    {"atom", ca(82, 1)}, {"atomic", ca(83, 1)}, {"float", ca(84, 1)}, {"integer", ca(85, 1)},
    {"number", ca(86, 1)}, {"var", ca(87, 1)}, {"nonvar", ca(88, 1)},
    {"==", ca(89, 2)}, {"\\==", ca(90, 2)},
    {"@<", ca(91, 2)}, {"@=<", ca(92, 2)}, {"@>", ca(93, 2)}, {"@>=", ca(94, 2)},
    {"functor", ca(95, 3)}, {"=..", ca(96, 2)},
    {"simple", ca(97, 1)}, {"compound", ca(98, 1)}, {"callable", ca(99, 1)},
    {"create_mutable", ca(100, 2)}, {"get_mutable", ca(101, 2)}, {"update_mutable", ca(102, 2)},
    {"ground", ca(103, 1)},
};

eaddr inline_op_table = 0;
eaddr evaluable_table = 0;

static_assert(sizeof(inline_op_fn) == 8, "a function-handle cell holds one native pointer");

void init_inline_ops() {
    if (inline_op_table) return;
    void* cells = block_alloc(INLINE_OP_COUNT * sizeof(inline_op_fn));
    memcpy(cells, linked_natives->inline_ops, INLINE_OP_COUNT * sizeof(inline_op_fn));
    eaddr table = space_addr(cells);

    // 53 keys in 64 slots: filled directly, never rebuilt.
    hash_table* t = hash_new(64, 0);
    for (const inline_name& e : evaluable_names) {
        term key = functor_word(intern_atom(e.name), inline_name_arity(e));
        hash_slot* slot = hash_lookup(t, key);
        slot->key = key;
        slot->value = table + 8 * inline_name_code(e);
        t->count++;
    }
    evaluable_table = space_addr(t);
    inline_op_table = table;
}

eaddr inline_op_handle(unsigned code) {
    if (code >= INLINE_OP_COUNT) return 0;
    init_inline_ops();
    eaddr h = inline_op_table + 8 * code;
    return *space_ptr<inline_op_fn>(h) ? h : 0;
}

eaddr evaluable_handle(term name, unsigned arity) {
    if (!evaluable_table) init_inline_ops();
    term key = functor_word(name, arity);
    hash_slot* slot = hash_lookup(hash_at(evaluable_table), key);
    return slot->key == key ? slot->value : 0;
}

void define_inline_predicates() {
    init_inline_ops();
    init_modules();
    for (const inline_name& e : inline_predicate_names) {
        definition* d = module_predicate(prolog_module, intern_atom(e.name), inline_name_arity(e), true);
        set_pred_kind(d, KIND_INLINE);
        d->clause_info = inline_op_handle(inline_name_code(e));
    }
}
