// The arguments of a clause's local predicates (boot/compiler/normalise.pl):
// $norm_share/3, which finds them for every control construct of an
// annotated clause body in a few passes over arrays, where the Prolog it
// replaces built, sorted and walked lists of marks at every level.
//
// The body's goals are read as the normaliser annotated them: conjunctions,
// true, '$norm_construct'(Parts, Info, Has, Any) with Parts ite(C, T, E),
// or(A, B), if(C, T) or not(G), and plain goals (every other term, looked
// into as a term). The clause's variables are numbered in the order they
// first occur, and every occurrence gets a place, the head's first; a
// construct spans the places from S to E (its condition CS to CE).
//
// A construct's variables that occur outside its span may leave it (its
// Esc); those of its condition that occur outside the condition's span
// likewise (CondEsc). A construct's arguments are the variables of its Esc
// that another goal of its clause, or the clause's head, also holds: the
// clause around it being the owner clause, or one clause of the local
// predicate of the construct around it, whose head holds that one's
// arguments. When the clause has a cut and a condition holds one, the
// condition is a local predicate of its own, whose head holds CondEsc, and
// the branch it leads to starts with a goal that holds CondEsc.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "builtins/compiler_walks.h"
#include "engine/atoms.h"
#include "engine/stacks.h"
#include "engine/term_walks.h"
#include "engine/unify.h"

namespace {

// Records of a few words each, in growable word stacks.
enum task_kind : uint32_t { TASK_GOAL, TASK_END_COND, TASK_END_CONSTRUCT };
enum head_kind : uint32_t { HEAD_OWNER, HEAD_ARGS, HEAD_COND_ESC };
enum entry_kind : uint32_t { ENTRY_PLAIN, ENTRY_CONSTRUCT, ENTRY_COND_ESC };
constexpr uint32_t NONE = UINT32_MAX;

// A construct: its term, its spans, whether its condition is a predicate
// of its own, its lists in the pool (offset and length), its clauses.
enum construct_field : uint32_t {
    C_TERM, C_S, C_E, C_CS, C_CE, C_SEPARATE,
    C_ESC, C_ESC_N, C_COND, C_COND_N, C_ARGS, C_ARGS_N,
    C_CLAUSE, C_CLAUSES, C_WORDS
};
// A clause: what its head holds (and of which construct), its first and
// last goal entry.
enum clause_field : uint32_t { L_HEAD, L_OF, L_FIRST, L_LAST, L_WORDS };
// A goal entry: its kind, its occurrences (plain) or construct, the next.
enum entry_field : uint32_t { G_KIND, G_A, G_B, G_NEXT, G_WORDS };
// A variable: its term, its first and last place, a stamp, a count.
enum var_field : uint32_t { V_TERM, V_FIRST, V_LAST, V_STAMP, V_COUNT, V_WORDS };

work_stack tasks, occs, constructs, clauses, entries, pool, vars, table, pending;
uint32_t table_size;    // a power of two; table holds id + 1, 0 when free
uint32_t var_count;
uint32_t head_end;   // the head's places are those below it
uint32_t stamp;
bool out_of_room;

uint32_t* rec(work_stack& s, uint32_t i, uint32_t words) { return s.words + i * words; }

// Room for n words more on s; out_of_room when the space has none.
bool grow(work_stack& s, uint32_t n) {
    if (work_try_reserve(&s, n)) return true;
    out_of_room = true;
    return false;
}

// A new record of the given words on s: its index, NONE when the space
// has no room.
uint32_t new_record(work_stack& s, uint32_t words) {
    if (!grow(s, words)) return NONE;
    uint32_t i = s.top / words;
    s.top += words;
    return i;
}

bool push(work_stack& s, uint32_t a) {
    if (!grow(s, 1)) return false;
    s.words[s.top++] = a;
    return true;
}

uint32_t hash_word(term t) { return (t >> 2) * 2654435761u; }

bool rehash(uint32_t size) {
    table.top = 0;
    if (!grow(table, size)) return false;
    std::memset(table.words, 0, 4 * size_t(size));
    table_size = size;
    for (uint32_t id = 0; id < var_count; id++) {
        uint32_t h = hash_word(rec(vars, id, V_WORDS)[V_TERM]) & (size - 1);
        while (table.words[h]) h = (h + 1) & (size - 1);
        table.words[h] = id + 1;
    }
    return true;
}

// The id of the variable t, a new one (first seen at place) when unseen.
bool var_id(term t, uint32_t place, uint32_t* id) {
    if (is_local_ref(t)) return false;  // no heap cell may hold it
    if (2 * (var_count + 1) > table_size && !rehash(table_size ? 2 * table_size : 64)) return false;
    uint32_t h = hash_word(t) & (table_size - 1);
    for (; table.words[h]; h = (h + 1) & (table_size - 1)) {
        uint32_t i = table.words[h] - 1;
        if (rec(vars, i, V_WORDS)[V_TERM] == t) {
            *id = i;
            return true;
        }
    }
    if (new_record(vars, V_WORDS) == NONE) return false;
    uint32_t* v = rec(vars, var_count, V_WORDS);
    v[V_TERM] = t;
    v[V_FIRST] = place;
    v[V_LAST] = place;
    v[V_STAMP] = 0;
    v[V_COUNT] = 0;
    table.words[h] = var_count + 1;
    *id = var_count++;
    return true;
}

bool is_plain_struct(term t) { return is_struct(t) && !is_box_header(struct_functor(t)); }

// The occurrences of the variables of a plain term, in the order a
// depth-first walk meets them, each its place.
bool walk_plain(term root) {
    pending.top = 0;
    if (!push(pending, root)) return false;
    while (pending.top > 0) {
        term t = deref(pending.words[--pending.top]);
        if (is_ref(t)) {
            uint32_t place = occs.top, id;
            if (!var_id(t, place, &id) || !push(occs, id)) return false;
            rec(vars, id, V_WORDS)[V_LAST] = place;
        } else if (is_list(t)) {
            if (!grow(pending, 2)) return false;
            pending.words[pending.top++] = list_tail(t);
            pending.words[pending.top++] = list_head(t);
        } else if (is_plain_struct(t)) {
            unsigned arity = functor_arity(struct_functor(t));
            if (!grow(pending, arity)) return false;
            for (unsigned i = arity; i >= 1; i--) pending.words[pending.top++] = struct_arg(t, i);
        }
    }
    return true;
}

term f_comma, f_construct, f_ite, f_or, f_if, f_not, a_true, a_cut;

void init_words() {
    if (f_comma) return;
    f_comma = functor_word(intern_atom(","), 2);
    f_construct = functor_word(intern_atom("$norm_construct"), 4);
    f_ite = functor_word(intern_atom("ite"), 3);
    f_or = functor_word(intern_atom("or"), 2);
    f_if = functor_word(intern_atom("if"), 2);
    f_not = functor_word(intern_atom("not"), 1);
    a_true = intern_atom("true");
    a_cut = intern_atom("!");
}

bool is_construct(term t) { return is_struct(t) && struct_functor(t) == f_construct; }

// An annotated goal holds a cut of the clause around it: a ! among its
// conjuncts, or a construct whose Any is true.
bool any_cut(term goal) {
    uint32_t base = pending.top;
    if (!push(pending, goal)) return false;
    bool found = false;
    while (pending.top > base && !found) {
        term t = deref(pending.words[--pending.top]);
        if (t == a_cut) {
            found = true;
        } else if (is_construct(t)) {
            found = deref(struct_arg(t, 4)) == a_true;
        } else if (is_struct(t) && struct_functor(t) == f_comma) {
            if (!grow(pending, 2)) return false;
            pending.words[pending.top++] = struct_arg(t, 2);
            pending.words[pending.top++] = struct_arg(t, 1);
        }
    }
    pending.top = base;
    return found;
}

uint32_t new_clause(uint32_t head, uint32_t of) {
    uint32_t c = new_record(clauses, L_WORDS);
    if (c == NONE) return NONE;
    uint32_t* l = rec(clauses, c, L_WORDS);
    l[L_HEAD] = head;
    l[L_OF] = of;
    l[L_FIRST] = l[L_LAST] = NONE;
    return c;
}

bool add_entry(uint32_t c, uint32_t kind, uint32_t a, uint32_t b) {
    uint32_t e = new_record(entries, G_WORDS);
    if (e == NONE) return false;
    uint32_t* g = rec(entries, e, G_WORDS);
    g[G_KIND] = kind;
    g[G_A] = a;
    g[G_B] = b;
    g[G_NEXT] = NONE;
    uint32_t* l = rec(clauses, c, L_WORDS);
    if (l[L_LAST] == NONE) l[L_FIRST] = e;
    else rec(entries, l[L_LAST], G_WORDS)[G_NEXT] = e;
    l[L_LAST] = e;
    return true;
}

bool push_task(uint32_t kind, uint32_t a, uint32_t c) {
    if (!grow(tasks, 3)) return false;
    tasks.words[tasks.top++] = c;
    tasks.words[tasks.top++] = a;
    tasks.words[tasks.top++] = kind;
    return true;
}

// A construct's clauses, made when it is met: with a condition of its own
// the condition's clause, then the branch's, which starts with a goal
// holding CondEsc; else one clause for the condition and its branch. The
// parts are walked in order, the ends of the condition and of the
// construct noted on the way.
bool enter_construct(term t, uint32_t c, bool cuts) {
    term parts = deref(struct_arg(t, 1));
    if (!is_struct(parts)) return false;
    term f = struct_functor(parts);
    uint32_t k = new_record(constructs, C_WORDS);
    if (k == NONE) return false;
    uint32_t* r = rec(constructs, k, C_WORDS);
    std::memset(r, 0, 4 * C_WORDS);
    r[C_TERM] = t;
    r[C_S] = r[C_CS] = r[C_CE] = occs.top;
    if (!add_entry(c, ENTRY_CONSTRUCT, k, 0)) return false;
    uint32_t first = clauses.top / L_WORDS;
    if (f == f_or) {
        uint32_t ca = new_clause(HEAD_ARGS, k), cb = new_clause(HEAD_ARGS, k);
        if (cb == NONE) return false;
        rec(constructs, k, C_WORDS)[C_CLAUSE] = first;
        rec(constructs, k, C_WORDS)[C_CLAUSES] = 2;
        return push_task(TASK_END_CONSTRUCT, k, 0) && push_task(TASK_GOAL, struct_arg(parts, 2), cb) &&
               push_task(TASK_GOAL, struct_arg(parts, 1), ca);
    }
    if (f != f_ite && f != f_if && f != f_not) return false;
    term cond = struct_arg(parts, 1);
    bool separate = cuts && any_cut(cond);
    if (out_of_room) return false;
    uint32_t cc = new_clause(separate ? HEAD_COND_ESC : HEAD_ARGS, k);
    uint32_t ct = separate ? new_clause(HEAD_ARGS, k) : cc;
    if (ct == NONE || (separate && !add_entry(ct, ENTRY_COND_ESC, k, 0))) return false;
    uint32_t ce = f == f_ite ? new_clause(HEAD_ARGS, k) : NONE;
    if (f == f_ite && ce == NONE) return false;
    r = rec(constructs, k, C_WORDS);
    r[C_SEPARATE] = separate;
    r[C_CLAUSE] = first;
    r[C_CLAUSES] = clauses.top / L_WORDS - first;
    if (!push_task(TASK_END_CONSTRUCT, k, 0)) return false;
    if (f == f_ite && !push_task(TASK_GOAL, struct_arg(parts, 3), ce)) return false;
    if (f != f_not && !push_task(TASK_GOAL, struct_arg(parts, 2), ct)) return false;
    return push_task(TASK_END_COND, k, 0) && push_task(TASK_GOAL, cond, cc);
}

// The places, the variables, the constructs and the clauses.
bool read_clause(term head, term body) {
    occs.top = constructs.top = clauses.top = entries.top = pool.top = vars.top = tasks.top = 0;
    var_count = 0;
    stamp = 0;
    table_size = 0;
    if (!walk_plain(head) || new_clause(HEAD_OWNER, 0) == NONE) return false;
    head_end = occs.top;
    bool cuts = any_cut(body);
    if (out_of_room || !push_task(TASK_GOAL, body, 0)) return false;
    while (tasks.top > 0) {
        uint32_t kind = tasks.words[--tasks.top];
        uint32_t a = tasks.words[--tasks.top];
        uint32_t c = tasks.words[--tasks.top];
        if (kind == TASK_END_COND) {
            rec(constructs, a, C_WORDS)[C_CE] = occs.top - 1;
            continue;
        }
        if (kind == TASK_END_CONSTRUCT) {
            rec(constructs, a, C_WORDS)[C_E] = occs.top - 1;
            continue;
        }
        term t = deref(a);
        if (is_struct(t) && struct_functor(t) == f_comma) {
            if (!push_task(TASK_GOAL, struct_arg(t, 2), c) || !push_task(TASK_GOAL, struct_arg(t, 1), c)) return false;
        } else if (t == a_true) {
        } else if (is_construct(t)) {
            if (!enter_construct(t, c, cuts)) return false;
        } else {
            uint32_t o0 = occs.top;
            if (!walk_plain(t) || !add_entry(c, ENTRY_PLAIN, o0, occs.top)) return false;
        }
    }
    return true;
}

// Appends to the pool the ids of a set not yet stamped with this stamp
// (each once) that keep() accepts; calls for the ids of one goal entry.
template <class Keep>
bool take_ids(const uint32_t* g, Keep keep) {
    auto one = [&](uint32_t id) {
        uint32_t* v = rec(vars, id, V_WORDS);
        if (v[V_STAMP] == stamp) return true;
        v[V_STAMP] = stamp;
        return !keep(v) || push(pool, id);
    };
    if (g[G_KIND] == ENTRY_PLAIN) {
        for (uint32_t o = g[G_A]; o < g[G_B]; o++)
            if (!one(occs.words[o])) return false;
    } else if (g[G_KIND] == ENTRY_CONSTRUCT) {
        const uint32_t* r = rec(constructs, g[G_A], C_WORDS);
        for (uint32_t i = 0; i < r[C_ESC_N]; i++)
            if (!one(pool.words[r[C_ESC] + i])) return false;
    }
    return true;
}

// The variables of a construct's clauses (or of its condition's clause)
// that occur outside the places s..e, sorted, at the pool's top.
bool escaping(uint32_t c0, uint32_t n, uint32_t s, uint32_t e, uint32_t* off, uint32_t* len) {
    stamp++;
    *off = pool.top;
    auto outside = [&](const uint32_t* v) { return v[V_FIRST] < s || v[V_LAST] > e; };
    for (uint32_t c = c0; c < c0 + n; c++)
        for (uint32_t i = rec(clauses, c, L_WORDS)[L_FIRST]; i != NONE; i = rec(entries, i, G_WORDS)[G_NEXT]) {
            uint32_t g[G_WORDS];
            std::memcpy(g, rec(entries, i, G_WORDS), sizeof g);
            if (!take_ids(g, outside)) return false;
        }
    *len = pool.top - *off;
    std::sort(pool.words + *off, pool.words + pool.top);
    return true;
}

// Esc and CondEsc of every construct, the innermost first (a construct's
// own come after it).
bool find_escapes() {
    uint32_t n = constructs.top / C_WORDS;
    for (uint32_t k = n; k-- > 0;) {
        uint32_t r[C_WORDS];
        std::memcpy(r, rec(constructs, k, C_WORDS), sizeof r);
        uint32_t off, len;
        if (!escaping(r[C_CLAUSE], r[C_CLAUSES], r[C_S], r[C_E], &off, &len)) return false;
        rec(constructs, k, C_WORDS)[C_ESC] = off;
        rec(constructs, k, C_WORDS)[C_ESC_N] = len;
        if (r[C_SEPARATE]) {
            if (!escaping(r[C_CLAUSE], 1, r[C_CS], r[C_CE], &off, &len)) return false;
            rec(constructs, k, C_WORDS)[C_COND] = off;
            rec(constructs, k, C_WORDS)[C_COND_N] = len;
        }
    }
    return true;
}

// The arguments of every construct, from the owner clause inwards: a
// variable of a construct's Esc is one when two sets of its clause hold it
// (the head's, and each goal's).
bool find_arguments() {
    uint32_t n = clauses.top / L_WORDS;
    for (uint32_t c = 0; c < n; c++) {
        for (int pass = 0; pass < 2; pass++) {
            uint32_t add = pass == 0 ? 1 : 0;
            auto count = [&](uint32_t id) {
                uint32_t* v = rec(vars, id, V_WORDS);
                if (v[V_STAMP] == stamp) return;
                v[V_STAMP] = stamp;
                v[V_COUNT] = add ? v[V_COUNT] + 1 : 0;
            };
            auto pool_list = [&](uint32_t off, uint32_t len) {
                stamp++;
                for (uint32_t i = 0; i < len; i++) count(pool.words[off + i]);
            };
            const uint32_t* l = rec(clauses, c, L_WORDS);
            const uint32_t* of = l[L_HEAD] == HEAD_OWNER ? nullptr : rec(constructs, l[L_OF], C_WORDS);
            if (l[L_HEAD] == HEAD_OWNER) {
                stamp++;
                for (uint32_t o = 0; o < head_end; o++) count(occs.words[o]);
            } else if (l[L_HEAD] == HEAD_ARGS) {
                pool_list(of[C_ARGS], of[C_ARGS_N]);
            } else {
                pool_list(of[C_COND], of[C_COND_N]);
            }
            for (uint32_t i = l[L_FIRST]; i != NONE; i = rec(entries, i, G_WORDS)[G_NEXT]) {
                const uint32_t* g = rec(entries, i, G_WORDS);
                if (g[G_KIND] == ENTRY_PLAIN) {
                    stamp++;
                    for (uint32_t o = g[G_A]; o < g[G_B]; o++) count(occs.words[o]);
                } else {
                    const uint32_t* r = rec(constructs, g[G_A], C_WORDS);
                    if (g[G_KIND] == ENTRY_CONSTRUCT) pool_list(r[C_ESC], r[C_ESC_N]);
                    else pool_list(r[C_COND], r[C_COND_N]);
                }
            }
            if (pass == 1) break;
            // The arguments of the clause's constructs.
            for (uint32_t i = rec(clauses, c, L_WORDS)[L_FIRST]; i != NONE; i = rec(entries, i, G_WORDS)[G_NEXT]) {
                if (rec(entries, i, G_WORDS)[G_KIND] != ENTRY_CONSTRUCT) continue;
                uint32_t k = rec(entries, i, G_WORDS)[G_A];
                uint32_t esc = rec(constructs, k, C_WORDS)[C_ESC], esc_n = rec(constructs, k, C_WORDS)[C_ESC_N];
                uint32_t off = pool.top;
                for (uint32_t j = 0; j < esc_n; j++) {
                    uint32_t id = pool.words[esc + j];
                    if (rec(vars, id, V_WORDS)[V_COUNT] >= 2 && !push(pool, id)) return false;
                }
                rec(constructs, k, C_WORDS)[C_ARGS] = off;
                rec(constructs, k, C_WORDS)[C_ARGS_N] = pool.top - off;
            }
        }
    }
    return true;
}

bool analyse(term head, term body) {
    out_of_room = false;
    return read_clause(head, body) && find_escapes() && find_arguments();
}

void trim_all() {
    work_stack* all[] = {&tasks, &occs, &constructs, &clauses, &entries, &pool, &vars, &table, &pending};
    for (work_stack* s : all) {
        s->top = 0;
        work_trim(s);
    }
    table_size = 0;
}

// The words of the lists of every construct's Info.
uint64_t info_words() {
    uint64_t words = 0;
    for (uint32_t k = 0; k < constructs.top / C_WORDS; k++) {
        const uint32_t* r = rec(constructs, k, C_WORDS);
        words += 3 + 2 * uint64_t(r[C_ARGS_N]) + (r[C_SEPARATE] ? 2 * uint64_t(r[C_COND_N]) : 0);
    }
    return words;
}

// A list at h of the variables of ids off.. (len of them).
term id_list(worker* w, uint32_t off, uint32_t len) {
    if (len == 0) return ATOM_NIL;
    eaddr cells = w->h;
    for (uint32_t i = 0; i < len; i++) {
        cell_at(cells + 8 * i) = rec(vars, pool.words[off + i], V_WORDS)[V_TERM];
        cell_at(cells + 8 * i + 4) = i + 1 < len ? make_list(cells + 8 * (i + 1)) : ATOM_NIL;
    }
    w->h = cells + 8 * len;
    return make_list(cells);
}

}  // namespace

// $norm_share(+Head, +Body, +ABody): binds the Info of each construct of
// the annotated body ABody of the clause Head :- Body to i(Args, CondArgs),
// the variables in the order they first occur in the clause. (Body, whose
// variables are ABody's less the Infos, is for the Prolog of the host.)
int bip_norm_share(worker* w) {
    init_words();
    // A body that is a variable holds no construct (and that variable may
    // be a local one, which no list may hold).
    if (is_ref(deref(w->x[2]))) return 1;
    if (!analyse(w->x[0], w->x[2])) {
        trim_all();
        return 0;
    }
    if (constructs.top == 0) {
        trim_all();
        return 1;
    }
    uint64_t need = info_words() + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 4) {
        trim_all();
        return 0;
    }
    if (heap_words_short(w, need)) {
        // A collection may move the clause: read it again.
        if (!try_ensure_heap_space(uint32_t(need), 3) || !analyse(w->x[0], w->x[2])) {
            trim_all();
            return 0;
        }
    }
    bool ok = true;
    for (uint32_t k = 0; ok && k < constructs.top / C_WORDS; k++) {
        const uint32_t* r = rec(constructs, k, C_WORDS);
        term args = id_list(w, r[C_ARGS], r[C_ARGS_N]);
        term cond = r[C_SEPARATE] ? id_list(w, r[C_COND], r[C_COND_N]) : ATOM_NIL;
        static term info = functor_word(intern_atom("i"), 2);
        eaddr s = w->h;
        cell_at(s) = info;
        cell_at(s + 4) = args;
        cell_at(s + 8) = cond;
        w->h = s + 12;
        ok = unify_terms(struct_arg(term(r[C_TERM]), 2), make_struct(s));
    }
    trim_all();
    return ok;
}

// $norm_arg_order(+Shared, +HeadArgs, -Args): Args is Shared in the order
// that a clause whose head arguments are HeadArgs loads with the fewest
// moves, where it calls the local predicate before any other call: a
// variable of Shared that is the clause's I-th head argument (its first
// place among them) is the I-th argument when Shared has that many, and
// the other variables fill the places left in their order. Shared being
// no list of at most 256 elements, Args is Shared.
int bip_norm_arg_order(worker* w) {
    constexpr uint32_t MAX = 256;
    uint32_t n = 0;
    term l = deref(w->x[0]);
    for (; is_list(l) && n <= MAX; l = deref(list_tail(l))) n++;
    if (l != ATOM_NIL || n > MAX || n == 0) return unify_terms(w->x[2], w->x[0]);
    uint32_t need = 2 * n + HEAP_MARGIN_WORDS;
    if (heap_words_short(w, need) && !try_ensure_heap_space(need, 3)) return 0;
    term shared[MAX], slots[MAX];
    bool used[MAX] = {};
    l = deref(w->x[0]);
    for (uint32_t i = 0; i < n; i++, l = deref(list_tail(l))) {
        shared[i] = deref(list_head(l));
        slots[i] = 0;
    }
    bool placed = false;
    term h = deref(w->x[1]);
    for (uint32_t i = 0; i < n && is_list(h); i++, h = deref(list_tail(h))) {
        term v = deref(list_head(h));
        if (!is_ref(v)) continue;
        bool earlier = false;
        for (term e = deref(w->x[1]); e != h; e = deref(list_tail(e))) earlier |= deref(list_head(e)) == v;
        if (earlier) continue;
        for (uint32_t j = 0; j < n; j++) {
            if (shared[j] == v) {
                slots[i] = v;
                used[j] = true;
                placed = true;
                break;
            }
        }
    }
    if (!placed) return unify_terms(w->x[2], w->x[0]);
    uint32_t k = 0;
    for (uint32_t j = 0; j < n; j++) {
        if (used[j]) continue;
        while (slots[k]) k++;
        slots[k] = shared[j];
    }
    eaddr cells = w->h;
    for (uint32_t i = 0; i < n; i++) {
        cell_at(cells + 8 * i) = slots[i];
        cell_at(cells + 8 * i + 4) = i + 1 < n ? make_list(cells + 8 * (i + 1)) : ATOM_NIL;
    }
    w->h = cells + 8 * n;
    return unify_terms(w->x[2], make_list(cells));
}

const norm_function norm_std_functions[] = {
    {"mod", 2}, {"rem", 2}, {"div", 2}, {"xor", 2}, {"truncate", 1}, {"floor", 1},
    {"ceiling", 1}, {"round", 1}, {"**", 2}, {"float_integer_part", 1},
    {"float_fractional_part", 1}, {"pi", 0}, {"e", 0}, {"sign", 1}, {"^", 2}, {"/", 2},
    {"log", 1}, {"log", 2}, {"atanh", 1}, {"acoth", 1}, {"cot", 1}, {"coth", 1},
    {"atan2", 2}, {"acot2", 2}};
const unsigned norm_std_function_count = std::size(norm_std_functions);

namespace {

bool std_function(term name, unsigned arity) {
    static term atoms[std::size(norm_std_functions)];
    if (!atoms[0])
        for (unsigned i = 0; i < norm_std_function_count; i++) atoms[i] = intern_atom(norm_std_functions[i].name);
    for (unsigned i = 0; i < norm_std_function_count; i++)
        if (atoms[i] == name && norm_std_functions[i].arity == arity) return true;
    return false;
}

// An expression that the normaliser leaves as it is: no function of
// std_function's in it. Deeper than depth, it is not taken for one.
bool plain_expr(term e, unsigned depth) {
    e = deref(e);
    if (is_atom(e)) return !std_function(e, 0);
    if (is_list(e)) return depth > 0 && plain_expr(list_head(e), depth - 1) && plain_expr(list_tail(e), depth - 1);
    if (!is_struct(e)) return true;
    term f = struct_functor(e);
    if (!is_functor(f)) return true;  // a number box
    unsigned n = functor_arity(f);
    if (std_function(functor_name(f), n) || depth == 0) return false;
    for (unsigned i = 1; i <= n; i++)
        if (!plain_expr(struct_arg(e, i), depth - 1)) return false;
    return true;
}

}  // namespace

// $norm_plain_arith(+Goal, -Item): Goal is an arithmetic comparison or is/2
// whose expressions the normaliser keeps as they are, and Item its goal
// item, cmp(Code, A, B) or is(X, E) (norm_inline/3 gives the same).
// Fails for any other goal.
int bip_norm_plain_arith(worker* w) {
    static const term f_is = functor_word(intern_atom("is"), 2);
    static const term f_cmp = functor_word(intern_atom("cmp"), 3);
    static const term compares[6] = {
        functor_word(intern_atom("=:="), 2), functor_word(intern_atom("=\\="), 2),
        functor_word(intern_atom("<"), 2),   functor_word(intern_atom("=<"), 2),
        functor_word(intern_atom(">"), 2),   functor_word(intern_atom(">="), 2)};
    constexpr unsigned DEPTH = 64;
    term g = deref(w->x[0]);
    if (!is_struct(g)) return 0;
    term f = struct_functor(g);
    int code = -1;
    for (int i = 0; i < 6; i++)
        if (compares[i] == f) code = 70 + i;
    if (code < 0 && f != f_is) return 0;
    if (code >= 0 ? !plain_expr(struct_arg(g, 1), DEPTH) || !plain_expr(struct_arg(g, 2), DEPTH)
                  : !plain_expr(struct_arg(g, 2), DEPTH))
        return 0;
    uint32_t need = 4 + HEAP_MARGIN_WORDS;
    if (heap_words_short(w, need) && !try_ensure_heap_space(need, 2)) return 0;
    g = deref(w->x[0]);
    eaddr s = w->h;
    if (code >= 0) {
        cell_at(s) = f_cmp;
        cell_at(s + 4) = make_small(code);
        cell_at(s + 8) = struct_arg(g, 1);
        cell_at(s + 12) = struct_arg(g, 2);
        w->h = s + 16;
    } else {
        cell_at(s) = f_is;
        cell_at(s + 4) = struct_arg(g, 1);
        cell_at(s + 8) = struct_arg(g, 2);
        w->h = s + 12;
    }
    return unify_terms(w->x[1], make_struct(s));
}

namespace {

// The annotation of a clause body (norm_annotate/4 of normalise.pl), in two
// walks of the same shape: one counts the words, the other builds. The
// conjunctions' right spine is followed in a loop; other nesting deeper
// than ANNOTATE_DEPTH is left to the Prolog.
constexpr unsigned ANNOTATE_DEPTH = 1000;

struct annotator {
    term f_semicolon, f_arrow, f_naf, f_call, a_false;
    bool build;   // false: count the words only
    eaddr h;      // the next free word
    uint64_t words;
};

eaddr take(annotator* a, unsigned n) {
    eaddr at = a->h;
    a->words += n;
    if (a->build) a->h += 4 * n;
    return at;
}

void put(annotator* a, eaddr at, term t) {
    if (a->build) cell_at(at) = t;
}

bool annotate(annotator* a, term g, eaddr dest, bool* has, bool* any, unsigned depth);

// '$norm_construct'(Parts, Info, Has, Any) of a construct, Parts of kind f
// with n parts; the parts' destinations follow in the struct's cells.
eaddr construct(annotator* a, eaddr dest, term f, unsigned n, eaddr* parts) {
    eaddr c = take(a, 5);
    eaddr p = take(a, n + 1);
    put(a, dest, make_struct(c));
    put(a, c, f_construct);
    put(a, c + 4, make_struct(p));
    put(a, c + 8, global_ref(c + 8));
    put(a, p, f);
    *parts = p + 4;
    return c;
}

bool annotate_construct(annotator* a, term g, eaddr dest, bool* has, bool* any, unsigned depth) {
    term f = struct_functor(g);
    eaddr parts = 0, c = 0;
    bool h1 = false, a1 = false, h2 = false, a2 = false, h3 = false, a3 = false;
    if (f == a->f_semicolon) {
        term l = deref(struct_arg(g, 1));
        if (is_struct(l) && struct_functor(l) == a->f_arrow) {
            c = construct(a, dest, f_ite, 3, &parts);
            if (!annotate(a, struct_arg(l, 1), parts, &h1, &a1, depth) ||
                !annotate(a, struct_arg(l, 2), parts + 4, &h2, &a2, depth) ||
                !annotate(a, struct_arg(g, 2), parts + 8, &h3, &a3, depth))
                return false;
            *has = h2 || h3;
            *any = a1 || a2 || a3;
        } else {
            c = construct(a, dest, f_or, 2, &parts);
            if (!annotate(a, struct_arg(g, 1), parts, &h1, &a1, depth) ||
                !annotate(a, struct_arg(g, 2), parts + 4, &h2, &a2, depth))
                return false;
            *has = h1 || h2;
            *any = a1 || a2;
        }
    } else if (f == a->f_arrow) {
        c = construct(a, dest, f_if, 2, &parts);
        if (!annotate(a, struct_arg(g, 1), parts, &h1, &a1, depth) ||
            !annotate(a, struct_arg(g, 2), parts + 4, &h2, &a2, depth))
            return false;
        *has = h2;
        *any = a1 || a2;
    } else {
        c = construct(a, dest, f_not, 1, &parts);
        if (!annotate(a, struct_arg(g, 1), parts, &h1, &a1, depth)) return false;
        *has = false;
        *any = a1;
    }
    put(a, c + 12, *has ? a_true : a->a_false);
    put(a, c + 16, *any ? a_true : a->a_false);
    return true;
}

bool annotate(annotator* a, term g, eaddr dest, bool* has, bool* any, unsigned depth) {
    if (++depth > ANNOTATE_DEPTH) return false;
    *has = *any = false;
    for (;;) {
        g = deref(g);
        if (is_local_ref(g)) return false;  // a variable of the local stack: the Prolog's
        if (is_struct(g) && struct_functor(g) == f_comma) {
            eaddr c = take(a, 3);
            put(a, dest, make_struct(c));
            put(a, c, f_comma);
            bool h = false, y = false;
            if (!annotate(a, struct_arg(g, 1), c + 4, &h, &y, depth)) return false;
            *has |= h;
            *any |= y;
            dest = c + 8;
            g = struct_arg(g, 2);
            continue;
        }
        bool h = false, y = false;
        if (g == a_cut) {
            put(a, dest, g);
            h = y = true;
        } else if (is_struct(g) && (struct_functor(g) == a->f_semicolon || struct_functor(g) == a->f_arrow ||
                                    struct_functor(g) == a->f_naf)) {
            if (!annotate_construct(a, g, dest, &h, &y, depth)) return false;
        } else if (is_construct(g)) {
            eaddr c = take(a, 2);
            put(a, dest, make_struct(c));
            put(a, c, a->f_call);
            put(a, c + 4, g);
        } else {
            put(a, dest, g);
        }
        *has |= h;
        *any |= y;
        return true;
    }
}

}  // namespace

// $norm_annotate(+Goal, -Annotated, -HasCut, -AnyCut): norm_annotate/4 of
// boot/compiler/normalise.pl; fails for a goal nested too deeply.
int bip_norm_annotate(worker* w) {
    init_words();
    annotator a;
    a.f_semicolon = functor_word(atom_const(A_SEMICOLON), 2);
    a.f_arrow = functor_word(intern_atom("->"), 2);
    a.f_naf = functor_word(intern_atom("\\+"), 1);
    a.f_call = functor_word(intern_atom("call"), 1);
    a.a_false = intern_atom("false");
    a.build = false;
    a.h = 0;
    a.words = 0;
    bool has = false, any = false;
    if (!annotate(&a, w->x[0], 0, &has, &any, 0)) return 0;
    uint64_t need = a.words + 1 + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 4) return 0;
    if (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 4)) return 0;
    a.build = true;
    eaddr root = w->h;
    a.h = root + 4;
    a.words = 0;
    if (!annotate(&a, w->x[0], root, &has, &any, 0)) return 0;
    w->h = a.h;
    return unify_terms(w->x[1], cell_at(root)) && unify_terms(w->x[2], has ? a_true : a.a_false) &&
           unify_terms(w->x[3], any ? a_true : a.a_false);
}
