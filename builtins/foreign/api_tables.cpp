// The two tables of interface functions. Table 0 holds the QV_ and glue_
// functions themselves (their C prototypes come from <tolvane/qvaux.h>, so
// a mismatch does not compile); table 1 the engine services, through
// wrappers with C types where the engine's own take bool.
#include "builtins/foreign/api_tables.h"

#include <type_traits>

#include "engine/attributes.h"
#include "engine/block_alloc.h"
#include "engine/boxes.h"
#include "engine/char_io.h"
#include "engine/engine_data.h"
#include "engine/events.h"
#include "engine/hash_table.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/scratch_area.h"
#include "engine/signals.h"
#include "engine/stacks.h"
#include "engine/streams.h"
#include "engine/unify.h"

namespace {

module_record* c_lookup_module(QV_term name, int create) { return lookup_module(name, create != 0); }
definition* c_goal_predicate(module_record* m, QV_term goal, QV_eaddr* args, int create) {
    return goal_predicate(m, goal, args, create != 0);
}
int c_trail_cell(QV_term ref) { return trail_cell(ref); }
void c_set_pred_kind(definition* d, unsigned kind) { set_pred_kind(d, kind); }

template <class F>
void* entry(F* fn) {
    return reinterpret_cast<void*>(fn);
}

}  // namespace

// The format attribute of the two printf-like entries is not part of the type.
#pragma GCC diagnostic ignored "-Wignored-attributes"
#define TABLE0_ENTRY(slot, result, name, params)                                           \
    static_assert(std::is_same_v<decltype(&name), result(*) params>, #name " prototype"); \
    static_assert(slot >= 0 && slot < QV_API_TABLE0_SIZE, #name " slot");
QV_API_TABLE0(TABLE0_ENTRY, TABLE0_ENTRY)
#undef TABLE0_ENTRY

#define TABLE_ADDRESS(slot, result, name, params) entry(&name),
void* const api_table0[QV_API_TABLE0_SIZE] = {QV_API_TABLE0(TABLE_ADDRESS, TABLE_ADDRESS)};
#undef TABLE_ADDRESS

// Table 1 by its list, each slot's engine function (or wrapper) checked
// against the list's prototype.
#define TABLE1_IMPL_lookup_module c_lookup_module
#define TABLE1_IMPL_goal_predicate c_goal_predicate
#define TABLE1_IMPL_ensure_heap_space ensure_heap_space
#define TABLE1_IMPL_scratch_alloc scratch_alloc
#define TABLE1_IMPL_push_boxed_integer push_boxed_integer
#define TABLE1_IMPL_unify_terms unify_terms
#define TABLE1_IMPL_trail_cell c_trail_cell
#define TABLE1_IMPL_hash_lookup hash_lookup
#define TABLE1_IMPL_grow_choice_area grow_choice_area
#define TABLE1_IMPL_block_alloc block_alloc
#define TABLE1_IMPL_block_free block_free
#define TABLE1_IMPL_hash_insert hash_insert
#define TABLE1_IMPL_hash_new hash_new
#define TABLE1_IMPL_attr_delete attr_delete
#define TABLE1_IMPL_attr_get attr_get
#define TABLE1_IMPL_attr_put attr_put
#define TABLE1_IMPL_define_foreign_predicate define_foreign_predicate
#define TABLE1_IMPL_set_pred_kind c_set_pred_kind

#define TABLE1_ENTRY(slot, result, name, params) \
    static_assert(std::is_same_v<decltype(&TABLE1_IMPL_##name), result(*) params>, #name " prototype");
QV_API_TABLE1(TABLE1_ENTRY, TABLE1_ENTRY)
#undef TABLE1_ENTRY

#define TABLE1_ADDRESS(slot, result, name, params) entry(&TABLE1_IMPL_##name),
void* const api_table1[QV_API_TABLE1_SIZE] = {QV_API_TABLE1(TABLE1_ADDRESS, TABLE1_ADDRESS)};
#undef TABLE1_ADDRESS
