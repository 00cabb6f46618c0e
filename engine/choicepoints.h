// Pushing a choicepoint and making one current, in line: the emulator's
// static entry and backtracking, cuts, unwinding and the choicepoints of
// nondeterministic built-ins and call cells.
#ifndef TOLVANE_ENGINE_CHOICEPOINTS_H
#define TOLVANE_ENGINE_CHOICEPOINTS_H

#include "engine/stacks.h"
#include "engine/records.h"

// Push a choicepoint whose alternative is the try node or cell at
// alternative, saving the registers its frame size holds and h as the heap
// top; it becomes b, and hb and hb_local its saved tops.
// The worker's fields are all read before the first store into the new
// choicepoint, which the compiler must otherwise assume may change them.
inline void push_choicepoint(worker* w, eaddr alternative, eaddr h) {
    int16_t fs = space_ptr<try_node>(alternative)->frame_size;
    eaddr local_top = w->local_top, tr = w->tr, e = w->e, cp = w->cp;
    eaddr nb = w->b - eaddr(fs);
    choicepoint* c = choice_ptr(nb);
    c->alternative = alternative;
    c->local_top = local_top;
    c->h = h;
    c->tr = tr;
    c->e = e;
    c->cp = cp;
    unsigned n = (unsigned(fs) - sizeof(choicepoint)) / 4;
    term* regs = choice_regs(c);
    const term* x = w->x;
    // The common counts unrolled.
    switch (n) {
    default:
        for (unsigned i = 4; i < n; i++) regs[i] = x[i];
        [[fallthrough]];
    case 4: regs[3] = x[3]; [[fallthrough]];
    case 3: regs[2] = x[2]; [[fallthrough]];
    case 2: regs[1] = x[1]; [[fallthrough]];
    case 1: regs[0] = x[0]; [[fallthrough]];
    case 0: break;
    }
    w->b = nb;
    w->hb = h;
    w->hb_local = local_top;
    if (nb - TRAIL_GAP_BYTES < tr) {
        w->h = h;
        grow_choice_area(TRAIL_GROWTH_REQUEST);
    }
}

// Make b the current choicepoint, with hb and hb_local from it.
inline void set_b(worker* w, eaddr b) {
    w->b = b;
    choicepoint* c = choice_ptr(b);
    w->hb = c->h;
    w->hb_local = c->local_top;
}

// The choicepoint of a nondeterministic native built-in (or of a call
// cell): alternative cell, the registers its frame size holds.
inline void push_builtin_choicepoint(worker* w, eaddr cell) { push_choicepoint(w, cell, w->h); }

// The choicepoint of an enumerating built-in whose retry function is retry,
// saving X0..X(saved-1); and its removal (the built-in's own choicepoint is
// the current one).
void push_enum_choicepoint(worker* w, int (*retry)(worker*), unsigned saved);
void pop_enum_choicepoint(worker* w);

#endif
