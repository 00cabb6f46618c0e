// Pairwise different values. $fd_all_different/3 takes the values of
// fixed variables from the others. $fd_all_distinct/3 keeps, of each
// variable's values, only those some maximum matching of variables to
// distinct values uses (the others belong to a Hall set the variable is
// not in); variables whose domains are infinite, or too large to list
// value by value, stay out of the graph and only lose the values every
// matching needs. Both answer with an action list; all_distinct also
// gives the state for its next call: the items still open and the values
// they were matched to, which seed the next matching.
#ifndef TOLVANE_FINCON_FD_DISTINCT_H
#define TOLVANE_FINCON_FD_DISTINCT_H

#include "fd_domain.h"

// Domains with more values than this stay out of the value graph.
constexpr int64_t FD_GRAPH_DOMAIN_MAX = 1 << 12;

int fd_all_different(worker* w);  // $fd_all_different/3
int fd_all_distinct(worker* w);   // $fd_all_distinct/3
// Two vectors of n variables in 1..n that are inverse permutations:
// X_i = k exactly when Y_k = i.
int fd_assignment(worker* w);     // $fd_assignment/3

#endif
