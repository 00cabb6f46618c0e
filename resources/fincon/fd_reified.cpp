// Reified constraints: their waiting on the Boolean.
#include "fd_reified.h"

#include "fd_builtins.h"

int fd_link_iffs(worker* w) {
    fd_enter(w);
    for (unsigned side = 0; side < 2; side++) {
        for (;;) {
            // Room for the iff/4 and its End, and for what fd_link
            // secures per suspension.
            fd_reserve_heap(w, 428, 3);
            fd_word list = fd_deref(w->x[side]);
            if (list == FD_NIL) break;
            if (!QV_is_list(list)) return 0;
            w->x[side] = fd_deref(fd_cell(fd_addr(list) + 4));
            fd_word b = fd_deref(w->x[2]);
            if (!fd_is_ref(b)) continue;
            fd_word g = fd_heap_words(w, 6);
            fd_cell(g) = fd_functors.iff4;
            fd_cell(g + 4) = fd_deref(fd_cell(fd_addr(list)));
            fd_cell(g + 8) = b;
            fd_cell(g + 12) = fd_small(side == 0 ? 1 : 0);
            fd_cell(g + 16) = g + 20;
            fd_cell(g + 20) = g + 20;
            fd_suspend(w, b, fd_functors.val1, fd_struct_word(g));
        }
    }
    return 1;
}
