// The task-order propagator.
//
// One call reads the tasks and the difference variables into nodes in the
// scratch area, runs a queue of nodes to a fixpoint and answers with the
// narrowed nodes. A node is narrowed only through narrow(), which keeps
// the stamps, the queue, the changed list and the resource profile in
// step; a hole punched inside a start's range (forbid) replaces the
// node's set without a new stamp.
//
// Every deduction below holds for any bounds that are still valid, so the
// order in which the queue and the sweeps apply them changes only how far
// the call gets, never what it may remove.
#include "fd_task_order.h"

#include <algorithm>

#include "fd_arith.h"
#include "fd_builtins.h"

namespace {

using energy = __int128;
// A computed time beyond this is an infinity: finite bounds, and the sums
// of durations and bounds made from them, stay far inside it.
constexpr int64_t TIME_HUGE = int64_t(1) << 39;

struct node {
    fd_word set;       // the domain set, or a scratch set with holes
    int64_t min, max;  // inf and sup as FD_WIDE_INF and FD_WIDE_SUP
    int64_t dur, use, energy;
    int64_t propagated, changed;  // stamps
    int64_t part_lo, part_hi;     // the compulsory part, when has_part
    int32_t queue_next, changed_next;
    bool queued, on_changed, replaced, has_part;
};

struct step {
    int64_t time, height;  // the height from time on, until the next step
};

struct stretch {
    int64_t lo, hi;
};

// The resource-wide values of one call.
struct task_state {
    node* nodes;  // n tasks, then n * n order nodes (i < j at n + i * n + j)
    unsigned n;
    int64_t cap, least_room;
    int64_t counter;
    int32_t queue_head, queue_tail, changed_head;
    step* profile;
    unsigned steps;
    stretch* overloads;
    unsigned* by_energy;  // tasks, highest energy first
    unsigned* sorted;     // tasks in the order of the current sweep
    int64_t sorted_at;    // the counter when `sorted` was made, -1 none
    int sorted_kind;
    int32_t* sweep_next;
    int64_t* window_bound;  // per task: its start minimum or latest end when it joined the sweep's set
    unsigned* candidates;
    int64_t* times;
    int64_t* points;  // room for every profile step, a and the excluded parts' ends
    bool overflowed;
};
task_state st;

node& task(unsigned i) { return st.nodes[i]; }
unsigned order_index(unsigned i, unsigned j) { return i < j ? st.n + i * st.n + j : st.n + j * st.n + i; }
node& order(unsigned i, unsigned j) { return st.nodes[order_index(i, j)]; }
int64_t lct(const node& t) { return t.max + t.dur; }
int64_t earliest_end(const node& t) { return t.min + t.dur; }
bool fixed(const node& t) { return t.min == t.max; }
bool positive(const node& d) { return d.min > 0; }
// Two tasks that cannot run at the same time (a task of no duration
// runs at no time, so it overlaps nothing).
bool exclusive(const node& a, const node& b) { return a.dur > 0 && b.dur > 0 && b.use > st.cap - a.use; }
energy area(int64_t length, int64_t cap) { return energy(length) * cap; }
int64_t ceil_div(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

bool fail() { return false; }
bool overflow() {
    st.overflowed = true;
    return false;
}

void enqueue(unsigned k) {
    node& x = st.nodes[k];
    if (x.queued) return;
    x.queued = true;
    x.queue_next = -1;
    if (st.queue_tail >= 0) st.nodes[st.queue_tail].queue_next = int32_t(k);
    else st.queue_head = int32_t(k);
    st.queue_tail = int32_t(k);
}

void mark_changed(unsigned k) {
    node& x = st.nodes[k];
    if (x.on_changed) return;
    x.on_changed = true;
    x.changed_next = st.changed_head;
    st.changed_head = int32_t(k);
}

// ---- The resource profile: steps ascending by time, height 0 before the
// first; kept merged, so its length stays within two steps per part.

int64_t height_at(int64_t t) {
    unsigned lo = 0, hi = st.steps;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (st.profile[mid].time <= t) lo = mid + 1;
        else hi = mid;
    }
    return lo == 0 ? 0 : st.profile[lo - 1].height;
}

unsigned split_at(int64_t t) {
    unsigned k = 0;
    while (k < st.steps && st.profile[k].time < t) k++;
    if (k < st.steps && st.profile[k].time == t) return k;
    int64_t h = k == 0 ? 0 : st.profile[k - 1].height;
    std::copy_backward(st.profile + k, st.profile + st.steps, st.profile + st.steps + 1);
    st.profile[k] = {t, h};
    st.steps++;
    return k;
}

// Add u on [a, b); false when a height exceeds the capacity.
bool profile_add(int64_t a, int64_t b, int64_t u) {
    if (a >= b || u == 0) return true;
    unsigned first = split_at(a);
    unsigned last = split_at(b);
    bool ok = true;
    for (unsigned k = first; k < last; k++) {
        st.profile[k].height += u;
        if (st.profile[k].height > st.cap) ok = false;
    }
    unsigned out = 0;
    for (unsigned k = 0; k < st.steps; k++) {
        int64_t before = out == 0 ? 0 : st.profile[out - 1].height;
        if (st.profile[k].height != before) st.profile[out++] = st.profile[k];
    }
    st.steps = out;
    return ok;
}

// The greatest height on [a, b).
int64_t profile_highest(int64_t a, int64_t b) {
    int64_t best = height_at(a);
    for (unsigned k = 0; k < st.steps && st.profile[k].time < b; k++)
        if (st.profile[k].time > a && st.profile[k].height > best) best = st.profile[k].height;
    return best;
}

// The maximal stretches of [a, c) where the profile without the
// compulsory parts of tasks x and y (either may be n: none) rises above
// limit; gives their count, the stretches in st.overloads.
unsigned overload_intervals(int64_t a, int64_t c, unsigned x, unsigned y, int64_t limit) {
    if (a >= c) return 0;
    // The points where the height may change: a, the profile's times and
    // the excluded parts' ends inside (a, c).
    int64_t* points = st.points;
    unsigned np = 0;
    points[np++] = a;
    for (unsigned k = 0; k < st.steps; k++)
        if (st.profile[k].time > a && st.profile[k].time < c) points[np++] = st.profile[k].time;
    const unsigned excluded[2] = {x, y};
    for (unsigned e : excluded) {
        if (e >= st.n || !task(e).has_part) continue;
        for (int64_t t : {task(e).part_lo, task(e).part_hi})
            if (t > a && t < c) points[np++] = t;
    }
    std::sort(points, points + np);
    np = unsigned(std::unique(points, points + np) - points);
    unsigned count = 0;
    bool open = false;
    for (unsigned k = 0; k < np; k++) {
        int64_t h = height_at(points[k]);
        for (unsigned e : excluded)
            if (e < st.n && task(e).has_part && task(e).part_lo <= points[k] && points[k] < task(e).part_hi)
                h -= task(e).use;
        int64_t end = k + 1 < np ? points[k + 1] : c;
        if (h > limit) {
            if (open) st.overloads[count - 1].hi = end;
            else st.overloads[count++] = {points[k], end};
            open = true;
        } else {
            open = false;
        }
    }
    return count;
}

// ---- Narrowing.

// A task's compulsory part after its bounds changed, and the tasks it may
// now disturb.
bool update_part(unsigned k) {
    node& t = task(k);
    bool has = t.dur > 0 && t.max < earliest_end(t) && t.max > -TIME_HUGE && t.min < TIME_HUGE;
    int64_t lo = t.max, hi = earliest_end(t);
    if (has == t.has_part && (!has || (lo == t.part_lo && hi == t.part_hi))) return true;
    if (t.has_part) profile_add(t.part_lo, t.part_hi, -t.use);
    t.has_part = has;
    if (!has) return true;
    t.part_lo = lo, t.part_hi = hi;
    if (!profile_add(lo, hi, t.use)) return fail();
    int64_t highest = profile_highest(lo, hi);
    for (unsigned v = 0; v < st.n; v++) {
        node& o = task(v);
        if (v == k || fixed(o) || o.queued) continue;
        if (o.min < hi && lct(o) > lo && o.use > st.least_room - highest) enqueue(v);
    }
    return true;
}

// Narrow node k to lo..hi within its set. *beyond (when given) is set
// when a hole moved a bound further than asked.
bool narrow(unsigned k, int64_t lo, int64_t hi, bool* beyond = nullptr) {
    node& x = st.nodes[k];
    if (lo < x.min) lo = x.min;
    if (hi > x.max) hi = x.max;
    if (lo == x.min && hi == x.max) return true;
    if (lo > hi) return fail();
    // Below every small integer a lower bound cuts nothing, above them all
    // an upper bound cuts nothing; a bound past the range on its own side
    // is an overflow when the set still reaches that side's infinity.
    fd_word lw, hw;
    if (lo < FD_SMALL_MIN) lw = FD_INF;
    else if (lo > FD_SMALL_MAX) return x.max >= TIME_HUGE ? overflow() : fail();
    else lw = fd_small(int32_t(lo));
    if (hi > FD_SMALL_MAX) hw = FD_SUP;
    else if (hi < FD_SMALL_MIN) return x.min <= -TIME_HUGE ? overflow() : fail();
    else hw = fd_small(int32_t(hi));
    fd_word mn, mx;
    if (!fd_set_bounds_within(lw, hw, x.set, &mn, &mx)) return fail();
    int64_t new_min = fd_wide(mn), new_max = fd_wide(mx);
    if (beyond) *beyond = new_min > fd_wide(lw) || new_max < fd_wide(hw);
    if (new_min == x.min && new_max == x.max) return true;
    x.min = new_min, x.max = new_max;
    x.changed = ++st.counter;
    mark_changed(k);
    if (k < st.n) {
        enqueue(k);
        return update_part(k);
    }
    if (positive(x)) enqueue(k);
    return true;
}

// X not strictly between a and b: X =< a or X >= b.
bool forbid(unsigned k, int64_t a, int64_t b) {
    node& x = st.nodes[k];
    if (b - a <= 1 || x.max <= a || x.min >= b) return true;
    if (x.min > a && x.max < b) return fail();
    if (x.min > a) return narrow(k, b, x.max);
    if (x.max < b) return narrow(k, x.min, a);
    int64_t lo = std::max<int64_t>(a + 1, FD_SMALL_MIN), hi = std::min<int64_t>(b - 1, FD_SMALL_MAX);
    if (lo > hi) return true;
    fd_word mn, mx;
    if (!fd_set_bounds_within(fd_small(int32_t(lo)), fd_small(int32_t(hi)), x.set, &mn, &mx)) return true;
    x.set = fd_set_subtract_interval(x.set, fd_small(int32_t(lo)), fd_small(int32_t(hi)));
    x.replaced = true;
    mark_changed(k);
    return true;
}

// X + Y = Z on bounds, again while a hole moved a bound further.
bool sum_rule(unsigned xi, unsigned yi, unsigned zi) {
    node &x = st.nodes[xi], &y = st.nodes[yi], &z = st.nodes[zi];
    for (bool again = true; again;) {
        bool b1 = false, b2 = false, b3 = false;
        if (!narrow(xi, z.min - y.max, z.max - y.min, &b1)) return false;
        if (!narrow(yi, z.min - x.max, z.max - x.min, &b2)) return false;
        if (!narrow(zi, x.min + y.min, x.max + y.max, &b3)) return false;
        again = b1 || b2 || b3;
    }
    return true;
}

// Sv = Su + Duv (or Su = Sv + Dvu), unless none of the three nodes
// changed since the order node was last propagated.
bool pair_sum(unsigned u, unsigned v) {
    unsigned oi = order_index(u, v);
    node& o = st.nodes[oi];
    if (o.propagated >= std::max({o.changed, task(u).changed, task(v).changed})) return true;
    bool ok = u < v ? sum_rule(u, oi, v) : sum_rule(v, oi, u);
    st.nodes[oi].propagated = st.counter;
    return ok;
}

// Task i runs before task j: Sj - Si >= Dur(i).
bool precede(unsigned i, unsigned j) {
    if (i == j || task(j).min >= task(i).max) return true;
    unsigned oi = order_index(i, j);
    if (i < j) return narrow(oi, task(i).dur, st.nodes[oi].max);
    return narrow(oi, st.nodes[oi].min, -task(i).dur);
}

// The tasks that cannot overlap a and are known to follow (precede) it
// need at least their total duration over C after a's end (before its
// start).
bool precedence_bounds(unsigned a) {
    node& t = task(a);
    int64_t h = lct(t), after = 0, g = t.min, before = 0;
    bool any_after = false, any_before = false;
    for (unsigned i = 0; i < st.n; i++) {
        node& o = task(i);
        if (i == a || o.use < 1 || !exclusive(t, o) || !positive(order(a, i))) continue;
        if (a < i) {
            h = std::max(h, lct(o)), after += o.dur, any_after = true;
        } else {
            g = std::min(g, o.min), before += o.dur, any_before = true;
        }
    }
    int64_t divisor = std::max<int64_t>(st.cap, 1);
    bool ok = true;
    if (any_after || any_before) {
        int64_t lo = any_before ? g + ceil_div(before, divisor) : t.min;
        int64_t hi = any_after ? h - ceil_div(after, divisor) - t.dur : t.max;
        ok = narrow(a, lo, hi);
    }
    task(a).propagated = st.counter;
    return ok;
}

bool run_precedence_bounds(unsigned a) {
    if (task(a).propagated >= st.counter || fixed(task(a))) return true;
    return precedence_bounds(a);
}

// ---- The queue's two kinds of node.

bool propagate_task(unsigned u) {
    node& U = task(u);
    for (;;) {
        int64_t min0 = U.min, max0 = U.max;
        for (unsigned v = 0; v < st.n; v++)
            if (v != u && !task(v).queued && !pair_sum(u, v)) return false;
        if (!fixed(U) && U.dur > 0) {
            unsigned k = overload_intervals(U.min, lct(U), u, st.n, st.cap - U.use);
            for (unsigned i = 0; i < k; i++) {
                stretch s = st.overloads[i];
                if (!forbid(u, s.lo - U.dur, s.hi)) return false;
            }
            for (unsigned v = 0; v < st.n; v++) {
                node& V = task(v);
                if (v == u || V.queued || fixed(V) || V.dur == 0) continue;
                k = overload_intervals(std::max(U.min, V.min), std::min(lct(U), lct(V)), u, v, st.cap - U.use - V.use);
                for (unsigned i = 0; i < k; i++) {
                    stretch s = st.overloads[i];
                    // Where one of them surely runs, the other cannot.
                    if (U.has_part && s.lo < U.part_hi && U.part_lo < s.hi &&
                        !forbid(v, std::max(s.lo, U.part_lo) - V.dur, std::min(s.hi, U.part_hi)))
                        return false;
                    if (V.has_part && s.lo < V.part_hi && V.part_lo < s.hi &&
                        !forbid(u, std::max(s.lo, V.part_lo) - U.dur, std::min(s.hi, V.part_hi)))
                        return false;
                }
            }
        }
        if (U.min == min0 && U.max == max0) break;
    }
    for (unsigned x = 0; x < st.n; x++) {
        if (x == u || !exclusive(U, task(x)) || !positive(order(u, x))) continue;
        if (!run_precedence_bounds(x)) return false;
    }
    return true;
}

bool propagate_order(unsigned i, unsigned j) {
    unsigned dij = order_index(i, j);
    node& d = st.nodes[dij];
    for (;;) {
        int64_t min0 = d.min, max0 = d.max;
        if (!pair_sum(i, j)) return false;
        for (unsigned k = 0; k < st.n; k++) {
            bool ok = true;
            if (k < i) ok = sum_rule(order_index(k, i), dij, order_index(k, j));
            else if (k > i && k < j) ok = sum_rule(order_index(i, k), order_index(k, j), dij);
            else if (k > j) ok = sum_rule(dij, order_index(j, k), order_index(i, k));
            if (!ok) return false;
        }
        if (d.min == min0 && d.max == max0) break;
    }
    if (positive(d) && task(i).use + task(j).use > st.cap)
        return run_precedence_bounds(i) && run_precedence_bounds(j);
    return true;
}

// ---- Energetic reasoning.

// The least energy task k must spend in [a, b) wherever it starts.
energy least_overlap(const node& t, int64_t a, int64_t b) {
    int64_t o = std::min({b - a, t.dur, earliest_end(t) - a, b - t.max});
    return o > 0 ? energy(o) * t.use : 0;
}
// A bound on the most it can spend there.
energy most_overlap(const node& t, int64_t a, int64_t b) {
    int64_t o = std::min({b - a, t.dur, lct(t) - a, b - t.min});
    return o > 0 ? energy(o) * t.use : 0;
}
energy others_least_overlap(unsigned skip, int64_t a, int64_t b) {
    energy sum = 0;
    for (unsigned k = 0; k < st.n; k++)
        if (k != skip) sum += least_overlap(task(k), a, b);
    return sum;
}

enum { SORT_BY_START_DOWN = 1, SORT_BY_END_UP = 2 };

void sort_tasks(int kind) {
    if (st.sorted_at == st.counter && st.sorted_kind == kind) return;
    for (unsigned i = 0; i < st.n; i++) st.sorted[i] = i;
    if (kind == SORT_BY_START_DOWN)
        std::sort(st.sorted, st.sorted + st.n, [](unsigned a, unsigned b) { return task(a).min > task(b).min; });
    else
        std::sort(st.sorted, st.sorted + st.n, [](unsigned a, unsigned b) { return lct(task(a)) < lct(task(b)); });
    st.sorted_at = st.counter;
    st.sorted_kind = kind;
}

// The window side a rule looks at: towards a deadline L the tasks that
// must lie in [P, L) after t starts at P; towards a release date R the
// mirror image.
struct side {
    bool deadline;
    int64_t edge;  // L or R
};

// A task that cannot run beside t and that t cannot be placed next to in
// what is left of the window goes on t's other side.
bool impose_order(side sd, unsigned t, int32_t from, int64_t p) {
    for (int32_t k = from; k >= 0; k = st.sweep_next[k]) {
        node &K = task(unsigned(k)), &T = task(t);
        if (unsigned(k) == t || !exclusive(T, K)) continue;
        int64_t room = sd.deadline ? sd.edge - p : p - sd.edge;
        if (area(room, st.cap) >= energy(T.energy) + K.energy) continue;
        if (!(sd.deadline ? precede(unsigned(k), t) : precede(t, unsigned(k)))) return false;
    }
    return true;
}

// Not-first (deadline side) or not-last (release side) of task t against
// the set from `from`, with shortfall s < 0: the tasks that cannot run
// beside t and cannot get out of its way must follow it (precede it), so
// t waits until enough of them could have ended (starts early enough).
// Gives -1 on failure, 1 when every such task was needed (and the ones
// that cannot share what is left of the window with t were ordered), else 0.
int edge_rule(side sd, unsigned t, int32_t from, energy s) {
    node& T = task(t);
    if (T.dur == 0) return 0;
    unsigned count = 0;
    for (int32_t q = from; q >= 0 && s < 0; q = st.sweep_next[q]) {
        node& Q = task(unsigned(q));
        if (unsigned(q) == t) continue;
        bool aside = sd.deadline ? earliest_end(Q) <= T.min : Q.max >= lct(T);
        if (!exclusive(T, Q) || aside) s += Q.energy;
        else st.candidates[count++] = unsigned(q);
    }
    if (s >= 0 || count == 0) return 0;
    unsigned* c = st.candidates;
    int64_t p;
    if (sd.deadline) {
        std::sort(c, c + count, [](unsigned a, unsigned b) { return earliest_end(task(a)) < earliest_end(task(b)); });
        p = T.min;
    } else {
        std::sort(c, c + count, [](unsigned a, unsigned b) { return task(a).max > task(b).max; });
        p = lct(T);
    }
    unsigned taken = 0;
    while (taken < count && s < 0) {
        node& Q = task(c[taken++]);
        int64_t next = sd.deadline ? earliest_end(Q) : Q.max;
        s -= area(sd.deadline ? next - p : p - next, st.cap) - Q.energy;
        p = next;
    }
    if (!(sd.deadline ? narrow(t, p, T.max) : narrow(t, T.min, p - T.dur))) return -1;
    if (taken < count) return 0;
    return impose_order(sd, t, from, p) ? 1 : -1;
}

// One sweep: towards each distinct deadline from the greatest down, or
// from each distinct release date up.
bool sweep(bool deadline) {
    unsigned n = st.n;
    for (unsigned i = 0; i < n; i++) st.times[i] = deadline ? lct(task(i)) : task(i).min;
    std::sort(st.times, st.times + n);
    if (deadline) std::reverse(st.times, st.times + n);
    for (unsigned idx = 0; idx < n; idx++) {
        int64_t edge = st.times[idx];
        if ((idx > 0 && edge == st.times[idx - 1]) || edge >= TIME_HUGE || edge <= -TIME_HUGE) continue;
        side sd = {deadline, edge};
        // The set: the tasks that lie within the window's side of edge,
        // chained from the widest window (least start minimum, greatest
        // latest end) to the narrowest.
        sort_tasks(deadline ? SORT_BY_START_DOWN : SORT_BY_END_UP);
        energy e = 0;
        int32_t head = -1;
        for (unsigned k = 0; k < n; k++) {
            unsigned t = st.sorted[k];
            node& T = task(t);
            if (deadline ? lct(T) > edge : T.min < edge) continue;
            e += T.energy;
            int64_t bound = deadline ? T.min : lct(T);
            if (area(deadline ? edge - bound : bound - edge, st.cap) < e) return fail();
            st.window_bound[t] = bound;
            st.sweep_next[t] = head;
            head = int32_t(t);
        }
        if (head < 0) continue;
        for (int32_t t = head; t >= 0; t = st.sweep_next[t]) {
            node& T = task(unsigned(t));
            energy room = area(deadline ? edge - T.min : lct(T) - edge, st.cap);
            if (st.least_room < T.use && room < e && edge_rule(sd, unsigned(t), head, room - e) < 0) return false;
        }
        // Windows [a, L) (or [R, b)) against the tasks that straddle edge,
        // the most energetic first.
        int32_t w = head;
        energy ew = e;
        unsigned ti = 0;
        while (ti < n && w >= 0) {
            unsigned t = st.by_energy[ti];
            node& T = task(t);
            if (deadline ? (T.min >= edge || lct(T) <= edge) : !(T.min < edge && edge < lct(T))) {
                ti++;
                continue;
            }
            int64_t a = deadline ? st.window_bound[w] : edge, b = deadline ? edge : st.window_bound[w];
            energy free = area(b - a, st.cap) - others_least_overlap(t, a, b);
            energy slack = area(deadline ? edge - T.min : lct(T) - edge, st.cap) - ew;
            bool advance = false;
            if (free < T.energy) {
                if (free < least_overlap(T, a, b)) return fail();
                ti++;
                if (free >= most_overlap(T, a, b)) continue;
                // T may spend at most q time units in the window.
                int64_t q = int64_t(free / T.use);
                bool moved = deadline ? T.min > a + q - T.dur : T.max < b - q;
                if (!moved) continue;
                if (!(deadline ? narrow(t, b - q, T.max) : narrow(t, T.min, a + q - T.dur))) return false;
                if (st.least_room < T.use)
                    for (int32_t k = w; k >= 0; k = st.sweep_next[k])
                        if (exclusive(T, task(unsigned(k))) &&
                            !(deadline ? precede(unsigned(k), t) : precede(t, unsigned(k))))
                            return false;
                continue;
            } else if (slack < T.energy && st.least_room < T.use) {
                int got = edge_rule(sd, t, w, slack - T.energy);
                if (got < 0) return false;
                if (got > 0) ti++;
                else advance = true;
            } else {
                ti++;
                advance = true;
            }
            if (advance) {
                int64_t bound = st.window_bound[w];
                for (int32_t k = w; k >= 0 && st.window_bound[k] == bound; k = st.sweep_next[k]) {
                    ew -= task(unsigned(k)).energy;
                    w = st.sweep_next[k];
                }
            }
        }
    }
    return true;
}

// ---- Reading, the fixpoint and the answer.

bool read_node(node& x, fd_word dom_mutable) {
    fd_word dom = fd_dom_of_mutable(dom_mutable);
    if (!dom) return false;
    x = {};
    x.set = fd_dom_set(dom);
    x.min = fd_wide(fd_dom_min(dom));
    x.max = fd_wide(fd_dom_max(dom));
    x.propagated = -1;
    return true;
}

// The least value of a duration or use domain, 0 when it has none.
int64_t least_of(fd_word dom_mutable, bool* ok) {
    fd_word dom = fd_dom_of_mutable(dom_mutable);
    if (!dom) {
        *ok = false;
        return 0;
    }
    fd_word m = fd_dom_min(dom);
    return fd_is_small(m) && fd_value(m) > 0 ? fd_value(m) : 0;
}

fd_word list_head(fd_word l) { return fd_deref(fd_cell(fd_addr(l))); }
fd_word list_tail(fd_word l) { return fd_deref(fd_cell(fd_addr(l) + 4)); }
bool is_term_of(fd_word t, unsigned least_arity) {
    return QV_is_struct(t) && QV_functor_arity(fd_cell(fd_addr(t))) >= least_arity;
}

// The variable words of the nodes as the argument terms hold them.
bool node_terms(fd_word tasks, fd_word orders, fd_word* vars, bool read) {
    unsigned n = st.n;
    fd_word l = tasks;
    for (unsigned i = 0; i < n; i++, l = list_tail(l)) {
        if (!QV_is_list(l)) return false;
        fd_word t = list_head(l);
        if (!is_term_of(t, 6)) return false;
        vars[i] = fd_cell(fd_addr(t) + 4);
        if (!read) continue;
        node& x = task(i);
        bool ok = read_node(x, fd_arg(t, 2));
        x.dur = least_of(fd_arg(t, 4), &ok);
        x.use = least_of(fd_arg(t, 6), &ok);
        if (!ok) return false;
        x.energy = x.dur * x.use;
    }
    fd_word rows = orders;
    for (unsigned i = 0; i + 1 < n; i++, rows = list_tail(rows)) {
        if (!QV_is_list(rows)) return false;
        fd_word r = list_head(rows);
        for (unsigned j = i + 1; j < n; j++, r = list_tail(r)) {
            if (!QV_is_list(r)) return false;
            fd_word d = list_head(r);
            if (!is_term_of(d, 2)) return false;
            unsigned k = order_index(i, j);
            vars[k] = fd_cell(fd_addr(d) + 4);
            if (read && !read_node(st.nodes[k], fd_arg(d, 2))) return false;
        }
    }
    return true;
}

bool setup() {
    unsigned n = st.n;
    st.least_room = st.cap;
    for (unsigned i = 0; i < n; i++) st.least_room = std::min(st.least_room, st.cap - task(i).use);
    for (unsigned i = 0; i < n; i++)
        for (unsigned j = i + 1; j < n; j++)
            if (positive(order(i, j))) enqueue(order_index(i, j));
    for (unsigned i = 0; i < n; i++) enqueue(i);
    for (unsigned i = 0; i < n; i++) st.by_energy[i] = i;
    std::stable_sort(st.by_energy, st.by_energy + n,
                     [](unsigned a, unsigned b) { return task(a).energy > task(b).energy; });
    for (unsigned i = 0; i < n; i++) {
        node& t = task(i);
        if (t.use > st.cap && t.dur > 0) return fail();
        if (!update_part(i)) return false;
    }
    return true;
}

bool run() {
    if (!setup()) return false;
    for (;;) {
        if (st.queue_head < 0) {
            if (!sweep(true) || !sweep(false)) return false;
            if (st.queue_head < 0) return true;
        }
        unsigned u = unsigned(st.queue_head);
        st.queue_head = st.nodes[u].queue_next;
        if (st.queue_head < 0) st.queue_tail = -1;
        bool ok = u < st.n ? propagate_task(u)
                           : propagate_order((u - st.n) / st.n, (u - st.n) % st.n);
        st.nodes[u].queued = false;
        if (!ok) return false;
    }
}

int give_fail(worker* w) {
    fd_reserve_heap(w, 16, 5);
    return unify_terms(w->x[4], fd_atom_cell(w, "fail", FD_NIL));
}

}  // namespace

int fd_task_order(worker* w) {
    fd_enter(w);
    fd_overflow = false;
    fd_word n_word = fd_deref(w->x[2]), c_word = fd_deref(w->x[3]);
    if (!fd_is_small(n_word) || fd_value(n_word) < 0 || !fd_is_small(c_word)) return 0;
    unsigned n = unsigned(fd_value(n_word));
    if (uint64_t(n) * n > (1u << 22)) return 0;
    st = {};
    st.n = n;
    st.cap = fd_value(c_word);
    st.queue_head = st.queue_tail = st.changed_head = -1;
    st.sorted_at = -1;
    unsigned nodes = n + n * n;
    st.nodes = fd_scratch_array<node>(nodes + 1);
    for (unsigned k = 0; k < nodes; k++) st.nodes[k] = {};
    st.profile = fd_scratch_array<step>(2 * n + 8);
    st.overloads = fd_scratch_array<stretch>(2 * n + 16);
    st.points = fd_scratch_array<int64_t>(2 * n + 16);
    st.times = fd_scratch_array<int64_t>(n + 1);
    st.by_energy = fd_scratch_array<unsigned>(n + 1);
    st.sorted = fd_scratch_array<unsigned>(n + 1);
    st.candidates = fd_scratch_array<unsigned>(n + 1);
    st.sweep_next = fd_scratch_array<int32_t>(n + 1);
    st.window_bound = fd_scratch_array<int64_t>(n + 1);
    fd_word* vars = fd_scratch_array<fd_word>(nodes + 1);
    if (!node_terms(fd_deref(w->x[0]), fd_deref(w->x[1]), vars, true)) return 0;
    if (!run()) return st.overflowed ? fd_raise_overflow() : give_fail(w);
    // The answer's sets, unshared from the global stack before it may move.
    uint32_t words = 128;
    for (int32_t k = st.changed_head; k >= 0; k = st.nodes[k].changed_next) {
        node& x = st.nodes[k];
        words += 9;
        if (!x.replaced) continue;
        x.set = fd_set_unshare(w, fd_set_intersect_interval(x.set, fd_bound_word(x.min), fd_bound_word(x.max)));
        for (fd_word l = x.set; l != FD_NIL; l = fd_set_rest(l)) words += 4;
    }
    fd_reserve_heap(w, words, 5);
    node_terms(fd_deref(w->x[0]), fd_deref(w->x[1]), vars, false);
    fd_word items = FD_NIL, last = 0;
    for (int32_t k = st.changed_head; k >= 0; k = st.nodes[k].changed_next) {
        node& x = st.nodes[k];
        fd_word set;
        if (x.replaced) {
            set = fd_set_to_heap(w, x.set, 0, 5);
        } else {
            fd_word p = fd_heap_words(w, 4);
            fd_cell(p) = fd_list_word(p + 8);
            fd_cell(p + 4) = FD_NIL;
            fd_store_interval(p + 8, fd_bound_word(x.min), fd_bound_word(x.max));
            set = fd_list_word(p);
        }
        fd_word p = fd_heap_words(w, 5);
        fd_cell(p) = fd_struct_word(p + 8);
        fd_cell(p + 4) = FD_NIL;
        fd_cell(p + 8) = fd_functors.in_set2;
        fd_cell(p + 12) = vars[k];
        fd_cell(p + 16) = set;
        if (last) fd_cell(last + 4) = fd_list_word(p);
        else items = fd_list_word(p);
        last = p;
    }
    if (!unify_terms(w->x[4], items)) return 0;
    return fd_overflow ? fd_raise_overflow() : 1;
}
