// The resource's foreign predicates over domains and constraint
// variables, and the table that defines them in module fincon. Every one
// is a function of the worker reading X0, X1, ...; inputs that are not
// what the library passes (unbound, malformed sets, values out of range)
// make the call fail, never read beyond the term.
#ifndef TOLVANE_FINCON_FD_BUILTINS_H
#define TOLVANE_FINCON_FD_BUILTINS_H

#include "fd_domain.h"

struct fd_predicate {
    const char* name;
    int arity;
    int (*function)(worker* w);
};
extern const fd_predicate fd_predicates[];
extern const unsigned fd_predicate_count;

// A set term as the kernel reads it: itself when every cell holds its
// word directly, else a scratch copy with references followed; FD_NO_VALUE
// when it is no well-formed set.
fd_word fd_read_set(fd_word term);
inline bool fd_is_domain_value(fd_word v) { return fd_is_small(v) || v == FD_INF || v == FD_SUP; }

// Entered at the start of every predicate: the engine space of this
// worker, an empty scratch area.
inline void fd_enter(worker* w) {
    fd_space_base = w->space_base;
    w->eval_context = 0;
}

#endif
