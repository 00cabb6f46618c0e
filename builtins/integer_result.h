// Integer results of the statistics, time and file built-ins: a small
// integer where the value fits, else an integer box at the heap top (one
// digit, or two for values beyond 32 bits), never a wrapped value.
#ifndef TOLVANE_BUILTINS_INTEGER_RESULT_H
#define TOLVANE_BUILTINS_INTEGER_RESULT_H

#include <cstdint>

#include "engine/bignum.h"
#include "engine/boxes.h"

// live: the argument registers X0..X(live-1) to keep if the heap must grow.
inline term integer_result(int64_t value, unsigned live) {
    heap_request req = {{0, 0, uint16_t(live)}};
    return bignum_from_int64(value, &req);
}

#endif
