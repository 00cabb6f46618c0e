// The execution counters of profiled clauses.
#include "builtins/counter_builtins.h"

#include "builtins/integer_result.h"
#include "engine/atoms.h"
#include "engine/clause_index.h"
#include "engine/counter_areas.h"
#include "engine/stacks.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/unify.h"

namespace {

// Relies on the order of the kind constants: each kind numbered up to KIND_FAST_INDEXED counts as
// compiled, so a new kind's position decides how it is treated here.
inline bool is_compiled_kind(unsigned kind) { return kind <= KIND_FAST_INDEXED; }

// The area and the count that Addr and N name: N a small integer from 0 to
// the area's size.
bool named_area(term addr, term n, eaddr* area, uint32_t* count) {
    addr = deref(addr);
    n = deref(n);
    if (!is_small(addr) || !is_small(n) || small_value(n) < 0) return false;
    uint32_t words;
    if (!counter_area_words(address_of_word(addr), &words)) return false;
    // A count equal to the size is accepted: an area of 6 words takes 0 to 6. Negative counts are
    // already refused, so the cast keeps the value.
    if (uint32_t(small_value(n)) > words) return false;
    *area = address_of_word(addr);
    *count = uint32_t(small_value(n));
    return true;
}

}  // namespace

int bip_emulated_clause_counters(worker* w) {
    module_record* m = lookup_module(deref(w->x[1]), true);
    if (!m) return 0;
    definition* d = resolve_pred_spec(deref(w->x[0]), m);
    if (!d || !is_compiled_kind(d->kind) || !d->clause_info) return 0;
    term n = deref(w->x[2]);
    if (!is_small(n)) return 0;
    int32_t k = small_value(n) < 1 ? 1 : small_value(n);
    eaddr clause = nth_clause(incore_ptr(d->clause_info), uint32_t(k));
    if (!clause) return 0;
    clause_object* c = clause_ptr(clause);
    // A placeholder at position N makes the call fail; the search does not move on to a later
    // clause.
    if (clause_is_placeholder(c)) return 0;
    // The counters are the tail of the clause object: with the clause at 1000, size 200 and
    // counters at 1160, (1000 + 200 - 1160) / 4 gives 10 words.
    uint32_t words = (clause + clause_size(c) - c->counters) / 4;
    return unify_terms(w->x[3], address_word(c->counters)) && unify_terms(w->x[4], make_small(int32_t(words)));
}

int bip_counter_values(worker* w) {
    term n = deref(w->x[1]);
    // The upper bound keeps count within the values array below; named_area refuses negative N.
    if (!is_small(n) || small_value(n) > COUNTER_VALUES_MAX) return 0;
    eaddr area;
    uint32_t count;
    if (!named_area(w->x[0], n, &area, &count)) return 0;
    ensure_heap_space(5 * count + 129, 3);
    if (count == 0) return unify_terms(w->x[2], atom_const(A_COUNTER));
    term values[COUNTER_VALUES_MAX];
    // Results are gathered here first and w->h is read only afterwards, so that heap cells
    // integer_result may use cannot fall among the structure's consecutive cells.
    for (uint32_t i = 0; i < count; i++) values[i] = integer_result(int32_t(cell_at(area + 4 * i)), 3);
    eaddr s = w->h;
    cell_at(s) = functor_word(atom_const(A_COUNTER), count);
    for (uint32_t i = 0; i < count; i++) cell_at(s + 4 * (i + 1)) = values[i];
    // The top moves past the functor word and the arguments, 16 bytes for count 3, before the
    // structure is unified.
    w->h = s + 4 * (count + 1);
    return unify_terms(w->x[2], make_struct(s));
}

// Builds no term, so COUNTER_VALUES_MAX does not apply and a larger area can be cleared in one
// call; N = 0 succeeds and changes nothing.
int bip_reset_counters(worker* w) {
    eaddr area;
    uint32_t count;
    if (!named_area(w->x[0], w->x[1], &area, &count)) return 0;
    for (uint32_t i = 0; i < count; i++) cell_at(area + 4 * i) = 0;
    return 1;
}
