// Linear sums, quotients and remainders.
#include "fd_arith.h"

#include "fd_builtins.h"

#include <cstdlib>
#include <type_traits>

namespace {

using wide = __int128;
constexpr wide WIDE_INF = -(wide(1) << 100), WIDE_SUP = wide(1) << 100;

wide as_wide(fd_word v) { return v == FD_INF ? WIDE_INF : v == FD_SUP ? WIDE_SUP : wide(fd_value(v)); }
bool is_inf(wide v) { return v <= WIDE_INF; }
bool is_sup(wide v) { return v >= WIDE_SUP; }
// A requested bound as a word: beyond the small range it is the infinity
// of its side, which no set can meet (an overflow).
fd_word as_word(wide v) {
    if (v < FD_SMALL_MIN) return FD_INF;
    if (v > FD_SMALL_MAX) return FD_SUP;
    return fd_small(int32_t(v));
}
// Quotients of 128-bit numbers in 64 bits where both fit, as they nearly
// always do: the wide division is many times slower.
bool fits64(wide v) { return v == wide(int64_t(v)); }
template <class T> T floor_div_of(T a, T b) {
    T q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
template <class T> T ceil_div_of(T a, T b) {
    T q = a / b;
    return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}
// INT64_MIN / -1 overflows in 64 bits: that one stays wide.
bool divides64(wide a, wide b) { return fits64(a) && fits64(b) && !(b == -1 && a == INT64_MIN); }
wide floor_div(wide a, wide b) {
    if (b == 1) return a;
    return divides64(a, b) ? floor_div_of<int64_t>(int64_t(a), int64_t(b)) : floor_div_of(a, b);
}
wide ceil_div(wide a, wide b) {
    if (b == 1) return a;
    return divides64(a, b) ? ceil_div_of<int64_t>(int64_t(a), int64_t(b)) : ceil_div_of(a, b);
}

// The domain of a '$mutable'(dom(Set, Min, Max, Size), Stamp), or 0.
// The action list under construction at the heap top.
struct actions {
    fd_word items = FD_NIL;
};

void push_in_set(worker* w, actions& a, fd_word var, fd_word min, fd_word max) {
    fd_word p = fd_heap_words(w, 9);
    fd_word* c = fd_cells(p);
    c[0] = fd_struct_word(p + 8);
    c[1] = a.items;
    c[2] = fd_functors.in_set2;
    c[3] = var;
    c[4] = fd_list_word(p + 20);
    c[5] = fd_list_word(p + 28);
    c[6] = FD_NIL;
    fd_store_interval(p + 28, min, max);
    a.items = fd_list_word(p);
}

int give_fail(worker* w, unsigned out) { return unify_terms(w->x[out], fd_atom_cell(w, "fail", FD_NIL)); }

int give(worker* w, unsigned out, const actions& a, bool entailed) {
    fd_word list = entailed ? fd_atom_cell(w, "exit", a.items) : a.items;
    if (!unify_terms(w->x[out], list)) return 0;
    return fd_overflow ? fd_raise_overflow() : 1;
}

// Narrowing one variable to lo..hi within its set: 1 narrowed (or kept),
// 0 no value, -1 an overflow pushed a bound to an infinity.
int narrow(fd_word set, wide lo, wide hi, fd_word* min, fd_word* max) {
    fd_word l = as_word(lo), h = as_word(hi);
    if (fd_set_bounds_within(l, h, set, min, max)) return 1;
    return (lo > FD_SMALL_MAX || hi < FD_SMALL_MIN) ? -1 : 0;
}

// The linear propagator's numbers: 64 bits when the sums cannot leave
// them, else 128. Infinite bounds lie beyond every finite sum.
template <class W> constexpr W linear_inf();
template <> constexpr int64_t linear_inf<int64_t>() { return -(int64_t(1) << 62); }
template <> constexpr wide linear_inf<wide>() { return WIDE_INF; }

template <class W> struct linear {
    static constexpr W INF = linear_inf<W>(), SUP = -linear_inf<W>();
    static W of(fd_word v) { return v == FD_INF ? INF : v == FD_SUP ? SUP : W(fd_value(v)); }
    static bool is_inf(W v) { return v <= INF; }
    static bool is_sup(W v) { return v >= SUP; }
    static W floor_div(W a, W b) {
        if constexpr (sizeof(W) == 8) return b == 1 ? a : floor_div_of(a, b);
        else return ::floor_div(a, b);
    }
    static W ceil_div(W a, W b) {
        if constexpr (sizeof(W) == 8) return b == 1 ? a : ceil_div_of(a, b);
        else return ::ceil_div(a, b);
    }
};

template <class W> struct term_record {
    W coef;
    fd_word var, set, min, max;
    W low, high;  // the contribution's bounds (infinite beyond linear<W>)
    bool low_inf, high_inf, linked;
    int32_t next;
};

template <class W> [[gnu::always_inline]] inline void contributions(term_record<W>& t) {
    bool min_inf = t.min == FD_INF, max_sup = t.max == FD_SUP;
    W a = min_inf ? 0 : W(fd_value(t.min)), b = max_sup ? 0 : W(fd_value(t.max));
    if (t.coef > 0) {
        t.low_inf = min_inf, t.high_inf = max_sup;
        t.low = t.coef * a, t.high = t.coef * b;
    } else {
        t.low_inf = max_sup, t.high_inf = min_inf;
        t.low = t.coef * b, t.high = t.coef * a;
    }
}

}  // namespace

bool fd_set_bounds_within(fd_word lo, fd_word hi, fd_word set, fd_word* min, fd_word* max) {
    if (lo == FD_SUP || hi == FD_INF || fd_wide(lo) > fd_wide(hi)) return false;
    fd_word l = set;
    while (l != FD_NIL && fd_compare_interval(lo, fd_interval_min(fd_set_interval(l)),
                                              fd_interval_max(fd_set_interval(l))) > 0)
        l = fd_set_rest(l);
    if (l == FD_NIL) return false;
    fd_word first = fd_set_interval(l);
    fd_word new_min = fd_wide(lo) > fd_wide(fd_interval_min(first)) ? lo : fd_interval_min(first);
    fd_word last = first;
    for (fd_word r = fd_set_rest(l); r != FD_NIL && fd_wide(fd_interval_min(fd_set_interval(r))) <= fd_wide(hi);
         r = fd_set_rest(r))
        last = fd_set_interval(r);
    fd_word new_max = fd_wide(hi) < fd_wide(fd_interval_max(last)) ? hi : fd_interval_max(last);
    if (fd_wide(new_min) > fd_wide(new_max) || new_min == FD_SUP || new_max == FD_INF) return false;
    *min = new_min;
    *max = new_max;
    return true;
}

namespace {

// The records of n terms in the scratch area. It gives 4-aligned words; a
// record of wide numbers needs its own alignment, so the array starts at
// the first aligned byte of a block one alignment longer.
template <class W> term_record<W>* term_records(worker* w, unsigned n) {
    constexpr uintptr_t align = alignof(term_record<W>);
    auto* raw = static_cast<unsigned char*>(QV_space_ptr(
        w->space_base, fd_scratch(unsigned((sizeof(term_record<W>) * (n + 1) + align + 3) / 4))));
    return reinterpret_cast<term_record<W>*>((reinterpret_cast<uintptr_t>(raw) + align - 1) & ~(align - 1));
}

// The sums of the finite contributions and the counts of infinite ones.
// The widest finite contribution (-1 when one is infinite): while no
// side's slack lies below it, no term can be narrowed. Spreads only
// shrink, so the first one stays an upper bound.
template <class W> struct linear_sums {
    W low = 0, high = 0, widest = 0;
    unsigned low_infinite = 0, high_infinite = 0;
    [[gnu::always_inline]] void add(const term_record<W>& r) {
        // 64-bit sums wrap without fault: they are used only when the
        // coefficients keep them exact.
        auto plus = [](W a, W b) {
            if constexpr (std::is_same_v<W, int64_t>) return W(uint64_t(a) + uint64_t(b));
            else return a + b;
        };
        if (r.low_inf) low_infinite++;
        else low = plus(low, r.low);
        if (r.high_inf) high_infinite++;
        else high = plus(high, r.high);
        if (r.low_inf || r.high_inf) widest = -1;
        else if (widest >= 0 && r.high - r.low > widest) widest = r.high - r.low;
    }
};

template <class W>
int solve_linear(worker* w, term_record<W>* terms, unsigned n, bool has_lo, bool has_hi, W lo, W hi,
                 const linear_sums<W>& sums) {
    using L = linear<W>;
    W sum_low = sums.low, sum_high = sums.high, widest = sums.widest;
    unsigned low_infinite = sums.low_infinite, high_infinite = sums.high_infinite;
    actions a;
    // Two unknowns on each side: nothing can be deduced yet.
    if (high_infinite + !has_lo >= 2 && low_infinite + !has_hi >= 2) return give(w, 4, a, false);
    int32_t narrowed = -1;
    // The slack of a side: how far the others' extreme sum lies beyond its
    // bound; the greatest number when that side cannot narrow a finite
    // contribution (no bound, or an infinite contribution on it).
    auto slack_lo = [&]() { return has_lo && high_infinite == 0 ? sum_high - lo : L::SUP; };
    auto slack_hi = [&]() { return has_hi && low_infinite == 0 ? hi - sum_low : L::SUP; };
    // Passes until none narrows: each term's product must lie in
    // Lo - (the others' highest) .. Hi - (the others' lowest).
    for (bool changed = true; changed;) {
        changed = false;
        if (widest >= 0 && (!has_lo || widest <= sum_high - lo) && (!has_hi || widest <= hi - sum_low)) break;
        W from_lo = slack_lo(), from_hi = slack_hi();
        for (unsigned i = 0; i < n; i++) {
            term_record<W>& r = terms[i];
            // A finite contribution that spans no more than the slack of
            // either side cannot be narrowed.
            if (!r.low_inf && !r.high_inf && r.high - r.low <= from_lo && r.high - r.low <= from_hi) continue;
            bool others_high_finite = high_infinite - (r.high_inf ? 1 : 0) == 0;
            bool others_low_finite = low_infinite - (r.low_inf ? 1 : 0) == 0;
            W p_lo = L::INF, p_hi = L::SUP;
            if (has_lo && others_high_finite) p_lo = lo - (sum_high - (r.high_inf ? 0 : r.high));
            if (has_hi && others_low_finite) p_hi = hi - (sum_low - (r.low_inf ? 0 : r.low));
            if (L::is_inf(p_lo) && L::is_sup(p_hi)) continue;
            W x_lo, x_hi;
            if (r.coef > 0) {
                x_lo = L::is_inf(p_lo) ? L::INF : L::ceil_div(p_lo, r.coef);
                x_hi = L::is_sup(p_hi) ? L::SUP : L::floor_div(p_hi, r.coef);
            } else {
                x_lo = L::is_sup(p_hi) ? L::INF : L::ceil_div(p_hi, r.coef);
                x_hi = L::is_inf(p_lo) ? L::SUP : L::floor_div(p_lo, r.coef);
            }
            W cur_lo = L::of(r.min), cur_hi = L::of(r.max);
            if (x_lo < cur_lo) x_lo = cur_lo;
            if (x_hi > cur_hi) x_hi = cur_hi;
            if (x_lo == cur_lo && x_hi == cur_hi) continue;
            // Infinite bounds as the wide infinities that narrow() reads.
            wide n_lo = L::is_inf(x_lo) ? WIDE_INF : wide(x_lo), n_hi = L::is_sup(x_hi) ? WIDE_SUP : wide(x_hi);
            fd_word new_min, new_max;
            int got = narrow(r.set, n_lo, n_hi, &new_min, &new_max);
            if (got < 0) return fd_raise_overflow();
            if (got == 0) return give_fail(w, 4);
            if (new_min == r.min && new_max == r.max) continue;
            if (r.low_inf) low_infinite--;
            else sum_low -= r.low;
            if (r.high_inf) high_infinite--;
            else sum_high -= r.high;
            r.min = new_min;
            r.max = new_max;
            contributions(r);
            if (r.low_inf) low_infinite++;
            else sum_low += r.low;
            if (r.high_inf) high_infinite++;
            else sum_high += r.high;
            from_lo = slack_lo(), from_hi = slack_hi();
            if (!r.linked) {
                r.linked = true;
                r.next = narrowed;
                narrowed = int32_t(i);
            }
            changed = true;
        }
    }
    if ((has_lo && high_infinite == 0 && sum_high < lo) || (has_hi && low_infinite == 0 && sum_low > hi))
        return give_fail(w, 4);
    // Items in the reverse order of the first narrowing: the newest first.
    fd_word built = FD_NIL;
    for (int32_t i = narrowed; i >= 0; i = terms[i].next) {
        a.items = built;
        push_in_set(w, a, terms[i].var, terms[i].min, terms[i].max);
        built = a.items;
    }
    // built lists the narrowed terms oldest first; reverse it in place.
    fd_word reversed = FD_NIL;
    for (fd_word c = built; c != FD_NIL;) {
        fd_word next = fd_cell(fd_addr(c) + 4);
        fd_cell(fd_addr(c) + 4) = reversed;
        reversed = c;
        c = next;
    }
    a.items = reversed;
    bool entailed = (!has_lo || (low_infinite == 0 && sum_low >= lo)) && (!has_hi || (high_infinite == 0 && sum_high <= hi));
    return give(w, 4, a, entailed);
}

}  // namespace

int fd_linear(worker* w) {
    fd_enter(w);
    fd_overflow = false;
    fd_word n_word = fd_deref(w->x[0]);
    if (!fd_is_small(n_word) || fd_value(n_word) < 0) return 0;
    unsigned n = unsigned(fd_value(n_word));
    fd_reserve_heap(w, 9 * n + 128, 5);
    fd_word lo_word = fd_deref(w->x[2]), hi_word = fd_deref(w->x[3]);
    bool has_lo = fd_is_small(lo_word), has_hi = fd_is_small(hi_word);
    int32_t lo = has_lo ? fd_value(lo_word) : 0, hi = has_hi ? fd_value(hi_word) : 0;
    term_record<int64_t>* terms = term_records<int64_t>(w, n);
    uint64_t coef_sum = 0;
    linear_sums<int64_t> sums;
    fd_word l = fd_deref(w->x[1]);
    // Read through pointers taken once and with the functors in registers:
    // the stores into the records would make the compiler load them again.
    const fd_word mutable2 = fd_functors.mutable2, dom4 = fd_functors.dom4;
    for (unsigned i = 0; i < n; i++) {
        fd_word a = fd_untag(l, FD_TAG_LIST);
        if (a > FD_ADDR_MASK) return 0;
        const fd_word* cell = fd_cells(a);
        fd_word t = fd_deref(cell[0]);
        l = fd_deref(cell[1]);
        if ((a = fd_untag(t, FD_TAG_STRUCT)) > FD_ADDR_MASK) return 0;
        const fd_word* args = fd_cells(a);
        if (QV_functor_arity(args[0]) != 3) return 0;
        fd_word coef = fd_deref(args[1]), m = fd_deref(args[3]);
        if (!fd_is_small(coef) || fd_value(coef) == 0 || (a = fd_untag(m, FD_TAG_STRUCT)) > FD_ADDR_MASK) return 0;
        const fd_word* mc = fd_cells(a);
        fd_word dom = mc[0] == mutable2 ? fd_deref(mc[1]) : 0;
        if ((a = fd_untag(dom, FD_TAG_STRUCT)) > FD_ADDR_MASK) return 0;
        const fd_word* d = fd_cells(a);
        if (d[0] != dom4) return 0;
        term_record<int64_t>& r = terms[i];
        r.coef = fd_value(coef);
        r.var = args[2];
        r.set = fd_deref(d[1]);
        r.min = d[2];
        r.max = d[3];
        r.linked = false;
        r.next = -1;
        // A product of a coefficient and a bound fits 64 bits.
        contributions(r);
        sums.add(r);
        coef_sum += uint64_t(std::abs(r.coef));
    }
    // Every finite sum is at most coef_sum times a bound of 2^25 (plus Lo
    // or Hi): below 2^60 while coef_sum stays under 2^34.
    if (coef_sum < uint64_t(1) << 34) return solve_linear<int64_t>(w, terms, n, has_lo, has_hi, lo, hi, sums);
    term_record<wide>* wide_terms = term_records<wide>(w, n);
    linear_sums<wide> wide_sums;
    for (unsigned i = 0; i < n; i++) {
        const term_record<int64_t>& r = terms[i];
        wide_terms[i] = {r.coef, r.var, r.set, r.min, r.max, r.low, r.high, r.low_inf, r.high_inf, false, -1};
        wide_sums.add(wide_terms[i]);
    }
    return solve_linear<wide>(w, wide_terms, n, has_lo, has_hi, lo, hi, wide_sums);
}

namespace {

// Z from X for the quotient by d (truncating).
void quotient_bounds(wide xlo, wide xhi, wide d, wide* zlo, wide* zhi) {
    auto q = [&](wide x) { return x / d; };
    if (d > 0) {
        *zlo = is_inf(xlo) ? WIDE_INF : q(xlo);
        *zhi = is_sup(xhi) ? WIDE_SUP : q(xhi);
    } else {
        *zlo = is_sup(xhi) ? WIDE_INF : q(xhi);
        *zhi = is_inf(xlo) ? WIDE_SUP : q(xlo);
    }
}

// X from Z for d > 0: the values whose quotient lies in zlo..zhi.
void dividend_bounds(wide zlo, wide zhi, wide d, wide* xlo, wide* xhi) {
    *xlo = is_inf(zlo) ? WIDE_INF : zlo > 0 ? zlo * d : (zlo - 1) * d + 1;
    *xhi = is_sup(zhi) ? WIDE_SUP : zhi < 0 ? zhi * d : (zhi + 1) * d - 1;
}

struct bounded {
    fd_word var, set, min, max;
    bool narrowed;
};

bool read_bounded(fd_word var, fd_word mutable_term, bounded& b) {
    fd_word dom = fd_dom_of_mutable(mutable_term);
    if (!dom) return false;
    b = {var, fd_dom_set(dom), fd_dom_min(dom), fd_dom_max(dom), false};
    return true;
}

// Narrow b to lo..hi clipped by its bounds: 1 done (changed or not), 0 no
// value, -1 overflow.
int tighten(bounded& b, wide lo, wide hi, bool* changed) {
    wide cur_lo = as_wide(b.min), cur_hi = as_wide(b.max);
    if (lo < cur_lo) lo = cur_lo;
    if (hi > cur_hi) hi = cur_hi;
    *changed = false;
    if (lo == cur_lo && hi == cur_hi) return 1;
    fd_word mn, mx;
    int got = narrow(b.set, lo, hi, &mn, &mx);
    if (got <= 0) return got;
    if (mn != b.min || mx != b.max) {
        b.min = mn, b.max = mx, b.narrowed = true;
        *changed = true;
    }
    return 1;
}

int finish_two(worker* w, unsigned out, bounded& x, bounded& z, bool entailed) {
    actions a;
    if (z.narrowed) push_in_set(w, a, z.var, z.min, z.max);
    if (x.narrowed) push_in_set(w, a, x.var, x.min, x.max);
    return give(w, out, a, entailed);
}

}  // namespace

int fd_quotient(worker* w) {
    fd_enter(w);
    fd_overflow = false;
    fd_reserve_heap(w, 64, 6);
    fd_word d_word = fd_deref(w->x[2]);
    bounded x, z;
    if (!fd_is_small(d_word) || fd_value(d_word) == 0) return 0;
    if (!read_bounded(w->x[0], w->x[1], x) || !read_bounded(w->x[3], w->x[4], z)) return 0;
    wide d = fd_value(d_word);
    for (bool again = true; again;) {
        again = false;
        wide zlo, zhi;
        quotient_bounds(as_wide(x.min), as_wide(x.max), d, &zlo, &zhi);
        bool changed;
        int got = tighten(z, zlo, zhi, &changed);
        if (got < 0) return fd_raise_overflow();
        if (got == 0) return give_fail(w, 5);
        wide xlo, xhi;
        if (d > 0) {
            dividend_bounds(as_wide(z.min), as_wide(z.max), d, &xlo, &xhi);
        } else {
            wide mlo = is_sup(as_wide(z.max)) ? WIDE_INF : -as_wide(z.max);
            wide mhi = is_inf(as_wide(z.min)) ? WIDE_SUP : -as_wide(z.min);
            dividend_bounds(mlo, mhi, -d, &xlo, &xhi);
        }
        got = tighten(x, xlo, xhi, &changed);
        if (got < 0) return fd_raise_overflow();
        if (got == 0) return give_fail(w, 5);
        again = changed;
    }
    return finish_two(w, 5, x, z, x.min == x.max);
}

int fd_modulo(worker* w) {
    fd_enter(w);
    fd_overflow = false;
    fd_reserve_heap(w, 64, 6);
    fd_word m_word = fd_deref(w->x[2]);
    bounded x, z;
    if (!fd_is_small(m_word) || fd_value(m_word) == 0) return 0;
    if (!read_bounded(w->x[0], w->x[1], x) || !read_bounded(w->x[3], w->x[4], z)) return 0;
    wide m = fd_value(m_word) < 0 ? -wide(fd_value(m_word)) : wide(fd_value(m_word));
    for (bool again = true; again;) {
        again = false;
        // Z from X: the remainders of x in xlo..xhi take x's sign.
        wide xlo = as_wide(x.min), xhi = as_wide(x.max);
        wide zlo = xlo >= 0 ? 0 : 1 - m, zhi = xhi <= 0 ? 0 : m - 1;
        if (xlo < 0 && !is_inf(xlo) && xlo > zlo) zlo = xlo;
        if (xhi > 0 && !is_sup(xhi) && xhi < zhi) zhi = xhi;
        if (!is_inf(xlo) && !is_sup(xhi) && ((xlo >= 0) || (xhi <= 0)) && xhi - xlo < m - 1) {
            wide r1 = xlo % m, r2 = xhi % m;
            if (r1 <= r2) zlo = r1 > zlo ? r1 : zlo, zhi = r2 < zhi ? r2 : zhi;
        }
        bool changed;
        int got = tighten(z, zlo, zhi, &changed);
        if (got < 0) return fd_raise_overflow();
        if (got == 0) return give_fail(w, 5);
        // X from Z: move each finite bound to the nearest value whose
        // remainder lies in Z's bounds.
        wide zl = as_wide(z.min), zh = as_wide(z.max);
        auto fits = [&](wide v) {
            wide r = v % m;
            return r >= zl && r <= zh;
        };
        // A bound is moved over at most MOVE_LIMIT values (kept when no fit
        // is that near: sound, if not the tightest).
        constexpr int MOVE_LIMIT = 4096;
        wide nlo = as_wide(x.min), nhi = as_wide(x.max);
        bool moved = false;
        auto move = [&](wide& v, int step) {
            wide start = v;
            for (int k = 0; k < MOVE_LIMIT && !fits(v); k++) v += step;
            if (!fits(v)) v = start;
            if (v != start) moved = true;
        };
        if (!is_inf(nlo)) move(nlo, 1);
        if (!is_sup(nhi)) move(nhi, -1);
        if (!moved) break;
        got = tighten(x, nlo, nhi, &changed);
        if (got < 0) return fd_raise_overflow();
        if (got == 0) return give_fail(w, 5);
        again = true;
    }
    return finish_two(w, 5, x, z, x.min == x.max || m == 1);
}

namespace {

// The integer square root: the greatest r with r * r <= v (v >= 0).
wide floor_sqrt(wide v) {
    wide r = wide(__builtin_sqrtl((long double)v));
    while (r * r > v) r--;
    while ((r + 1) * (r + 1) <= v) r++;
    return r;
}

// The hull of the intervals a and b (either may be empty: lo > hi).
void hull(wide alo, wide ahi, wide blo, wide bhi, wide* lo, wide* hi) {
    bool a = alo <= ahi, b = blo <= bhi;
    if (a && b) *lo = alo < blo ? alo : blo, *hi = ahi > bhi ? ahi : bhi;
    else if (a) *lo = alo, *hi = ahi;
    else if (b) *lo = blo, *hi = bhi;
    else *lo = 1, *hi = 0;
}

// Narrow b; false when the call is answered, its result in *result.
bool step(worker* w, unsigned out, bounded& b, wide lo, wide hi, bool* changed, int* result) {
    int got = tighten(b, lo, hi, changed);
    if (got < 0) *result = fd_raise_overflow();
    else if (got == 0) *result = give_fail(w, out);
    return got > 0;
}

// The integers q with q * y in zlo..zhi for some y in ylo..yhi (one
// sign, not 0, all finite): z / y is monotone in each over the box, so
// the real quotients span the corners' least to greatest, and rounding
// is monotone too.
void quotient_hull(wide zlo, wide zhi, wide ylo, wide yhi, wide* lo, wide* hi) {
    wide c[4][2] = {{zlo, ylo}, {zlo, yhi}, {zhi, ylo}, {zhi, yhi}};
    for (int i = 0; i < 4; i++) {
        wide l = ceil_div(c[i][0], c[i][1]), h = floor_div(c[i][0], c[i][1]);
        if (i == 0 || l < *lo) *lo = l;
        if (i == 0 || h > *hi) *hi = h;
    }
}

// Narrow target (= z / y) from z and y; false when answered.
bool divide_into(worker* w, unsigned out, bounded& target, const bounded& y, const bounded& z, bool* changed,
                 int* result) {
    *changed = false;
    wide ylo = as_wide(y.min), yhi = as_wide(y.max), zlo = as_wide(z.min), zhi = as_wide(z.max);
    bool y_zero = ylo <= 0 && yhi >= 0, z_zero = zlo <= 0 && zhi >= 0;
    if (ylo == 0 && yhi == 0) {
        if (z_zero) return true;
        *result = give_fail(w, out);
        return false;
    }
    if (y_zero && z_zero) return true;
    if (is_inf(ylo) || is_sup(yhi) || is_inf(zlo) || is_sup(zhi)) return true;
    wide lo = 1, hi = 0;
    if (ylo <= -1) {
        wide l, h;
        quotient_hull(zlo, zhi, ylo, yhi < -1 ? yhi : -1, &l, &h);
        hull(lo, hi, l, h, &lo, &hi);
    }
    if (yhi >= 1) {
        wide l, h;
        quotient_hull(zlo, zhi, ylo > 1 ? ylo : 1, yhi, &l, &h);
        hull(lo, hi, l, h, &lo, &hi);
    }
    if (lo > hi) {
        *result = give_fail(w, out);
        return false;
    }
    return step(w, out, target, lo, hi, changed, result);
}

}  // namespace

int fd_square(worker* w) {
    fd_enter(w);
    fd_overflow = false;
    fd_reserve_heap(w, 64, 5);
    bounded x, y;
    if (!read_bounded(w->x[0], w->x[1], x) || !read_bounded(w->x[2], w->x[3], y)) return 0;
    for (bool again = true; again;) {
        again = false;
        // Y from X.
        wide xlo = as_wide(x.min), xhi = as_wide(x.max);
        wide ylo = 0, yhi = WIDE_SUP;
        if (!is_sup(xhi) && xhi <= 0) {
            ylo = xhi * xhi;
            yhi = is_inf(xlo) ? WIDE_SUP : xlo * xlo;
        } else if (!is_inf(xlo) && xlo >= 0) {
            ylo = xlo * xlo;
            yhi = is_sup(xhi) ? WIDE_SUP : xhi * xhi;
        } else if (!is_inf(xlo) && !is_sup(xhi)) {
            wide m = -xlo > xhi ? -xlo : xhi;
            yhi = m * m;
        }
        bool changed;
        int result;
        if (!step(w, 4, y, ylo, yhi, &changed, &result)) return result;
        // Y's bounds on squares: the least square not below its Min, the
        // greatest not above its Max.
        wide ymin = as_wide(y.min), ymax = as_wide(y.max);
        if (ymin < 0) ymin = 0;
        wide cy = floor_sqrt(ymin);
        if (cy * cy < ymin) cy++;
        wide fy = is_sup(ymax) ? WIDE_SUP : floor_sqrt(ymax);
        if (!is_sup(fy) && cy > fy) return give_fail(w, 4);
        if (!step(w, 4, y, cy * cy, is_sup(fy) ? WIDE_SUP : fy * fy, &changed, &result)) return result;
        // X from Y: |x| within cy .. fy.
        wide nlo = is_sup(fy) ? WIDE_INF : -fy, nhi = -cy, plo = cy, phi = fy;
        xlo = as_wide(x.min), xhi = as_wide(x.max);
        wide alo = nlo > xlo ? nlo : xlo, ahi = nhi < xhi ? nhi : xhi;
        wide blo = plo > xlo ? plo : xlo, bhi = phi < xhi ? phi : xhi;
        wide lo, hi;
        hull(alo, ahi, blo, bhi, &lo, &hi);
        if (lo > hi) return give_fail(w, 4);
        if (!step(w, 4, x, lo, hi, &changed, &result)) return result;
        again = changed;
    }
    actions a;
    if (y.narrowed) push_in_set(w, a, y.var, y.min, y.max);
    if (x.narrowed) push_in_set(w, a, x.var, x.min, x.max);
    return give(w, 4, a, x.min == x.max);
}

int fd_product(worker* w) {
    fd_enter(w);
    fd_overflow = false;
    fd_reserve_heap(w, 64, 7);
    bounded x, y, z;
    if (!read_bounded(w->x[0], w->x[1], x) || !read_bounded(w->x[2], w->x[3], y) ||
        !read_bounded(w->x[4], w->x[5], z))
        return 0;
    for (bool again = true; again;) {
        again = false;
        // Z from X and Y.
        wide xlo = as_wide(x.min), xhi = as_wide(x.max), ylo = as_wide(y.min), yhi = as_wide(y.max);
        wide zlo = WIDE_INF, zhi = WIDE_SUP;
        if ((xlo == 0 && xhi == 0) || (ylo == 0 && yhi == 0)) {
            zlo = zhi = 0;
        } else if (!is_inf(xlo) && !is_sup(xhi) && !is_inf(ylo) && !is_sup(yhi)) {
            wide p[4] = {xlo * ylo, xlo * yhi, xhi * ylo, xhi * yhi};
            zlo = zhi = p[0];
            for (wide v : p) zlo = v < zlo ? v : zlo, zhi = v > zhi ? v : zhi;
        } else {
            bool xp = !is_inf(xlo) && xlo >= 0, xn = !is_sup(xhi) && xhi <= 0;
            bool yp = !is_inf(ylo) && ylo >= 0, yn = !is_sup(yhi) && yhi <= 0;
            if ((xp && yp) || (xn && yn)) zlo = 0;
            if ((xp && yn) || (xn && yp)) zhi = 0;
        }
        bool changed;
        int result;
        if (!step(w, 6, z, zlo, zhi, &changed, &result)) return result;
        again = again || changed;
        if (!divide_into(w, 6, x, y, z, &changed, &result)) return result;
        again = again || changed;
        if (!divide_into(w, 6, y, x, z, &changed, &result)) return result;
        again = again || changed;
    }
    actions a;
    if (z.narrowed) push_in_set(w, a, z.var, z.min, z.max);
    if (y.narrowed) push_in_set(w, a, y.var, y.min, y.max);
    if (x.narrowed) push_in_set(w, a, x.var, x.min, x.max);
    int fixed = (x.min == x.max) + (y.min == y.max) + (z.min == z.max);
    return give(w, 6, a, fixed >= 2);
}
