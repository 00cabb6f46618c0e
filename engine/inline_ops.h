// The inline-operation table: every evaluable function, arithmetic
// comparison and inline predicate under its fixed code 0..103, which
// compiled code and the quick-load format use to name it. The functions
// themselves are built-ins; the program hands them over in code order.
// Codes, names, arities and functions are one list: engine/inline_op_list.h.
//
// The table is an array of 104 function-handle cells in engine space, so the
// engine address of entry N is itself the handle that a code operand holds;
// entries 67..69 are empty (a null cell, handle 0). Entries have these shapes
// (engine/instructions.h):
//   0..52   evaluable functions: arith0_fn, arith1_fn or arith2_fn by arity
//   53..65  the integer-operand forms: arith_int_fn (65, the standard's
//           mod, is the compiler's own; it has no name)
//   66      the standard's /, an arith2_fn of the compiler's own, nameless
//   70..75  comparisons of two expressions: inline_fn
//   76..81  comparisons with an integer: compare_int_fn
//   82..103 inline predicates: inline_fn
// Every comparison and inline predicate takes three words; the one- and
// two-operand tests ignore the words after their operands, so callers pass
// whatever the registers hold (or 0). The comparisons, functor/3, =../2 and
// the mutable predicates give -1 after raising an error.
#ifndef TOLVANE_ENGINE_INLINE_OPS_H
#define TOLVANE_ENGINE_INLINE_OPS_H

#include <cstdint>

#include "engine/hash_table.h"
#include "engine/inline_op_list.h"
#include "engine/records.h"
#include "engine/startup.h"
#include "engine/terms.h"

// The kind of each code, in code order, from the one list.
enum inline_op_kind : unsigned char { INLINE_EVALUABLE, INLINE_NAMELESS, INLINE_EMPTY, INLINE_PREDICATE };
constexpr inline_op_kind inline_op_kinds[] = {
#define TOLVANE_INLINE_KIND(code, kind, name, arity, fn) INLINE_##kind,
    TOLVANE_INLINE_OPS(TOLVANE_INLINE_KIND)
#undef TOLVANE_INLINE_KIND
};
constexpr unsigned INLINE_OP_COUNT = sizeof inline_op_kinds;
static_assert(INLINE_OP_COUNT == 104, "the codes are part of compiled code and of quick-load files");

constexpr bool inline_op_codes_in_order() {
    constexpr unsigned codes[] = {
#define TOLVANE_INLINE_CODE(code, kind, name, arity, fn) code,
        TOLVANE_INLINE_OPS(TOLVANE_INLINE_CODE)
#undef TOLVANE_INLINE_CODE
    };
    for (unsigned i = 0; i < INLINE_OP_COUNT; i++)
        if (codes[i] != i) return false;
    return true;
}
static_assert(inline_op_codes_in_order(), "the inline-operation list is in code order, one entry per code");

constexpr unsigned inline_op_kind_count(inline_op_kind k) {
    unsigned n = 0;
    for (inline_op_kind e : inline_op_kinds) n += e == k;
    return n;
}
constexpr unsigned INLINE_EVALUABLE_LAST = 52;
constexpr unsigned INLINE_INT_FORMS_FIRST = 53;
constexpr unsigned INLINE_COMPARE_FIRST = 70;
constexpr unsigned INLINE_COMPARE_INT_FIRST = 76;
constexpr unsigned INLINE_PREDICATE_FIRST = 82;

// Codes the emulator's fast paths carry out in line on small integers.
constexpr unsigned INLINE_ADD = 4;
constexpr unsigned INLINE_SUB = 5;
constexpr unsigned INLINE_INTDIV = 8;
constexpr unsigned INLINE_REM = 9;  // the engine's mod, the remainder with the dividend's sign
constexpr unsigned INLINE_ADD_INT = 53;
constexpr unsigned INLINE_SUB_INT = 54;
constexpr unsigned INLINE_INTDIV_INT = 56;
constexpr unsigned INLINE_FLOOR_MOD_INT = 65;
constexpr unsigned INLINE_STD_DIV = 66;
constexpr unsigned INLINE_NUM_EQ = 70;
constexpr unsigned INLINE_NUM_NE = 71;
constexpr unsigned INLINE_NUM_LT = 72;
constexpr unsigned INLINE_NUM_LE = 73;
constexpr unsigned INLINE_NUM_GT = 74;
constexpr unsigned INLINE_NUM_GE = 75;

// A name list entry: the name and code << 8 | arity.
struct inline_name {
    const char* name;
    uint32_t code_arity;
};
inline unsigned inline_name_code(const inline_name& e) { return e.code_arity >> 8; }
inline unsigned inline_name_arity(const inline_name& e) { return e.code_arity & 0xff; }

constexpr unsigned EVALUABLE_NAME_COUNT = inline_op_kind_count(INLINE_EVALUABLE);         // codes 0..52
constexpr unsigned INLINE_PREDICATE_NAME_COUNT = inline_op_kind_count(INLINE_PREDICATE);  // codes 70..75 and 82..103
extern const inline_name evaluable_names[EVALUABLE_NAME_COUNT];
extern const inline_name inline_predicate_names[INLINE_PREDICATE_NAME_COUNT];

// An entry as the program hands it over (builtins/builtin_table.cpp): any
// of the shapes above.
typedef void (*inline_op_fn)();

// The table's engine address (0 until init_inline_ops has run).
extern eaddr inline_op_table;
// The evaluable table: key atom | arity << 20, value the entry's handle.
extern eaddr evaluable_table;

// The function the program linked in for code (whether or not the table
// has been built yet).
template <class F>
inline F inline_op_function(unsigned code) {
    return reinterpret_cast<F>(linked_natives->inline_ops[code]);
}

// Build the inline-operation table from the linked natives' functions and
// the evaluable table; later calls do nothing.
void init_inline_ops();
// The handle of entry code (0 for an empty entry or a code out of range).
eaddr inline_op_handle(unsigned code);
// The handle of the evaluable function Name/Arity, or 0.
eaddr evaluable_handle(term name, unsigned arity);
// Define every inline-predicate name as a kind-9 predicate of module prolog
// whose function is its entry (builds the table first when needed).
void define_inline_predicates();

#endif
