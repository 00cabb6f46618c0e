// Domain sets: [] or a list of intervals, each interval a list cell
// [Min|Max] of domain values, ascending, disjoint and not adjacent; inf
// may only open the first interval and sup only close the last.
//
// Every operation builds its result in the scratch area (fd_scratch) and
// may share interval cells and list tails with its inputs; none changes
// an input. A bound that leaves the small-integer range (the complement
// of a set that starts at the range's least value) is written as the
// word the arithmetic gives and is caught when the set is stored
// (fd_store_interval raises the overflow flag).
#ifndef TOLVANE_FINCON_FD_SETS_H
#define TOLVANE_FINCON_FD_SETS_H

#include "fd_values.h"

// Scratch words for results, as an engine address; set at load.
extern fd_word (*fd_scratch)(unsigned words);

// Relation codes of fd_set_relation and fd_set_interval_relation.
constexpr int FD_DISJOINT = 1;
constexpr int FD_WITHIN = 2;
constexpr int FD_OVERLAP = 3;

// Event bits of a narrowing.
constexpr int FD_EVENT_DOM = 1;
constexpr int FD_EVENT_MIN = 2;
constexpr int FD_EVENT_MAX = 4;
constexpr int FD_EVENT_MINMAX = 8;
constexpr int FD_EVENT_VAL = 16;
constexpr int FD_MIN_CHANGED = FD_EVENT_DOM | FD_EVENT_MIN | FD_EVENT_MINMAX;
constexpr int FD_MAX_CHANGED = FD_EVENT_DOM | FD_EVENT_MAX | FD_EVENT_MINMAX;

// Reading a set: the interval cell of a list word, its bounds, the rest.
inline fd_word fd_set_interval(fd_word list) { return fd_addr(fd_deref(fd_cell(fd_addr(list)))); }
inline fd_word fd_set_rest(fd_word list) { return fd_deref(fd_cell(fd_addr(list) + 4)); }
inline fd_word fd_interval_min(fd_word cell) { return fd_cell(cell); }
inline fd_word fd_interval_max(fd_word cell) { return fd_cell(cell + 4); }
// The first Min and the last Max of a non-empty set.
fd_word fd_set_min(fd_word set);
fd_word fd_set_max(fd_word set);

fd_word fd_interval(fd_word min, fd_word max);
fd_word fd_pair(fd_word a, fd_word b);
fd_word fd_interval_complement(fd_word min, fd_word max);

int64_t fd_set_size(fd_word set);
int fd_set_contains(fd_word value, fd_word set);
int fd_set_is_infinite(fd_word set);
void fd_set_split_min(fd_word set, fd_word* least, fd_word* rest);
int fd_set_relation(fd_word a, fd_word b);
int fd_set_interval_relation(fd_word set, fd_word min, fd_word max);

fd_word fd_set_union(fd_word a, fd_word b);
// The union of n one-interval sets laid out one after another from
// `first` (four words each); *after := the address after the last.
fd_word fd_set_union_n(fd_word first, unsigned n, fd_word* after);
fd_word fd_set_intersection(fd_word a, fd_word b);
fd_word fd_set_intersect_interval(fd_word set, fd_word min, fd_word max);
fd_word fd_set_subtract(fd_word a, fd_word b);
fd_word fd_set_subtract_interval(fd_word set, fd_word min, fd_word max);
fd_word fd_interval_subtract(fd_word min, fd_word max, fd_word set);
fd_word fd_set_complement(fd_word set);
fd_word fd_set_insert(fd_word value, fd_word set);
fd_word fd_set_delete(fd_word set, fd_word value);

fd_word fd_set_shift(fd_word set, int32_t n);
fd_word fd_set_reflect(fd_word set, fd_word c);
fd_word fd_set_plus(fd_word a, fd_word b);
fd_word fd_set_minus(fd_word a, fd_word b);
// {x rem m : x in set} with the truncating remainder, which takes the
// sign of the dividend: negative members give remainders in -(m-1)..0.
// No value for m <= 0.
fd_word fd_set_mod(fd_word set, fd_word m);

// For a non-empty `now` within `before`: its least and greatest values
// and its size (a small integer, saturated at the range's top, or sup for
// an infinite set), and the events of the change (0 when none).
int fd_set_narrowing(fd_word before, fd_word now, fd_word* min, fd_word* max, fd_word* size);

// A count as a size word: a domain of 2^25 values or more counts as the
// largest small integer (still finite).
inline fd_word fd_saturate_size(int64_t n) { return fd_small(n > FD_SMALL_MAX ? FD_SMALL_MAX : int32_t(n)); }
// The size word of a set: sup when infinite, else the count saturated to
// the small-integer range.
fd_word fd_size_word(fd_word set);

// Storing bounds: two words at place; a bound that is no domain value for
// its side raises the overflow flag. Gives the place after them.
extern bool fd_overflow;
inline fd_word fd_store_interval(fd_word place, fd_word min, fd_word max) {
    if (!(fd_is_small(min) || min == FD_INF) || !(fd_is_small(max) || max == FD_SUP)) fd_overflow = true;
    fd_word* c = fd_cells(place);
    c[0] = min;
    c[1] = max;
    return place + 8;
}

#endif
