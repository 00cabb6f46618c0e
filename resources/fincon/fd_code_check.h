// Checking an indexical's code before it is installed. The machine runs
// installed code without checks of its own, so every program it may meet
// is proved here to stay inside its record: each word belongs to one
// instruction of the table, every immediate has the kind its instruction
// needs (locals below 128, argument and variable numbers below the
// constraint's arity, literal numbers below the literal count and of the
// right kind), every jump and every case target is the start of an
// instruction, no path runs off the end, and at every instruction the
// value stack has one shape whatever the path (its depth within the
// registers it lives in, sets where sets are needed, a case's return
// address only where the case returns).
#ifndef TOLVANE_FINCON_FD_CODE_CHECK_H
#define TOLVANE_FINCON_FD_CODE_CHECK_H

#include "fd_opcodes.h"
#include "fd_terms.h"

// One item of the code list as the library passes it.
enum fd_item_kind : uint8_t {
    ITEM_INTEGER,        // n
    ITEM_ARGUMENT,       // a(N)
    ITEM_TERM_LITERAL,   // t(N)
    ITEM_SET_LITERAL,    // d(N)
    ITEM_TABLE_LITERAL,  // h(N)
    ITEM_LABEL,          // l(N)
    ITEM_ATOM,           // an atom, as its word
    ITEM_BAD             // anything else
};
struct fd_code_item {
    fd_item_kind kind;
    int64_t n;     // the integer, or N
    fd_word word;  // the atom's word
};

enum fd_literal_kind : uint8_t { LIT_CONSTANT, LIT_SET, LIT_TABLE, LIT_BAD };
struct fd_literal_info {
    fd_literal_kind kind;
    fd_word word;           // a constant's word
    const int64_t* targets; // a table's values (code positions)
    unsigned target_count;
};

// Per code word: what the check learnt there. The caller gives one per
// code word, and the stack shapes room for FD_STACK_DEPTH bytes per word.
struct fd_check_slot {
    int32_t depth;    // -1: not reached yet
    int32_t context;  // the D of the case whose branch this is, or -1
    int32_t next;     // the work list
    bool start;       // an instruction starts here
};

// nullptr when the code is sound, else what is wrong with it.
const char* fd_check_code(const fd_code_item* code, unsigned length, const fd_literal_info* literals,
                          unsigned literal_count, unsigned arity, fd_check_slot* slots, uint8_t* shapes);

#endif
