// $fd_propagate/9: the library's propagation loop in one call. It runs
// the indexical queue I..IT as the machine does and every queued global
// whose propagator is the resource's own (linear, square, product,
// quotient, modulo, the task order, and all_different, all_distinct and
// assignment over the state in their mutable), applying its action list
// and appending what that wakes to the same queues, until both queues are
// empty (Goal = []), the engine needs the control back (Goal = true) or
// the goal queue's head is a global the library runs itself (Goal is that
// goal, taken off the queue). I1..IT1 and G1..GT1 are the queues left
// (unbound with Goal = []). Fails when a propagator fails.
#ifndef TOLVANE_FINCON_FD_PROPAGATE_H
#define TOLVANE_FINCON_FD_PROPAGATE_H

#include "fd_domain.h"

int fd_propagate(worker* w);  // $fd_propagate(I, IT, G, GT, Goal, I1, IT1, G1, GT1)

#endif
