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

// Copies the linked functions into an array in engine space and hands out the addresses of its
// cells as handles. init_inline_ops builds that array and a hash table from functor word to handle
// once, and the two lookup functions call it on first use. Both name lists carry code and arity
// packed in one word, so mod/2 with code 9 is 0x902. define_inline_predicates then ties each name
// of the second list to its cell, so a predicate and compiled code share one handle per entry.
constexpr uint32_t ca(unsigned code, unsigned arity) { return code << 8 | arity; }

}  // namespace

// The two name lists, expanded from the one list by kind.
#define NAMED_EVALUABLE(code, name, arity) {name, ca(code, arity)},
// The other kinds expand to nothing, comma included, so they leave no gap in the array.
#define NAMED_NAMELESS(code, name, arity)
#define NAMED_EMPTY(code, name, arity)
#define NAMED_PREDICATE(code, name, arity)
// The function field is dropped here, so the built-ins need no declaration in this file.
#define EVALUABLE_NAME(code, kind, name, arity, fn) NAMED_##kind(code, name, arity)
// The array size is counted from the same rows by kind, which gives 53. Since codes 0..52 are all
// evaluable, index and code agree in this list.
const inline_name evaluable_names[EVALUABLE_NAME_COUNT] = {TOLVANE_INLINE_OPS(EVALUABLE_NAME)};
#undef NAMED_EVALUABLE
#undef NAMED_PREDICATE
#define NAMED_EVALUABLE(code, name, arity)
// EVALUABLE_NAME itself is not redefined. A macro body is resolved where it is used, so the next
// expansion picks up these new meanings and selects the predicates instead.
#define NAMED_PREDICATE(code, name, arity) {name, ca(code, arity)},
// This list has 28 entries, and here the index is not the code: index 5 is code 75 and index 6 is
// code 82. Take the code from inline_name_code, not from the position.
const inline_name inline_predicate_names[INLINE_PREDICATE_NAME_COUNT] = {TOLVANE_INLINE_OPS(EVALUABLE_NAME)};
#undef EVALUABLE_NAME
#undef NAMED_EVALUABLE
#undef NAMED_NAMELESS
#undef NAMED_EMPTY
#undef NAMED_PREDICATE

eaddr inline_op_table = 0;
eaddr evaluable_table = 0;

// The handles are computed as table + 8 * code and the functions are copied in as raw bytes, so
// both depend on this size.
static_assert(sizeof(inline_op_fn) == 8, "a function-handle cell holds one native pointer");

// Needs linked_natives to be set, because the functions are read through it.
void init_inline_ops() {
    if (inline_op_table) return;
    void* cells = block_alloc(INLINE_OP_COUNT * sizeof(inline_op_fn));
    // A null function pointer is copied as a null cell, which inline_op_handle later reports as
    // handle 0.
    memcpy(cells, linked_natives->inline_ops, INLINE_OP_COUNT * sizeof(inline_op_fn));
    eaddr table = space_addr(cells);

    // 53 keys in 64 slots: filled directly, never rebuilt.
    hash_table* t = hash_new(64, 0);
    for (const inline_name& e : evaluable_names) {
        // The arity is part of the key, so -/1 (code 0) and -/2 (code 5) get separate slots.
        term key = functor_word(intern_atom(e.name), inline_name_arity(e));
        hash_slot* slot = hash_lookup(t, key);
        slot->key = key;
        // The value is the address of the cell, not the function in it: mod/2 with code 9 maps to
        // table + 72.
        slot->value = table + 8 * inline_name_code(e);
        // Slots are written by hand, so the count must be kept by hand too. The 53 keys are
        // distinct, so none is counted twice.
        t->count++;
    }
    evaluable_table = space_addr(t);
    // Set last, since a nonzero value makes later calls return at once; by then the evaluable
    // table is in place.
    inline_op_table = table;
}

// The range check comes first, so a code such as 104 gives 0 without touching the table.
eaddr inline_op_handle(unsigned code) {
    if (code >= INLINE_OP_COUNT) return 0;
    init_inline_ops();
    eaddr h = inline_op_table + 8 * code;
    // The cell is read only to test for null; the result is its address. Code 67 is in range but
    // has a null cell, so it gives 0.
    return *space_ptr<inline_op_fn>(h) ? h : 0;
}

// The key must be formed exactly as in init_inline_ops, from the name's atom and the arity, or the
// lookup misses.
eaddr evaluable_handle(term name, unsigned arity) {
    if (!evaluable_table) init_inline_ops();
    term key = functor_word(name, arity);
    hash_slot* slot = hash_lookup(hash_at(evaluable_table), key);
    // For an absent key the lookup still returns a slot, so the key is compared before the value
    // is trusted. An unknown function gives 0.
    return slot->key == key ? slot->value : 0;
}

// float/1 and integer/1 are in both name lists; the predicates defined here are the type tests,
// codes 84 and 85, not the conversions, codes 3 and 2.
void define_inline_predicates() {
    init_inline_ops();
    init_modules();
    for (const inline_name& e : inline_predicate_names) {
        definition* d = module_predicate(prolog_module, intern_atom(e.name), inline_name_arity(e), true);
        set_pred_kind(d, KIND_INLINE);
        // For this kind the field holds a handle into the table: functor/3 with code 95 gets
        // inline_op_table + 760.
        d->clause_info = inline_op_handle(inline_name_code(e));
    }
}
