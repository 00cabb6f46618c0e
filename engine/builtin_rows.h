// The rows of a built-in predicate table as the engine reads them, and
// their definition at start-up. The table itself, every native the program
// links in, comes from builtins/ through the program's start-up call.
#ifndef TOLVANE_ENGINE_BUILTIN_ROWS_H
#define TOLVANE_ENGINE_BUILTIN_ROWS_H

#include <cstdint>

#include "engine/records.h"

// One row: the name, the native function (null for rows the emulator
// carries out, rows the boot file defines, and natives not linked in yet)
// and a word holding the arity (bits 0-7), the kind (bits 8-15) and the
// special mark (bit 16).
struct builtin_row {
    const char* name;
    native_fn fn;
    uint32_t word;
};

constexpr uint32_t BUILTIN_SPECIAL = 1u << 16;

inline unsigned builtin_arity(const builtin_row& r) { return r.word & 0xff; }
inline unsigned builtin_kind(const builtin_row& r) { return (r.word >> 8) & 0xff; }
inline bool builtin_special(const builtin_row& r) { return (r.word & BUILTIN_SPECIAL) != 0; }

// Define the n rows in module prolog: the kind, the function handle of a
// native, and the special array in table order. Running it again finds the
// same records and leaves them as the first run made them.
void define_builtin_predicates(const builtin_row* rows, unsigned n);
// The system rows (engine_natives): the same, without special rows.
void define_system_predicates(const builtin_row* rows, unsigned n);

// A native row without a function raises error ERR_NOT_AVAILABLE for its
// goal (existence_error(procedure, Name/Arity)): the predicate is not
// available in this system yet. bip_not_linked, which fails and touches
// nothing, serves only rows beyond the stubs' number.
constexpr int32_t ERR_NOT_AVAILABLE = 0x107;
int bip_not_linked(worker* w);

#endif
