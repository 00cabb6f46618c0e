// The clause compiler's term walks (boot/compiler/compiler.pl), which run
// for every clause consulted: $cv_ids/3 and $cv_functor_in/1.
#include "builtins/compiler_walks.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/stacks.h"
#include "engine/term_walks.h"
#include "engine/unify.h"

namespace {

// The subterms still to visit, the last to visit first; and the ids found.
work_stack pending_area;
work_stack ids_area;

// A compound that is no box (a float or bignum is a struct with a box
// header): its arguments pushed so that the first is visited next.
bool push_args(term t) {
    if (is_list(t)) {
        if (!work_try_reserve(&pending_area, 2)) return false;
        pending_area.words[pending_area.top++] = list_tail(t);
        pending_area.words[pending_area.top++] = list_head(t);
        return true;
    }
    unsigned arity = functor_arity(struct_functor(t));
    if (!work_try_reserve(&pending_area, arity)) return false;
    for (unsigned i = arity; i >= 1; i--) pending_area.words[pending_area.top++] = cell_at(arg_addr(t, i));
    return true;
}

bool is_plain_struct(term t) { return is_struct(t) && !is_box_header(struct_functor(t)); }

void trim_areas() {
    work_trim(&pending_area);
    work_trim(&ids_area);
}

}  // namespace

// $cv_ids(+Term, -Ids, ?Tail): Ids is the list of the I of each subterm
// '$cv'(I) of Term, in the order they occur (depth first, arguments left
// to right), followed by Tail. A '$cv'(I) is not looked into.
int bip_cv_ids(worker* w) {
    static term cv = functor_word(intern_atom("$cv"), 1);
    pending_area.top = ids_area.top = 0;
    if (!work_try_reserve(&pending_area, 1)) return 0;
    pending_area.words[pending_area.top++] = w->x[0];
    while (pending_area.top > 0) {
        term t = deref(pending_area.words[--pending_area.top]);
        if (is_struct(t) && struct_functor(t) == cv) {
            if (!work_try_reserve(&ids_area, 1)) {
                trim_areas();
                return 0;
            }
            ids_area.words[ids_area.top++] = deref(cell_at(arg_addr(t, 1)));
        } else if ((is_list(t) || is_plain_struct(t)) && !push_args(t)) {
            trim_areas();
            return 0;
        }
    }
    uint32_t n = ids_area.top;
    // The ids are the integers of '$cv'(I), which a collection leaves as
    // they are; an id that is some other term is refused.
    for (uint32_t i = 0; i < n; i++)
        if (!is_small(ids_area.words[i])) {
            trim_areas();
            return 0;
        }
    uint64_t need = 2 * uint64_t(n) + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 4 ||
        (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 3))) {
        trim_areas();
        return 0;
    }
    term list = w->x[2];
    for (uint32_t i = n; i-- > 0;) {
        eaddr pair = w->h;
        cell_at(pair) = ids_area.words[i];
        cell_at(pair + 4) = list;
        w->h = pair + 8;
        list = make_list(pair);
    }
    trim_areas();
    return unify_terms(w->x[1], list);
}

// $cv_functor_in(+Term): Term has a compound subterm of one argument
// whose name begins with $cv.
int bip_cv_functor_in(worker* w) {
    pending_area.top = 0;
    if (!work_try_reserve(&pending_area, 1)) return 0;
    pending_area.words[pending_area.top++] = w->x[0];
    while (pending_area.top > 0) {
        term t = deref(pending_area.words[--pending_area.top]);
        if (is_plain_struct(t) && functor_arity(struct_functor(t)) == 1) {
            const atom_record* rec = atom_rec(functor_name(struct_functor(t)));
            if (rec->length >= 3 && std::memcmp(rec->text, "$cv", 3) == 0) {
                work_trim(&pending_area);
                return 1;
            }
        }
        if ((is_list(t) || is_plain_struct(t)) && !push_args(t)) {
            work_trim(&pending_area);
            return 0;
        }
    }
    work_trim(&pending_area);
    return 0;
}
