// The clause compiler's term walks over the terms that stand for a
// clause's variables while it is compiled: '$cv'(I), and the marks
// '$v'(Id, First, Last, Tag) of the normaliser; and its lookups in short
// lists.
#ifndef TOLVANE_BUILTINS_COMPILER_WALKS_H
#define TOLVANE_BUILTINS_COMPILER_WALKS_H

#include "engine/records.h"

int bip_cv_ids(worker* w);         // $cv_ids/3
int bip_cv_functor_in(worker* w);  // $cv_functor_in/1
int bip_cv_member(worker* w);      // $cv_member/2
int bip_cv_key_value(worker* w);   // $cv_key_value/3
int bip_cv_key_value_or(worker* w);  // $cv_key_value/4
int bip_cv_number_list(worker* w);  // $cv_number_list/3
int bip_cv_ids_at(worker* w);      // $cv_ids_at/3
int bip_cv_key_put(worker* w);     // $cv_key_put/4
int bip_cv_table(worker* w);       // $cv_table/4
int bip_cv_classify(worker* w);    // $cv_classify/6
int bip_cv_clause_code(worker* w);  // $cv_clause_code/10 (compiler_chunks.cpp)
int bip_cv_final_forms(worker* w);  // $cv_final_forms/2 (compiler_chunks.cpp)
int bip_cv_goals(worker* w);        // $cv_goals/3 (compiler_chunks.cpp)
int bip_cv_compile(worker* w);      // $cv_compile/8 (compiler_chunks.cpp)
int bip_code_operands(worker* w);  // $code_operands/8
int bip_norm_share(worker* w);     // $norm_share/3 (compiler_shares.cpp)
int bip_norm_arg_order(worker* w);  // $norm_arg_order/3 (compiler_shares.cpp)
int bip_norm_plain_arith(worker* w);  // $norm_plain_arith/2 (compiler_shares.cpp)
int bip_norm_annotate(worker* w);  // $norm_annotate/4 (compiler_shares.cpp)

// The functions that the normaliser rewrites (norm_std_function/2 of
// boot/compiler/normalise.pl): $norm_plain_arith/2 leaves a goal with one
// of them to the normaliser's Prolog.
struct norm_function {
    const char* name;
    unsigned arity;
};
extern const norm_function norm_std_functions[];
extern const unsigned norm_std_function_count;

// The writer of operand items that $code_operands/8 and $code_items/4
// (code_items.cpp) share. The items of one operand V of kind code at cells
// (when cells is not 0), each item an element of a list whose cells run
// on from there; the words they take, the bytes and counter words they
// stand for. -1 for an operand of no such form.
struct operand_writer {
    eaddr h;       // the next free word, 0 when only counting
    uint64_t words;
    uint64_t bytes;
    uint32_t counters;
    term first;    // the first list cell, the last one's tail cell
    eaddr tail;
};
// The code of an operand kind named by an atom, -1 for one it does not
// write (box).
int operand_code_of(term kind);
void put_item(operand_writer* o, term item);
// f(Arg) as an item.
void put_unary(operand_writer* o, term functor, term arg);
// False for an operand of no such form.
bool put_operand(operand_writer* o, int code, term v);

#endif
