// Walking lists natively: the walk with its cycle test that the text and
// list natives share, and '$skip_list'/3.
#ifndef TOLVANE_BUILTINS_LIST_BUILTINS_H
#define TOLVANE_BUILTINS_LIST_BUILTINS_H

#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

// A walk along the cells of a list with Brent's cycle test: a cell met
// again at the remembered place means the list is cyclic, found within
// twice its length.
struct list_walk {
    term rest;
    eaddr remembered = 0;
    uint64_t power = 1, steps = 0;

    explicit list_walk(term list) : rest(deref(list)) {}
    // The next element, or false at the end of the cells (rest then holds
    // what ends the list) or at a cycle (rest then holds 0).
    bool next(term* element) {
        if (!is_list(rest)) return false;
        eaddr cell = compound_addr(rest);
        if (cell == remembered) {
            rest = 0;
            return false;
        }
        if (++steps == power) {
            remembered = cell;
            power *= 2;
            steps = 0;
        }
        *element = list_head(rest);
        rest = deref(list_tail(rest));
        return true;
    }
};

// '$skip_list'(L, N, T): L is N list cells in front of T, which is not a
// list cell; for a cyclic list T is a cell of the cycle, so that a cyclic
// list, like any other list that is not proper, ends in neither [] nor a
// variable.
int bip_skip_list(worker* w);

#endif
