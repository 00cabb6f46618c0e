// The built-in predicate table: the Prolog names, arities and kinds of the
// engine's own predicates, and the native functions behind them. Start-up
// defines every row in module prolog, in table order.
#ifndef TOLVANE_ENGINE_BUILTIN_TABLE_H
#define TOLVANE_ENGINE_BUILTIN_TABLE_H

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

constexpr unsigned BUILTIN_COUNT = 226;
constexpr uint32_t BUILTIN_SPECIAL = 1u << 16;
extern const builtin_row builtin_table[BUILTIN_COUNT];

inline unsigned builtin_arity(const builtin_row& r) { return r.word & 0xff; }
inline unsigned builtin_kind(const builtin_row& r) { return (r.word >> 8) & 0xff; }
inline bool builtin_special(const builtin_row& r) { return (r.word & BUILTIN_SPECIAL) != 0; }

// Define every row in module prolog: the kind, the function handle of a
// native, and the special array in table order. Running it again finds the
// same records and leaves them as the first run made them.
void define_builtin_predicates();

// What a native row without a function runs: it fails and touches nothing.
int bip_not_linked(worker* w);

// Flag built-ins, Name(Old, New), and the two read-only flags Name(Value).
int bip_unknown(worker* w);
int bip_syntax(worker* w);
int bip_leash_mode(worker* w);
int bip_spypoint_leash(worker* w);
int bip_breaklevel(worker* w);
int bip_compiling(worker* w);
int bip_escape_flag(worker* w);
int bip_ferror_flag(worker* w);
int bip_single_var_flag(worker* w);
int bip_multiple_flag(worker* w);
int bip_debugger_global(worker* w);
int bip_debugger_local(worker* w);
int bip_debugger_local_cond(worker* w);
int bip_cond_debugger_local(worker* w);
int bip_gc_mode(worker* w);
int bip_gc_trace(worker* w);
int bip_gc_margin(worker* w);
int bip_system_type_flag(worker* w);
int bip_version_flag(worker* w);

#endif
