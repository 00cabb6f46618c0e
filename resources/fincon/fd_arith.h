// The arithmetic propagators the library calls when their constraint
// wakes: a linear sum within bounds, squares and products, and the
// integer quotient and remainder by a constant. Each reads its variables' domains, computes
// the tightest bounds its rule allows and answers with an action list:
// [fail], the in_set(Var, [[Min|Max]]) items of the variables it narrowed,
// or [exit | Items] when the constraint is entailed; no domain is changed
// here. The arithmetic is exact (128-bit sums of 64-bit products): a bound
// beyond the small-integer range is an overflow error, never a wrapped
// value.
#ifndef TOLVANE_FINCON_FD_ARITH_H
#define TOLVANE_FINCON_FD_ARITH_H

#include "fd_domain.h"

// The least and greatest values of set within lo..hi; false when none.
bool fd_set_bounds_within(fd_word lo, fd_word hi, fd_word set, fd_word* min, fd_word* max);

int fd_linear(worker* w);    // $fd_linear/5
int fd_square(worker* w);    // $fd_square/5
int fd_product(worker* w);   // $fd_product/7
int fd_quotient(worker* w);  // $fd_quotient/6
int fd_modulo(worker* w);    // $fd_modulo/6

#endif
