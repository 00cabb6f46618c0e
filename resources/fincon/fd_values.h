// Domain values: saturating arithmetic over small integers and the two
// infinities, and where a value lies against an interval.
//
// Two choices the arithmetic makes: 0 times an infinity is 0 (a product
// with a factor 0 is 0 whatever the other factor's bound), and no
// operation here leaves the small-integer range silently: a finite result
// outside it saturates to the infinity of its sign.
#ifndef TOLVANE_FINCON_FD_VALUES_H
#define TOLVANE_FINCON_FD_VALUES_H

#include "fd_terms.h"

// A bound as a wide integer: inf and sup lie far outside the small range,
// and a bound word that left the range (a Min - 1 computed without a
// check) still reads as its integer.
constexpr int64_t FD_WIDE_INF = -(int64_t(1) << 40);
constexpr int64_t FD_WIDE_SUP = int64_t(1) << 40;
inline int64_t fd_wide(fd_word v) {
    if (v == FD_INF) return FD_WIDE_INF;
    if (v == FD_SUP) return FD_WIDE_SUP;
    return fd_value(v);
}
// The word of a wide bound: an infinity when it lies beyond them, else
// the small-integer word, which is not a valid bound when the integer
// left the range (the overflow check of storing catches it).
inline fd_word fd_bound_word(int64_t n) {
    if (n <= FD_WIDE_INF) return FD_INF;
    if (n >= FD_WIDE_SUP) return FD_SUP;
    return FD_TAG_SMALL + (uint32_t(n) << 2);
}
// A finite result saturated by its sign.
inline fd_word fd_saturate(int64_t n) {
    if (n < FD_SMALL_MIN) return FD_INF;
    if (n > FD_SMALL_MAX) return FD_SUP;
    return fd_small(int32_t(n));
}

fd_word fd_mul(fd_word x, fd_word y);
fd_word fd_value_mul(fd_word x, fd_word y);
fd_word fd_value_div_ceil(fd_word x, fd_word y);
fd_word fd_value_div_floor(fd_word x, fd_word y);
inline fd_word fd_value_add(fd_word x, fd_word y) {
    if (x == FD_INF || x == FD_SUP) return x;
    if (y == FD_INF || y == FD_SUP) return y;
    return fd_saturate(int64_t(fd_value(x)) + fd_value(y));
}
inline fd_word fd_value_sub(fd_word x, fd_word y) {
    if (x == FD_INF || x == FD_SUP) return x;
    if (y == FD_INF) return FD_SUP;
    if (y == FD_SUP) return FD_INF;
    return fd_saturate(int64_t(fd_value(x)) - fd_value(y));
}

// -1 below min..max, 0 within, 1 above; v any value (an infinity lies
// within an interval that reaches it). A finite v compares as a word:
// the words of small integers ascend with their values and lie below
// both infinities, so only an inf Min needs a test.
inline int fd_compare_finite(fd_word v, fd_word min, fd_word max) {
    if (v < min && min != FD_INF) return -1;
    return v > max || max == FD_INF ? 1 : 0;
}
inline int fd_compare_interval(fd_word v, fd_word min, fd_word max) {
    if (v == FD_INF) return min == FD_INF ? 0 : -1;
    if (v == FD_SUP) return max == FD_SUP ? 0 : 1;
    return fd_compare_finite(v, min, max);
}

#endif
