// Constraint variables: the attribute of module fincon, the time-stamped
// update of its two mutables, suspensions, and the domain updates that
// narrow a domain, bind the variable when one value is left and report
// the events that fired.
//
// The attribute is
//   v(1, Mark, '$mutable'(dom(Set, Min, Max, Size), Stamp),
//              '$mutable'(lists(N, Mask, DomL, MinL, MaxL, MinMaxL, ValL), Stamp))
// made as one block of 26 heap words; the interval cell of a one-interval
// domain is dom's own Min and Max cells. An integer reads as the constant
// form '[]'(1, 0, '$mutable'(dom([[I|I]], I, I, 1), 0)), never stored.
//
// A dom/4 or lists/7 term newer than the current choicepoint is changed
// in place; an older one is replaced by a copy through its mutable, which
// is value-trailed at most once per choicepoint, so backtracking restores
// exactly the domains and lists of that moment.
#ifndef TOLVANE_FINCON_FD_DOMAIN_H
#define TOLVANE_FINCON_FD_DOMAIN_H

#include "fd_sets.h"

// The words and modules the resource uses, made at load.
struct fd_words {
    fd_word v4, dom4, ix7, iff4, in_set2, dom1, min1, max1, minmax1, val1;
    fd_word a1, d1, h1, l1, t1, lists7, mutable2, constant3, minus2;
    fd_word fail, exit;  // the atoms that open an action list
};
extern fd_words fd_functors;
// The suspension event of an event mask 1..7 (1 dom, 2 min, 4 max).
extern fd_word fd_event_functors[8];
extern struct module_record* fd_fincon_module;
extern struct module_record* fd_lk_module;
// Intern the words and look the modules up (QV_intern_text, lookup_module).
void fd_intern_words();

// The statistics counters.
enum { FD_STAT_RUNS, FD_STAT_ENTAILMENTS, FD_STAT_PRUNINGS, FD_STAT_FAILURES, FD_STAT_CONSTRAINTS, FD_STATS };
extern int64_t fd_stats[FD_STATS];

// Bits a domain update gives beside the event bits: the variable became
// a value.
constexpr int FD_FIRED_VALUE = 0x20;
constexpr int FD_FIRED_EMPTY = -1;

// Room for `words` at the heap top, collecting or growing (and keeping
// `live` argument registers) only when they are not free before the point
// where the heap must be checked.
void fd_reserve_heap(worker* w, uint32_t words, unsigned live);
// Whether fd_reserve_heap of `words` would neither collect nor grow.
bool fd_heap_has_room(worker* w, uint32_t words);

// Words at the heap top (the room is the caller's).
inline fd_word fd_heap_words(worker* w, unsigned n) {
    fd_word p = w->h;
    w->h += 4 * n;
    return p;
}
inline fd_word fd_functor_of(fd_word t) {
    fd_word a = fd_untag(t, FD_TAG_STRUCT);
    return a <= FD_ADDR_MASK ? fd_cell(a) : 0;
}
// A call's own array in the scratch area, aligned for T: nothing with a
// destructor lies in a frame the engine may jump over.
template <class T> T* fd_scratch_array(size_t n) {
    QV_eaddr a = fd_scratch(unsigned((sizeof(T) * n + 7) / 4 + 2));
    uintptr_t p = reinterpret_cast<uintptr_t>(QV_space_ptr(fd_space_base, a));
    return reinterpret_cast<T*>((p + 7) & ~uintptr_t(7));
}
// [Name | Tail] at the heap top.
fd_word fd_atom_cell(worker* w, const char* name, fd_word tail);
// Raise representation_error(fincon, 0, integer_overflow); gives 0.
int fd_raise_overflow();

inline fd_word fd_arg(fd_word s, unsigned i) { return fd_deref(fd_cell(fd_addr(s) + 4 * i)); }
inline fd_word fd_struct_word(fd_word addr) { return addr + FD_TAG_STRUCT; }
inline fd_word fd_dom_mutable(fd_word attr) { return fd_arg(attr, 3); }
inline fd_word fd_lists_mutable(fd_word attr) { return fd_arg(attr, 4); }
inline fd_word fd_attr_dom(fd_word attr) { return fd_arg(fd_dom_mutable(attr), 1); }
inline fd_word fd_attr_lists(fd_word attr) { return fd_arg(fd_lists_mutable(attr), 1); }
// The dom/4 of a domain mutable '$mutable'(dom(...), Stamp), or 0.
inline fd_word fd_dom_of_mutable(fd_word mutable_term) {
    mutable_term = fd_deref(mutable_term);
    if (fd_functor_of(mutable_term) != fd_functors.mutable2) return 0;
    fd_word dom = fd_arg(mutable_term, 1);
    return fd_functor_of(dom) == fd_functors.dom4 ? dom : 0;
}
// dom(Set, Min, Max, Size)
inline fd_word fd_dom_set(fd_word dom) { return fd_arg(dom, 1); }
inline fd_word fd_dom_min(fd_word dom) { return fd_cell(fd_addr(dom) + 8); }
inline fd_word fd_dom_max(fd_word dom) { return fd_cell(fd_addr(dom) + 12); }
inline fd_word fd_dom_size(fd_word dom) { return fd_cell(fd_addr(dom) + 16); }

// The attribute of a variable (made when it has none, with domain
// min..max of the given size: a variable with only an lk attribute gets
// 0..1), the constant form of a small integer, or 0 for anything else.
// The caller has secured the heap room.
fd_word fd_get_attribute(worker* w, fd_word term, fd_word min, fd_word max, fd_word size);
// Store value into a '$mutable'/2, value-trailing it once per choicepoint.
void fd_trail_mutable(worker* w, fd_word mutable_term);
inline void fd_update_mutable(worker* w, fd_word value, fd_word mutable_term) {
    fd_word m = fd_addr(mutable_term);
    const choicepoint* b = static_cast<const choicepoint*>(QV_space_ptr(w->space_base, w->b));
    // The stamp of the trail top the choicepoint saved, as a word: a
    // stamp below it and a mutable older than the choicepoint are trailed.
    fd_word limit = fd_small(int32_t(((b->tr & ~3u) - w->trail_start) / 4));
    if (m < b->h && limit > fd_cell(m + 8)) fd_trail_mutable(w, mutable_term);
    fd_cell(m + 4) = value;
}
// Bind an unbound variable of the global stack that has no attributes
// (a dereferenced reference word) to value: trailed when older than the
// current choicepoint, as the binding rule has it.
void fd_trail_binding(worker* w, fd_word var);
inline void fd_bind_global(worker* w, fd_word var, fd_word value) {
    fd_cell(fd_addr(var)) = value;
    if (fd_addr(var) < w->hb) fd_trail_binding(w, var);
}
// Unify a variable with a value, binding it in place when it is one of
// the global stack without attributes (an end variable).
int fd_bind_value(worker* w, fd_word var, fd_word value);
// The record (of `words` words) a mutable holds, ready to change in
// place: itself when newer than the current choicepoint, else a copy
// installed through the mutable.
fd_word fd_copy_record(worker* w, fd_word mutable_term, fd_word record, unsigned words);
inline fd_word fd_writable_record(worker* w, fd_word mutable_term, unsigned words) {
    fd_word record = fd_arg(mutable_term, 1);
    if (fd_addr(record) >= w->hb) return record;
    return fd_copy_record(w, mutable_term, record, words);
}
// Suspend goal on var for the event named by its functor (dom/1, min/1,
// max/1, minmax/1; anything else is a value suspension).
void fd_suspend(worker* w, fd_word var, fd_word event, fd_word goal);

// The domain updates of a variable's attribute. They give -1 when no value
// is left (nothing changed), 0 when nothing changed, else the fired event
// bits restricted to the variable's suspensions, plus FD_FIRED_VALUE when
// the variable became a value. `live` argument registers survive a
// collection; the attribute is kept in X[live] across one.
int fd_prune_to_value(worker* w, fd_word attr, fd_word var, fd_word value);
int fd_prune_to_interval(worker* w, fd_word attr, fd_word var, fd_word min, fd_word max, int mask);
int fd_prune_to_set(worker* w, fd_word attr, fd_word var, fd_word set, unsigned live);
int fd_prune_intersect_set(worker* w, fd_word attr, fd_word var, fd_word set, unsigned live);
int fd_prune_subtract_set(worker* w, fd_word attr, fd_word var, fd_word set, unsigned live);
int fd_prune_intersect_interval(worker* w, fd_word attr, fd_word var, fd_word lo, fd_word hi, unsigned live);
int fd_prune_subtract_interval(worker* w, fd_word attr, fd_word var, fd_word lo, fd_word hi, unsigned live);
int fd_prune_value_in(worker* w, fd_word attr, fd_word var, fd_word value);
int fd_prune_remove_value(worker* w, fd_word attr, fd_word var, fd_word value, unsigned live);
// The same with the attribute's dom/4 term already read.
int fd_prune_remove_value(worker* w, fd_word attr, fd_word dom, fd_word var, fd_word value, unsigned live);

// A set with no cell on the global stack (a scratch copy when it had one),
// and its copy onto the global stack (room for it and `extra` words more
// secured first, keeping `live` argument registers).
fd_word fd_set_unshare(worker* w, fd_word set);
fd_word fd_set_to_heap(worker* w, fd_word set, uint32_t extra, unsigned live);

#endif
