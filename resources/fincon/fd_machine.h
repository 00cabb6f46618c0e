// The indexical machine, $fd_evaluate_indexical/9: runs a propagator's
// code (a stack program over the domains of its constraint's variables),
// tells the result to the target's domain or asks whether it holds, wakes
// what the narrowing concerns, runs the propagators woken by a value
// ahead of its agenda, and hands the other woken goals back in queues.
//
// Installed code was checked at installation, so the machine trusts its
// shape; what it does not trust is the data: an argument that is not a
// value, a division with no result or a union over an infinite set makes
// the run give up (stay suspended, narrow nothing), never misread.
#ifndef TOLVANE_FINCON_FD_MACHINE_H
#define TOLVANE_FINCON_FD_MACHINE_H

#include "fd_domain.h"

int fd_evaluate_indexical(worker* w);  // $fd_evaluate_indexical/9

// Code of these shapes runs without the dispatch loop, to the same effect:
//   MOVED    X in \(val(Y) + C) told, X in val(Y) + C or \(val(Y) + C)
//            asked, and the same with - C; C an argument or a constant
//   SHIFTED  X in dom(Y) + C told or asked, and \(dom(Y) + C) asked;
//            the same with - C
//   BOUND    X in inf..T, T..sup or T1..T2, told or asked, each T the Min
//            or Max of a variable with constants or arguments added or
//            subtracted, and multiplications and divisions by them
enum { FD_SHAPE_NONE, FD_SHAPE_MOVED, FD_SHAPE_SHIFTED, FD_SHAPE_BOUND };
// The shape of checked code of `length` words.
uint32_t fd_code_shape(const fd_word* code, uint32_t length);

#endif
