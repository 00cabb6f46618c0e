// The all-different family.
#include "fd_distinct.h"

#include "fd_builtins.h"

namespace {

// An item is a two-argument structure: its first argument is the variable or the integer it is
// bound to, its second the mutable that holds its domain. Only the shape is tested here, so
// callers still have to check what fd_dom_of_mutable gives for the second argument.
bool is_item(fd_word t) { return QV_is_struct(t) && QV_functor_arity(fd_cell(fd_addr(t))) == 2; }

// Follows i tails without testing for the end of the list, so the caller must already have walked
// at least i + 1 cells of it. The cost grows with i.
fd_word list_word_at(fd_word l, unsigned i) {
    for (; i > 0; i--) l = fd_deref(fd_cell(fd_addr(l) + 4));
    return l;
}

// in_set(Var, Set) in front of tail; 7 words.
fd_word in_set(worker* w, fd_word var, fd_word set, fd_word tail) {
    // One block holds both terms: the list cell at p and p + 4, the in_set structure from p + 8
    // on. The caller reserves the heap first, as tail and set are plain words held across this
    // allocation.
    fd_word p = fd_heap_words(w, 5);
    fd_cell(p) = fd_struct_word(p + 8);
    fd_cell(p + 4) = tail;
    fd_cell(p + 8) = fd_functors.in_set2;
    fd_cell(p + 12) = var;
    fd_cell(p + 16) = set;
    return fd_list_word(p);
}

// Four words per interval: two for the list cell, two for its bounds. The set 1..3, 7..7 has two
// intervals and needs 8 words, the empty set none. Callers add this up before they reserve heap
// for fd_set_to_heap.
uint32_t set_words(fd_word set) {
    uint32_t n = 0;
    for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l)) n++;
    return 4 * n;
}

// The set of sorted distinct values: runs become intervals.
fd_word values_to_set(const int32_t* values, unsigned n) {
    // Values 1, 2, 3, 7 give the intervals 1..3 and 7..7; n = 0 gives FD_NIL. The cells lie in
    // scratch memory, so callers copy the result with fd_set_to_heap before a term may refer to
    // it. A last of 0 means no interval has been linked yet.
    fd_word first = FD_NIL, last = 0;
    for (unsigned i = 0; i < n;) {
        unsigned j = i;
        while (j + 1 < n && values[j + 1] == values[j] + 1) j++;
        fd_word p = fd_scratch(4);
        fd_cell(p) = fd_list_word(p + 8);
        fd_cell(p + 4) = FD_NIL;
        fd_cell(p + 8) = fd_small(values[i]);
        fd_cell(p + 12) = fd_small(values[j]);
        if (last) fd_cell(last + 4) = fd_list_word(p);
        else first = fd_list_word(p);
        last = p;
        i = j + 1;
    }
    return first;
}

}  // namespace

// Works in two halves: first it computes in scratch records what the open items lose, then it
// reserves heap once and builds the answers. Returning 0 means a malformed item or a failed
// unification; a clash between values is instead reported by unifying x[2] with a list holding the
// atom fail.
int fd_all_different(worker* w) {
    fd_enter(w);
    fd_word items = fd_deref(w->x[0]);
    // Count, and take the fixed values out of everything.
    fd_word avail = fd_interval(FD_INF, FD_SUP);
    unsigned u = 0, e = 0;
    for (fd_word l = items; QV_is_list(l); l = fd_deref(fd_cell(fd_addr(l) + 4))) {
        fd_word item = fd_deref(fd_cell(fd_addr(l)));
        if (!is_item(item)) return 0;
        fd_word v = fd_arg(item, 1);
        if (fd_is_small(v)) {
            // Fixed values leave avail as they are met, so a value missing from it has been used
            // before: with 3 and 3 the second one ends here.
            if (!fd_set_contains(v, avail)) return unify_terms(w->x[2], fd_atom_cell(w, "fail", FD_NIL));
            avail = fd_set_delete(avail, v);
            e++;
        } else {
            if (!fd_dom_of_mutable(fd_arg(item, 2))) return 0;
            u++;
        }
    }
    struct record {
        fd_word set;
        // The single value the item was cut down to, as a word, or 0 while it has more than one.
        // The order field means something only once changed is set.
        fd_word fixed;
        bool changed;
        unsigned order;  // the rank of its first change
    };
    record* recs = fd_scratch_array<record>(u + 1);
    unsigned k = 0;
    for (fd_word l = items; QV_is_list(l); l = fd_deref(fd_cell(fd_addr(l) + 4))) {
        fd_word item = fd_deref(fd_cell(fd_addr(l)));
        if (fd_is_small(fd_arg(item, 1))) continue;
        recs[k++] = {fd_dom_set(fd_dom_of_mutable(fd_arg(item, 2))), 0, false, 0};
    }
    unsigned changes = 0, fixed = 0;
    // Runs until a pass fixes no further item, because a newly fixed value must also leave the
    // sets of items earlier in the list. With 1 taken, Y in 1..3 and then X in 1..2, the first
    // pass cuts Y to 2..3 and fixes X at 2; the second pass fixes Y at 3.
    for (bool again = true; again;) {
        again = false;
        for (unsigned i = 0; i < u; i++) {
            record& r = recs[i];
            // A fixed item's own value is already gone from avail, so testing the item again would
            // find the two disjoint and report a false failure.
            if (r.fixed) continue;
            int rel = fd_set_relation(r.set, avail);
            if (rel == FD_DISJOINT) return unify_terms(w->x[2], fd_atom_cell(w, "fail", FD_NIL));
            if (rel == FD_WITHIN) continue;
            r.set = fd_set_intersection(r.set, avail);
            // The rank is given at the first cut only; later cuts shrink the set but leave the
            // item's place in the action list as it was.
            if (!r.changed) r.changed = true, r.order = changes++;
            if (fd_set_rest(r.set) == FD_NIL && fd_set_min(r.set) == fd_set_max(r.set)) {
                r.fixed = fd_set_min(r.set);
                avail = fd_set_delete(avail, r.fixed);
                fixed++;
                again = true;
            }
        }
    }
    // Build: room for Avail, Rest and the items, then nothing moves.
    fd_reserve_heap(w, set_words(avail) + 4 * u + 9 * u + 4 * e + 128, 3);
    // Terms may have moved when heap was reserved, so the list is fetched again from x[0] and the
    // word read on entry is no longer used.
    items = fd_deref(w->x[0]);
    fd_word heap_avail = fd_set_to_heap(w, avail, 0, 3);
    items = fd_deref(w->x[0]);
    fd_word rest = FD_NIL, rest_last = 0;
    // Items in the reverse order of the first change: walk by rank.
    fd_word actions = FD_NIL;
    // k numbers the open items just as when recs was filled. All these walks must skip the same
    // items, or a record would be paired with the wrong variable.
    k = 0;
    for (fd_word l = items; QV_is_list(l); l = fd_deref(fd_cell(fd_addr(l) + 4))) {
        fd_word item = fd_deref(fd_cell(fd_addr(l)));
        if (fd_is_small(fd_arg(item, 1))) continue;
        record& r = recs[k++];
        if (!r.fixed) {
            fd_word p = fd_heap_words(w, 2);
            fd_cell(p) = item;
            fd_cell(p + 4) = FD_NIL;
            if (rest_last) fd_cell(rest_last + 4) = fd_list_word(p);
            else rest = fd_list_word(p);
            rest_last = p;
        }
    }
    // Actions are put in front of the list, so ranks 0, 1, 2 come out as 2, 1, 0. The list is
    // walked once per rank, which costs changes times its length.
    for (unsigned rank = 0; rank < changes; rank++) {
        k = 0;
        for (fd_word l = items; QV_is_list(l); l = fd_deref(fd_cell(fd_addr(l) + 4))) {
            fd_word item = fd_deref(fd_cell(fd_addr(l)));
            if (fd_is_small(fd_arg(item, 1))) continue;
            record& r = recs[k++];
            if (!r.changed || r.order != rank) continue;
            // Items that stay open share one heap copy of avail: after the last pass their set is
            // exactly their old domain cut by it. A fixed item needs a set of its own, since its
            // value has been deleted from avail.
            fd_word set = heap_avail;
            if (r.fixed) {
                fd_word p = fd_heap_words(w, 4);
                fd_cell(p) = fd_list_word(p + 8);
                fd_cell(p + 4) = FD_NIL;
                fd_cell(p + 8) = r.fixed;
                fd_cell(p + 12) = r.fixed;
                set = fd_list_word(p);
            }
            actions = in_set(w, fd_cell(fd_addr(item) + 4), set, actions);
        }
    }
    // With fewer than two open items no pair is left to keep apart, and the fixed values have
    // already been taken out, so exit goes in front of the other actions.
    if (u - fixed < 2) actions = fd_atom_cell(w, "exit", actions);
    return unify_terms(w->x[1], rest) && unify_terms(w->x[2], actions);
}

namespace {

// The value graph of one all_distinct call, in scratch arrays: variables
// 0..n-1 against values 0..m-1 (ascending), adjacency as offsets into one
// edge array, an edge alive while its flag is set.
struct graph {
    // The values are ascending, which find_value needs. The two match arrays mirror each other:
    // match_var[x] is v exactly when match_val[v] is x, and whoever writes one must write the
    // other.
    unsigned n, m;
    int32_t* values;     // value index -> value
    unsigned* first;     // variable i's edges are first[i] .. first[i+1]-1
    unsigned* edge_val;  // the value of each edge
    bool* alive;
    int32_t* match_var;  // variable -> value index, -1
    int32_t* match_val;  // value -> variable, -1
    bool* seen;          // per value, during a search
};

// Finds x a value, moving other variables to new ones where needed. If x can only take 1 and x'
// holds 1 but can also take 2, the inner call moves x' to 2 and x gets 1. The caller clears seen
// before a search; within it a value is tried once, which bounds the recursion. On false the
// matching is unchanged.
bool augment(graph& g, unsigned x) {
    for (unsigned e = g.first[x]; e < g.first[x + 1]; e++) {
        unsigned v = g.edge_val[e];
        if (g.seen[v]) continue;
        g.seen[v] = true;
        if (g.match_val[v] < 0 || augment(g, unsigned(g.match_val[v]))) {
            // The former owner of v, if there was one, was rematched by the inner call, so
            // overwriting match_val[v] loses nothing.
            g.match_var[x] = int32_t(v);
            g.match_val[v] = int32_t(x);
            return true;
        }
    }
    return false;
}

// Binary search for the first index whose value is not below v. In 2, 5, 9 the value 5 gives 1, 6
// gives 2 and 10 gives 3, which is m. A caller not sure that v is present must check both the
// bound and the value found.
unsigned find_value(const graph& g, int32_t v) {
    unsigned lo = 0, hi = g.m;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (g.values[mid] < v) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Tarjan's components over the alternating graph: variable x -> its
// matched value; value v -> every variable with an unmatched edge to v.
// Nodes 0..n-1 are variables, n..n+m-1 values.
struct tarjan {
    graph& g;
    // Visit numbers start at 1, so index 0 means not visited yet and the caller must zero the
    // array. Component numbers also start at 1.
    unsigned* index;
    unsigned* low;
    unsigned* comp;
    unsigned* stack;
    bool* on_stack;
    unsigned* val_first;  // edges by value: val_first[v] .. val_first[v+1]-1 in val_edges
    unsigned* val_edges;  // variables
    unsigned counter = 1, depth = 0, comps = 0;

    void visit(unsigned node);
};

// Iterative, so a long alternating path costs scratch memory and not machine stack. Every variable
// must be matched beforehand, since match_var is used as a node number without a test for -1.
void tarjan::visit(unsigned root) {
    // An explicit stack of (node, next successor position).
    unsigned* work_node = stack + (g.n + g.m);
    unsigned* work_pos = work_node + (g.n + g.m);
    unsigned top = 0;
    auto open = [&](unsigned v) {
        index[v] = low[v] = counter++;
        stack[depth++] = v;
        on_stack[v] = true;
        work_node[top] = v;
        work_pos[top] = 0;
        top++;
    };
    open(root);
    while (top > 0) {
        unsigned v = work_node[top - 1];
        unsigned& pos = work_pos[top - 1];
        int next = -1;
        if (v < g.n) {
            // A variable has one successor, its matched value, so pos serves as a flag that it has
            // been followed.
            if (pos == 0) {
                pos = 1;
                next = int(g.n + unsigned(g.match_var[v]));
            }
        } else {
            unsigned val = v - g.n;
            // Skips the variable matched to this value, as that edge runs the other way. The
            // position is stored before a child is opened, so the scan resumes behind it.
            while (next < 0 && val_first[val] + pos < val_first[val + 1]) {
                unsigned x = val_edges[val_first[val] + pos];
                pos++;
                if (g.match_var[x] != int32_t(val)) next = int(x);
            }
        }
        if (next >= 0) {
            unsigned u = unsigned(next);
            if (!index[u]) open(u);
            else if (on_stack[u] && index[u] < low[v]) low[v] = index[u];
            continue;
        }
        // The node is finished. Its low value goes to its parent here, where a recursive version
        // would do it after the call returned.
        top--;
        if (top > 0) {
            unsigned parent = work_node[top - 1];
            if (low[v] < low[parent]) low[parent] = low[v];
        }
        // No node of this component reaches an older open one, so v and all that lies above it on
        // the stack form one component.
        if (low[v] == index[v]) {
            unsigned c = ++comps;
            for (;;) {
                unsigned u = stack[--depth];
                on_stack[u] = false;
                comp[u] = c;
                if (u == v) break;
            }
        }
    }
}

// Marks alive the edges some maximum matching uses: matched ones, those
// on alternating paths from free values, and those within one strongly
// connected component. Gives which values free values reach.
bool* keep_used_edges(graph& g) {
    unsigned n = g.n, e = g.first[n];
    bool* reached = fd_scratch_array<bool>(g.m + 1);
    unsigned* queue = fd_scratch_array<unsigned>(g.m + 1);
    unsigned* val_first = fd_scratch_array<unsigned>(g.m + 2);
    unsigned* val_edges = fd_scratch_array<unsigned>(e + 1);
    // Counts go one place up so that summing turns them into start offsets: values with 2, 0 and 1
    // edges give 0, 2, 2, 3. The edges are then placed through the copy in fill, which leaves
    // val_first intact for the searches.
    for (unsigned v = 0; v <= g.m; v++) val_first[v] = 0;
    for (unsigned x = 0; x < n; x++)
        for (unsigned j = g.first[x]; j < g.first[x + 1]; j++) val_first[g.edge_val[j] + 1]++;
    for (unsigned v = 0; v < g.m; v++) val_first[v + 1] += val_first[v];
    unsigned* fill = fd_scratch_array<unsigned>(g.m + 1);
    for (unsigned v = 0; v < g.m; v++) fill[v] = val_first[v];
    for (unsigned x = 0; x < n; x++)
        for (unsigned j = g.first[x]; j < g.first[x + 1]; j++) val_edges[fill[g.edge_val[j]]++] = x;
    unsigned head = 0, tail = 0;
    for (unsigned v = 0; v < g.m; v++) {
        reached[v] = g.match_val[v] < 0;
        if (reached[v]) queue[tail++] = v;
    }
    // From a reached value v, a variable x that could take v could give up its matched value mv,
    // so mv can be left free too. A value enters the queue once, so m places are enough.
    while (head < tail) {
        unsigned v = queue[head++];
        for (unsigned j = val_first[v]; j < val_first[v + 1]; j++) {
            unsigned x = val_edges[j];
            unsigned mv = unsigned(g.match_var[x]);
            if (mv != v && !reached[mv]) reached[mv] = true, queue[tail++] = mv;
        }
    }
    unsigned nodes = n + g.m;
    tarjan t{g,
             fd_scratch_array<unsigned>(nodes + 1),
             fd_scratch_array<unsigned>(nodes + 1),
             fd_scratch_array<unsigned>(nodes + 1),
             fd_scratch_array<unsigned>(3 * nodes + 1),
             fd_scratch_array<bool>(nodes + 1),
             val_first,
             val_edges};
    for (unsigned i = 0; i < nodes; i++) t.index[i] = 0, t.on_stack[i] = false;
    for (unsigned i = 0; i < nodes; i++)
        if (!t.index[i]) t.visit(i);
    for (unsigned x = 0; x < n; x++)
        for (unsigned j = g.first[x]; j < g.first[x + 1]; j++) {
            unsigned v = g.edge_val[j];
            g.alive[j] = g.match_var[x] == int32_t(v) || reached[v] || t.comp[x] == t.comp[n + v];
        }
    return reached;
}

}  // namespace

// The state holds a count, the items and the hints. Small domains go into the graph, which is
// matched and pruned in scratch memory; the actions and the next state are built after a single
// heap reservation. A state of the wrong form returns 0, while an impossible matching gives the
// action fail.
int fd_all_distinct(worker* w) {
    fd_enter(w);
    fd_word state = fd_deref(w->x[0]);
    if (!QV_is_struct(state) || QV_functor_arity(fd_cell(fd_addr(state))) < 3) return 0;
    fd_word n_word = fd_arg(state, 1);
    if (!fd_is_small(n_word) || fd_value(n_word) < 0) return 0;
    unsigned count = unsigned(fd_value(n_word));
    fd_word items = fd_arg(state, 2), hints = fd_arg(state, 3);
    // Records: which items are in the graph, their sets.
    fd_word* sets = fd_scratch_array<fd_word>(count + 1);
    int32_t* graph_of = fd_scratch_array<int32_t>(count + 1);  // item -> variable node or -1
    fd_word* hint_of = fd_scratch_array<fd_word>(count + 1);
    unsigned n = 0;
    fd_word all = FD_NIL;
    fd_word l = items, h = hints;
    for (unsigned i = 0; i < count; i++, l = fd_deref(fd_cell(fd_addr(l) + 4))) {
        if (!QV_is_list(l)) return 0;
        fd_word item = fd_deref(fd_cell(fd_addr(l)));
        fd_word dom = is_item(item) ? fd_dom_of_mutable(fd_arg(item, 2)) : 0;
        if (!dom) return 0;
        sets[i] = fd_dom_set(dom);
        fd_word size = fd_dom_size(dom);
        hint_of[i] = 0;
        // The hint list may be shorter than the item list; items beyond its end get 0.
        if (QV_is_list(h)) {
            hint_of[i] = fd_deref(fd_cell(fd_addr(h)));
            h = fd_deref(fd_cell(fd_addr(h) + 4));
        }
        if (fd_is_small(size) && fd_value(size) <= FD_GRAPH_DOMAIN_MAX) {
            graph_of[i] = int32_t(n++);
            all = fd_set_union(all, sets[i]);
        } else {
            graph_of[i] = -1;
        }
    }
    graph g;
    g.n = n;
    int64_t m64 = all == FD_NIL ? 0 : fd_set_size(all);
    g.m = unsigned(m64);
    g.values = fd_scratch_array<int32_t>(g.m + 1);
    unsigned k = 0;
    for (fd_word s = all; s != FD_NIL; s = fd_set_rest(s)) {
        fd_word c = fd_set_interval(s);
        for (int32_t v = fd_value(fd_interval_min(c)); v <= fd_value(fd_interval_max(c)); v++) g.values[k++] = v;
    }
    g.first = fd_scratch_array<unsigned>(n + 2);
    unsigned edges = 0;
    for (unsigned i = 0; i < count; i++)
        if (graph_of[i] >= 0) edges += unsigned(fd_set_size(sets[i]));
    g.edge_val = fd_scratch_array<unsigned>(edges + 1);
    g.alive = fd_scratch_array<bool>(edges + 1);
    unsigned e = 0;
    for (unsigned i = 0; i < count; i++) {
        if (graph_of[i] < 0) continue;
        g.first[graph_of[i]] = e;
        for (fd_word s = sets[i]; s != FD_NIL; s = fd_set_rest(s)) {
            fd_word c = fd_set_interval(s);
            // One search per interval is enough: the interval lies wholly in the union, so its
            // successive values have successive indexes there.
            unsigned v = find_value(g, fd_value(fd_interval_min(c)));
            for (int32_t x = fd_value(fd_interval_min(c)); x <= fd_value(fd_interval_max(c)); x++, v++) {
                g.edge_val[e] = v;
                g.alive[e++] = false;
            }
        }
    }
    // The closing offset gives the last variable's edges their end and holds the edge total that
    // keep_used_edges reads.
    g.first[n] = e;
    g.match_var = fd_scratch_array<int32_t>(n + 1);
    g.match_val = fd_scratch_array<int32_t>(g.m + 1);
    g.seen = fd_scratch_array<bool>(g.m + 1);
    for (unsigned x = 0; x < n; x++) g.match_var[x] = -1;
    for (unsigned v = 0; v < g.m; v++) g.match_val[v] = -1;
    fd_word fail = 0;
    // Hints first, then augmenting paths.
    for (unsigned i = 0; i < count; i++) {
        if (graph_of[i] < 0 || !fd_is_small(hint_of[i])) continue;
        unsigned x = unsigned(graph_of[i]);
        unsigned v = find_value(g, fd_value(hint_of[i]));
        // A hint is dropped when its value is in no graph domain any more or an earlier item holds
        // it. Being in the union does not mean this item can still take it, hence the test against
        // its own set below.
        if (v >= g.m || g.values[v] != fd_value(hint_of[i]) || g.match_val[v] >= 0) continue;
        if (!fd_set_contains(hint_of[i], sets[i])) continue;
        g.match_var[x] = int32_t(v);
        g.match_val[v] = int32_t(x);
    }
    for (unsigned x = 0; x < n && !fail; x++) {
        if (g.match_var[x] >= 0) continue;
        for (unsigned v = 0; v < g.m; v++) g.seen[v] = false;
        // With no augmenting path from x, no matching covers all the graph variables, so their
        // values cannot all differ.
        if (!augment(g, x)) fail = 1;
    }
    fd_word outside = fd_interval(FD_INF, FD_SUP);
    if (!fail) {
        bool* reached = keep_used_edges(g);
        // Values every maximum matching needs are closed to the others.
        for (unsigned v = 0; v < g.m; v++)
            if (!reached[v]) outside = fd_set_delete(outside, fd_small(g.values[v]));
    }
    if (fail) {
        fd_reserve_heap(w, 16, 3);
        return unify_terms(w->x[2], fd_atom_cell(w, "fail", FD_NIL));
    }
    // New sets per item (0: no action), kept items.
    fd_word* news = fd_scratch_array<fd_word>(count + 1);
    int32_t* vals = fd_scratch_array<int32_t>(g.m + 1);
    unsigned kept = 0;
    uint32_t need = 128;
    for (unsigned i = 0; i < count; i++) {
        news[i] = 0;
        if (graph_of[i] < 0) {
            // While outside is a single interval no value has been deleted from it, and items out
            // of the graph need no action. Here 0 means no action and FD_NIL an empty set, so the
            // two must not be mixed up.
            if (fd_set_rest(outside) != FD_NIL) news[i] = fd_set_intersection(sets[i], outside);
            if (news[i] == FD_NIL) return fd_reserve_heap(w, 16, 3), unify_terms(w->x[2], fd_atom_cell(w, "fail", FD_NIL));
        } else {
            unsigned x = unsigned(graph_of[i]), live = 0;
            for (unsigned j = g.first[x]; j < g.first[x + 1]; j++)
                if (g.alive[j]) vals[live++] = g.values[g.edge_val[j]];
            if (live > 1) kept++;
            // The matched edge is alive, so live is at least 1 and the new set is not empty. An
            // action is made only if an edge died.
            if (live < g.first[x + 1] - g.first[x]) news[i] = values_to_set(vals, live);
        }
        if (news[i]) need += set_words(news[i]) + 7;
    }
    need += 4 * count + 8;
    fd_reserve_heap(w, need, 3);
    state = fd_deref(w->x[0]);
    items = fd_arg(state, 2);
    // The items, in input order, and the new state.
    fd_word actions = FD_NIL, kept_items = FD_NIL, kept_hints = FD_NIL;
    // Goes backwards because cells are put in front, which leaves the lists in input order.
    for (unsigned i = count; i-- > 0;) {
        fd_word item = fd_deref(fd_cell(fd_addr(list_word_at(items, i))));
        if (news[i]) actions = in_set(w, fd_cell(fd_addr(item) + 4), fd_set_to_heap(w, news[i], 0, 3), actions);
        if (graph_of[i] < 0) continue;
        unsigned x = unsigned(graph_of[i]), live = 0;
        for (unsigned j = g.first[x]; j < g.first[x + 1]; j++) live += g.alive[j];
        // An item down to one value leaves the state: every maximum matching gives it that value,
        // so the edges of other variables to it are dead and it cannot clash later.
        if (live <= 1) continue;
        fd_word p = fd_heap_words(w, 4);
        fd_cell(p) = item;
        fd_cell(p + 4) = kept_items;
        kept_items = fd_list_word(p);
        // The hint is the value itself and not its index, since the next call numbers the values
        // anew from the domains it finds.
        fd_cell(p + 8) = fd_small(g.values[g.match_var[x]]);
        fd_cell(p + 12) = kept_hints;
        kept_hints = fd_list_word(p + 8);
    }
    fd_word s = fd_heap_words(w, 4);
    fd_cell(s) = QV_functor_word(QV_functor_name(fd_cell(fd_addr(state))), 3);
    fd_cell(s + 4) = fd_small(int32_t(kept));
    fd_cell(s + 8) = kept_items;
    fd_cell(s + 12) = kept_hints;
    if (kept <= 1) actions = fd_atom_cell(w, "exit", actions);
    return unify_terms(w->x[1], fd_struct_word(s)) && unify_terms(w->x[2], actions);
}

// X variables are matched to Y variables. For n = 2 with X_1, X_2 and Y_2 in 1..2 and Y_1 fixed at
// 2, the edges are X_1-Y_2, X_2-Y_1 and X_2-Y_2; the last is in no full matching, so X_1 becomes
// 2, X_2 becomes 1 and Y_2 becomes 1.
int fd_assignment(worker* w) {
    fd_enter(w);
    fd_word state = fd_deref(w->x[0]);
    if (!QV_is_struct(state) || QV_functor_arity(fd_cell(fd_addr(state))) < 4) return 0;
    fd_word n_word = fd_arg(state, 1);
    if (!fd_is_small(n_word) || fd_value(n_word) < 0 || fd_value(n_word) > (1 << 16)) return 0;
    unsigned n = unsigned(fd_value(n_word));
    // Domains: X side 0..n-1, Y side n..2n-1.
    fd_word* sets = fd_scratch_array<fd_word>(2 * n + 1);
    int64_t* sizes = fd_scratch_array<int64_t>(2 * n + 1);
    fd_word lists[2] = {fd_arg(state, 2), fd_arg(state, 3)};
    for (unsigned side = 0; side < 2; side++) {
        fd_word l = lists[side];
        for (unsigned i = 0; i < n; i++, l = fd_deref(fd_cell(fd_addr(l) + 4))) {
            if (!QV_is_list(l)) return 0;
            fd_word item = fd_deref(fd_cell(fd_addr(l)));
            fd_word dom = is_item(item) ? fd_dom_of_mutable(fd_arg(item, 2)) : 0;
            if (!dom) return 0;
            sets[side * n + i] = fd_dom_set(dom);
            fd_word size = fd_dom_size(dom);
            // A size that is not a small integer counts as larger than any number of live edges,
            // so such a domain gets a new set.
            sizes[side * n + i] = fd_is_small(size) ? fd_value(size) : INT64_MAX;
        }
    }
    // X_i -- Y_k when k is in X_i's domain and i in Y_k's (1-based).
    graph g;
    g.n = g.m = n;
    g.values = fd_scratch_array<int32_t>(n + 1);
    for (unsigned v = 0; v < n; v++) g.values[v] = int32_t(v + 1);
    g.first = fd_scratch_array<unsigned>(n + 2);
    unsigned edges = 0;
    // Counts with the same test that the filling loop below uses. The two must stay alike, because
    // edge_val and alive are sized by this count.
    for (unsigned i = 0; i < n; i++)
        for (unsigned k = 0; k < n; k++)
            if (fd_set_contains(fd_small(int32_t(k + 1)), sets[i]) && fd_set_contains(fd_small(int32_t(i + 1)), sets[n + k]))
                edges++;
    g.edge_val = fd_scratch_array<unsigned>(edges + 1);
    g.alive = fd_scratch_array<bool>(edges + 1);
    unsigned e = 0;
    for (unsigned i = 0; i < n; i++) {
        g.first[i] = e;
        for (unsigned k = 0; k < n; k++)
            if (fd_set_contains(fd_small(int32_t(k + 1)), sets[i]) && fd_set_contains(fd_small(int32_t(i + 1)), sets[n + k]))
                g.edge_val[e] = k, g.alive[e++] = false;
    }
    g.first[n] = e;
    g.match_var = fd_scratch_array<int32_t>(n + 1);
    g.match_val = fd_scratch_array<int32_t>(n + 1);
    g.seen = fd_scratch_array<bool>(n + 1);
    for (unsigned v = 0; v < n; v++) g.match_var[v] = g.match_val[v] = -1;
    // Hints: the index each X was matched to last.
    fd_word h = fd_arg(state, 4);
    for (unsigned i = 0; i < n && QV_is_list(h); i++, h = fd_deref(fd_cell(fd_addr(h) + 4))) {
        fd_word hint = fd_deref(fd_cell(fd_addr(h)));
        if (!fd_is_small(hint) || fd_value(hint) < 1 || fd_value(hint) > int32_t(n)) continue;
        unsigned k = unsigned(fd_value(hint) - 1);
        if (g.match_val[k] >= 0) continue;
        // The hint is taken only if its edge still exists; otherwise X_i stays unmatched and is
        // left to augment.
        for (unsigned j = g.first[i]; j < g.first[i + 1]; j++)
            if (g.edge_val[j] == k) g.match_var[i] = int32_t(k), g.match_val[k] = int32_t(i);
    }
    bool fail = false;
    for (unsigned x = 0; x < n && !fail; x++) {
        if (g.match_var[x] >= 0) continue;
        for (unsigned v = 0; v < n; v++) g.seen[v] = false;
        if (!augment(g, x)) fail = true;
    }
    if (fail) {
        fd_reserve_heap(w, 16, 3);
        return unify_terms(w->x[2], fd_atom_cell(w, "fail", FD_NIL));
    }
    // Both sides have n nodes, so a full matching leaves no value free and the reached array would
    // be false throughout. Only matched edges and those within a component survive.
    keep_used_edges(g);
    // New sets: X_i's live partners, Y_k's live neighbours; 0 for none.
    fd_word* news = fd_scratch_array<fd_word>(2 * n + 1);
    int32_t* vals = fd_scratch_array<int32_t>(n + 1);
    uint32_t need = 128 + 2 * n + 16;
    for (unsigned i = 0; i < n; i++) {
        unsigned live = 0;
        for (unsigned j = g.first[i]; j < g.first[i + 1]; j++)
            if (g.alive[j]) vals[live++] = int32_t(g.edge_val[j] + 1);
        // Compared with the size of the whole domain, not the number of edges, so values outside
        // 1..n and those the other side refuses are cut too. With n = 3 and X_i in 0..3, at most 3
        // of 4 values are live and a new set is made.
        news[i] = live < sizes[i] ? values_to_set(vals, live) : 0;
    }
    for (unsigned k = 0; k < n; k++) {
        unsigned live = 0;
        // Going through i in order keeps vals ascending, as values_to_set needs.
        for (unsigned i = 0; i < n; i++)
            for (unsigned j = g.first[i]; j < g.first[i + 1]; j++)
                if (g.alive[j] && g.edge_val[j] == k) vals[live++] = int32_t(i + 1);
        news[n + k] = live < sizes[n + k] ? values_to_set(vals, live) : 0;
    }
    for (unsigned i = 0; i < 2 * n; i++)
        if (news[i]) need += set_words(news[i]) + 7;
    fd_reserve_heap(w, need, 3);
    state = fd_deref(w->x[0]);
    fd_word actions = FD_NIL;
    for (unsigned i = 2 * n; i-- > 0;) {
        if (!news[i]) continue;
        // Indexes below n are X items in argument 2, the others Y items in argument 3, and i % n
        // is the place within either list.
        fd_word item = fd_deref(fd_cell(fd_addr(list_word_at(fd_arg(state, i < n ? 2 : 3), i % n))));
        actions = in_set(w, fd_cell(fd_addr(item) + 4), fd_set_to_heap(w, news[i], 0, 3), actions);
    }
    fd_word hints = FD_NIL;
    for (unsigned i = n; i-- > 0;) {
        fd_word p = fd_heap_words(w, 2);
        // Stored 1-based, as the hint loop above expects when it subtracts 1 on the next call.
        fd_cell(p) = fd_small(g.match_var[i] + 1);
        fd_cell(p + 4) = hints;
        hints = fd_list_word(p);
    }
    fd_word s = fd_heap_words(w, 5);
    fd_cell(s) = QV_functor_word(QV_functor_name(fd_cell(fd_addr(state))), 4);
    fd_cell(s + 4) = fd_small(int32_t(n));
    // The two item lists go into the new state as they are, fixed items included, because a place
    // in a list is the index that the other side's values refer to.
    fd_cell(s + 8) = fd_cell(fd_addr(state) + 8);
    fd_cell(s + 12) = fd_cell(fd_addr(state) + 12);
    fd_cell(s + 16) = hints;
    return unify_terms(w->x[1], fd_struct_word(s)) && unify_terms(w->x[2], actions);
}
