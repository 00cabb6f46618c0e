// Reified constraints: the propagators that tell a reified constraint or
// its negation wait on the constraint's Boolean, each as iff(P, B, V, End):
// once B is V, P is queued and End bound (fd_wake.cpp).
#ifndef TOLVANE_FINCON_FD_REIFIED_H
#define TOLVANE_FINCON_FD_REIFIED_H

#include "fd_domain.h"

// $fd_link_iffs(Pos, Neg, B): each P of Pos waits on B's value as
// iff(P, B, 1, End), each of Neg as iff(P, B, 0, End), with a new End
// each; nothing when B is bound. Fails on a list that is not proper.
int fd_link_iffs(worker* w);

#endif
