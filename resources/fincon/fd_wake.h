// Waking: the goals suspended on a variable for the events a domain
// update fired go into four queues, difference lists whose open tails
// lie in X1 (propagators woken by a value), X3 (propagators woken by a
// change), X5 (other goals woken by a value) and X7 (other goals woken by
// a change). A woken goal is marked queued in its status so that it is
// queued once until it has run; finished goals are dropped from the
// lists of a variable still unbound; value suspensions waiting for more
// variables move on to the next unbound one.
#ifndef TOLVANE_FINCON_FD_WAKE_H
#define TOLVANE_FINCON_FD_WAKE_H

#include "fd_domain.h"

// Registers X0 .. X10 must hold terms; X11 and X12 are taken.
void fd_schedule_events(worker* w, fd_word lists_mutable, int fired, fd_word exclude);

int fd_in_set(worker* w);       // $fd_in_set/6
int fd_in_interval(worker* w);  // $fd_in_interval/7
int fd_enqueue_all(worker* w);  // $fd_enqueue_all/9
// $fd_apply_actions/6 (Actions, End, IxIn, IxOut, GoalIn, GoalOut): a
// global constraint's action list applied: [fail] fails, [exit|Items]
// binds End to 1 first, and each in_set(Var, Set) item narrows as
// $fd_in_set/6 does; the goals woken go to one queue of propagators and
// one of other goals, in the order woken.
int fd_apply_actions(worker* w);

#endif
