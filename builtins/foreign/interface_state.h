// State shared by the functions of the C interface: the last error code,
// the checks every function makes on a term reference, and the room check
// of the functions that build on the global stack.
#ifndef TOLVANE_BUILTINS_FOREIGN_INTERFACE_STATE_H
#define TOLVANE_BUILTINS_FOREIGN_INTERFACE_STATE_H

#include <tolvane/tolvane.h>

#include "engine/records.h"
#include "engine/stacks.h"
#include "engine/terms.h"

// The codes of QV_last_error and QV_error_text.
enum interface_error {
    QV_ERR_NONE = 0,
    QV_ERR_NOT_INITIALIZED = 1,
    QV_ERR_BAD_PREDICATE = 2,
    QV_ERR_NO_LIBRARY = 3,
    QV_ERR_PRED_NOT_FOUND = 4,
    QV_ERR_BOOT = 5,
    QV_ERR_BAD_QUERY = 6,
    QV_ERR_NULL_TEXT = 7,
    QV_ERR_BAD_ACTION = 8,
    QV_ERR_BAD_INQUIRY = 9,
    QV_ERR_EXCEPTION = 10,
    QV_ERR_TYPE = 11,
    QV_ERR_DOMAIN = 12,
    QV_ERR_NUMBER = 13,
    QV_ERR_TEXT = 14,
    QV_ERR_COUNT = 15
};

extern int interface_last_error;
// Record code as the last error and give 0 (the failing functions' result).
inline int interface_fail(int code) {
    interface_last_error = code;
    return 0;
}

// The references below the count are live; 0 and 1 are the engine's own.
constexpr uint32_t ENGINE_TERM_REFS = 2;
inline bool ref_live(QV_term_ref r) { return r >= 0 && uint32_t(r) < engine_worker->ref_count; }
inline term& ref_word(QV_term_ref r) { return space_ptr<term>(engine_worker->ref_array)[r]; }

// Room for `words` words at the heap top; term references are collector
// roots, argument registers are not kept.
inline void interface_room(uint32_t words) { reserve_heap_words(words, 0); }

// The term word of an atom given as unsigned long: 0 unless it is one.
term atom_of_ulong(unsigned long atom);
// An integer made at the heap top (room is the caller's: 4 words).
term push_int64(int64_t value);
// An integer term read exactly: small integers and integer boxes that fit.
bool integer_term_value(term t, int64_t* out);
// A pointer as an address word: null gives the small integer 0; a pointer
// into the engine space aligned to 4 its address word; anything else 0.
term pointer_address_word(const void* p);
void* address_word_pointer(term t);

// Term references of the caller restored to a saved count: the count
// only goes down, never below the engine's own two.
void restore_ref_count(uint32_t saved);

#endif
