// The instruction words of compiled code. Instruction n is stored as the
// halfword 2n (the write-mode handler); 2n + 1 enters its read-mode handler.
#ifndef TOLVANE_ENGINE_INSTRUCTIONS_H
#define TOLVANE_ENGINE_INSTRUCTIONS_H

#include <cstdint>

#include "engine/boxes.h"
#include "engine/terms.h"

// Signatures of the inline-operation table's entries, as the inline C
// instructions call them through their fn32 operand (a function handle).
// A term result of 0, or an int result other than the ones a test expects,
// means the function failed or raised an error.
typedef term (*arith_int_fn)(term x, int32_t n, const heap_request* ctx);   // arith_x_int
typedef int (*compare_int_fn)(term x, int32_t n);                           // compare_x_int
typedef term (*arith0_fn)(const heap_request* ctx);                         // arith_no_arg
typedef term (*arith1_fn)(term x, const heap_request* ctx);                 // arith_one_arg
typedef term (*arith2_fn)(term a, term b, const heap_request* ctx);         // arith_two_args
typedef int (*test1_fn)(term x);                                            // test_one_arg
typedef int (*test2_fn)(term a, term b);                                    // test_two_args
typedef int (*inline3_fn)(term p, term q, term r);                          // inline_call

constexpr uint16_t instruction_word(unsigned n) { return uint16_t(2 * n); }

enum instruction : uint16_t {
    OP_EXECUTE_PAD = 16,
    OP_EXECUTE = 17,
    OP_PROCEED = 20,
    OP_BACKTRACK = 21,
    OP_GET_CONSTANT_X0_PAD = 57,
    OP_GET_CONSTANT_X0 = 58,
    OP_GET_STRUCTURE_X0_PAD = 59,
    OP_GET_STRUCTURE_X0 = 60,
    OP_GET_NIL_X0 = 61,
    OP_GET_LIST_X0 = 62,
    OP_GET_LARGE_X0_PAD = 71,
    OP_GET_LARGE_X0 = 72,
    OP_RESUME_CALL = 142,
    OP_EXIT_EMULATOR = 144,
    OP_C_RETRY_PAD = 146,
    OP_COUNT = 161,
};

// Halfwords that a clause's read entry skips: the length of its first
// instruction when that is a first-argument instruction the index has
// already matched (get_constant_x0, get_structure_x0, get_nil_x0,
// get_list_x0 and their padded forms); 0 for any other word.
constexpr unsigned first_arg_instruction_length(uint16_t word) {
    switch (word) {
    case instruction_word(OP_GET_CONSTANT_X0_PAD):
    case instruction_word(OP_GET_STRUCTURE_X0_PAD):
        return 4;
    case instruction_word(OP_GET_CONSTANT_X0):
    case instruction_word(OP_GET_STRUCTURE_X0):
        return 3;
    case instruction_word(OP_GET_NIL_X0):
    case instruction_word(OP_GET_LIST_X0):
        return 1;
    default:
        return 0;
    }
}

#endif
