// The instruction words of compiled code. Instruction n is stored as the
// halfword 2n (the write-mode handler); 2n + 1 enters its read-mode handler.
#ifndef TOLVANE_ENGINE_INSTRUCTIONS_H
#define TOLVANE_ENGINE_INSTRUCTIONS_H

#include <cstdint>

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
