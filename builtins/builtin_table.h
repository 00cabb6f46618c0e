// The tables of natives the program hands to start-up: the built-in
// predicate table (the Prolog names, arities and kinds of the engine's own
// predicates, and the native functions behind them), defined in module
// prolog in table order, and the functions of the inline-operation table
// in code order.
#ifndef TOLVANE_BUILTINS_BUILTIN_TABLE_H
#define TOLVANE_BUILTINS_BUILTIN_TABLE_H

#include "engine/builtin_rows.h"
#include "engine/inline_ops.h"
#include "engine/startup.h"

// The built-in predicate table and its number of rows (taken from the
// array where it is defined).
extern const builtin_row builtin_table[];
extern const unsigned builtin_count;

// Natives of this system that the table above has no row for.
extern const builtin_row system_rows[];
extern const unsigned system_row_count;

// In code order; null for the free codes 67..69.
extern const inline_op_fn inline_op_functions[INLINE_OP_COUNT];

// Both tables, as engine_main and engine_start take them.
extern const engine_natives builtin_natives;

#endif
