// The inline-operation table: every evaluable function, arithmetic
// comparison and inline predicate under its fixed code 0..103, which
// compiled code and the quick-load format use to name it.
//
// The table is an array of 104 function-handle cells in engine space, so the
// engine address of entry N is itself the handle that a code operand holds;
// entries 65..69 are empty (a null cell, handle 0). Entries have these shapes
// (engine/instructions.h):
//   0..52   evaluable functions: arith0_fn, arith1_fn or arith2_fn by arity
//   53..64  the integer-operand forms: arith_int_fn
//   70..75  comparisons of two expressions: inline_fn
//   76..81  comparisons with an integer: compare_int_fn
//   82..103 inline predicates: inline_fn
// Every comparison and inline predicate takes three words; the one- and
// two-operand tests ignore the words after their operands, so callers pass
// whatever the registers hold (or 0). The comparisons, functor/3, =../2 and
// the mutable predicates give -1 after raising an error.
#ifndef TOLVANE_BUILTINS_INLINE_OPS_H
#define TOLVANE_BUILTINS_INLINE_OPS_H

#include <cstdint>

#include "engine/hash_table.h"
#include "engine/records.h"
#include "engine/terms.h"

constexpr unsigned INLINE_OP_COUNT = 104;
constexpr unsigned INLINE_EVALUABLE_LAST = 52;
constexpr unsigned INLINE_INT_FORMS_FIRST = 53;
constexpr unsigned INLINE_COMPARE_FIRST = 70;
constexpr unsigned INLINE_COMPARE_INT_FIRST = 76;
constexpr unsigned INLINE_PREDICATE_FIRST = 82;

// A name list entry: the name and code << 8 | arity.
struct inline_name {
    const char* name;
    uint32_t code_arity;
};
inline unsigned inline_name_code(const inline_name& e) { return e.code_arity >> 8; }
inline unsigned inline_name_arity(const inline_name& e) { return e.code_arity & 0xff; }

constexpr unsigned EVALUABLE_NAME_COUNT = 53;        // codes 0..52
constexpr unsigned INLINE_PREDICATE_NAME_COUNT = 28; // codes 70..75 and 82..103
extern const inline_name evaluable_names[EVALUABLE_NAME_COUNT];
extern const inline_name inline_predicate_names[INLINE_PREDICATE_NAME_COUNT];

// The table's engine address (0 until init_inline_ops has run).
extern eaddr inline_op_table;
// The evaluable table: key atom | arity << 20, value the entry's handle.
extern eaddr evaluable_table;

// Build the inline-operation table and the evaluable table; later calls do
// nothing.
void init_inline_ops();
// The handle of entry code (0 for an empty entry or a code out of range).
eaddr inline_op_handle(unsigned code);
// The handle of the evaluable function Name/Arity, or 0.
eaddr evaluable_handle(term name, unsigned arity);
// Define every inline-predicate name as a kind-9 predicate of module prolog
// whose function is its entry (builds the table first when needed).
void define_inline_predicates();

// --- Comparisons (compare_inline.cpp) ----------------------------------------
int inline_num_eq(term a, term b, term);
int inline_num_ne(term a, term b, term);
int inline_num_lt(term a, term b, term);
int inline_num_le(term a, term b, term);
int inline_num_gt(term a, term b, term);
int inline_num_ge(term a, term b, term);
int inline_num_eq_int(term a, int32_t n);
int inline_num_ne_int(term a, int32_t n);
int inline_num_lt_int(term a, int32_t n);
int inline_num_le_int(term a, int32_t n);
int inline_num_gt_int(term a, int32_t n);
int inline_num_ge_int(term a, int32_t n);

// --- Inline predicates (compare_inline.cpp) ------------------------------------
int inline_atom(term t, term, term);
int inline_atomic(term t, term, term);
int inline_float(term t, term, term);
int inline_integer(term t, term, term);
int inline_number(term t, term, term);
int inline_var(term t, term, term);
int inline_nonvar(term t, term, term);
int inline_identical(term a, term b, term);
int inline_not_identical(term a, term b, term);
int inline_term_lt(term a, term b, term);
int inline_term_le(term a, term b, term);
int inline_term_gt(term a, term b, term);
int inline_term_ge(term a, term b, term);
int inline_functor(term t, term n, term a);
int inline_univ(term t, term l, term);
int inline_simple(term t, term, term);
int inline_compound(term t, term, term);
int inline_callable(term t, term, term);
int inline_create_mutable(term v, term m, term);
int inline_get_mutable(term v, term m, term);
int inline_update_mutable(term v, term m, term);

#endif
