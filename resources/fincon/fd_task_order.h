// The task-order constraint: N tasks with start variables, durations and
// resource uses share one resource of capacity C, and for every pair
// i < j a difference variable Dij = Sj - Si is kept consistent with the
// starts. The propagator reasons on bounds: path consistency of the
// difference network, a timetable of compulsory parts, energetic
// reasoning towards the deadlines and towards the release dates, and
// precedence bounds for tasks that cannot overlap. Like the arithmetic
// constraints it changes no domain itself: it answers with [fail] or the
// in_set(Var, Set) items of the variables it narrowed (the most recent
// first), and it never reports entailment.
//
// Times are 64-bit integers with inf and sup far outside every finite
// bound, energies 128-bit, so no product of a time and a capacity wraps.
// The resource profile is a list of breakpoints, one or two per
// compulsory part: its size does not depend on the time horizon, and a
// task whose start is unbounded simply has no compulsory part.
#ifndef TOLVANE_FINCON_FD_TASK_ORDER_H
#define TOLVANE_FINCON_FD_TASK_ORDER_H

#include "fd_domain.h"

// $fd_task_order(+Tasks, +Orders, +N, +C, -Actions): Tasks a list of N
// terms T(S, SDom, _, DurDom, _, UseDom, ...) whose duration and use are
// the least values of DurDom and UseDom; Orders N-1 rows, row i the list
// of T(Dij, DijDom) for j = i+1 .. N-1.
int fd_task_order(worker* w);

#endif
