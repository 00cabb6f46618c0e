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
    OP_FIRST_CALL_INIT_ALL_PAD = 0,
    OP_FIRST_CALL_INIT_ALL = 1,
    OP_FIRST_CALL_INIT_ALL_BY_FUNCTOR_PAD = 2,
    OP_FIRST_CALL_INIT_ALL_BY_FUNCTOR = 3,
    OP_FIRST_CALL_INIT_PAD = 4,
    OP_FIRST_CALL_INIT = 5,
    OP_FIRST_CALL_INIT_BY_FUNCTOR_PAD = 6,
    OP_FIRST_CALL_INIT_BY_FUNCTOR = 7,
    OP_CALL_PAD = 8,
    OP_CALL = 9,
    OP_CALL_BY_FUNCTOR_PAD = 10,
    OP_CALL_BY_FUNCTOR = 11,
    OP_DEALLOC_EXECUTE_PAD = 12,
    OP_DEALLOC_EXECUTE = 13,
    OP_DEALLOC_EXECUTE_BY_FUNCTOR_PAD = 14,
    OP_DEALLOC_EXECUTE_BY_FUNCTOR = 15,
    OP_EXECUTE_PAD = 16,
    OP_EXECUTE = 17,
    OP_EXECUTE_BY_FUNCTOR_PAD = 18,
    OP_EXECUTE_BY_FUNCTOR = 19,
    OP_PROCEED = 20,
    OP_BACKTRACK = 21,
    OP_PUT_X_VOID = 22,
    OP_PUT_X_VARIABLE = 23,
    OP_GET_X_VARIABLE = 24,
    OP_PUT_X_UNSAFE_VALUE = 25,
    OP_ALLOC_PUT_Y_VARIABLE = 26,
    OP_PUT_Y_VARIABLE = 27,
    OP_PUT_Y_VALUE = 28,
    OP_PUT_UNSAFE_VALUE = 29,
    OP_PUT_CONSTANT_PAD = 30,
    OP_PUT_CONSTANT = 31,
    OP_PUT_STRUCTURE_PAD = 32,
    OP_PUT_STRUCTURE = 33,
    OP_PUT_NIL = 34,
    OP_PUT_LIST = 35,
    OP_PUT_LARGE_PAD = 36,
    OP_PUT_LARGE = 37,
    OP_ALLOC_PUT_Y_VARIABLE2 = 38,
    OP_PUT_Y_VARIABLE2 = 39,
    OP_GET_X_VARIABLE2 = 40,
    OP_PUT_Y_VALUE2 = 41,
    OP_PUT_Y_VALUE_PUT_UNSAFE_VALUE = 42,
    OP_PUT_UNSAFE_VALUE_PUT_Y_VALUE = 43,
    OP_PUT_UNSAFE_VALUE2 = 44,
    OP_PUT_X_VALUE = 45,
    OP_GET_X_VALUE = 46,
    OP_ALLOC_GET_Y_VARIABLE = 47,
    OP_GET_Y_VARIABLE = 48,
    OP_GET_Y_VARIABLE_TRAILED = 49,
    OP_GET_Y_VALUE = 50,
    OP_GET_CONSTANT_PAD = 51,
    OP_GET_CONSTANT = 52,
    OP_GET_STRUCTURE_PAD = 53,
    OP_GET_STRUCTURE = 54,
    OP_GET_NIL = 55,
    OP_GET_LIST = 56,
    OP_GET_CONSTANT_X0_PAD = 57,
    OP_GET_CONSTANT_X0 = 58,
    OP_GET_STRUCTURE_X0_PAD = 59,
    OP_GET_STRUCTURE_X0 = 60,
    OP_GET_NIL_X0 = 61,
    OP_GET_LIST_X0 = 62,
    OP_PUT_X_VALUE2 = 63,
    OP_ALLOC_GET_Y_VARIABLE2 = 64,
    OP_GET_Y_VARIABLE2 = 65,
    OP_GET_CONSTANT_PROCEED_PAD = 66,
    OP_GET_CONSTANT_PROCEED = 67,
    OP_GET_NIL_PROCEED = 68,
    OP_GET_LARGE_PAD = 69,
    OP_GET_LARGE = 70,
    OP_GET_LARGE_X0_PAD = 71,
    OP_GET_LARGE_X0 = 72,
    OP_UNIFY_VOID = 73,
    OP_UNIFY_VOID_1 = 74,
    OP_UNIFY_VOID_2 = 75,
    OP_UNIFY_VOID_3 = 76,
    OP_UNIFY_VOID_4 = 77,
    OP_UNIFY_X_VARIABLE = 78,
    OP_UNIFY_X_VALUE = 79,
    OP_UNIFY_X_LOCAL_VALUE = 80,
    OP_ALLOC_UNIFY_Y_VARIABLE = 81,
    OP_UNIFY_Y_VARIABLE = 82,
    OP_UNIFY_Y_VARIABLE_TRAILED = 83,
    OP_UNIFY_Y_VALUE = 84,
    OP_UNIFY_Y_LOCAL_VALUE = 85,
    OP_UNIFY_CONSTANT_PAD = 86,
    OP_UNIFY_CONSTANT = 87,
    OP_UNIFY_STRUCTURE_PAD = 88,
    OP_UNIFY_STRUCTURE = 89,
    OP_UNIFY_NIL = 90,
    OP_UNIFY_LIST = 91,
    OP_UNIFY_CONSTANT_PROCEED_PAD = 92,
    OP_UNIFY_CONSTANT_PROCEED = 93,
    OP_UNIFY_NIL_PROCEED = 94,
    OP_UNIFY_LARGE_PAD = 95,
    OP_UNIFY_LARGE = 96,
    OP_UNIFY_VOID_X_VARIABLE = 97,
    OP_UNIFY_VOID_X_VALUE = 98,
    OP_UNIFY_VOID_X_LOCAL_VALUE = 99,
    OP_GET_STRUCTURE_UNIFY_X_VARIABLE2_PAD = 100,
    OP_GET_STRUCTURE_UNIFY_X_VARIABLE2 = 101,
    OP_GET_LIST_UNIFY_X_VARIABLE2 = 102,
    OP_GET_CONSTANT2_PAD = 103,
    OP_GET_CONSTANT2 = 104,
    OP_UNIFY_X_VARIABLE_VOID = 105,
    OP_UNIFY_X_VARIABLE2 = 106,
    OP_UNIFY_X_VARIABLE_X_VALUE = 107,
    OP_UNIFY_X_VARIABLE_X_LOCAL_VALUE = 108,
    OP_UNIFY_X_VALUE_VOID = 109,
    OP_UNIFY_X_LOCAL_VALUE_VOID = 110,
    OP_UNIFY_X_VALUE_X_VARIABLE = 111,
    OP_UNIFY_X_LOCAL_VALUE_X_VARIABLE = 112,
    OP_UNIFY_X_VALUE2 = 113,
    OP_UNIFY_X_LOCAL_VALUE_X_VALUE = 114,
    OP_UNIFY_X_VALUE_X_LOCAL_VALUE = 115,
    OP_UNIFY_X_LOCAL_VALUE2 = 116,
    OP_ARITH_X_INT_PAD = 117,
    OP_ARITH_X_INT = 118,
    OP_COMPARE_X_INT_PAD = 119,
    OP_COMPARE_X_INT = 120,
    OP_CUT_X = 121,
    OP_CUT = 122,
    OP_CUT_X_PROCEED = 123,
    OP_CUT_PROCEED = 124,
    OP_CUT_Y = 125,
    OP_GET_CHOICE_X = 126,
    OP_ALLOC_GET_CHOICE_Y = 127,
    OP_GET_CHOICE_Y = 128,
    OP_ARITH_NO_ARG_PAD = 129,
    OP_ARITH_NO_ARG = 130,
    OP_ARITH_ONE_ARG_PAD = 131,
    OP_ARITH_ONE_ARG = 132,
    OP_ARITH_TWO_ARGS_PAD = 133,
    OP_ARITH_TWO_ARGS = 134,
    OP_TEST1_PAD = 135,
    OP_TEST_ONE_ARG = 136,
    OP_TEST2_PAD = 137,
    OP_TEST_TWO_ARGS = 138,
    OP_BUILTIN3_PAD = 139,
    OP_INLINE_CALL = 140,
    OP_RETRY_INSTANCE = 141,
    OP_RESUME_CALL = 142,
    OP_OP_143_EXIT_EMULATOR = 143,
    OP_EXIT_EMULATOR = 144,
    OP_OP_145_INSTANCE_TAIL = 145,
    OP_C_RETRY_PAD = 146,
    OP_C_RETRY = 147,
    OP_OP_148_GET_LARGE_X0_PAD = 148,
    OP_OP_149_GET_LARGE_X0_PAD = 149,
    OP_GET_X_VALUE_PROCEED = 150,
    OP_HEAP_CHECK_PAD = 151,
    OP_HEAP_CHECK = 152,
    OP_COUNT_PAD = 153,
    OP_BUMP_COUNTER = 154,
    OP_COUNT_ENTRY_PAD = 155,
    OP_COUNT_ENTRY = 156,
    OP_JUMP = 157,
    OP_OP_158_STOP = 158,
    OP_OP_159_STOP = 159,
    OP_OP_160_STOP = 160,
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

// The highest valid instruction word; a larger one ends a run with 0.
constexpr unsigned LAST_INSTRUCTION_WORD = 321;

// unify_inline_box(term, box): unify a term with an inline number box in
// the code (header word, payload, no trailer; 2-byte aligned). An unbound
// variable is bound to a heap copy of the box (the caller has made room);
// a boxed number with the same payload matches.
int unify_inline_box(worker* w, term t, const uint16_t* box);
// The box's length in halfwords.
inline unsigned box_halfwords(const uint16_t* box) {
    uint32_t header = uint32_t(box[0]) | (uint32_t(box[1]) << 16);
    return box_bytes(header) / 2;
}

#endif
