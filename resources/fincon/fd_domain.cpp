// Attributes, mutables, suspensions and the domain updates.
#include "fd_domain.h"

// A constraint variable keeps its domain and its suspended goals in one attribute; the code here
// builds it, narrows it and tells which events a narrowing fired. The intersect, subtract and
// remove updates work out the new domain, then store it as one interval or as a list of intervals
// in a dom/4 record that is writable for the current choicepoint. The fired bits are masked with
// the Mask that fd_suspend fills, so an event without a suspended goal is not reported.
// fd_intern_words has to run first, since terms are built from its words and compared with them.
fd_words fd_functors;
fd_word fd_event_functors[8];
struct module_record* fd_fincon_module = nullptr;
struct module_record* fd_lk_module = nullptr;
int64_t fd_stats[FD_STATS];

namespace {

// Block sizes in words. An attribute is 5 for v/4, 3 for each of two mutables, 5 for dom/4, 8 for
// lists/7 and 2 for the set's list cell: 26. The constant form is 4 + 3 + 5 + 2 = 14. Both tables
// in fd_get_attribute use byte offsets that depend on this layout.
constexpr unsigned ATTRIBUTE_WORDS = 26;
constexpr unsigned CONSTANT_WORDS = 14;
// The trail grows upwards towards the choicepoint at w->b. The gap is tested after an entry is
// written, so it must stay larger than the longest entry, the 12 bytes of fd_trail_mutable.
constexpr unsigned TRAIL_GAP_BYTES = 2048;
constexpr int32_t TRAIL_GROWTH_WORDS = 512;

// The lists/7 record: N, Mask, then one list per event.
constexpr unsigned LISTS_N = 4, LISTS_MASK = 8, LISTS_DOM = 12, LISTS_MIN = 16, LISTS_MAX = 20, LISTS_MINMAX = 24,
                   LISTS_VAL = 28;

fd_word functor(const char* name, unsigned arity) {
    return QV_functor_word(fd_word(QV_intern_text(name)), arity);
}

// Pushes without a room test; the caller tests the gap afterwards, as fd_trail_binding does.
void trail_push(worker* w, fd_word word) {
    fd_cell(w->tr) = word;
    w->tr += 4;
}

int lists_mask(fd_word attr) { return fd_value(fd_arg(fd_attr_lists(attr), 2)); }

// An empty set is not one interval, so callers must handle FD_NIL on their own.
bool one_interval(fd_word set) { return set != FD_NIL && fd_set_rest(set) == FD_NIL; }

// Five words are the functor and four arguments. The result may be a fresh copy, so an address of
// the old dom/4 must not be used for writing.
fd_word writable_dom(worker* w, fd_word attr) { return fd_writable_record(w, fd_dom_mutable(attr), 5); }

// The domain becomes the one interval min..max: a fresh list cell whose
// interval cell is dom's own Min and Max (no cell a reader may hold is
// changed).
void store_interval(worker* w, fd_word attr, fd_word min, fd_word max, fd_word size) {
    fd_word d = fd_addr(writable_dom(w, attr));
    fd_word cell = fd_heap_words(w, 2);
    fd_word* c = fd_cells(cell);
    // Min and Max lie side by side at d + 8 and d + 12, so read as a list cell they are the
    // interval [Min|Max]. The set of 3..7 therefore costs just the two words of its outer list
    // cell.
    c[0] = fd_list_word(d + 8);
    c[1] = FD_NIL;
    fd_cell(d + 4) = fd_list_word(cell);
    fd_store_interval(d + 8, min, max);
    fd_cell(d + 16) = size;
}

int install_set(worker* w, fd_word attr, fd_word heap_set, fd_word min, fd_word max, fd_word size, int mask);

// The domain becomes a set of several intervals, copied to the heap.
int store_set(worker* w, fd_word attr, fd_word set, fd_word min, fd_word max, fd_word size, int mask,
              unsigned live) {
    // The set may share cells with the global stack: unless the copy
    // surely fits without a collection, it is first made whole in scratch.
    uint32_t n = 0;
    for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l)) n++;
    // This is the amount fd_set_to_heap reserves for n intervals and 5 extra words, so when the
    // test holds that call does not collect and the set's words stay valid. Three intervals need 4
    // * 3 + 5 + 128 = 145 words.
    if (!fd_heap_has_room(w, 4 * n + 5 + 128)) set = fd_set_unshare(w, set);
    // A collection may move the attribute, so it waits in X[live], counted among the live + 1
    // registers kept, and is read back from there afterwards.
    w->x[live] = attr;
    fd_word heap_set = fd_set_to_heap(w, set, 5, live + 1);
    return install_set(w, w->x[live], heap_set, min, max, size, mask);
}

// A set of several intervals, already on the heap, becomes the domain.
int install_set(worker* w, fd_word attr, fd_word heap_set, fd_word min, fd_word max, fd_word size, int mask) {
    // A dom/4 older than the choicepoint is copied here, which takes the 5 extra words that
    // store_set and fd_prune_remove_value include in their reservation.
    fd_word d = fd_addr(writable_dom(w, attr));
    fd_cell(d + 4) = heap_set;
    fd_store_interval(d + 8, min, max);
    fd_cell(d + 16) = size;
    fd_stats[FD_STAT_PRUNINGS]++;
    return mask & lists_mask(attr);
}

fd_word interval_size(fd_word min, fd_word max) {
    // An infinite bound is no small integer and makes the size FD_SUP. The subtraction is done in
    // 64 bits so that two far bounds cannot overflow; 3..7 gives 7 - 3 + 1 = 5.
    if (!fd_is_small(min) || !fd_is_small(max)) return FD_SUP;
    return fd_saturate_size(int64_t(fd_value(max)) - fd_value(min) + 1);
}

}  // namespace

fd_word fd_atom_cell(worker* w, const char* name, fd_word tail) {
    fd_word p = fd_heap_words(w, 2);
    fd_cell(p) = fd_word(QV_intern_text(name));
    fd_cell(p + 4) = tail;
    return fd_list_word(p);
}

int fd_raise_overflow() {
    QV_term_ref r = QV_new_term_refs(4);
    QV_set_text_atom(r + 1, "fincon");
    QV_set_integer(r + 2, 0);
    QV_set_text_atom(r + 3, "integer_overflow");
    QV_build_compound(r, QV_intern_text("representation_error"), 3, r + 1, r + 2, r + 3);
    QV_throw_ref(r);
    return 0;
}

fd_word fd_copy_record(worker* w, fd_word mutable_term, fd_word record, unsigned words) {
    fd_word p = fd_heap_words(w, words);
    fd_word* to = fd_cells(p);
    const fd_word* from = fd_cells(fd_addr(record));
    // The words are copied as they are, so the Set of a copied one-interval dom/4 still leads to
    // the old record's Min and Max. That holds until store_interval or install_set overwrites Set,
    // which both do at once.
    for (unsigned i = 0; i < words; i++) to[i] = from[i];
    fd_word copy = fd_struct_word(p);
    fd_update_mutable(w, copy, mutable_term);
    return copy;
}

bool fd_heap_has_room(worker* w, uint32_t words) {
    // Requests may reach 4608 bytes beyond heap_limit: with the heap top exactly at the limit,
    // 1152 words still fit. Signed 64-bit arithmetic keeps the difference meaningful when the top
    // is already past that point, where an unsigned one would wrap.
    return int64_t(w->heap_limit) + 4608 - int64_t(w->h) >= 4 * int64_t(words);
}

void fd_reserve_heap(worker* w, uint32_t words, unsigned live) {
    // Terms held in local variables may be stale after this call and must be read again from
    // registers below live.
    if (!fd_heap_has_room(w, words)) ensure_heap_space(words, live);
}

void fd_intern_words() {
    fd_functors.v4 = functor("v", 4);
    fd_functors.dom4 = functor("dom", 4);
    fd_functors.ix7 = functor("ix", 7);
    fd_functors.iff4 = functor("iff", 4);
    fd_functors.in_set2 = functor("in_set", 2);
    fd_functors.dom1 = functor("dom", 1);
    fd_functors.min1 = functor("min", 1);
    fd_functors.max1 = functor("max", 1);
    fd_functors.minmax1 = functor("minmax", 1);
    fd_functors.val1 = functor("val", 1);
    // Indexed by an event mask, where the dom bit wins over the others: 3 (dom and min) and 7 both
    // give dom/1, while 6 (min and max) gives minmax/1. Entry 0 stands for no event.
    const fd_word events[8] = {0, fd_functors.dom1, fd_functors.min1, fd_functors.dom1, fd_functors.max1,
                               fd_functors.dom1, fd_functors.minmax1, fd_functors.dom1};
    for (unsigned i = 0; i < 8; i++) fd_event_functors[i] = events[i];
    fd_functors.a1 = functor("a", 1);
    fd_functors.d1 = functor("d", 1);
    fd_functors.h1 = functor("h", 1);
    fd_functors.l1 = functor("l", 1);
    fd_functors.t1 = functor("t", 1);
    fd_functors.lists7 = functor("lists", 7);
    fd_functors.mutable2 = functor("$mutable", 2);
    fd_functors.constant3 = functor("[]", 3);
    fd_functors.minus2 = functor("-", 2);
    fd_functors.fail = fd_word(QV_intern_text("fail"));
    fd_functors.exit = fd_word(QV_intern_text("exit"));
    fd_fincon_module = lookup_module(fd_word(QV_intern_text("fincon")), 1);
    fd_lk_module = lookup_module(fd_word(QV_intern_text("lk")), 1);
}

fd_word fd_get_attribute(worker* w, fd_word term, fd_word min, fd_word max, fd_word size) {
    fd_word t = fd_deref(term);
    if (QV_is_attr_ref(t)) {
        if (fd_word a = attr_get(t, fd_fincon_module)) return a;
        // An lk attribute overrides the domain the caller asked for with 0..1 of size 2, and the
        // code below then adds a fincon attribute to the same variable.
        if (attr_get(t, fd_lk_module)) min = fd_small(0), max = fd_small(1), size = fd_small(2);
    } else if (fd_is_small(t)) {
        fd_word c = fd_heap_words(w, CONSTANT_WORDS);
        // Offsets are in bytes from c: the mutable starts at 16, dom/4 at 28, its Min and Max at
        // 36 and the set's list cell at 48. The integer t is both bounds, and the term is handed
        // back without being attached to anything.
        const fd_word words[CONSTANT_WORDS] = {
            fd_functors.constant3, fd_small(1), fd_small(0), fd_struct_word(c + 16),
            fd_functors.mutable2,  fd_struct_word(c + 28), fd_small(0),
            fd_functors.dom4,      fd_list_word(c + 48), t, t, fd_small(1),
            fd_list_word(c + 36),  FD_NIL};
        fd_word* to = fd_cells(c);
        for (unsigned i = 0; i < CONSTANT_WORDS; i++) to[i] = words[i];
        return fd_struct_word(c);
    } else if (!fd_is_ref(t)) {
        return 0;
    }
    fd_word a = fd_heap_words(w, ATTRIBUTE_WORDS);
    // Offsets are in bytes from a: the domain mutable is at 20, the lists mutable at 32, dom/4 at
    // 44 with Min at 52, lists/7 at 64 and the set's list cell at 96. Both stamps start at 0 and
    // the five event lists are empty.
    const fd_word words[ATTRIBUTE_WORDS] = {
        fd_functors.v4,       fd_small(1), fd_small(0), fd_struct_word(a + 20), fd_struct_word(a + 32),
        fd_functors.mutable2, fd_struct_word(a + 44), fd_small(0),
        fd_functors.mutable2, fd_struct_word(a + 64), fd_small(0),
        fd_functors.dom4,     fd_list_word(a + 96), min, max, size,
        fd_functors.lists7,   fd_small(0), fd_small(0), FD_NIL, FD_NIL, FD_NIL, FD_NIL, FD_NIL,
        fd_list_word(a + 52), FD_NIL};
    fd_word* to = fd_cells(a);
    for (unsigned i = 0; i < ATTRIBUTE_WORDS; i++) to[i] = words[i];
    fd_word attribute = fd_struct_word(a);
    attr_put(t, attribute, fd_fincon_module);
    return attribute;
}

void fd_trail_mutable(worker* w, fd_word mutable_term) {
    fd_word* m = fd_cells(fd_addr(mutable_term));
    QV_eaddr tr = w->tr;
    // The stamp is the trail position of this entry, in words. If the choicepoint saved position
    // 40 and the entry goes to 44, a second update finds 40 > 44 false and is not trailed. A later
    // choicepoint that saves 47 makes 47 > 44 true, and the value is trailed again.
    fd_word here = fd_small(int32_t((tr - w->trail_start) / 4));
    fd_word* entry = fd_cells(tr);
    entry[0] = mutable_term;
    entry[1] = m[1];
    entry[2] = m[2];
    w->tr = tr + 12;
    m[2] = here;
    // The growth comes last, when the entry, the new top and the stamp are all written, so no
    // pointer into the trail is used after it.
    if (w->b - w->tr < TRAIL_GAP_BYTES) grow_choice_area(TRAIL_GROWTH_WORDS);
}

void fd_trail_binding(worker* w, fd_word var) {
    // One word is enough here: undoing a binding needs no old value, unlike the three words a
    // mutable takes.
    trail_push(w, var);
    if (w->b - w->tr < TRAIL_GAP_BYTES) grow_choice_area(TRAIL_GROWTH_WORDS);
}

int fd_bind_value(worker* w, fd_word var, fd_word value) {
    var = fd_deref(var);
    // Local variables, attributed ones and terms already bound go through full unification; just a
    // plain global variable takes the direct store.
    if (!QV_is_global_ref(var)) return unify_terms(var, value);
    fd_bind_global(w, var, value);
    return 1;
}

void fd_suspend(worker* w, fd_word var, fd_word event, fd_word goal) {
    goal = fd_deref(goal);
    // A variable without an attribute gets the full domain FD_INF..FD_SUP. The term must be a
    // variable, because the constant form of an integer has no lists argument to write to.
    fd_word attr = fd_get_attribute(w, var, FD_INF, FD_SUP, FD_SUP);
    fd_word lists = fd_writable_record(w, fd_lists_mutable(attr), 8);
    unsigned place;
    int bit;
    if (event == fd_functors.dom1) place = LISTS_DOM, bit = FD_EVENT_DOM;
    else if (event == fd_functors.min1) place = LISTS_MIN, bit = FD_EVENT_MIN;
    else if (event == fd_functors.max1) place = LISTS_MAX, bit = FD_EVENT_MAX;
    else if (event == fd_functors.minmax1) place = LISTS_MINMAX, bit = FD_EVENT_MINMAX;
    else {
        place = LISTS_VAL, bit = FD_EVENT_VAL;
        fd_word g = fd_deref(goal);
        // Value suspensions are stored as pairs: a goal that is not already a -/2 term is wrapped
        // as []-Goal, so readers of this list find one shape.
        if (!QV_is_struct(g) || fd_cell(fd_addr(g)) != fd_functors.minus2) {
            fd_word p = fd_heap_words(w, 3);
            fd_cell(p) = fd_functors.minus2;
            fd_cell(p + 4) = FD_NIL;
            fd_cell(p + 8) = goal;
            goal = fd_struct_word(p);
        }
    }
    fd_word* l = fd_cells(fd_addr(lists));
    l[LISTS_N / 4] = fd_small(fd_value(l[LISTS_N / 4]) + 1);
    // lists_mask reads this word after a narrowing, so a goal added to a list without its bit set
    // here would not have its event reported.
    l[LISTS_MASK / 4] = fd_small(fd_value(fd_deref(l[LISTS_MASK / 4])) | bit);
    fd_word cell = fd_heap_words(w, 2);
    fd_word* c = fd_cells(cell);
    c[0] = goal;
    // The new cell goes in front, so the latest suspension comes first in its list.
    c[1] = l[place / 4];
    l[place / 4] = fd_list_word(cell);
}

int fd_prune_to_value(worker* w, fd_word attr, fd_word var, fd_word value) {
    fd_word dom = fd_attr_dom(attr);
    int events = FD_EVENT_DOM | FD_EVENT_MINMAX | FD_EVENT_VAL;
    // The old bounds must be compared before store_interval runs, as it may overwrite the same
    // dom/4 in place. Narrowing 1..5 to 5 adds the min event but not the max event.
    if (value != fd_dom_min(dom)) events |= FD_EVENT_MIN;
    if (value != fd_dom_max(dom)) events |= FD_EVENT_MAX;
    store_interval(w, attr, value, value, fd_small(1));
    fd_stats[FD_STAT_PRUNINGS]++;
    int fired = events & lists_mask(attr);
    fd_word v = fd_deref(var);
    if (fd_is_ref(v)) {
        // The attribute goes before the binding, so that unify_terms meets the variable without
        // it. The fired events were read from the attribute's lists before that.
        attr_delete(v, fd_fincon_module);
        unify_terms(v, value);
    }
    return fired + FD_FIRED_VALUE;
}

int fd_prune_to_interval(worker* w, fd_word attr, fd_word var, fd_word min, fd_word max, int mask) {
    // The given mask is dropped in this case, since fd_prune_to_value derives the events again
    // from the stored bounds. The caller must pass min no greater than max.
    if (min == max) return fd_prune_to_value(w, attr, var, min);
    store_interval(w, attr, min, max, interval_size(min, max));
    fd_stats[FD_STAT_PRUNINGS]++;
    return mask & lists_mask(attr);
}

int fd_prune_to_set(worker* w, fd_word attr, fd_word var, fd_word set, unsigned live) {
    if (set == FD_NIL) return FD_FIRED_EMPTY;
    fd_word dom = fd_attr_dom(attr);
    if (one_interval(set)) {
        fd_word cell = fd_set_interval(set);
        fd_word lo = fd_interval_min(cell), hi = fd_interval_max(cell);
        int mask = (lo != fd_dom_min(dom) ? FD_MIN_CHANGED : 0) | (hi != fd_dom_max(dom) ? FD_MAX_CHANGED : 0);
        // The set has to be a subset of the domain. Equal bounds then prove that nothing changed,
        // because a domain with a hole has no one-interval subset that reaches both its ends.
        if (mask == 0) return 0;
        return fd_prune_to_interval(w, attr, var, lo, hi, mask);
    }
    fd_word min, max, size;
    int mask = fd_set_narrowing(fd_dom_set(dom), set, &min, &max, &size);
    if (mask == 0) return 0;
    return store_set(w, attr, set, min, max, size, mask, live);
}

int fd_prune_intersect_set(worker* w, fd_word attr, fd_word var, fd_word set, unsigned live) {
    fd_word dom = fd_attr_dom(attr), current = fd_dom_set(dom);
    // With a one-interval domain it is enough to clip the other set: 1..10 with {3..4, 8..12}
    // leaves {3..4, 8..10}.
    fd_word now = one_interval(current) ? fd_set_intersect_interval(set, fd_dom_min(dom), fd_dom_max(dom))
                                        : fd_set_intersection(current, set);
    return fd_prune_to_set(w, attr, var, now, live);
}

int fd_prune_subtract_set(worker* w, fd_word attr, fd_word var, fd_word set, unsigned live) {
    fd_word dom = fd_attr_dom(attr), current = fd_dom_set(dom);
    fd_word now = one_interval(current) ? fd_interval_subtract(fd_dom_min(dom), fd_dom_max(dom), set)
                                        : fd_set_subtract(current, set);
    return fd_prune_to_set(w, attr, var, now, live);
}

int fd_prune_intersect_interval(worker* w, fd_word attr, fd_word var, fd_word lo, fd_word hi, unsigned live) {
    fd_word dom = fd_attr_dom(attr), current = fd_dom_set(dom);
    if (lo == FD_SUP || hi == FD_INF || fd_wide(lo) > fd_wide(hi)) return FD_FIRED_EMPTY;
    if (!one_interval(current)) return fd_prune_to_set(w, attr, var, fd_set_intersect_interval(current, lo, hi), live);
    fd_word m = fd_dom_min(dom), big_m = fd_dom_max(dom);
    fd_word new_lo = fd_wide(lo) > fd_wide(m) ? lo : m;
    fd_word new_hi = fd_wide(hi) < fd_wide(big_m) ? hi : big_m;
    int mask = (new_lo != m ? FD_MIN_CHANGED : 0) | (new_hi != big_m ? FD_MAX_CHANGED : 0);
    if (mask == 0) return 0;
    // Disjoint intervals show up as crossed bounds: domain 5..9 with 1..3 gives new bounds 5 and
    // 3. The mask is already nonzero then, so the earlier return cannot hide an empty result.
    if (fd_wide(new_lo) > fd_wide(new_hi)) return FD_FIRED_EMPTY;
    return fd_prune_to_interval(w, attr, var, new_lo, new_hi, mask);
}

int fd_prune_subtract_interval(worker* w, fd_word attr, fd_word var, fd_word lo, fd_word hi, unsigned live) {
    fd_word dom = fd_attr_dom(attr), current = fd_dom_set(dom);
    if (fd_wide(lo) > fd_wide(hi)) return 0;
    if (one_interval(current)) {
        fd_word m = fd_dom_min(dom), big_m = fd_dom_max(dom);
        bool low_in = fd_compare_interval(m, lo, hi) == 0, high_in = fd_compare_interval(big_m, lo, hi) == 0;
        if (low_in && high_in) return FD_FIRED_EMPTY;
        // Cutting off one end keeps a single interval: 1..10 without 8..20 becomes 1..7. If just
        // the low end is covered, hi lies below Max, so hi + 1 is still inside the domain. A cut
        // in the middle, or one that misses the domain, takes the general set path below.
        if (low_in || high_in) {
            fd_word new_lo = low_in ? fd_bound_word(fd_wide(hi) + 1) : m;
            fd_word new_hi = high_in ? fd_bound_word(fd_wide(lo) - 1) : big_m;
            int mask = (low_in ? FD_MIN_CHANGED : 0) | (high_in ? FD_MAX_CHANGED : 0);
            return fd_prune_to_interval(w, attr, var, new_lo, new_hi, mask);
        }
    }
    return fd_prune_to_set(w, attr, var, fd_set_subtract_interval(current, lo, hi), live);
}

int fd_prune_value_in(worker* w, fd_word attr, fd_word var, fd_word value) {
    if (!fd_is_small(value) || !fd_set_contains(value, fd_dom_set(fd_attr_dom(attr)))) return FD_FIRED_EMPTY;
    return fd_prune_to_value(w, attr, var, value);
}

int fd_prune_remove_value(worker* w, fd_word attr, fd_word var, fd_word value, unsigned live) {
    return fd_prune_remove_value(w, attr, fd_attr_dom(attr), var, value, live);
}

int fd_prune_remove_value(worker* w, fd_word attr, fd_word dom, fd_word var, fd_word value, unsigned live) {
    fd_word current = fd_dom_set(dom);
    fd_word min = fd_dom_min(dom), max = fd_dom_max(dom);
    if (!fd_is_small(value) || fd_compare_finite(value, min, max) != 0) return 0;
    if (value == min && value == max) return FD_FIRED_EMPTY;
    // The value cannot be both bounds here, as that case has returned. A value strictly inside
    // changes no bound and fires just the dom event.
    int mask = value == min ? FD_MIN_CHANGED : value == max ? FD_MAX_CHANGED : FD_EVENT_DOM;
    bool single = one_interval(current);
    // Removing an end of a single interval is plain arithmetic, and the bound is finite because it
    // equals the value. From 1..2 without 1 the result is 2..2, which fd_prune_to_interval turns
    // into a binding.
    if (single && (mask & FD_EVENT_MINMAX)) {
        if (mask & FD_EVENT_MIN) min = fd_small(fd_value(min) + 1);
        else max = fd_small(fd_value(max) - 1);
        return fd_prune_to_interval(w, attr, var, min, max, mask);
    }
    // The interval that holds the value (the first that does not lie
    // below it) and its place; the walk stops there.
    uint32_t at = 0;
    fd_word holder = 0, before = 0, l = current;
    for (; l != FD_NIL; l = fd_set_rest(l), at++) {
        fd_word cell = fd_set_interval(l);
        if (value <= fd_interval_max(cell)) {
            // The value falls into a gap and is already absent. FD_INF is tested apart, so that an
            // interval open below counts as holding the value.
            if (value < fd_interval_min(cell) && fd_interval_min(cell) != FD_INF) return 0;
            holder = cell;
            break;
        }
        before = cell;
    }
    if (!holder) return 0;
    if (fd_interval_min(holder) == value && fd_interval_max(holder) == value) {
        // The value was an interval of its own: with one other interval,
        // that one is left.
        fd_word rest = fd_set_rest(l), other = 0;
        // For {1..3, 5} without 5 the holder is second and last, so 1..3 remains; for {2, 4..9}
        // without 2 it is first, so 4..9 remains. Both return to the one-interval form that
        // one_interval and its fast paths expect.
        if (at == 1 && rest == FD_NIL) other = before;
        else if (at == 0 && rest != FD_NIL && fd_set_rest(rest) == FD_NIL) other = fd_set_interval(rest);
        if (other) return fd_prune_to_interval(w, attr, var, fd_interval_min(other), fd_interval_max(other), mask);
    }
    // Several intervals stay: the intervals before the value's are copied
    // to the heap, that one split around it, and the list after it shared
    // (a domain of several intervals holds no cell that is changed in
    // place).
    w->x[live] = attr;
    // At most at + 2 intervals are written, 4 words each: those before the holder and its two
    // halves. The other 5 words are for a copy of dom/4. After a possible collection the
    // attribute, the dom and the walk position are all taken afresh; min and max are plain bound
    // words and stay valid.
    fd_reserve_heap(w, 4 * (at + 2) + 5 + 128, live + 1);
    attr = w->x[live];
    dom = fd_attr_dom(attr);
    fd_word first = FD_NIL, last = 0;
    auto link = [&](fd_word list) {
        if (last) fd_cell(last + 4) = list;
        else first = list;
    };
    auto emit = [&](fd_word lo, fd_word hi) {
        fd_word p = fd_heap_words(w, 4);
        fd_cell(p) = fd_list_word(p + 8);
        fd_cell(p + 4) = FD_NIL;
        fd_store_interval(p + 8, lo, hi);
        link(fd_list_word(p));
        last = p;
    };
    l = fd_dom_set(dom);
    for (uint32_t i = 0; i < at; i++, l = fd_set_rest(l)) {
        fd_word cell = fd_set_interval(l);
        emit(fd_interval_min(cell), fd_interval_max(cell));
    }
    fd_word cell = fd_set_interval(l);
    fd_word lo = fd_interval_min(cell), hi = fd_interval_max(cell);
    if (lo != value) emit(lo, fd_small(fd_value(value) - 1));
    if (hi != value) emit(fd_small(fd_value(value) + 1), hi);
    // Removing 7 from {1..3, 5..9, 12..15} copies 1..3, writes 5..6 and 8..9 and links the old
    // cell of 12..15. When nothing was written, the old tail itself becomes the set.
    link(fd_set_rest(l));
    fd_word new_min = mask & FD_EVENT_MIN ? fd_set_min(first) : min;
    fd_word new_max = mask & FD_EVENT_MAX ? fd_set_max(first) : max;
    fd_word size = fd_dom_size(dom);
    // FD_SUP marks a size that is not held as a number, so it stays; a finite size drops by
    // exactly the one value removed.
    if (size != FD_SUP) size = fd_small(fd_value(size) - 1);
    return install_set(w, attr, first, new_min, new_max, size, mask);
}

fd_word fd_set_unshare(worker* w, fd_word set) {
    auto on_heap = [w](fd_word a) { return a >= w->heap_start && a < w->heap_end; };
    bool shared = false;
    // One cell on the global stack is enough to require a copy, for instance a scratch prefix that
    // ends in a shared heap tail. A collection could move that tail and leave the scratch cells
    // pointing at its old place.
    for (fd_word l = set; l != FD_NIL && !shared; l = fd_set_rest(l))
        shared = on_heap(fd_addr(l)) || on_heap(fd_set_interval(l));
    if (!shared) return set;
    fd_word first = FD_NIL, last = 0;
    for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l)) {
        fd_word cell = fd_set_interval(l);
        fd_word p = fd_scratch(4);
        fd_cell(p) = fd_list_word(p + 8);
        fd_cell(p + 4) = FD_NIL;
        fd_cell(p + 8) = fd_interval_min(cell);
        fd_cell(p + 12) = fd_interval_max(cell);
        if (last) fd_cell(last + 4) = fd_list_word(p);
        else first = fd_list_word(p);
        last = p;
    }
    return first;
}

fd_word fd_set_to_heap(worker* w, fd_word set, uint32_t extra, unsigned live) {
    uint32_t n = 0;
    for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l)) n++;
    uint32_t need = 4 * n + extra + 128;
    fd_reserve_heap(w, need, live);
    if (n == 0) return FD_NIL;
    // The first block will start at the present heap top, which is read after the reservation
    // since that may move it. Blocks of 16 bytes follow one another, so each tail can name p + 16
    // before that block is written; nothing else may take heap words inside this loop.
    fd_word first = fd_list_word(w->h);
    for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l)) {
        fd_word cell = fd_set_interval(l);
        fd_word p = fd_heap_words(w, 4);
        fd_word rest = fd_set_rest(l);
        fd_cell(p) = fd_list_word(p + 8);
        fd_cell(p + 4) = rest == FD_NIL ? FD_NIL : fd_list_word(p + 16);
        fd_store_interval(p + 8, fd_interval_min(cell), fd_interval_max(cell));
    }
    return first;
}
