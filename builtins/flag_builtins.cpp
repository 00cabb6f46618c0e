// The flag built-ins: Name(Old, New) unifies Old with the flag's cell and
// stores New; the read-only flags only unify.
#include "engine/flags.h"
#include "engine/atoms.h"
#include "builtins/flag_builtins.h"
#include "engine/gc.h"
#include "engine/records.h"
#include "engine/unify.h"

namespace {

// The cells hold constants only, so a New that is unbound or compound is
// refused.
inline bool is_flag_constant(term t) { return is_atom(t) || is_small(t); }

int swap_flag(worker* w, term* cell) {
    if (!unify_terms(w->x[0], *cell)) return 0;
    term value = deref(w->x[1]);
    if (!is_flag_constant(value)) return 0;
    *cell = value;
    return 1;
}

int swap_flag_among(worker* w, term* cell, const term* accepted, unsigned n) {
    if (!unify_terms(w->x[0], *cell)) return 0;
    term value = deref(w->x[1]);
    for (unsigned i = 0; i < n; i++)
        if (value == accepted[i]) {
            *cell = value;
            return 1;
        }
    return 0;
}

}  // namespace

int bip_unknown(worker* w) {
    const term accepted[] = {atom_const(A_FAIL), atom_const(A_TRACE), atom_const(A_ERROR)};
    return swap_flag_among(w, &flag_unknown, accepted, 3);
}

int bip_compiling(worker* w) {
    const term accepted[] = {atom_const(A_COMPACTCODE), atom_const(A_PROFILEDCODE), atom_const(A_DEBUGCODE)};
    return swap_flag_among(w, &flag_compiling, accepted, 3);
}

int bip_breaklevel(worker* w) {
    if (!unify_terms(w->x[0], flag_breaklevel)) return 0;
    term step = deref(w->x[1]);
    if (!is_small(step)) return 0;
    int64_t level = int64_t(small_value(flag_breaklevel)) + small_value(step);
    if (!small_fits(level)) return 0;
    flag_breaklevel = make_small(int32_t(level));
    return 1;
}

int bip_syntax(worker* w) { return swap_flag(w, &flag_syntax); }
int bip_leash_mode(worker* w) { return swap_flag(w, &flag_leash_mode); }
int bip_spypoint_leash(worker* w) { return swap_flag(w, &flag_spypoint_leash); }
int bip_escape_flag(worker* w) { return swap_flag(w, &flag_escape); }
int bip_ferror_flag(worker* w) { return swap_flag(w, &flag_ferror); }
int bip_single_var_flag(worker* w) { return swap_flag(w, &flag_single_var); }
int bip_multiple_flag(worker* w) { return swap_flag(w, &flag_multiple); }
int bip_debugger_global(worker* w) { return swap_flag(w, &flag_debugger_global); }
int bip_debugger_local(worker* w) { return swap_flag(w, &w->debug_mode); }
int bip_debugger_local_cond(worker* w) { return swap_flag(w, &flag_debugger_local_cond); }
int bip_gc_trace(worker* w) { return swap_flag(w, &flag_gc_trace); }

int bip_cond_debugger_local(worker* w) {
    if (!unify_terms(w->x[0], w->debug_mode)) return 0;
    term value = deref(w->x[1]);
    if (flag_debugger_local_cond == atom_const(A_ON) && is_flag_constant(value)) w->debug_mode = value;
    return 1;
}

// The collector reads its two settings from words of its own.
int bip_gc_mode(worker* w) {
    if (!swap_flag(w, &flag_gc_mode)) return 0;
    gc_enabled = flag_gc_mode != atom_const(A_OFF);
    return 1;
}

int bip_gc_margin(worker* w) {
    if (!swap_flag(w, &flag_gc_margin)) return 0;
    if (is_small(flag_gc_margin)) gc_margin_kb = small_value(flag_gc_margin);
    return 1;
}

int bip_system_type_flag(worker* w) { return unify_terms(w->x[0], flag_system_type); }
int bip_version_flag(worker* w) { return unify_terms(w->x[0], flag_version); }
