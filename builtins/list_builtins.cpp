// '$skip_list'/3, under is_list/1, length/2 and the list checks of the boot
// library.
#include "builtins/list_builtins.h"

#include "engine/unify.h"

int bip_skip_list(worker* w) {
    list_walk walk(w->x[0]);
    // A count stays small: the space cannot hold 2^25 list cells.
    int32_t n = 0;
    term e;
    while (walk.next(&e)) n++;
    // A cyclic list ends in its own first cell.
    term end = walk.rest ? walk.rest : deref(w->x[0]);
    return unify_terms(w->x[1], make_small(n)) && unify_terms(w->x[2], end);
}
