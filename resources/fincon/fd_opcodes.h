// The instruction set of the indexical machine: one row per opcode, its
// immediates and its effect on the value stack. The machine dispatches on
// these numbers and installation checks code against this table.
//
// T is the top of the value stack, S the value below it.
#ifndef TOLVANE_FINCON_FD_OPCODES_H
#define TOLVANE_FINCON_FD_OPCODES_H

#include <cstdint>

enum fd_opcode : uint8_t {
    OP_VALUE_SET = 0,     // T := {T}
    OP_PUSH_ALL = 1,      // push inf..sup
    OP_UP_TO = 2,         // T := inf..T
    OP_FROM = 3,          // T := T..sup
    OP_RANGE = 4,         // S := S..T
    OP_SHIFT_UP = 5,      // S := S + T, every finite bound
    OP_SHIFT_DOWN = 6,    // S := S - T, every finite bound
    OP_SET_MOD = 7,       // S := S mod T
    OP_NOT_VALUE = 8,     // T := complement of {T}
    OP_COMPLEMENT = 9,    // T := complement of T
    OP_PAIR = 10,         // S := {S, T}
    OP_INSERT_INTO = 11,  // S := T u {S}
    OP_INSERT = 12,       // S := S u {T}
    OP_UNION = 13,        // S := S u T
    OP_IF_SAME = 14,      // S := {S} when S == T, else []
    OP_IF_IN = 15,        // S := {S} when S in T, else []
    OP_IF_HAS = 16,       // S := {T} when T in S, else []
    OP_INTERSECT = 17,    // S := S n T
    OP_LOCAL = 18,        // N: push local slot N
    OP_ADD = 19,          // S := S + T
    OP_SUB = 20,          // S := S - T
    OP_MUL_C = 21,        // c: T := T * c
    OP_DIV_FLOOR_C = 22,  // c: T := floor(T / c)
    OP_DIV_CEIL_C = 23,   // c: T := ceil(T / c)
    OP_REM = 24,          // S := S rem T
    OP_ARG = 25,          // N: push argument N's value
    OP_ARG_0 = 26,
    OP_ARG_1 = 27,
    OP_ARG_2 = 28,
    OP_SET = 29,  // N: push variable N's set
    OP_SET_0 = 30,
    OP_SET_1 = 31,
    OP_SET_2 = 32,
    OP_MIN = 33,  // N: push variable N's Min
    OP_MIN_0 = 34,
    OP_MIN_1 = 35,
    OP_MIN_2 = 36,
    OP_MAX = 37,  // N: push variable N's Max
    OP_MAX_0 = 38,
    OP_MAX_1 = 39,
    OP_MAX_2 = 40,
    OP_PUSH = 41,            // w: push the constant w
    OP_MUL_ARG = 42,         // N: T := T * argument N
    OP_DIV_FLOOR_ARG = 43,   // N: T := floor(T / argument N)
    OP_DIV_CEIL_ARG = 44,    // N: T := ceil(T / argument N)
    OP_END = 45,             // the entailment decision
    OP_TELL_UP_TO = 46,      // flag: target in inf..T
    OP_TELL_FROM = 47,       // flag: target in T..sup
    OP_TELL_RANGE = 48,      // flag: target in S..T
    OP_TELL_NOT_VALUE = 49,  // flag: target \= T
    OP_TELL_NOT_IN = 50,     // flag: target not in T
    OP_TELL_VALUE = 51,      // flag: target = T
    OP_TELL_IN = 52,         // flag: target in T
    OP_ASK_TRUE = 53,
    OP_ASK_UP_TO = 54,
    OP_ASK_FROM = 55,
    OP_ASK_RANGE = 56,
    OP_ASK_NOT_VALUE = 57,
    OP_ASK_NOT_IN = 58,
    OP_ASK_VALUE = 59,
    OP_ASK_IN = 60,
    OP_IF_NONEMPTY = 61,  // L: pop; unless [] push inf..sup and go to L
    OP_IF_EMPTY = 62,     // L: pop; when [] push [] and go to L
    OP_UNION_START = 63,  // L: union over the values of T; N B lie before L
    OP_UNION_NEXT = 64,   // N B: unite the body's result, next value
    OP_SIZE = 65,         // N: push variable N's size
    OP_SIZE_0 = 66,
    OP_SIZE_1 = 67,
    OP_SIZE_2 = 68,
    OP_CASE = 69,        // table D: branch on T
    OP_RETURN = 70,      // back to a case's D with the branch's result
    OP_SET_1_QUIET = 71, // the set of variable 1, all-fixed untouched
    OP_FAIL = 72,
    OP_REFLECT = 73,   // S := {T - x : x in S}
    OP_PLUS = 74,      // S := {s + t}
    OP_MINUS = 75,     // S := {s - t}
    OP_IF_DIFFERENT = 76,  // S := {S} when S \== T, else []
    OP_IF_NOT_IN = 77,     // S := {S} when S not in T, else []
    OP_DELETE = 78,        // S := S \ {T}
    OP_SUBTRACT = 79,      // S := S \ T
    OP_COUNT = 80
};

// What an immediate is.
enum fd_immediate : uint8_t {
    IMM_NONE,
    IMM_LOCAL,     // a local slot number, below FD_LOCAL_SLOTS
    IMM_ARGUMENT,  // a constraint argument number, below the arity
    IMM_VARIABLE,  // the same, naming a variable's domain
    IMM_VALUE,     // a domain value (a constant)
    IMM_CONSTANT,  // any constant
    IMM_FLAG,      // a plain integer
    IMM_LABEL,     // a code position
    IMM_TABLE      // a key table of code positions
};

// How an instruction leaves: on to the next, or not.
enum fd_flow : uint8_t {
    FLOW_NEXT,     // to the next instruction
    FLOW_STOP,     // the run ends
    FLOW_BRANCH,   // 61, 62: also to the label, with one more value
    FLOW_UNION,    // 63
    FLOW_UNION_NEXT,  // 64
    FLOW_CASE,     // 69
    FLOW_RETURN    // 70
};

// The stack effect as the types taken (bottom first) and given: V a
// domain value, S a set, R a case's return address; "VS>S" takes a value
// and a set above it and gives a set. `fixed` names the argument or
// variable of the forms that carry it in the opcode (-1: none).
struct fd_instruction {
    const char* effect;
    fd_flow flow;
    fd_immediate imm[2];
    int8_t fixed;
};

constexpr unsigned FD_LOCAL_SLOTS = 128;
// The value stack lies in argument registers X11 .. X255.
constexpr unsigned FD_STACK_DEPTH = 245;

extern const fd_instruction fd_instructions[OP_COUNT];

#endif
