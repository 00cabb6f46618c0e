// The operator table: for each name its prefix, infix and postfix operator
// (a priority of 0 meaning none of that class), kept natively so that the
// reader and the writer look a name up with one hash probe. op/3 and
// current_op/3 (boot/runtime/operators.pl) keep it through the rows below.
//
// Entries live in one block of the engine space, in the order their names
// were added; a name whose operators are all removed keeps its entry with
// priorities 0. An open-addressing index of entry numbers, keyed by the atom
// word, finds them.
#ifndef TOLVANE_BUILTINS_OPERATOR_TABLE_H
#define TOLVANE_BUILTINS_OPERATOR_TABLE_H

#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

enum op_class : unsigned { OP_PREFIX = 0, OP_INFIX = 1, OP_POSTFIX = 2 };

enum op_type : uint8_t { OP_XFX, OP_XFY, OP_YFX, OP_FY, OP_FX, OP_XF, OP_YF, OP_TYPE_COUNT };

struct op_entry {
    term name;
    uint16_t priority[3];  // by op_class
    uint8_t type[3];       // op_type, where the priority is not 0
    uint8_t unused;
};

// The entry of an atom, or null when the name was never an operator.
const op_entry* op_find(term atom);
// The operator of class c named atom: its priority (0 when there is none)
// and type.
inline unsigned op_priority(const op_entry* e, op_class c) { return e ? e->priority[c] : 0; }
// Whether the name is an operator of any class.
inline bool op_any(const op_entry* e) {
    return e && (e->priority[0] | e->priority[1] | e->priority[2]) != 0;
}
// The highest priorities of the left and right operands of an infix (or,
// with right 0, a postfix or prefix) operator of this type and priority.
void op_operand_priorities(op_type t, unsigned priority, unsigned* left, unsigned* right);

// $op_get(Name, Class, Priority, Type): Class 0 prefix, 1 infix, 2
// postfix; fails when Name has no operator of that class.
int bip_op_get(worker* w);
// $op_put(Name, Class, Priority, Type): Priority 0 removes the operator.
int bip_op_put(worker* w);
// $op_table_names(Names): the names of the entries, the latest first; []
// before the first $op_put.
int bip_op_table_names(worker* w);

#endif
