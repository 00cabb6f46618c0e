// The item lists of $make_bytecode_object/4 made natively from the clause
// compiler's instruction terms, for the clauses that consult compiles: the
// same lists as code_items/4 of boot/compiler/items.pl, driven by the same
// instruction table (ins_op/3), which $instruction_table/1 hands over once
// and $instruction_row/3 adds the instances of value-dependent rows to.
#ifndef TOLVANE_BUILTINS_CODE_ITEMS_H
#define TOLVANE_BUILTINS_CODE_ITEMS_H

#include "engine/records.h"

int bip_instruction_table(worker* w);  // $instruction_table/1
int bip_instruction_row(worker* w);    // $instruction_row/3
int bip_code_items(worker* w);         // $code_items/4
int bip_code_object(worker* w);        // $code_object/2

#endif
