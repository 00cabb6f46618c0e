// The set algebra: single merges over the interval lists. Bounds are read
// as wide integers (inf and sup far outside the small range, so Max + 1
// and Min - 1 need no special case), and written back as words.
#include "fd_sets.h"

#include <utility>

// The operations build new domain sets out of old ones, without changing the old. Most wrap their
// arguments in cursors, from walk for a list or single for a bare interval, and pass them to a
// merge that appends to a builder; finish then closes the list. Where many pieces arise in no
// useful order, as in pointwise and fd_set_mod, they are laid out by put_piece in one block and
// joined by fd_set_union_n. The scratch allocator must be set before anything is built, and a
// result lasts only as long as the scratch words and the input cells it points to.
fd_word (*fd_scratch)(unsigned words) = nullptr;
// Nothing here lowers the flag: a caller clears it before its work and tests it after storing
// bounds, as fd_task_order does.
bool fd_overflow = false;

namespace {

// Walks the intervals of a set, or of one interval given by its bounds
// (list 0: nothing to share).
struct cursor {
    fd_word list = FD_NIL;  // the list cell of the current interval
    fd_word cell = 0;       // its interval cell
    // Wide copies of the current bounds, meaningful only while ok is set.
    int64_t lo = 0, hi = 0;
    bool ok = false;
};

void load(cursor& c) {
    c.ok = c.list != FD_NIL;
    if (!c.ok) return;
    c.cell = fd_set_interval(c.list);
    c.lo = fd_wide(fd_interval_min(c.cell));
    c.hi = fd_wide(fd_interval_max(c.cell));
}
cursor walk(fd_word set) {
    cursor c;
    c.list = set;
    load(c);
    return c;
}
cursor single(fd_word min, fd_word max) {
    cursor c;
    c.list = 0;
    c.lo = fd_wide(min);
    c.hi = fd_wide(max);
    // Bounds in the wrong order make an empty walk, so subtracting such an interval leaves a set
    // as it was and intersecting with it gives [].
    c.ok = c.lo <= c.hi;
    return c;
}
void next(cursor& c) {
    if (c.list == 0) {
        c.ok = false;
        return;
    }
    c.list = fd_set_rest(c.list);
    load(c);
}

// Builds a set front to back in scratch words.
struct builder {
    fd_word first = FD_NIL;
    fd_word last = 0;  // the last list cell
};

// The tail word of the new cell stays unwritten until the next link or finish, so a builder's list
// may not be read before finish.
void link(builder& b, fd_word cell_addr) {
    fd_word word = fd_list_word(cell_addr);
    if (b.last) fd_cell(b.last + 4) = word;
    else b.first = word;
    b.last = cell_addr;
}
// Costs two words instead of four: a new list cell is needed because its tail differs, but the
// interval cell is reused.
void share(builder& b, fd_word interval_cell) {
    fd_word p = fd_scratch(2);
    fd_cell(p) = fd_list_word(interval_cell);
    link(b, p);
}
void make(builder& b, int64_t lo, int64_t hi) {
    fd_word p = fd_scratch(4);
    fd_cell(p) = fd_list_word(p + 8);
    fd_cell(p + 8) = fd_bound_word(lo);
    fd_cell(p + 12) = fd_bound_word(hi);
    link(b, p);
}
// An interval that is the cell `source` when that is not 0.
void emit(builder& b, int64_t lo, int64_t hi, fd_word source) {
    if (source) share(b, source);
    else make(b, lo, hi);
}
fd_word finish(builder& b, fd_word tail) {
    if (!b.last) return tail;
    fd_cell(b.last + 4) = tail;
    return b.first;
}
// The rest of a walk, shared when it is a list.
fd_word finish_with(builder& b, cursor& c) {
    // A list walk hands over its remaining cells as the tail without copying; a single interval
    // has no cells and must be made.
    if (c.list != 0) return finish(b, c.ok ? c.list : FD_NIL);
    if (c.ok) make(b, c.lo, c.hi);
    return finish(b, FD_NIL);
}
inline fd_word source_of(const cursor& c) { return c.list ? c.cell : 0; }

// Holds back one pending run lo..hi, because a later interval from either side may still extend
// it. For {1..3, 8..9} and {4..5}, 1..3 is held, 4..5 touches it and makes 1..5, and 8..9 is
// shared as the tail.
fd_word unite(cursor a, cursor b) {
    builder out;
    bool have = false;
    int64_t lo = 0, hi = 0;
    fd_word source = 0;
    while (a.ok || b.ok) {
        bool from_a = !b.ok || (a.ok && a.lo <= b.lo);
        cursor& c = from_a ? a : b;
        cursor& other = from_a ? b : a;
        // With one side used up, the rest of the other can be shared once its next interval
        // neither overlaps nor adjoins the pending run.
        if (!other.ok && (!have || c.lo > hi + 1)) {
            if (have) emit(out, lo, hi, source);
            return finish_with(out, c);
        }
        if (!have) {
            lo = c.lo, hi = c.hi, source = source_of(c);
            have = true;
        } else if (c.lo <= hi + 1) {
            // A run that has grown no longer equals its source cell, so the cell may not be
            // shared.
            if (c.hi > hi) hi = c.hi, source = 0;
        } else {
            emit(out, lo, hi, source);
            lo = c.lo, hi = c.hi, source = source_of(c);
        }
        next(c);
    }
    if (have) emit(out, lo, hi, source);
    return finish(out, FD_NIL);
}

// Pieces come out ascending and never adjacent, since two of them lie in different intervals of at
// least one input and so keep that input's gap.
fd_word intersect(cursor a, cursor b) {
    builder out;
    while (a.ok && b.ok) {
        int64_t lo = a.lo > b.lo ? a.lo : b.lo;
        int64_t hi = a.hi < b.hi ? a.hi : b.hi;
        if (lo <= hi) {
            fd_word source = 0;
            if (lo == a.lo && hi == a.hi) source = source_of(a);
            else if (lo == b.lo && hi == b.hi) source = source_of(b);
            emit(out, lo, hi, source);
        }
        // Only the interval that ends first is finished with; the other may still meet the next
        // one. On a tie b moves, and a follows on a later turn.
        if (a.hi < b.hi) next(a);
        else next(b);
    }
    return finish(out, FD_NIL);
}

// Cuts b's intervals out of a's one at a time, with lo as the first value not yet decided. For
// {1..10} minus {3..4, 9..12} it emits 1..2, then 5..8, and lo becomes 13, past the end.
fd_word subtract(cursor a, cursor b) {
    builder out;
    while (a.ok) {
        while (b.ok && b.hi < a.lo) next(b);
        // Nothing is left to remove, so a's current interval and its tail are shared untouched.
        if (!b.ok) return finish_with(out, a);
        int64_t lo = a.lo, hi = a.hi;
        bool whole = true;
        while (b.ok && b.lo <= hi) {
            if (b.lo > lo) emit(out, lo, b.lo - 1, 0);
            whole = false;
            lo = b.hi + 1;
            // This b interval reaches beyond a's and may cut the next one too, so it must not be
            // skipped: with 12..15 following in a, 9..12 still takes 12.
            if (b.hi > hi) break;
            next(b);
        }
        if (lo <= hi) emit(out, lo, hi, whole ? source_of(a) : 0);
        next(a);
    }
    return finish(out, FD_NIL);
}

// Tells how a lies in b. One b interval has to cover a whole a interval, as two neighbours in b
// always have a gap between them. An empty a counts as disjoint.
int relation(cursor a, cursor b) {
    bool common = false, within = true;
    for (; a.ok; next(a)) {
        while (b.ok && b.hi < a.lo) next(b);
        if (!b.ok || b.lo > a.hi) {
            within = false;
            continue;
        }
        common = true;
        if (b.lo > a.lo || a.hi > b.hi) within = false;
    }
    if (!common) return FD_DISJOINT;
    return within ? FD_WITHIN : FD_OVERLAP;
}

// Lays one-interval sets out for fd_set_union_n.
fd_word put_piece(fd_word p, int64_t lo, int64_t hi) {
    fd_cell(p) = fd_list_word(p + 8);
    fd_cell(p + 4) = FD_NIL;
    fd_cell(p + 8) = fd_bound_word(lo);
    fd_cell(p + 12) = fd_bound_word(hi);
    return p + 16;
}

unsigned count_intervals(fd_word set) {
    unsigned n = 0;
    for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l)) n++;
    return n;
}

// The remainders of a non-negative interval a..b (b may be sup), as at
// most two pieces; `sign` -1 gives those of -b..-a instead.
fd_word mod_pieces(fd_word p, int64_t a, int64_t b, int64_t m, int sign) {
    auto put = [&](int64_t lo, int64_t hi) {
        p = sign > 0 ? put_piece(p, lo, hi) : put_piece(p, -hi, -lo);
    };
    // As many consecutive values as the modulus take every remainder. Past this test the range is
    // shorter than m and can wrap round at most once.
    if (b >= FD_WIDE_SUP || b - a + 1 >= m) {
        put(0, m - 1);
        return p;
    }
    int64_t r1 = a % m, r2 = b % m;
    if (r1 <= r2) {
        put(r1, r2);
    } else {
        // The range wraps: 3..6 modulo 5 has r1 = 3 and r2 = 1, giving 3..4 and 0..1.
        put(r1, m - 1);
        put(0, r2);
    }
    return p;
}

}  // namespace

// The set must not be empty, here and in fd_set_max: the first cell is read without a test.
fd_word fd_set_min(fd_word set) { return fd_interval_min(fd_set_interval(set)); }

fd_word fd_set_max(fd_word set) {
    fd_word l = set;
    for (fd_word r = fd_set_rest(l); r != FD_NIL; r = fd_set_rest(r)) l = r;
    return fd_interval_max(fd_set_interval(l));
}

fd_word fd_interval(fd_word min, fd_word max) {
    fd_word p = fd_scratch(4);
    fd_cell(p) = fd_list_word(p + 8);
    fd_cell(p + 4) = FD_NIL;
    fd_cell(p + 8) = min;
    fd_cell(p + 12) = max;
    return fd_list_word(p);
}

fd_word fd_pair(fd_word a, fd_word b) {
    int64_t x = fd_value(a), y = fd_value(b);
    if (x > y) std::swap(x, y);
    builder out;
    // Equal or neighbouring values must form one interval to keep the set free of adjacent ones: 4
    // and 5 give 4..5, while 4 and 6 stay apart.
    if (y - x <= 1) {
        make(out, x, y);
    } else {
        make(out, x, x);
        make(out, y, y);
    }
    return finish(out, FD_NIL);
}

// An infinite bound leaves nothing on its side, so inf..sup gives [] and 3..7 gives inf..2 and
// 8..sup.
fd_word fd_interval_complement(fd_word min, fd_word max) {
    builder out;
    if (min != FD_INF) make(out, FD_WIDE_INF, fd_wide(min) - 1);
    if (max != FD_SUP) make(out, fd_wide(max) + 1, FD_WIDE_SUP);
    return finish(out, FD_NIL);
}

int64_t fd_set_size(fd_word set) {
    int64_t n = 0;
    for (cursor c = walk(set); c.ok; next(c)) n += c.hi - c.lo + 1;
    return n;
}

int fd_set_contains(fd_word value, fd_word set) {
    if (fd_is_small(value)) {
        // Words compare as the values do (fd_compare_finite).
        for (fd_word l = set; fd_is_list(l); l = fd_set_rest(l)) {
            fd_word cell = fd_set_interval(l);
            if (value > fd_interval_max(cell)) continue;
            // The first interval whose maximum is not below the value decides, because later ones
            // lie higher. The word for inf is tested by itself rather than by order.
            return value >= fd_interval_min(cell) || fd_interval_min(cell) == FD_INF;
        }
        return 0;
    }
    int64_t v = fd_wide(value);
    for (cursor c = walk(set); c.ok; next(c)) {
        if (v < c.lo) return 0;
        if (v <= c.hi) return 1;
    }
    return 0;
}

int fd_set_is_infinite(fd_word set) { return fd_set_min(set) == FD_INF || fd_set_max(set) == FD_SUP; }

// Splits a non-empty set into its least value and the remainder: {3..5, 9} gives 3 and {4..5, 9},
// the cell of 9 being shared.
void fd_set_split_min(fd_word set, fd_word* least, fd_word* rest) {
    cursor c = walk(set);
    *least = fd_interval_min(c.cell);
    fd_word tail = fd_set_rest(set);
    if (c.lo == c.hi) {
        *rest = tail;
        return;
    }
    builder out;
    make(out, c.lo + 1, c.hi);
    *rest = finish(out, tail);
}

int fd_set_relation(fd_word a, fd_word b) { return relation(walk(a), walk(b)); }

int fd_set_interval_relation(fd_word set, fd_word min, fd_word max) { return relation(walk(set), single(min, max)); }

fd_word fd_set_union(fd_word a, fd_word b) {
    if (a == FD_NIL) return b;
    if (b == FD_NIL) return a;
    return unite(walk(a), walk(b));
}

// Halves the run so that a piece takes part in about log2(n) merges instead of up to n. The pieces
// may overlap and come in any order. n must be at least 1, as 0 would never reach the base case.
fd_word fd_set_union_n(fd_word first, unsigned n, fd_word* after) {
    if (n == 1) {
        *after = first + 16;
        return fd_list_word(first);
    }
    fd_word middle;
    // The lower half has to go first, since it reports through middle where the upper half begins.
    fd_word low = fd_set_union_n(first, n / 2, &middle);
    fd_word high = fd_set_union_n(middle, n - n / 2, after);
    return fd_set_union(low, high);
}

fd_word fd_set_intersection(fd_word a, fd_word b) { return intersect(walk(a), walk(b)); }

fd_word fd_set_intersect_interval(fd_word set, fd_word min, fd_word max) {
    return intersect(walk(set), single(min, max));
}

fd_word fd_set_subtract(fd_word a, fd_word b) { return subtract(walk(a), walk(b)); }

fd_word fd_set_subtract_interval(fd_word set, fd_word min, fd_word max) {
    return subtract(walk(set), single(min, max));
}

fd_word fd_interval_subtract(fd_word min, fd_word max, fd_word set) { return subtract(single(min, max), walk(set)); }

fd_word fd_set_complement(fd_word set) {
    builder out;
    // The least value not yet known to be in the set or in a gap already written. For {3..5, 9}
    // the gaps are inf..2, 6..8 and 10..sup; [] gives inf..sup.
    int64_t running = FD_WIDE_INF;
    for (cursor c = walk(set); c.ok; next(c)) {
        if (running < c.lo) make(out, running, c.lo - 1);
        if (c.hi >= FD_WIDE_SUP) return finish(out, FD_NIL);
        running = c.hi + 1;
    }
    make(out, running, FD_WIDE_SUP);
    return finish(out, FD_NIL);
}

fd_word fd_set_insert(fd_word value, fd_word set) {
    if (set == FD_NIL) return fd_interval(value, value);
    return unite(walk(set), single(value, value));
}

fd_word fd_set_delete(fd_word set, fd_word value) { return subtract(walk(set), single(value, value)); }

// Infinite bounds stay as they are, and finite ones move in 64 bits, so the sum itself cannot
// wrap.
fd_word fd_set_shift(fd_word set, int32_t n) {
    if (set != FD_NIL && fd_set_rest(set) == FD_NIL) {
        // One interval, as a fixed value's {V} mostly is: one new cell.
        fd_word cell = fd_set_interval(set);
        int64_t lo = fd_wide(fd_interval_min(cell)), hi = fd_wide(fd_interval_max(cell));
        return fd_interval(fd_bound_word(lo <= FD_WIDE_INF ? lo : lo + n), fd_bound_word(hi >= FD_WIDE_SUP ? hi : hi + n));
    }
    builder out;
    for (cursor c = walk(set); c.ok; next(c)) {
        int64_t lo = c.lo <= FD_WIDE_INF ? c.lo : c.lo + n;
        int64_t hi = c.hi >= FD_WIDE_SUP ? c.hi : c.hi + n;
        make(out, lo, hi);
    }
    return finish(out, FD_NIL);
}

// Gives {c - x : x in set} for a finite c. Bounds swap roles and the order turns round, so cells
// are put in front: with c = 10, {1..3, 7..sup} becomes {inf..3, 7..9}.
fd_word fd_set_reflect(fd_word set, fd_word c) {
    int64_t centre = fd_value(c);
    fd_word result = FD_NIL;
    for (cursor k = walk(set); k.ok; next(k)) {
        int64_t lo = k.hi >= FD_WIDE_SUP ? FD_WIDE_INF : centre - k.hi;
        int64_t hi = k.lo <= FD_WIDE_INF ? FD_WIDE_SUP : centre - k.lo;
        fd_word p = fd_scratch(4);
        fd_cell(p) = fd_list_word(p + 8);
        fd_cell(p + 4) = result;
        fd_cell(p + 8) = fd_bound_word(lo);
        fd_cell(p + 12) = fd_bound_word(hi);
        result = fd_list_word(p);
    }
    return result;
}

namespace {

fd_word pointwise(fd_word a, fd_word b, bool plus) {
    // Also keeps n at least 1 for fd_set_union_n.
    if (a == FD_NIL || b == FD_NIL) return FD_NIL;
    unsigned n = count_intervals(a) * count_intervals(b);
    // One block for all pairs, because the pieces must lie one after another.
    fd_word first = fd_scratch(4 * n), p = first;
    for (fd_word x = a; x != FD_NIL; x = fd_set_rest(x)) {
        fd_word ix = fd_set_interval(x);
        for (fd_word y = b; y != FD_NIL; y = fd_set_rest(y)) {
            fd_word iy = fd_set_interval(y);
            fd_word lo, hi;
            if (plus) {
                lo = fd_value_add(fd_interval_min(ix), fd_interval_min(iy));
                hi = fd_value_add(fd_interval_max(ix), fd_interval_max(iy));
            } else {
                // The least difference takes the greatest subtrahend: 5..6 minus 1..2 gives 3..5.
                lo = fd_value_sub(fd_interval_min(ix), fd_interval_max(iy));
                hi = fd_value_sub(fd_interval_max(ix), fd_interval_min(iy));
            }
            p = put_piece(p, fd_wide(lo), fd_wide(hi));
        }
    }
    fd_word after;
    return fd_set_union_n(first, n, &after);
}

}  // namespace

fd_word fd_set_plus(fd_word a, fd_word b) { return pointwise(a, b, true); }

fd_word fd_set_minus(fd_word a, fd_word b) { return pointwise(a, b, false); }

fd_word fd_set_mod(fd_word set, fd_word modulus) {
    if (!fd_is_small(modulus) || fd_value(modulus) <= 0) return FD_NO_VALUE;
    if (set == FD_NIL) return FD_NIL;
    int64_t m = fd_value(modulus);
    // Up to four pieces of four words per interval: two for its negative part and two for the
    // rest.
    fd_word first = fd_scratch(16 * count_intervals(set)), p = first;
    for (cursor c = walk(set); c.ok; next(c)) {
        // The negative part is passed as magnitudes and mirrored back: -7..-6 modulo 5 goes in as
        // 6..7, has remainders 1..2 and comes out as -2..-1.
        if (c.lo <= -1) p = mod_pieces(p, c.hi < -1 ? -c.hi : 1, -c.lo, m, -1);
        if (c.hi >= 0) p = mod_pieces(p, c.lo > 0 ? c.lo : 0, c.hi, m, 1);
    }
    fd_word after;
    return fd_set_union_n(first, (p - first) / 16, &after);
}

fd_word fd_size_word(fd_word set) {
    if (fd_set_is_infinite(set)) return FD_SUP;
    return fd_saturate_size(fd_set_size(set));
}

int fd_set_narrowing(fd_word before, fd_word now, fd_word* min, fd_word* max, fd_word* size) {
    *min = fd_set_min(now);
    *max = fd_set_max(now);
    *size = fd_size_word(now);
    cursor a = walk(before), b = walk(now);
    // Steps over the equal front of both sets; comparing bounds as well as cells recognises
    // intervals that were rebuilt with the same values.
    while (a.ok && b.ok && (a.cell == b.cell || (a.lo == b.lo && a.hi == b.hi))) {
        next(a);
        next(b);
    }
    // Both walks ending together means equal sets, as a set has only one form as an interval list.
    if (!a.ok && !b.ok) return 0;
    // Any difference is at least a domain event: {1..9} to {1..4, 6..9} gives that alone, and
    // {1..9} to {3..9} adds the minimum's bits.
    int mask = FD_EVENT_DOM;
    if (*min != fd_set_min(before)) mask |= FD_MIN_CHANGED;
    if (*max != fd_set_max(before)) mask |= FD_MAX_CHANGED;
    return mask;
}
