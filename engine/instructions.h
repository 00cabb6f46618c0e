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

// How an instruction's operands and effects look to the code verifier, which
// checks loaded code before it runs.
//
// Operand letters, in code order:
//   p  pad, one halfword not read       _  a halfword not read
//   x  xreg                             y  yreg
//   Y  cnt16 and that many yregs        L  cnt16 and that many yreg/unsafe
//   s  size16                           c  cnt16 read as it is
//   v  cnt16 of fresh cells / skipped argument cells
//   k  const32     f  functor32     d  pred32     F  fn32     l  label32
//   i  int32       w  int32 words of a heap check
//   n  counter32   N  counter32 of two words (count_entry)
//   o  off16       C  ctx (heap request)     b  inline box
enum instruction_flag : uint16_t {
    IF_TERMINAL = 1,       // control never falls through to the next instruction
    IF_REFRESH = 2,        // a call: the heap margin is checked again before the code after it
    IF_STARTS_STRUCT = 4,  // the functor operand's arguments follow as unify instructions
    IF_STARTS_LIST = 8,    // two argument cells follow as unify instructions
    IF_FIRST_ARG = 16,     // only the first instruction of a clause (reads the clause header)
    IF_IN_SEQUENCE = 32,   // allowed between the unify instructions of a sequence
    IF_UNIFY = 64,         // fills argument cells of the current sequence
    IF_LAST_ARG = 128,     // fills the last argument cell of its sequence
    IF_REFUSED = 256,      // the engine's own code cells only
};
// What the function of an fn32 operand must be: the inline-operation
// table's group for its signature.
enum fn_shape : uint8_t { FN_NONE, FN_ARITH_INT, FN_COMPARE_INT, FN_ARITH0, FN_ARITH1, FN_ARITH2,
                          FN_TEST1, FN_TEST2, FN_INLINE3 };

// The instructions in number order, each with its meaning:
//   I(NAME, operands, flags, cells, heap, fn, then_cells)
// for instruction OP_NAME, whose write-mode word is 2 * OP_NAME: its
// operand letters, its instruction_flag bits, the argument cells a unify
// instruction fills (besides v counts), the heap words it pushes (besides
// boxes, v counts and unsafe loads), the fn_shape of its fn32 operand, and
// the cells of its own structure or list it fills right away. The enum
// below, the emulator's label table and the verifier's shape table are
// generated from this list; a test checks boot/compiler's instruction
// table (numbers and operand kinds) against it.
#define TOLVANE_INSTRUCTIONS(I) \
    /*   0: padded form of 1 */                                                             \
    I(FIRST_CALL_INIT_ALL_PAD, "pds", IF_REFRESH, 0, 0, FN_NONE, 0)                         \
    /*   1: first call: all Y slots unbound, link the frame, call */                        \
    I(FIRST_CALL_INIT_ALL, "ds", IF_REFRESH, 0, 0, FN_NONE, 0)                              \
    /*   2: padded form of 3 */                                                             \
    I(FIRST_CALL_INIT_ALL_BY_FUNCTOR_PAD, "pfs", IF_REFRESH, 0, 0, FN_NONE, 0)              \
    /*   3: as first_call_init_all, callee resolved at run time */                          \
    I(FIRST_CALL_INIT_ALL_BY_FUNCTOR, "fs", IF_REFRESH, 0, 0, FN_NONE, 0)                   \
    /*   4: padded form of 5 */                                                             \
    I(FIRST_CALL_INIT_PAD, "pYds", IF_REFRESH, 0, 0, FN_NONE, 0)                            \
    /*   5: first call: the listed Y slots unbound, link, call */                           \
    I(FIRST_CALL_INIT, "Yds", IF_REFRESH, 0, 0, FN_NONE, 0)                                 \
    /*   6: padded form of 7 */                                                             \
    I(FIRST_CALL_INIT_BY_FUNCTOR_PAD, "pYfs", IF_REFRESH, 0, 0, FN_NONE, 0)                 \
    /*   7: as first_call_init, callee resolved at run time */                              \
    I(FIRST_CALL_INIT_BY_FUNCTOR, "Yfs", IF_REFRESH, 0, 0, FN_NONE, 0)                      \
    /*   8: padded form of 9 */                                                             \
    I(CALL_PAD, "pLds", IF_REFRESH, 0, 0, FN_NONE, 0)                                       \
    /*   9: load the argument list, trim the frame, call */                                 \
    I(CALL, "Lds", IF_REFRESH, 0, 0, FN_NONE, 0)                                            \
    /*  10: padded form of 11 */                                                            \
    I(CALL_BY_FUNCTOR_PAD, "pLfs", IF_REFRESH, 0, 0, FN_NONE, 0)                            \
    /*  11: as call, callee resolved at run time */                                         \
    I(CALL_BY_FUNCTOR, "Lfs", IF_REFRESH, 0, 0, FN_NONE, 0)                                 \
    /*  12: padded form of 13 */                                                            \
    I(DEALLOC_EXECUTE_PAD, "pLd", IF_TERMINAL, 0, 0, FN_NONE, 0)                            \
    /*  13: load the argument list, drop the frame, last call */                            \
    I(DEALLOC_EXECUTE, "Ld", IF_TERMINAL, 0, 0, FN_NONE, 0)                                 \
    /*  14: padded form of 15 */                                                            \
    I(DEALLOC_EXECUTE_BY_FUNCTOR_PAD, "pLf", IF_TERMINAL, 0, 0, FN_NONE, 0)                 \
    /*  15: as dealloc_execute, callee resolved at run time */                              \
    I(DEALLOC_EXECUTE_BY_FUNCTOR, "Lf", IF_TERMINAL, 0, 0, FN_NONE, 0)                      \
    /*  16: padded form of 17 */                                                            \
    I(EXECUTE_PAD, "pd", IF_TERMINAL, 0, 0, FN_NONE, 0)                                     \
    /*  17: last call with cp and e unchanged */                                            \
    I(EXECUTE, "d", IF_TERMINAL, 0, 0, FN_NONE, 0)                                          \
    /*  18: padded form of 19 */                                                            \
    I(EXECUTE_BY_FUNCTOR_PAD, "pf", IF_TERMINAL, 0, 0, FN_NONE, 0)                          \
    /*  19: as execute, callee resolved at run time */                                      \
    I(EXECUTE_BY_FUNCTOR, "f", IF_TERMINAL, 0, 0, FN_NONE, 0)                               \
    /*  20: return: P := cp */                                                              \
    I(PROCEED, "", IF_TERMINAL, 0, 0, FN_NONE, 0)                                           \
    /*  21: fail */                                                                         \
    I(BACKTRACK, "", IF_TERMINAL, 0, 0, FN_NONE, 0)                                         \
    /*  22: X := a fresh heap variable */                                                   \
    I(PUT_X_VOID, "x", 0, 0, 1, FN_NONE, 0)                                                 \
    /*  23: X(a), X(b) := one fresh heap variable */                                        \
    I(PUT_X_VARIABLE, "xx", 0, 0, 1, FN_NONE, 0)                                            \
    /*  24: X(a) := X(b) */                                                                 \
    I(GET_X_VARIABLE, "xx", 0, 0, 0, FN_NONE, 0)                                            \
    /*  25: X(a), X(b) := X(b) globalised */                                                \
    I(PUT_X_UNSAFE_VALUE, "xx", 0, 0, 1, FN_NONE, 0)                                        \
    /*  26: start the frame, then put_y_variable */                                         \
    I(ALLOC_PUT_Y_VARIABLE, "xy", 0, 0, 0, FN_NONE, 0)                                      \
    /*  27: Y := unbound local variable; X := its reference */                              \
    I(PUT_Y_VARIABLE, "xy", 0, 0, 0, FN_NONE, 0)                                            \
    /*  28: X := Y */                                                                       \
    I(PUT_Y_VALUE, "xy", 0, 0, 0, FN_NONE, 0)                                               \
    /*  29: X := Y globalised */                                                            \
    I(PUT_UNSAFE_VALUE, "xy", 0, 0, 1, FN_NONE, 0)                                          \
    /*  30: padded form of 31 */                                                            \
    I(PUT_CONSTANT_PAD, "pxk", 0, 0, 0, FN_NONE, 0)                                         \
    /*  31: X := constant */                                                                \
    I(PUT_CONSTANT, "xk", 0, 0, 0, FN_NONE, 0)                                              \
    /*  32: padded form of 33 */                                                            \
    I(PUT_STRUCTURE_PAD, "pxf", IF_STARTS_STRUCT, 0, 1, FN_NONE, 0)                         \
    /*  33: X := structure built at H; its arguments follow */                              \
    I(PUT_STRUCTURE, "xf", IF_STARTS_STRUCT, 0, 1, FN_NONE, 0)                              \
    /*  34: X := [] */                                                                      \
    I(PUT_NIL, "x", 0, 0, 0, FN_NONE, 0)                                                    \
    /*  35: X := list cell built at H; its two cells follow */                              \
    I(PUT_LIST, "x", IF_STARTS_LIST, 0, 0, FN_NONE, 0)                                      \
    /*  36: padded form of 37 */                                                            \
    I(PUT_LARGE_PAD, "pxb", 0, 0, 0, FN_NONE, 0)                                            \
    /*  37: X := heap copy of the inline number box */                                      \
    I(PUT_LARGE, "xb", 0, 0, 0, FN_NONE, 0)                                                 \
    /*  38: start the frame, then put_y_variable twice */                                   \
    I(ALLOC_PUT_Y_VARIABLE2, "xyxy", 0, 0, 0, FN_NONE, 0)                                   \
    /*  39: put_y_variable twice */                                                         \
    I(PUT_Y_VARIABLE2, "xyxy", 0, 0, 0, FN_NONE, 0)                                         \
    /*  40: get_x_variable twice */                                                         \
    I(GET_X_VARIABLE2, "xxxx", 0, 0, 0, FN_NONE, 0)                                         \
    /*  41: put_y_value twice */                                                            \
    I(PUT_Y_VALUE2, "xyxy", 0, 0, 0, FN_NONE, 0)                                            \
    /*  42: put_y_value, then put_unsafe_value */                                           \
    I(PUT_Y_VALUE_PUT_UNSAFE_VALUE, "xyxy", 0, 0, 1, FN_NONE, 0)                            \
    /*  43: put_unsafe_value, then put_y_value */                                           \
    I(PUT_UNSAFE_VALUE_PUT_Y_VALUE, "xyxy", 0, 0, 1, FN_NONE, 0)                            \
    /*  44: put_unsafe_value twice */                                                       \
    I(PUT_UNSAFE_VALUE2, "xyxy", 0, 0, 2, FN_NONE, 0)                                       \
    /*  45: X(b) := X(a), mode kept (inside unify sequences) */                             \
    I(PUT_X_VALUE, "xx", IF_IN_SEQUENCE, 0, 0, FN_NONE, 0)                                  \
    /*  46: unify X(b) with X(a) */                                                         \
    I(GET_X_VALUE, "xx", 0, 0, 0, FN_NONE, 0)                                               \
    /*  47: start the frame, then get_y_variable */                                         \
    I(ALLOC_GET_Y_VARIABLE, "xy", 0, 0, 0, FN_NONE, 0)                                      \
    /*  48: Y := X */                                                                       \
    I(GET_Y_VARIABLE, "xy", 0, 0, 0, FN_NONE, 0)                                            \
    /*  49: trail Y's old local variable, then Y := X */                                    \
    I(GET_Y_VARIABLE_TRAILED, "xy", 0, 0, 0, FN_NONE, 0)                                    \
    /*  50: unify X with Y */                                                               \
    I(GET_Y_VALUE, "xy", 0, 0, 0, FN_NONE, 0)                                               \
    /*  51: padded form of 52 */                                                            \
    I(GET_CONSTANT_PAD, "pxk", 0, 0, 0, FN_NONE, 0)                                         \
    /*  52: X must be or is bound to the constant */                                        \
    I(GET_CONSTANT, "xk", 0, 0, 0, FN_NONE, 0)                                              \
    /*  53: padded form of 54 */                                                            \
    I(GET_STRUCTURE_PAD, "pxf", IF_STARTS_STRUCT, 0, 1, FN_NONE, 0)                         \
    /*  54: X is a structure with the functor (read) or bound to one (write) */             \
    I(GET_STRUCTURE, "xf", IF_STARTS_STRUCT, 0, 1, FN_NONE, 0)                              \
    /*  55: X must be or is bound to [] */                                                  \
    I(GET_NIL, "x", 0, 0, 0, FN_NONE, 0)                                                    \
    /*  56: X is a list cell (read) or bound to one (write) */                              \
    I(GET_LIST, "x", IF_STARTS_LIST, 0, 0, FN_NONE, 0)                                      \
    /*  57: padded form of 58 */                                                            \
    I(GET_CONSTANT_X0_PAD, "pk", IF_FIRST_ARG, 0, 0, FN_NONE, 0)                            \
    /*  58: first argument: X0 is or is bound to the constant */                            \
    I(GET_CONSTANT_X0, "k", IF_FIRST_ARG, 0, 0, FN_NONE, 0)                                 \
    /*  59: padded form of 60 */                                                            \
    I(GET_STRUCTURE_X0_PAD, "pf", IF_FIRST_ARG|IF_STARTS_STRUCT, 0, 1, FN_NONE, 0)          \
    /*  60: first argument: X0's structure is read or built */                              \
    I(GET_STRUCTURE_X0, "f", IF_FIRST_ARG|IF_STARTS_STRUCT, 0, 1, FN_NONE, 0)               \
    /*  61: first argument: X0 is or is bound to [] */                                      \
    I(GET_NIL_X0, "", IF_FIRST_ARG, 0, 0, FN_NONE, 0)                                       \
    /*  62: first argument: X0's list cell is read or built */                              \
    I(GET_LIST_X0, "", IF_FIRST_ARG|IF_STARTS_LIST, 0, 0, FN_NONE, 0)                       \
    /*  63: put_x_value twice */                                                            \
    I(PUT_X_VALUE2, "xxxx", IF_IN_SEQUENCE, 0, 0, FN_NONE, 0)                               \
    /*  64: start the frame, then get_y_variable twice */                                   \
    I(ALLOC_GET_Y_VARIABLE2, "xyxy", 0, 0, 0, FN_NONE, 0)                                   \
    /*  65: get_y_variable twice */                                                         \
    I(GET_Y_VARIABLE2, "xyxy", 0, 0, 0, FN_NONE, 0)                                         \
    /*  66: padded form of 67 */                                                            \
    I(GET_CONSTANT_PROCEED_PAD, "pxk", IF_TERMINAL, 0, 0, FN_NONE, 0)                       \
    /*  67: get_constant, then proceed */                                                   \
    I(GET_CONSTANT_PROCEED, "xk", IF_TERMINAL, 0, 0, FN_NONE, 0)                            \
    /*  68: get_nil, then proceed */                                                        \
    I(GET_NIL_PROCEED, "x", IF_TERMINAL, 0, 0, FN_NONE, 0)                                  \
    /*  69: padded form of 70 */                                                            \
    I(GET_LARGE_PAD, "pxb", 0, 0, 0, FN_NONE, 0)                                            \
    /*  70: unify X with the inline number box */                                           \
    I(GET_LARGE, "xb", 0, 0, 0, FN_NONE, 0)                                                 \
    /*  71: padded form of 72 */                                                            \
    I(GET_LARGE_X0_PAD, "pb", 0, 0, 0, FN_NONE, 0)                                          \
    /*  72: first argument: X0 is or is bound to the inline box */                          \
    I(GET_LARGE_X0, "b", 0, 0, 0, FN_NONE, 0)                                               \
    /*  73: N fresh cells (write) or skip N cells (read), N > 4 */                          \
    I(UNIFY_VOID, "v", IF_UNIFY, 0, 0, FN_NONE, 0)                                          \
    /*  74: one fresh cell, or skip one */                                                  \
    I(UNIFY_VOID_1, "", IF_UNIFY, 1, 1, FN_NONE, 0)                                         \
    /*  75: two fresh cells, or skip two */                                                 \
    I(UNIFY_VOID_2, "", IF_UNIFY, 2, 2, FN_NONE, 0)                                         \
    /*  76: three fresh cells, or skip three */                                             \
    I(UNIFY_VOID_3, "", IF_UNIFY, 3, 3, FN_NONE, 0)                                         \
    /*  77: four fresh cells, or skip four */                                               \
    I(UNIFY_VOID_4, "", IF_UNIFY, 4, 4, FN_NONE, 0)                                         \
    /*  78: X := a fresh cell (write) or the cell read */                                   \
    I(UNIFY_X_VARIABLE, "x", IF_UNIFY, 1, 1, FN_NONE, 0)                                    \
    /*  79: push X (write) or unify X with the cell */                                      \
    I(UNIFY_X_VALUE, "x", IF_UNIFY, 1, 1, FN_NONE, 0)                                       \
    /*  80: as unify_x_value, globalising a local variable */                               \
    I(UNIFY_X_LOCAL_VALUE, "x", IF_UNIFY, 1, 1, FN_NONE, 0)                                 \
    /*  81: start the frame, then unify_y_variable */                                       \
    I(ALLOC_UNIFY_Y_VARIABLE, "y", IF_UNIFY, 1, 1, FN_NONE, 0)                              \
    /*  82: Y := a fresh cell (write) or the cell read */                                   \
    I(UNIFY_Y_VARIABLE, "y", IF_UNIFY, 1, 1, FN_NONE, 0)                                    \
    /*  83: trail Y's old local variable, then unify_y_variable */                          \
    I(UNIFY_Y_VARIABLE_TRAILED, "y", IF_UNIFY, 1, 1, FN_NONE, 0)                            \
    /*  84: push Y (write) or unify Y with the cell */                                      \
    I(UNIFY_Y_VALUE, "y", IF_UNIFY, 1, 1, FN_NONE, 0)                                       \
    /*  85: as unify_y_value, globalising a local variable */                               \
    I(UNIFY_Y_LOCAL_VALUE, "y", IF_UNIFY, 1, 1, FN_NONE, 0)                                 \
    /*  86: padded form of 87 */                                                            \
    I(UNIFY_CONSTANT_PAD, "pk", IF_UNIFY, 1, 1, FN_NONE, 0)                                 \
    /*  87: the cell is or is bound to the constant */                                      \
    I(UNIFY_CONSTANT, "k", IF_UNIFY, 1, 1, FN_NONE, 0)                                      \
    /*  88: padded form of 89 */                                                            \
    I(UNIFY_STRUCTURE_PAD, "pf", IF_UNIFY|IF_LAST_ARG|IF_STARTS_STRUCT, 1, 2, FN_NONE, 0)   \
    /*  89: last argument: a structure with the functor, read or built */                   \
    I(UNIFY_STRUCTURE, "f", IF_UNIFY|IF_LAST_ARG|IF_STARTS_STRUCT, 1, 2, FN_NONE, 0)        \
    /*  90: the cell is or is bound to [] */                                                \
    I(UNIFY_NIL, "", IF_UNIFY, 1, 1, FN_NONE, 0)                                            \
    /*  91: last argument: a list cell, read or built */                                    \
    I(UNIFY_LIST, "", IF_UNIFY|IF_LAST_ARG|IF_STARTS_LIST, 1, 1, FN_NONE, 0)                \
    /*  92: padded form of 93 */                                                            \
    I(UNIFY_CONSTANT_PROCEED_PAD, "pk", IF_UNIFY|IF_LAST_ARG|IF_TERMINAL, 1, 1, FN_NONE, 0) \
    /*  93: last argument: unify_constant, then proceed */                                  \
    I(UNIFY_CONSTANT_PROCEED, "k", IF_UNIFY|IF_LAST_ARG|IF_TERMINAL, 1, 1, FN_NONE, 0)      \
    /*  94: last argument: unify_nil, then proceed */                                       \
    I(UNIFY_NIL_PROCEED, "", IF_UNIFY|IF_LAST_ARG|IF_TERMINAL, 1, 1, FN_NONE, 0)            \
    /*  95: padded form of 96 */                                                            \
    I(UNIFY_LARGE_PAD, "pb", IF_UNIFY, 1, 1, FN_NONE, 0)                                    \
    /*  96: the cell is or is bound to the inline number box */                             \
    I(UNIFY_LARGE, "b", IF_UNIFY, 1, 1, FN_NONE, 0)                                         \
    /*  97: skip N cells, then unify_x_variable */                                          \
    I(UNIFY_VOID_X_VARIABLE, "vx", IF_UNIFY, 1, 1, FN_NONE, 0)                              \
    /*  98: skip N cells, then unify_x_value */                                             \
    I(UNIFY_VOID_X_VALUE, "vx", IF_UNIFY, 1, 1, FN_NONE, 0)                                 \
    /*  99: skip N cells, then unify_x_local_value */                                       \
    I(UNIFY_VOID_X_LOCAL_VALUE, "vx", IF_UNIFY, 1, 1, FN_NONE, 0)                           \
    /* 100: padded form of 101 */                                                           \
    I(GET_STRUCTURE_UNIFY_X_VARIABLE2_PAD, "pxfxx", IF_STARTS_STRUCT, 0, 3, FN_NONE, 2)     \
    /* 101: get_structure, then unify_x_variable twice */                                   \
    I(GET_STRUCTURE_UNIFY_X_VARIABLE2, "xfxx", IF_STARTS_STRUCT, 0, 3, FN_NONE, 2)          \
    /* 102: get_list, then unify_x_variable twice */                                        \
    I(GET_LIST_UNIFY_X_VARIABLE2, "xxx", IF_STARTS_LIST, 0, 3, FN_NONE, 2)                  \
    /* 103: padded form of 104 */                                                           \
    I(GET_CONSTANT2_PAD, "pxxkk", 0, 0, 0, FN_NONE, 0)                                      \
    /* 104: get_constant on X(a), then on X(b) */                                           \
    I(GET_CONSTANT2, "xxkk", 0, 0, 0, FN_NONE, 0)                                           \
    /* 105: unify_x_variable, then skip N cells */                                          \
    I(UNIFY_X_VARIABLE_VOID, "xv", IF_UNIFY, 1, 1, FN_NONE, 0)                              \
    /* 106: unify_x_variable twice */                                                       \
    I(UNIFY_X_VARIABLE2, "xx", IF_UNIFY, 2, 2, FN_NONE, 0)                                  \
    /* 107: unify_x_variable, then unify_x_value */                                         \
    I(UNIFY_X_VARIABLE_X_VALUE, "xx", IF_UNIFY, 2, 2, FN_NONE, 0)                           \
    /* 108: unify_x_variable, then unify_x_local_value */                                   \
    I(UNIFY_X_VARIABLE_X_LOCAL_VALUE, "xx", IF_UNIFY, 2, 2, FN_NONE, 0)                     \
    /* 109: unify_x_value, then skip N cells */                                             \
    I(UNIFY_X_VALUE_VOID, "xv", IF_UNIFY, 1, 1, FN_NONE, 0)                                 \
    /* 110: unify_x_local_value, then skip N cells */                                       \
    I(UNIFY_X_LOCAL_VALUE_VOID, "xv", IF_UNIFY, 1, 1, FN_NONE, 0)                           \
    /* 111: unify_x_value, then unify_x_variable */                                         \
    I(UNIFY_X_VALUE_X_VARIABLE, "xx", IF_UNIFY, 2, 2, FN_NONE, 0)                           \
    /* 112: unify_x_local_value, then unify_x_variable */                                   \
    I(UNIFY_X_LOCAL_VALUE_X_VARIABLE, "xx", IF_UNIFY, 2, 2, FN_NONE, 0)                     \
    /* 113: unify_x_value twice */                                                          \
    I(UNIFY_X_VALUE2, "xx", IF_UNIFY, 2, 2, FN_NONE, 0)                                     \
    /* 114: unify_x_local_value, then unify_x_value */                                      \
    I(UNIFY_X_LOCAL_VALUE_X_VALUE, "xx", IF_UNIFY, 2, 2, FN_NONE, 0)                        \
    /* 115: unify_x_value, then unify_x_local_value */                                      \
    I(UNIFY_X_VALUE_X_LOCAL_VALUE, "xx", IF_UNIFY, 2, 2, FN_NONE, 0)                        \
    /* 116: unify_x_local_value twice */                                                    \
    I(UNIFY_X_LOCAL_VALUE2, "xx", IF_UNIFY, 2, 2, FN_NONE, 0)                               \
    /* 117: padded form of 118 */                                                           \
    I(ARITH_X_INT_PAD, "pxxiFC", 0, 0, 0, FN_ARITH_INT, 0)                                  \
    /* 118: X(dst) := fn(X(src), int); 0 fails */                                           \
    I(ARITH_X_INT, "xxiFC", 0, 0, 0, FN_ARITH_INT, 0)                                       \
    /* 119: padded form of 120 */                                                           \
    I(COMPARE_X_INT_PAD, "pxiFl", 0, 0, 0, FN_COMPARE_INT, 0)                               \
    /* 120: fn(X, int): 1 next, 0 jump to the label, else fail */                           \
    I(COMPARE_X_INT, "xiFl", 0, 0, 0, FN_COMPARE_INT, 0)                                    \
    /* 121: cut to the choicepoint level held in X */                                       \
    I(CUT_X, "x", 0, 0, 0, FN_NONE, 0)                                                      \
    /* 122: cut to b0 */                                                                    \
    I(CUT, "", 0, 0, 0, FN_NONE, 0)                                                         \
    /* 123: cut_x, then proceed */                                                          \
    I(CUT_X_PROCEED, "x", IF_TERMINAL, 0, 0, FN_NONE, 0)                                    \
    /* 124: cut, then proceed */                                                            \
    I(CUT_PROCEED, "", IF_TERMINAL, 0, 0, FN_NONE, 0)                                       \
    /* 125: cut to the choicepoint level held in Y */                                       \
    I(CUT_Y, "y", 0, 0, 0, FN_NONE, 0)                                                      \
    /* 126: X := the level of b0 */                                                         \
    I(GET_CHOICE_X, "x", 0, 0, 0, FN_NONE, 0)                                               \
    /* 127: start the frame, then get_choice_y */                                           \
    I(ALLOC_GET_CHOICE_Y, "y", 0, 0, 0, FN_NONE, 0)                                         \
    /* 128: Y := the level of b0 */                                                         \
    I(GET_CHOICE_Y, "y", 0, 0, 0, FN_NONE, 0)                                               \
    /* 129: padded form of 130 */                                                           \
    I(ARITH_NO_ARG_PAD, "pxFC", 0, 0, 0, FN_ARITH0, 0)                                      \
    /* 130: X(dst) := fn(); 0 fails */                                                      \
    I(ARITH_NO_ARG, "xFC", 0, 0, 0, FN_ARITH0, 0)                                           \
    /* 131: padded form of 132 */                                                           \
    I(ARITH_ONE_ARG_PAD, "pxxFC", 0, 0, 0, FN_ARITH1, 0)                                    \
    /* 132: X(dst) := fn(X(src)); 0 fails */                                                \
    I(ARITH_ONE_ARG, "xxFC", 0, 0, 0, FN_ARITH1, 0)                                         \
    /* 133: padded form of 134 */                                                           \
    I(ARITH_TWO_ARGS_PAD, "pxxxFC", 0, 0, 0, FN_ARITH2, 0)                                  \
    /* 134: X(dst) := fn(X(a), X(b)); 0 fails */                                            \
    I(ARITH_TWO_ARGS, "xxxFC", 0, 0, 0, FN_ARITH2, 0)                                       \
    /* 135: padded form of 136 */                                                           \
    I(TEST1_PAD, "pxFl", 0, 0, 0, FN_TEST1, 0)                                              \
    /* 136: fn(X) > 0 next, else jump to the label */                                       \
    I(TEST_ONE_ARG, "xFl", 0, 0, 0, FN_TEST1, 0)                                            \
    /* 137: padded form of 138 */                                                           \
    I(TEST2_PAD, "pxxFl", 0, 0, 0, FN_TEST2, 0)                                             \
    /* 138: fn(X(a), X(b)): 1 next, 0 jump to the label, else fail */                       \
    I(TEST_TWO_ARGS, "xxFl", 0, 0, 0, FN_TEST2, 0)                                          \
    /* 139: padded form of 140 */                                                           \
    I(BUILTIN3_PAD, "pxxxF__", 0, 0, 0, FN_INLINE3, 0)                                      \
    /* 140: inline predicate fn(X(p), X(q), X(r)); <= 0 fails */                            \
    I(INLINE_CALL, "xxxF__", 0, 0, 0, FN_INLINE3, 0)                                        \
    /* 141: next clause instance of a dynamic call (engine only) */                         \
    I(RETRY_INSTANCE, "", IF_REFUSED, 0, 0, FN_NONE, 0)                                     \
    /* 142: reload X from Y, drop the frame, call the definition */                         \
    I(RESUME_CALL, "", IF_REFUSED, 0, 0, FN_NONE, 0)                                        \
    /* 143: leave the run with the operand (as exit_emulator) */                            \
    I(OP_143_EXIT_EMULATOR, "c", IF_TERMINAL, 0, 0, FN_NONE, 0)                             \
    /* 144: leave the run with the operand, -1 when unwinding */                            \
    I(EXIT_EMULATOR, "c", IF_TERMINAL, 0, 0, FN_NONE, 0)                                    \
    /* 145: the instance tail of a dynamic call (engine only) */                            \
    I(OP_145_INSTANCE_TAIL, "", IF_REFUSED, 0, 0, FN_NONE, 0)                               \
    /* 146: padded form of 147 */                                                           \
    I(C_RETRY_PAD, "", IF_REFUSED, 0, 0, FN_NONE, 0)                                        \
    /* 147: a nondeterministic built-in's retry function (engine only) */                   \
    I(C_RETRY, "", IF_REFUSED, 0, 0, FN_NONE, 0)                                            \
    /* 148: unify X0 with the inline box (not skipped by the index) */                      \
    I(OP_148_GET_LARGE_X0_PAD, "_b", 0, 0, 0, FN_NONE, 0)                                   \
    /* 149: unify X0 with the inline box (not skipped by the index) */                      \
    I(OP_149_GET_LARGE_X0_PAD, "_b", 0, 0, 0, FN_NONE, 0)                                   \
    /* 150: get_x_value, then proceed */                                                    \
    I(GET_X_VALUE_PROCEED, "xx", IF_TERMINAL, 0, 0, FN_NONE, 0)                             \
    /* 151: padded form of 152 */                                                           \
    I(HEAP_CHECK_PAD, "pwc", 0, 0, 0, FN_NONE, 0)                                           \
    /* 152: room for N heap words, else collect or grow and resume */                       \
    I(HEAP_CHECK, "wc", 0, 0, 0, FN_NONE, 0)                                                \
    /* 153: padded form of 154 */                                                           \
    I(COUNT_PAD, "pn", 0, 0, 0, FN_NONE, 0)                                                 \
    /* 154: add 1 to the counter */                                                         \
    I(BUMP_COUNTER, "n", 0, 0, 0, FN_NONE, 0)                                               \
    /* 155: padded form of 156 */                                                           \
    I(COUNT_ENTRY_PAD, "pN__", 0, 0, 0, FN_NONE, 0)                                         \
    /* 156: count a profiled entry and a choicepoint left */                                \
    I(COUNT_ENTRY, "N__", 0, 0, 0, FN_NONE, 0)                                              \
    /* 157: P += the signed distance */                                                     \
    I(JUMP, "o", IF_TERMINAL, 0, 0, FN_NONE, 0)                                             \
    /* 158: leave the run with 0 */                                                         \
    I(OP_158_STOP, "", IF_TERMINAL, 0, 0, FN_NONE, 0)                                       \
    /* 159: leave the run with 0 */                                                         \
    I(OP_159_STOP, "", IF_TERMINAL, 0, 0, FN_NONE, 0)                                       \
    /* 160: leave the run with 0 */                                                         \
    I(OP_160_STOP, "", IF_TERMINAL, 0, 0, FN_NONE, 0)

enum instruction : uint16_t {
#define TOLVANE_INSTRUCTION_ENUM(name, ...) OP_##name,
    TOLVANE_INSTRUCTIONS(TOLVANE_INSTRUCTION_ENUM)
#undef TOLVANE_INSTRUCTION_ENUM
    INSTRUCTION_COUNT
};
static_assert(INSTRUCTION_COUNT == 161, "instructions 0..160");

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
constexpr unsigned LAST_INSTRUCTION_WORD = 2 * INSTRUCTION_COUNT - 1;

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
