// Run-time evaluation in the standard's meaning. The compiler maps the
// standard's arithmetic onto the engine's evaluable functions, which differ
// in a few: the engine's mod is the standard's rem, its floor, ceiling,
// round and truncate give floats, its integer functions truncate a float,
// its / gives an infinity for a zero divisor, and it lacks rem, div, sign, ^, **, xor, pi, e and the float parts. A
// term that compiled arithmetic meets bound to an expression only at run
// time is evaluated here with the same mapping, so that `X = 7 mod -2,
// Y is X` agrees with `Y is 7 mod -2`.
#ifndef TOLVANE_BUILTINS_STANDARD_EVAL_H
#define TOLVANE_BUILTINS_STANDARD_EVAL_H

#include "engine/terms.h"

// One level of evaluation, as eval_arith: a number, 0 after a recorded
// error, or the term itself when it is not evaluable. Functions the
// standard defines differently from the engine take the standard's meaning;
// the rest are the engine's.
term eval_standard(term t);

// The engine's own function of a functor word (an atom for arity 0), from
// the same table, 0 when the engine has none: the engine's evaluator and
// the standard's look functions up in one place.
eaddr engine_evaluable(term key);

#endif
