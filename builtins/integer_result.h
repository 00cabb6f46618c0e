// Integer results of the statistics, time and file built-ins: a small
// integer where the value fits, else an integer box at the heap top (one
// digit, or two for values beyond 32 bits), never a wrapped value.
#ifndef TOLVANE_BUILTINS_INTEGER_RESULT_H
#define TOLVANE_BUILTINS_INTEGER_RESULT_H

#include <cstdint>

#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/boxes.h"
#include "engine/stacks.h"
#include "engine/unify.h"

// live: the argument registers X0..X(live-1) to keep if the heap must grow.
inline term integer_result(int64_t value, unsigned live) {
    heap_request req = {{0, 0, uint16_t(live)}};
    return bignum_from_int64(value, &req);
}

// X0 unified with [A, B], built at the heap top.
inline int unify_integer_pair(worker* w, int64_t a, int64_t b) {
    reserve_heap_words(10, 1);
    term first = integer_result(a, 1);
    term second = integer_result(b, 1);
    eaddr cells = w->h;
    cell_at(cells) = first;
    cell_at(cells + 4) = make_list(cells + 8);
    cell_at(cells + 8) = second;
    cell_at(cells + 12) = ATOM_NIL;
    w->h = cells + 16;
    return unify_terms(w->x[0], make_list(cells));
}

#endif
