// The clause compiler's core (boot/compiler/compiler.pl, whose opening
// gives the conventions of the code): $cv_clause_code/10 chooses the
// instructions of every chunk of a clause whose variables are '$cv'(I)
// and have been classified, and gives the clause's code before its final
// forms (the first call's form, alloc forms, combined pairs), which
// $cv_final_forms/2 gives.
//
// The code is first made as a list of instruction records off the heap;
// its size is then known, the heap is made to hold it, and it is written
// as instruction terms. The heap is made room for before the terms are
// read a second time, so no term word read from the clause is held across
// a collection: when the room needs one, the records are made again.
#include "builtins/compiler_walks.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "engine/atoms.h"
#include "engine/compare.h"
#include "engine/inline_ops.h"
#include "engine/stacks.h"
#include "engine/term_walks.h"
#include "engine/unify.h"

namespace {

// A register number past which a clause cannot go.
constexpr uint32_t MAX_REGISTER = 255;
// Along a last-argument spine at most this many arguments wait in
// registers (compiler.pl: comp_spine_limit/1).
constexpr uint32_t SPINE_LIMIT = 32;
constexpr uint32_t NO_SLOT = 0xffffffff;
// The most permanent variables a frame may hold (compiler.pl:
// comp_max_permanent/1).
constexpr uint32_t MAX_PERMANENT = 526;
// How deep the walks below may nest (subterms that are not last arguments,
// arithmetic operands) on the machine stack; a clause that nests deeper is
// left to the compiler's Prolog form.
constexpr uint32_t MAX_DEPTH = 1000;

enum var_kind : uint32_t { K_TEMP, K_VOID, K_PERM };
enum loc_kind : uint32_t { L_NONE, L_X, L_Y, L_YINIT };

// What the compiler knows of variable I. A field tagged by a stamp is
// valid in the chunk whose number + 1 the stamp holds.
struct var_rec {
    uint32_t kind, slot, first, last, count;
    uint32_t unsafe;             // first made by put_y_variable
    uint32_t loc_stamp, loc, loc_value, local;
    uint32_t touch_stamp;        // listed in the chunk's touched ids
    uint32_t goal_stamp, last_goal;  // the chunk's last goal that reads it
    uint32_t arg_stamp, last_arg;    // a call's last argument that holds it
};

enum operand_kind : uint32_t { O_INT, O_TERM, O_NA, O_USER_NA, O_LOCAL, O_CTX, O_LOAD, O_WORDS };
struct operand {
    uint32_t kind, a, b;
};
// An instruction: its functor (an atom for no operands) and operands.
struct instr {
    term functor;
    uint32_t n;
    operand ops[5];
};
// A load list's element: y(Slot) or yu(Slot).
struct load_op {
    uint32_t unsafe, slot;
};

template <class T>
struct records {
    work_stack ws;
    uint32_t n;
    T* at(uint32_t i) { return reinterpret_cast<T*>(ws.words) + i; }
    bool push(const T& v) {
        if (ws.capacity - ws.top < sizeof(T) / 4 && !work_try_reserve(&ws, uint32_t(sizeof(T) / 4))) return false;
        std::memcpy(at(n), &v, sizeof(T));
        n++;
        ws.top = n * uint32_t(sizeof(T) / 4);
        return true;
    }
    bool resize(uint32_t count) {
        n = 0;
        ws.top = 0;
        if (!work_try_reserve(&ws, count * uint32_t(sizeof(T) / 4))) return false;
        n = count;
        ws.top = count * uint32_t(sizeof(T) / 4);
        return true;
    }
    void clear() { n = ws.top = 0; }
};

records<var_rec> vars;
records<instr> code;
records<load_op> loads;
records<uint32_t> touched, free_regs, pending, walk, sizes, order, first_slots, var_keys, var_ids;
work_stack key_area;

term cv_functor() {
    static term f = functor_word(intern_atom("$cv"), 1);
    return f;
}

#define ATOM(text) ([] { static term a = intern_atom(text); return a; }())
#define FUNCTOR(text, arity) ([] { static term f = functor_word(intern_atom(text), arity); return f; }())

bool is_box(term t) { return is_struct(t) && is_box_header(struct_functor(t)); }
// In raw mode (\$cv_compile/8) the clause's own variables stand for
// themselves; otherwise they are '\$cv'(I).
bool raw_mode = false;
bool is_cv(term t) { return raw_mode ? is_ref(t) : is_struct(t) && struct_functor(t) == cv_functor(); }
bool is_nil(term t) { return t == ATOM_NIL || t == ATOM("[]"); }
bool is_constant(term t) { return is_atom(t) || is_small(t); }
// A compound that stands for no variable and is no number.
bool is_compound_term(term t) { return is_list(t) || (is_struct(t) && !is_box_header(struct_functor(t)) && !is_cv(t)); }
bool is_large(term t) { return is_box(t); }
term arg_of(term t, unsigned i) { return deref(is_list(t) ? cell_at(compound_addr(t) + 4 * (i - 1)) : struct_arg(t, i)); }
unsigned arity_of(term t) { return is_list(t) ? 2 : is_struct(t) ? functor_arity(struct_functor(t)) : 0; }
term name_of(term t) { return is_list(t) ? ATOM(".") : is_struct(t) ? functor_name(struct_functor(t)) : t; }

enum status_code { S_OK, S_REGISTERS, S_DEEP, S_PERMANENT, S_FAIL };

struct compiler {
    uint32_t nvars, nchunks, t0, chunk, goal, next_temp;
    bool env, profiled, phase_y;
    term scope_own;  // the program's own predicates (an AVL tree), 0 for plain
    uint32_t defined[16];
    uint32_t depth;
    int status;
};

compiler cc;

bool fail_with(int s) {
    if (cc.status == S_OK) cc.status = s;
    return false;
}

bool raw_id(term t, uint32_t* id);

// The id of '$cv'(I), or of a variable in raw mode.
bool cv_id(term t, uint32_t* id) {
    if (raw_mode) return raw_id(t, id);
    term i = deref(struct_arg(t, 1));
    if (!is_small(i) || small_value(i) < 0 || uint32_t(small_value(i)) >= cc.nvars) return fail_with(S_FAIL);
    *id = uint32_t(small_value(i));
    return true;
}

// --- Instructions ----------------------------------------------------------

operand op_int(int64_t v) { return {O_INT, uint32_t(int32_t(v)), 0}; }
operand op_term(term t) { return {O_TERM, t, 0}; }

bool emit(term f, std::initializer_list<operand> ops) {
    instr i;
    std::memset(&i, 0, sizeof i);
    i.functor = ops.size() ? functor_word(f, unsigned(ops.size())) : f;
    i.n = uint32_t(ops.size());
    uint32_t k = 0;
    for (const operand& o : ops) i.ops[k++] = o;
    return code.push(i) || fail_with(S_FAIL);
}
bool emit_na(term f, std::initializer_list<operand> pre, term t) {
    instr i;
    std::memset(&i, 0, sizeof i);
    uint32_t k = 0;
    for (const operand& o : pre) i.ops[k++] = o;
    i.ops[k++] = {O_NA, name_of(t), arity_of(t)};
    i.n = k;
    i.functor = functor_word(f, k);
    return code.push(i) || fail_with(S_FAIL);
}

// --- State -----------------------------------------------------------------

var_rec* var(uint32_t id) { return vars.at(id); }

bool deeper() { return ++cc.depth <= MAX_DEPTH || fail_with(S_DEEP); }
void shallower() { cc.depth--; }

void loc_get(uint32_t id, uint32_t* kind, uint32_t* value, uint32_t* local) {
    var_rec* v = var(id);
    if (v->loc_stamp == cc.chunk + 1) {
        *kind = v->loc, *value = v->loc_value, *local = v->local;
    } else if (cc.chunk > 0 && v->kind == K_PERM) {
        *kind = v->first < cc.chunk ? L_Y : L_YINIT, *value = v->slot, *local = 0;
    } else {
        *kind = L_NONE, *value = 0, *local = 0;
    }
}

bool loc_set(uint32_t id, uint32_t kind, uint32_t value, uint32_t local) {
    var_rec* v = var(id);
    v->loc_stamp = cc.chunk + 1, v->loc = kind, v->loc_value = value, v->local = local;
    if (v->touch_stamp != cc.chunk + 1) {
        v->touch_stamp = cc.chunk + 1;
        if (!touched.push(id)) return fail_with(S_FAIL);
    }
    return true;
}

void def(uint32_t r) { cc.defined[r >> 5] |= 1u << (r & 31); }
bool is_defined(uint32_t r) { return (cc.defined[r >> 5] >> (r & 31)) & 1; }

bool new_temp(uint32_t* r) {
    if (free_regs.n > 0) {
        *r = *free_regs.at(--free_regs.n);
        free_regs.ws.top = free_regs.n;
        return true;
    }
    *r = cc.next_temp;
    if (*r > MAX_REGISTER) return fail_with(S_REGISTERS);
    def(*r);
    cc.next_temp++;
    return true;
}
bool free_temp(uint32_t r) { return free_regs.push(r) || fail_with(S_FAIL); }

bool unsafe_here(uint32_t id) { return var(id)->unsafe && var(id)->last == cc.chunk; }

// Whether variable I is read by the current goal or a later one of the
// chunk (in chunk 0 every permanent variable is).
bool is_live(uint32_t id) {
    var_rec* v = var(id);
    return (cc.chunk == 0 && v->kind == K_PERM) || (v->goal_stamp == cc.chunk + 1 && v->last_goal >= cc.goal);
}

// 1 + the highest register of a live variable or of the pending registers.
uint32_t live_count() {
    int64_t m = -1;
    for (uint32_t i = 0; i < touched.n; i++) {
        uint32_t id = *touched.at(i);
        var_rec* v = var(id);
        if (v->loc == L_X && is_live(id) && int64_t(v->loc_value) > m) m = v->loc_value;
    }
    for (uint32_t i = 0; i < pending.n; i++)
        if (int64_t(*pending.at(i)) > m) m = *pending.at(i);
    return uint32_t(m + 1);
}

// The registers below L that hold nothing of this chunk are set to [].
bool pad_missing(uint32_t l) {
    for (uint32_t r = 0; r < l; r++)
        if (!is_defined(r)) {
            def(r);
            if (!emit(ATOM("put_nil"), {op_int(r)})) return false;
        }
    return true;
}

// --- Walks over the clause's terms ------------------------------------------

// Calls f(t) for each subterm t of root that leaf(t) picks, in the order
// they occur, without looking inside a picked one.
template <class Leaf, class F>
bool each_leaf(term root, Leaf leaf, F f) {
    uint32_t base = walk.n;
    if (!walk.push(root)) return fail_with(S_FAIL);
    while (walk.n > base) {
        term t = deref(*walk.at(--walk.n));
        walk.ws.top = walk.n;
        if (leaf(t)) {
            if (!f(t)) return false;
        } else if (is_compound_term(t)) {
            for (unsigned i = arity_of(t); i >= 1; i--)
                if (!walk.push(is_list(t) ? cell_at(compound_addr(t) + 4 * (i - 1)) : struct_arg(t, i)))
                    return fail_with(S_FAIL);
        }
    }
    return true;
}

// Calls f(id) for each '$cv'(I) of root, in the order they occur.
template <class F>
bool each_id(term root, F f) {
    return each_leaf(root, [](term t) { return is_cv(t); }, [&](term t) {
        uint32_t id;
        return cv_id(t, &id) && f(id);
    });
}

// --- Matching ---------------------------------------------------------------

bool get(term t, uint32_t r);

struct queued {
    uint32_t r;
    term t;
};
records<queued> queue_area;

bool unify_var(uint32_t id) {
    uint32_t k, val, local;
    loc_get(id, &k, &val, &local);
    var_rec* v = var(id);
    switch (k) {
    case L_NONE:
        if (v->kind == K_VOID) return emit(ATOM("unify_void"), {op_int(1)});
        if (v->kind == K_PERM && cc.phase_y) {
            uint32_t slot = v->slot;
            return emit(ATOM("unify_y_variable"), {op_int(slot)}) && loc_set(id, L_Y, slot, 0);
        } else {
            uint32_t r;
            return new_temp(&r) && loc_set(id, L_X, r, 0) && emit(ATOM("unify_x_variable"), {op_int(r)});
        }
    case L_YINIT: return emit(ATOM("unify_y_variable_trailed"), {op_int(val)}) && loc_set(id, L_Y, val, 0);
    case L_X: return emit(local ? ATOM("unify_x_local_value") : ATOM("unify_x_value"), {op_int(val)});
    default: return emit(ATOM("unify_y_local_value"), {op_int(val)});
    }
}

// A structure's argument; a compound one goes through a new register and
// the queue (queue_area from qbase on).
bool unify_arg(term a) {
    if (is_cv(a)) {
        uint32_t id;
        return cv_id(a, &id) && unify_var(id);
    }
    if (is_nil(a)) return emit(ATOM("unify_nil"), {});
    if (is_constant(a)) return emit(ATOM("unify_constant"), {op_term(a)});
    if (is_large(a)) return emit(ATOM("unify_large"), {op_term(a)});
    if (!is_compound_term(a)) return fail_with(S_FAIL);
    uint32_t r;
    return new_temp(&r) && emit(ATOM("unify_x_variable"), {op_int(r)}) &&
           (queue_area.push({r, a}) || fail_with(S_FAIL));
}

bool unify_mid(term a) {
    if (is_large(a)) {
        uint32_t r;
        return new_temp(&r) && emit(ATOM("unify_x_variable"), {op_int(r)}) &&
               (queue_area.push({r, a}) || fail_with(S_FAIL));
    }
    return unify_arg(a);
}

uint32_t queued_after(term a, uint32_t k) { return is_compound_term(a) || is_large(a) ? k + 1 : k; }

// The arguments of compound t, followed along its last-argument spine
// while at most SPINE_LIMIT arguments wait in the queue; K counts those
// queued along the spine so far.
bool unify_args(term t, uint32_t k) {
    for (;;) {
        unsigned n = arity_of(t);
        for (unsigned i = 1; i < n; i++) {
            term a = arg_of(t, i);
            if (!unify_mid(a)) return false;
            k = queued_after(a, k);
        }
        term a = arg_of(t, n);
        if (is_cv(a) || !is_compound_term(a) || k >= SPINE_LIMIT) return unify_arg(a);
        if (!(is_list(a) ? emit(ATOM("unify_list"), {}) : emit_na(ATOM("unify_structure"), {}, a))) return false;
        t = a;
    }
}

// The queued matches from qbase on, each register free once read, but
// the last, which is taken off the queue and left to the caller (*last,
// false when the queue is empty).
bool run_queue(uint32_t qbase, queued* last, bool* has_last) {
    uint32_t end = queue_area.n;
    *has_last = end > qbase;
    for (uint32_t i = qbase; i + 1 < end; i++) {
        queued q = *queue_area.at(i);
        if (!free_temp(q.r) || !deeper()) return false;
        bool ok = get(q.t, q.r);
        shallower();
        if (!ok) return false;
    }
    if (*has_last) *last = *queue_area.at(end - 1);
    queue_area.n = qbase;
    queue_area.ws.top = qbase * uint32_t(sizeof(queued) / 4);
    return !*has_last || free_temp(last->r);
}

bool get_var(uint32_t id, uint32_t r) {
    uint32_t k, val, local;
    loc_get(id, &k, &val, &local);
    var_rec* v = var(id);
    switch (k) {
    case L_NONE:
        if (v->kind == K_PERM && cc.phase_y) {
            uint32_t slot = v->slot;
            return emit(ATOM("get_y_variable"), {op_int(r), op_int(slot)}) && loc_set(id, L_Y, slot, 0);
        }
        return loc_set(id, L_X, r, 1);
    case L_YINIT:
        return emit(ATOM("get_y_variable_trailed"), {op_int(r), op_int(val)}) && loc_set(id, L_Y, val, 0);
    case L_X: return val == r || emit(ATOM("get_x_value"), {op_int(val), op_int(r)});
    default: return emit(ATOM("get_y_value"), {op_int(r), op_int(val)});
    }
}

// Unify t with the term in register r; the last queued match of a
// compound goes on in the same loop.
bool get(term t, uint32_t r) {
    for (;;) {
        if (is_cv(t)) {
            uint32_t id;
            return cv_id(t, &id) && get_var(id, r);
        }
        if (is_nil(t)) return emit(ATOM("get_nil"), {op_int(r)});
        if (is_constant(t)) return emit(ATOM("get_constant"), {op_int(r), op_term(t)});
        if (is_large(t)) return emit(ATOM("get_large"), {op_int(r), op_term(t)});
        if (!is_compound_term(t)) return fail_with(S_FAIL);
        uint32_t qbase = queue_area.n;
        bool ok = is_list(t) ? emit(ATOM("get_list"), {op_int(r)}) : emit_na(ATOM("get_structure"), {op_int(r)}, t);
        queued last;
        bool has_last;
        if (!ok || !unify_args(t, 0) || !run_queue(qbase, &last, &has_last)) return false;
        if (!has_last) return true;
        t = last.t, r = last.r;
    }
}

// The first argument's unify run, followed along its last-argument spine
// for at most 256 words (compiler.pl: comp_unify_first_args).
bool unify_first_args(term t, uint32_t w, uint32_t k) {
    for (;;) {
        unsigned n = arity_of(t);
        for (unsigned i = 1; i < n; i++) {
            term a = arg_of(t, i);
            if (!unify_mid(a)) return false;
            k = queued_after(a, k);
        }
        term a = arg_of(t, n);
        if (!(is_compound_term(a) && w < 256 && k < SPINE_LIMIT)) return unify_arg(a);
        if (is_list(a)) {
            if (!emit(ATOM("unify_list"), {})) return false;
            w += 2;
        } else {
            if (!emit_na(ATOM("unify_structure"), {}, a)) return false;
            w += arity_of(a) + 1;
        }
        t = a;
    }
}

bool get_first(term t) {
    if (is_cv(t)) return get(t, 0);
    if (is_nil(t)) return emit(ATOM("get_nil_x0"), {});
    if (is_constant(t)) return emit(ATOM("get_constant_x0"), {op_term(t)});
    if (is_large(t)) return emit(ATOM("get_large_x0"), {op_term(t)});
    if (!is_compound_term(t)) return fail_with(S_FAIL);
    uint32_t qbase = queue_area.n;
    bool ok = is_list(t) ? emit(ATOM("get_list_x0"), {}) && unify_first_args(t, 2, 0)
                         : emit_na(ATOM("get_structure_x0"), {}, t) && unify_first_args(t, arity_of(t) + 1, 0);
    queued last;
    bool has_last;
    if (!ok || !run_queue(qbase, &last, &has_last)) return false;
    return !has_last || get(last.t, last.r);
}

// --- Building ---------------------------------------------------------------

bool put(term t, uint32_t r);

struct built {
    term t;
    uint32_t r;
};
records<built> built_area;

// The compound (and large) arguments that are not last along t's spine,
// innermost first, from sbase on in order; past the spine's limit the
// rest of the spine is one more, *cut (else 0).
bool spine(term t, uint32_t sbase, term* cut) {
    *cut = 0;
    for (;;) {
        unsigned n = arity_of(t);
        uint32_t from = order.n;
        for (unsigned i = 1; i < n; i++) {
            term a = arg_of(t, i);
            if ((is_compound_term(a) || is_large(a)) && !order.push(a)) return fail_with(S_FAIL);
        }
        // Each one goes before those already found: reverse the new ones
        // and put them in front.
        uint32_t added = order.n - from;
        for (uint32_t i = 0; i < added / 2; i++) {
            uint32_t x = *order.at(from + i);
            *order.at(from + i) = *order.at(order.n - 1 - i);
            *order.at(order.n - 1 - i) = x;
        }
        if (added > 0 && from > sbase) {
            // rotate [sbase, from) after the new ones
            for (uint32_t i = 0; i < added; i++) {
                uint32_t x = *order.at(from + i);
                for (uint32_t j = from + i; j > sbase + i; j--) *order.at(j) = *order.at(j - 1);
                *order.at(sbase + i) = x;
            }
        }
        term last = arg_of(t, n);
        if (!is_compound_term(last)) return true;
        if (order.n - sbase >= SPINE_LIMIT) {
            if (!order.push(0)) return fail_with(S_FAIL);
            for (uint32_t j = order.n - 1; j > sbase; j--) *order.at(j) = *order.at(j - 1);
            *order.at(sbase) = last;
            *cut = last;
            return true;
        }
        t = last;
    }
}

bool put_fresh(term t, uint32_t* r);

// The subterms of spine (order from sbase) built into registers, their
// pairs in built_area from bbase on.
bool prebuild(uint32_t sbase, uint32_t send) {
    for (uint32_t i = sbase; i < send; i++) {
        term s = *order.at(i);
        uint32_t r;
        if (is_compound_term(s)) {
            if (!deeper()) return false;
            bool ok = put_fresh(s, &r);
            shallower();
            if (!ok) return false;
        } else if (!new_temp(&r) || !put(s, r)) {
            return false;
        }
        if (!built_area.push({s, r})) return fail_with(S_FAIL);
    }
    return true;
}

bool build_args(term t, uint32_t bbase, uint32_t bend, term cut) {
    for (;;) {
        unsigned n = arity_of(t);
        for (unsigned i = 1; i <= n; i++) {
            term a = arg_of(t, i);
            if (i == n && is_compound_term(a) && a != cut) {
                if (!(is_list(a) ? emit(ATOM("unify_list"), {}) : emit_na(ATOM("unify_structure"), {}, a)))
                    return false;
                t = a;
                break;
            }
            if (is_compound_term(a) || is_large(a)) {
                bool found = false;
                for (uint32_t j = bbase; j < bend && !found; j++)
                    if (compare_terms(built_area.at(j)->t, a) == 0) {
                        found = true;
                        if (!emit(ATOM("unify_x_value"), {op_int(built_area.at(j)->r)})) return false;
                    }
                if (found) {
                    if (i == n) return true;
                    continue;
                }
            }
            uint32_t qbase = queue_area.n;
            if (!unify_arg(a)) return false;
            if (queue_area.n != qbase) return fail_with(S_FAIL);
            if (i == n) return true;
        }
    }
}

// t built into register r, its pending subterms first (a new temporary
// for r when fresh).
bool put_compound(term t, uint32_t* r, bool fresh) {
    uint32_t sbase = order.n;
    term cut;
    if (!spine(t, sbase, &cut)) return false;
    uint32_t send = order.n;
    uint32_t bbase = built_area.n;
    if (!prebuild(sbase, send)) return false;
    uint32_t bend = built_area.n;
    if (fresh && !new_temp(r)) return false;
    if (!(is_list(t) ? emit(ATOM("put_list"), {op_int(*r)}) : emit_na(ATOM("put_structure"), {op_int(*r)}, t)))
        return false;
    if (!build_args(t, bbase, bend, cut)) return false;
    for (uint32_t j = bbase; j < bend; j++)
        if (!free_temp(built_area.at(j)->r)) return false;
    def(*r);
    built_area.n = bbase;
    built_area.ws.top = bbase * uint32_t(sizeof(built) / 4);
    order.n = sbase;
    order.ws.top = sbase;
    return true;
}

bool put_fresh(term t, uint32_t* r) { return put_compound(t, r, true); }

bool put_var(uint32_t id, uint32_t r) {
    uint32_t k, val, local;
    loc_get(id, &k, &val, &local);
    var_rec* v = var(id);
    switch (k) {
    case L_NONE:
        if (v->kind == K_PERM && cc.phase_y) {
            uint32_t slot = v->slot;
            if (!emit(ATOM("put_y_variable"), {op_int(r), op_int(slot)}) || !loc_set(id, L_Y, slot, 0)) return false;
            var(id)->unsafe = 1;
            return true;
        }
        return emit(ATOM("put_x_void"), {op_int(r)}) && loc_set(id, L_X, r, 0);
    case L_YINIT:
        if (!emit(ATOM("put_y_variable"), {op_int(r), op_int(val)}) || !loc_set(id, L_Y, val, 0)) return false;
        var(id)->unsafe = 1;
        return true;
    case L_X: return val == r || emit(ATOM("put_x_value"), {op_int(val), op_int(r)});
    default:
        return emit(unsafe_here(id) ? ATOM("put_unsafe_value") : ATOM("put_y_value"), {op_int(r), op_int(val)});
    }
}

// Build t into register r.
bool put(term t, uint32_t r) {
    if (is_cv(t)) {
        uint32_t id;
        if (!cv_id(t, &id) || !put_var(id, r)) return false;
    } else if (is_nil(t)) {
        if (!emit(ATOM("put_nil"), {op_int(r)})) return false;
    } else if (is_constant(t)) {
        if (!emit(ATOM("put_constant"), {op_int(r), op_term(t)})) return false;
    } else if (is_large(t)) {
        if (!emit(ATOM("put_large"), {op_int(r), op_term(t)})) return false;
    } else if (is_compound_term(t)) {
        return put_compound(t, &r, false);
    } else {
        return fail_with(S_FAIL);
    }
    def(r);
    return true;
}

// A term in some register: a variable's own, or a new temporary.
bool reg(term t, uint32_t* r) {
    if (is_cv(t)) {
        uint32_t id, k, val, local;
        if (!cv_id(t, &id)) return false;
        loc_get(id, &k, &val, &local);
        if (k == L_X) {
            *r = val;
            return true;
        }
    }
    return new_temp(r) && put(t, *r);
}

// --- Arithmetic ---------------------------------------------------------------

// The integer-operand forms of Name/2 and the compiler's own functions
// (compiler.pl: comp_int_form/2, comp_own_function/3).
struct named_code {
    const char* name;
    unsigned arity, code;
};
const named_code int_forms[] = {
    {"+", 2, 53}, {"-", 2, 54}, {"*", 2, 55}, {"//", 2, 56}, {"mod", 2, 57}, {"#", 2, 58}, {"/\\", 2, 59},
    {"\\/", 2, 60}, {"<<", 2, 61}, {">>", 2, 62}, {"min", 2, 63}, {"max", 2, 64}, {"$floor_mod", 2, 65},
};
const named_code own_functions[] = {{"$std_div", 2, 66}};

int code_in(const named_code* table, size_t n, term name, unsigned arity) {
    for (size_t i = 0; i < n; i++)
        if (table[i].arity == arity && intern_atom(table[i].name) == name) return int(table[i].code);
    return -1;
}

int evaluable_code(term name, unsigned arity) {
    const atom_record* rec = atom_rec(name);
    for (const inline_name& e : evaluable_names)
        if (inline_name_arity(e) == arity && std::strlen(e.name) == rec->length &&
            std::memcmp(e.name, rec->text, rec->length) == 0)
            return int(inline_name_code(e));
    return code_in(own_functions, sizeof own_functions / sizeof *own_functions, name, arity);
}

// An arithmetic instruction into a new temporary, with its heap request
// (the words are filled in when the chunk is complete).
bool arith(term name, std::initializer_list<operand> ops, uint32_t* r) {
    if (!new_temp(r)) return false;
    uint32_t l = live_count();
    if (!pad_missing(l)) return false;
    instr i;
    std::memset(&i, 0, sizeof i);
    uint32_t k = 0;
    i.ops[k++] = op_int(*r);
    for (const operand& o : ops) i.ops[k++] = o;
    i.ops[k++] = {O_CTX, 0, l};
    i.n = k;
    i.functor = functor_word(name, k);
    return code.push(i) || fail_with(S_FAIL);
}

bool eval(term e, uint32_t* r);

bool eval_arg(term a, uint32_t* r) {
    if (is_cv(a) || is_small(a) || is_large(a)) return reg(a, r);
    if (!deeper()) return false;
    bool ok = eval(a, r);
    shallower();
    return ok;
}

bool pop_pending(uint32_t n) {
    pending.n -= n;
    pending.ws.top = pending.n;
    return true;
}

// R := the value of e, through the inline operations; the registers
// pending hold operands still to be read.
bool eval(term e, uint32_t* r) {
    uint32_t ra, rb;
    if (is_cv(e)) return reg(e, &ra) && arith(ATOM("arith_one_arg"), {op_int(ra), op_int(1)}, r);
    if (is_small(e) || is_large(e)) return reg(e, r);
    if (is_compound_term(e) && arity_of(e) == 2 && is_small(arg_of(e, 2))) {
        int code = code_in(int_forms, sizeof int_forms / sizeof *int_forms, name_of(e), 2);
        if (code >= 0) {
            term b = arg_of(e, 2);
            return eval_arg(arg_of(e, 1), &ra) && arith(ATOM("arith_x_int"), {op_int(ra), op_term(b), op_int(code)}, r);
        }
    }
    if (is_atom(e) || is_compound_term(e)) {
        int code = evaluable_code(name_of(e), arity_of(e));
        if (code >= 0) {
            unsigned n = arity_of(e);
            if (n == 0) return arith(ATOM("arith_no_arg"), {op_int(code)}, r);
            if (!eval_arg(arg_of(e, 1), &ra)) return false;
            if (n == 1) return arith(ATOM("arith_one_arg"), {op_int(ra), op_int(code)}, r);
            if (n != 2) return fail_with(S_FAIL);
            if (!pending.push(ra)) return fail_with(S_FAIL);
            bool ok = eval_arg(arg_of(e, 2), &rb);
            pop_pending(1);
            return ok && arith(ATOM("arith_two_args"), {op_int(ra), op_int(rb), op_int(code)}, r);
        }
    }
    return reg(e, &ra) && arith(ATOM("arith_one_arg"), {op_int(ra), op_int(1)}, r);
}

// A comparison's operand: variables and numbers as they are.
bool operand_reg(term a, uint32_t* r) {
    if (is_cv(a) || is_small(a) || is_large(a)) return reg(a, r);
    return eval(a, r);
}

// --- Calls ------------------------------------------------------------------

bool is_control_goal(term g) {
    if (!is_struct(g)) return false;
    term f = struct_functor(g);
    return f == FUNCTOR(",", 2) || f == FUNCTOR(";", 2) || f == FUNCTOR("->", 2) || f == FUNCTOR("\\+", 1) ||
           f == FUNCTOR(":", 2);
}

// The callee of goal g: its arguments (*args, a term whose arguments
// they are, or the goal itself when *whole), the extra module argument,
// and its target as an operand.
struct call_target {
    bool by_functor;
    term holder;     // the term whose arguments are the call's, or the one argument
    bool single;     // the one argument is holder itself
    term module;     // the extra last argument of a call by functor, else 0
    unsigned nargs;
    operand target;
};

// Standard order of the key N/A against the term k.
int compare_key(term name, unsigned arity, term k) {
    key_area.top = 0;
    if (!work_try_reserve(&key_area, 3)) return 0;
    key_area.words[0] = FUNCTOR("/", 2);
    key_area.words[1] = name;
    key_area.words[2] = make_small(int32_t(arity));
    return compare_terms(make_struct(space_addr(key_area.words)), k);
}

bool own_predicate(term name, unsigned arity) {
    term t = deref(cc.scope_own);
    while (is_struct(t) && struct_functor(t) == FUNCTOR("t", 5)) {
        int c = compare_key(name, arity, deref(struct_arg(t, 1)));
        if (c == 0) return true;
        t = deref(struct_arg(t, c < 0 ? 4 : 5));
    }
    return false;
}

bool target_of(term g, call_target* c) {
    c->by_functor = false, c->single = false, c->module = 0;
    if (is_struct(g) && struct_functor(g) == FUNCTOR(":", 2)) {
        term m = deref(struct_arg(g, 1)), h = deref(struct_arg(g, 2));
        if (is_atom(m) && is_compound_term(h) && !is_control_goal(h)) {
            c->by_functor = true, c->holder = h, c->module = m, c->nargs = arity_of(h) + 1;
            c->target = {O_NA, name_of(h), arity_of(h)};
            return true;
        }
        c->single = true, c->holder = g, c->nargs = 1, c->target = {O_NA, ATOM("call"), 1};
        return true;
    }
    if ((!is_atom(g) && !is_compound_term(g)) || is_cv(g)) {
        c->single = true, c->holder = g, c->nargs = 1, c->target = {O_NA, ATOM("call"), 1};
        return true;
    }
    if (is_struct(g) && struct_functor(g) == FUNCTOR("$local", 2)) {
        term k = deref(struct_arg(g, 1)), l = deref(struct_arg(g, 2));
        unsigned n = 0;
        term t = l;
        for (; is_list(t) && n < 256; t = deref(list_tail(t))) n++;
        if (t != ATOM_NIL || !is_small(k)) return fail_with(S_FAIL);
        c->holder = l, c->nargs = n, c->target = {O_LOCAL, k, n};
        return true;
    }
    c->holder = g, c->nargs = arity_of(g);
    c->target = {O_NA, name_of(g), arity_of(g)};
    return true;
}

// The callee, a program's own predicate named as module user's.
bool call_target_of(term g, call_target* c) {
    if (!target_of(g, c)) return false;
    if (cc.scope_own && !c->by_functor && c->target.kind == O_NA && own_predicate(c->target.a, c->target.b))
        c->target.kind = O_USER_NA;
    return true;
}

// Argument i (from 0) of the call.
term call_arg(const call_target& c, unsigned i) {
    if (c.single) return c.holder;
    if (c.module && i == c.nargs - 1) return c.module;
    if (c.target.kind == O_LOCAL) {
        term l = c.holder;
        for (unsigned k = 0; k < i; k++) l = deref(list_tail(l));
        return deref(list_head(l));
    }
    return arg_of(c.holder, i + 1);
}

bool put_args(const call_target& c, unsigned from) {
    if (c.target.kind == O_LOCAL) {
        term l = c.holder;
        for (unsigned k = 0; k < from; k++) l = deref(list_tail(l));
        for (unsigned i = from; i < c.nargs; i++, l = deref(list_tail(l)))
            if (!put(deref(list_head(l)), i)) return false;
        return true;
    }
    for (unsigned i = from; i < c.nargs; i++)
        if (!put(call_arg(c, i), i)) return false;
    return true;
}

// A variable in register R that argument R or a later one still reads
// is first copied to a new temporary (the arguments are written in order).
bool move_conflicts(const call_target& c) {
    // The last argument that holds each variable.
    for (unsigned i = 0; i < c.nargs; i++) {
        bool ok = each_id(call_arg(c, i), [&](uint32_t id) {
            var(id)->arg_stamp = cc.chunk + 1;
            var(id)->last_arg = i;
            return true;
        });
        if (!ok) return false;
    }
    for (unsigned r = 0; r < c.nargs; r++) {
        term ar = call_arg(c, r);
        uint32_t own = NO_SLOT;
        if (is_cv(ar) && !cv_id(ar, &own)) return false;
        bool has = false, self = false, used = false;
        for (uint32_t i = 0; i < touched.n; i++) {
            uint32_t id = *touched.at(i);
            var_rec* v = var(id);
            if (v->loc_stamp != cc.chunk + 1 || v->loc != L_X || v->loc_value != r) continue;
            has = true;
            if (id == own) self = true;
            if (v->arg_stamp == cc.chunk + 1 && v->last_arg >= r) used = true;
        }
        if (has && !self && used) {
            uint32_t t;
            if (!new_temp(&t)) return false;
            for (uint32_t i = 0; i < touched.n; i++) {
                var_rec* v = var(*touched.at(i));
                if (v->loc_stamp == cc.chunk + 1 && v->loc == L_X && v->loc_value == r) v->loc_value = t;
            }
            if (!emit(ATOM("put_x_value"), {op_int(r), op_int(t)})) return false;
        }
    }
    // Stamps of the arguments are for this call only.
    for (unsigned i = 0; i < c.nargs; i++)
        if (!each_id(call_arg(c, i), [&](uint32_t id) { var(id)->arg_stamp = 0; return true; })) return false;
    return true;
}

bool call_ins(const char* pred_name, const char* functor_name, const call_target& c,
              std::initializer_list<operand> pre, std::initializer_list<operand> post) {
    instr i;
    std::memset(&i, 0, sizeof i);
    uint32_t k = 0;
    for (const operand& o : pre) i.ops[k++] = o;
    i.ops[k++] = c.target;
    for (const operand& o : post) i.ops[k++] = o;
    i.n = k;
    i.functor = functor_word(intern_atom(c.by_functor ? functor_name : pred_name), k);
    return code.push(i) || fail_with(S_FAIL);
}

bool save_perms();

bool compile_call(term g) {
    call_target c;
    if (!call_target_of(g, &c)) return false;
    if (!cc.env) {
        return move_conflicts(c) && put_args(c, 0) && call_ins("execute", "execute_by_functor", c, {}, {});
    }
    if (cc.chunk == 0) {
        if (!save_perms()) return false;
        cc.phase_y = true;
        if (!move_conflicts(c) || !put_args(c, 0)) return false;
        return call_ins("$first_call", "$first_call", c, {op_term(c.by_functor ? ATOM("functor") : ATOM("pred"))},
                        {op_int(*sizes.at(0))});
    }
    // The leading arguments that are permanent variables in their slots.
    uint32_t lbase = loads.n, nl = 0;
    for (; nl < c.nargs; nl++) {
        term a = call_arg(c, nl);
        if (!is_cv(a)) break;
        uint32_t id, k, val, local;
        if (!cv_id(a, &id)) return false;
        loc_get(id, &k, &val, &local);
        if (k != L_Y) break;
        if (!loads.push({unsafe_here(id) ? 1u : 0u, val})) return fail_with(S_FAIL);
    }
    if (!put_args(c, nl)) return false;
    operand load = {O_LOAD, lbase, nl};
    if (cc.chunk == cc.nchunks - 1) return call_ins("dealloc_execute", "dealloc_execute_by_functor", c, {load}, {});
    return call_ins("call", "call_by_functor", c, {load}, {op_int(*sizes.at(cc.chunk))});
}

// Chunk 0's permanent variables go from their registers to their slots,
// in the order of their ids.
bool save_perms() {
    for (uint32_t id = 0; id < cc.nvars; id++) {
        var_rec* v = var(id);
        if (v->kind != K_PERM || v->loc_stamp != cc.chunk + 1 || v->loc != L_X) continue;
        uint32_t r = v->loc_value, slot = v->slot;
        if (!emit(ATOM("get_y_variable"), {op_int(r), op_int(slot)}) || !loc_set(id, L_Y, slot, 0)) return false;
    }
    return true;
}

// --- Goals ------------------------------------------------------------------

bool is_new_var(term t) {
    if (!is_cv(t)) return false;
    uint32_t id, k, val, local;
    if (!cv_id(t, &id)) return false;
    loc_get(id, &k, &val, &local);
    return k == L_NONE || k == L_YINIT;
}

bool compile_unify(term a, term b) {
    uint32_t r;
    if (is_new_var(a)) return new_temp(&r) && put(b, r) && get(a, r);
    if (cc.status != S_OK) return false;
    if (is_new_var(b)) return new_temp(&r) && put(a, r) && get(b, r);
    if (cc.status != S_OK) return false;
    if (!is_cv(a) && is_cv(b)) std::swap(a, b);
    return reg(a, &r) && get(b, r);
}

bool compile_goal(term g) {
    if (is_struct(g)) {
        term f = struct_functor(g);
        if (f == FUNCTOR("call", 1)) return compile_call(deref(struct_arg(g, 1)));
        if (f == FUNCTOR("unify", 2)) return compile_unify(deref(struct_arg(g, 1)), deref(struct_arg(g, 2)));
        if (f == FUNCTOR("is", 2)) {
            uint32_t r;
            return eval(deref(struct_arg(g, 2)), &r) && get(deref(struct_arg(g, 1)), r);
        }
        if (f == FUNCTOR("cmp", 3)) {
            uint32_t ra, rb;
            if (!operand_reg(deref(struct_arg(g, 2)), &ra) || !pending.push(ra)) return fail_with(S_FAIL);
            bool ok = operand_reg(deref(struct_arg(g, 3)), &rb);
            pop_pending(1);
            return ok && emit(ATOM("inline_call"), {op_int(ra), op_int(rb), op_int(ra), op_term(deref(struct_arg(g, 1)))});
        }
        if (f == FUNCTOR("test", 2)) {
            uint32_t rs[3], n = 0;
            term l = deref(struct_arg(g, 2));
            for (; is_list(l) && n < 3; l = deref(list_tail(l)))
                if (!reg(deref(list_head(l)), &rs[n++])) return false;
            if (l != ATOM_NIL || n == 0) return fail_with(S_FAIL);
            uint32_t p = rs[0], q = n > 1 ? rs[1] : p, r = n > 2 ? rs[2] : q;
            return emit(ATOM("inline_call"), {op_int(p), op_int(q), op_int(r), op_term(deref(struct_arg(g, 1)))});
        }
        if (f == FUNCTOR("cut_to", 1)) {
            term t = deref(struct_arg(g, 1));
            uint32_t id, k, val, local;
            if (!is_cv(t) || !cv_id(t, &id)) return fail_with(S_FAIL);
            loc_get(id, &k, &val, &local);
            if (k == L_X) return emit(ATOM("cut_x"), {op_int(val)});
            if (k == L_Y) return emit(ATOM("cut_y"), {op_int(val)});
            return fail_with(S_FAIL);
        }
        if (f == FUNCTOR("level", 1)) {
            term t = deref(struct_arg(g, 1));
            uint32_t id, r;
            if (!is_cv(t) || !cv_id(t, &id)) return fail_with(S_FAIL);
            return new_temp(&r) && loc_set(id, L_X, r, 0) && emit(ATOM("get_choice_x"), {op_int(r)});
        }
        return fail_with(S_FAIL);
    }
    if (g == ATOM("cut")) return emit(ATOM("cut"), {});
    if (g == ATOM("wake")) {
        uint32_t l = live_count();
        return pad_missing(l) && emit(ATOM("heap_check"), {{O_WORDS, 0, 0}, op_int(l)});
    }
    return fail_with(S_FAIL);
}

// --- Heap requests ----------------------------------------------------------

uint32_t box_words(term t) { return box_bytes(struct_functor(t)) / 4 + 1; }

// Global-stack words an instruction may push (instructions.pl:
// ins_heap_words/2).
uint64_t heap_words(const instr& i) {
    term f = i.functor;
    if (f == FUNCTOR("put_x_void", 1) || f == FUNCTOR("put_unsafe_value", 2) || f == FUNCTOR("put_structure", 2) ||
        f == FUNCTOR("get_structure", 2) || f == FUNCTOR("get_structure_x0", 1) ||
        f == FUNCTOR("unify_x_variable", 1) || f == FUNCTOR("unify_x_value", 1) ||
        f == FUNCTOR("unify_x_local_value", 1) || f == FUNCTOR("unify_y_variable", 1) ||
        f == FUNCTOR("unify_y_variable_trailed", 1) || f == FUNCTOR("unify_y_local_value", 1) ||
        f == FUNCTOR("unify_constant", 1) || f == ATOM("unify_nil") || f == ATOM("unify_list"))
        return 1;
    if (f == FUNCTOR("unify_structure", 1)) return 2;
    if (f == FUNCTOR("unify_void", 1)) return i.ops[0].a;
    if (f == FUNCTOR("put_large", 2) || f == FUNCTOR("get_large", 2)) return box_words(i.ops[1].a);
    if (f == FUNCTOR("get_large_x0", 1)) return box_words(i.ops[0].a);
    if (f == FUNCTOR("unify_large", 1)) return box_words(i.ops[0].a) + 1;
    for (uint32_t k = 0; k < i.n; k++)
        if (i.ops[k].kind == O_LOAD) {
            uint64_t w = 0;
            for (uint32_t j = 0; j < i.ops[k].b; j++) w += loads.at(i.ops[k].a + j)->unsafe;
            return w;
        }
    return 0;
}

// Each heap request of the chunk's code (from start) asks for the words the
// rest of the chunk pushes; the words of all of it.
uint64_t fill_requests(uint32_t start) {
    uint64_t w = 0;
    for (uint32_t k = code.n; k-- > start;) {
        instr* i = code.at(k);
        if (i->n > 0 && i->ops[i->n - 1].kind == O_CTX) {
            i->ops[i->n - 1].a = uint32_t(w);
        } else if (i->n == 2 && i->ops[0].kind == O_WORDS) {
            i->ops[0].a = uint32_t(w);
        } else {
            w += heap_words(*i);
        }
        if (w > uint64_t(SMALL_MAX)) fail_with(S_FAIL);
    }
    return w;
}

bool insert_at(uint32_t pos, const instr& i) {
    if (!code.push(i)) return fail_with(S_FAIL);
    for (uint32_t k = code.n - 1; k > pos; k--) std::memcpy(code.at(k), code.at(k - 1), sizeof(instr));
    std::memcpy(code.at(pos), &i, sizeof(instr));
    return true;
}

instr heap_check(uint64_t words, uint32_t live) {
    instr i;
    std::memset(&i, 0, sizeof i);
    i.functor = FUNCTOR("heap_check", 2);
    i.n = 2;
    i.ops[0] = op_int(int64_t(words));
    i.ops[1] = op_int(live);
    return i;
}

bool is_first_arg_ins(const instr& i) {
    return i.functor == FUNCTOR("get_structure_x0", 1) || i.functor == ATOM("get_list_x0") ||
           i.functor == FUNCTOR("get_constant_x0", 1) || i.functor == ATOM("get_nil_x0");
}

bool is_unify_ins(const instr& i) {
    const atom_record* rec = atom_rec(functor_name(i.functor));
    return rec->length >= 6 && std::memcmp(rec->text, "unify_", 6) == 0;
}

// A chunk that may push more than 256 words starts with a heap check (in
// chunk 0 after the first argument's instructions, the registers they
// fill kept).
bool chunk_heap(uint32_t start, uint32_t arity) {
    uint64_t w = fill_requests(start);
    if (cc.status != S_OK) return false;
    if (w <= 256) return true;
    if (cc.chunk > 0) return insert_at(start, heap_check(w, 0));
    if (start >= code.n || !is_first_arg_ins(*code.at(start))) return insert_at(start, heap_check(w, arity));
    uint32_t end = start + 1;
    while (end < code.n && is_unify_ins(*code.at(end))) end++;
    uint64_t rest = 0;
    for (uint32_t k = end; k < code.n; k++) rest += heap_words(*code.at(k));
    // The registers the run writes, which the check keeps with the
    // arguments; those below that the run does not write are set to [].
    int64_t m = -1;
    uint32_t run_regs[16];
    std::memset(run_regs, 0, sizeof run_regs);
    for (uint32_t r = 0; r < arity; r++) run_regs[r >> 5] |= 1u << (r & 31);
    for (uint32_t k = start; k < end; k++) {
        instr* i = code.at(k);
        if (i->functor == FUNCTOR("unify_x_variable", 1)) {
            uint32_t r = i->ops[0].a;
            run_regs[r >> 5] |= 1u << (r & 31);
            if (int64_t(r) > m) m = r;
        }
    }
    uint32_t l = uint32_t(std::max<int64_t>(arity, m + 1));
    uint32_t pos = end;
    for (uint32_t r = 0; r < l; r++)
        if (!((run_regs[r >> 5] >> (r & 31)) & 1)) {
            instr p;
            std::memset(&p, 0, sizeof p);
            p.functor = FUNCTOR("put_nil", 1);
            p.n = 1;
            p.ops[0] = op_int(r);
            if (!insert_at(pos++, p)) return false;
        }
    return insert_at(pos, heap_check(rest, l));
}

// --- Chunks -----------------------------------------------------------------

bool compile_chunk(term goals, term args, uint32_t arity) {
    uint32_t start = code.n;
    touched.clear();
    free_regs.clear();
    std::memset(cc.defined, 0, sizeof cc.defined);
    cc.next_temp = cc.t0;
    // The last goal of the chunk that reads each variable.
    uint32_t g = 0;
    term last_goal = 0;
    for (term l = goals; is_list(l); l = deref(list_tail(l)), g++) {
        last_goal = deref(list_head(l));
        bool ok = each_id(last_goal, [&](uint32_t id) {
            var(id)->goal_stamp = cc.chunk + 1;
            var(id)->last_goal = g;
            return true;
        });
        if (!ok) return false;
    }
    if (cc.chunk == 0) {
        cc.phase_y = false;
        for (uint32_t r = 0; r < arity; r++) def(r);
        uint32_t i = 0;
        for (term l = args; is_list(l); l = deref(list_tail(l)), i++)
            if (!(i == 0 ? get_first(deref(list_head(l))) : get(deref(list_head(l)), i))) return false;
        if (cc.profiled && !emit(ATOM("count_entry"), {op_term(ATOM("counters"))})) return false;
    } else {
        cc.phase_y = true;
    }
    cc.goal = 0;
    for (term l = goals; is_list(l); l = deref(list_tail(l)), cc.goal++)
        if (!compile_goal(deref(list_head(l)))) return false;
    if (!(last_goal && is_struct(last_goal) && struct_functor(last_goal) == FUNCTOR("call", 1)) &&
        !emit(ATOM("proceed"), {}))
        return false;
    return chunk_heap(start, arity);
}

void clear_all() {
    vars.clear(), code.clear(), loads.clear(), touched.clear(), free_regs.clear(), pending.clear(), walk.clear(),
        sizes.clear(), order.clear(), queue_area.clear(), built_area.clear(), first_slots.clear(), var_keys.clear(),
        var_ids.clear();
}

void trim_all() {
    clear_all();
    work_trim(&vars.ws), work_trim(&code.ws), work_trim(&loads.ws), work_trim(&touched.ws),
        work_trim(&free_regs.ws), work_trim(&pending.ws), work_trim(&walk.ws), work_trim(&sizes.ws),
        work_trim(&order.ws), work_trim(&queue_area.ws), work_trim(&built_area.ws), work_trim(&first_slots.ws),
        work_trim(&var_keys.ws), work_trim(&var_ids.ws);
}

unsigned call_arity(term g) {
    call_target c;
    term d = deref(g);
    if (!is_struct(d) || struct_functor(d) != FUNCTOR("call", 1)) return 0;
    if (!target_of(deref(struct_arg(d, 1)), &c)) return 0;
    return c.nargs;
}

bool compile_chunks(term chunks, term args);

bool start_clause(term mode, term scope) {
    clear_all();
    cc.status = S_OK;
    cc.depth = 0;
    cc.profiled = mode == ATOM("profiledcode");
    cc.scope_own = 0;
    if (is_struct(scope) && struct_functor(scope) == FUNCTOR("program", 1)) cc.scope_own = deref(struct_arg(scope, 1));
    else if (scope != ATOM("plain")) return fail_with(S_FAIL);
    return true;
}

// The records of the whole clause's code from the arguments of
// $cv_clause_code/10.
bool compile_clause(worker* w) {
    raw_mode = false;
    if (!start_clause(deref(w->x[4]), deref(w->x[7]))) return false;
    term chunks = deref(w->x[0]), args = deref(w->x[1]), infos = deref(w->x[2]);
    cc.nvars = 0;
    term l = infos;
    for (; is_list(l); l = deref(list_tail(l))) cc.nvars++;
    if (l != ATOM_NIL || cc.nvars > UINT32_MAX / 64 || !vars.resize(cc.nvars)) return fail_with(S_FAIL);
    if (cc.nvars > 0) std::memset(vars.at(0), 0, sizeof(var_rec) * cc.nvars);
    uint32_t i = 0;
    for (l = infos; is_list(l); l = deref(list_tail(l)), i++) {
        term t = deref(list_head(l));
        if (!is_struct(t) || struct_functor(t) != FUNCTOR("info", 6)) return fail_with(S_FAIL);
        term id = deref(struct_arg(t, 1)), k = deref(struct_arg(t, 2)), s = deref(struct_arg(t, 3)),
             f = deref(struct_arg(t, 4)), la = deref(struct_arg(t, 5));
        if (id != make_small(int32_t(i)) || !is_small(f) || !is_small(la) || small_value(f) < 0 || small_value(la) < 0)
            return fail_with(S_FAIL);
        var_rec* v = var(i);
        v->kind = k == ATOM("perm") ? K_PERM : k == ATOM("void") ? K_VOID : K_TEMP;
        if (k != ATOM("perm") && k != ATOM("void") && k != ATOM("temp")) return fail_with(S_FAIL);
        if (v->kind == K_PERM && (!is_small(s) || small_value(s) < 0)) return fail_with(S_FAIL);
        v->slot = v->kind == K_PERM ? uint32_t(small_value(s)) : NO_SLOT;
        v->first = uint32_t(small_value(f)), v->last = uint32_t(small_value(la));
    }
    cc.nchunks = 0;
    for (l = chunks; is_list(l); l = deref(list_tail(l))) cc.nchunks++;
    if (l != ATOM_NIL || cc.nchunks == 0) return fail_with(S_FAIL);
    cc.env = cc.nchunks > 1;
    for (l = deref(w->x[3]); is_list(l); l = deref(list_tail(l))) {
        term s = deref(list_head(l));
        if (!is_small(s) || !sizes.push(uint32_t(small_value(s)))) return fail_with(S_FAIL);
    }
    if (l != ATOM_NIL || sizes.n < cc.nchunks) return fail_with(S_FAIL);
    return compile_chunks(chunks, args);
}

// The code of every chunk, the variables' records and the sizes made.
bool compile_chunks(term chunks, term args) {
    term l;
    uint32_t arity = 0;
    for (l = args; is_list(l); l = deref(list_tail(l))) arity++;
    if (l != ATOM_NIL || arity > MAX_REGISTER) return fail_with(S_FAIL);
    // The first temporary: past the head's arity and every call's.
    cc.t0 = arity;
    for (term cl = chunks; is_list(cl); cl = deref(list_tail(cl)))
        for (term gl = deref(list_head(cl)); is_list(gl); gl = deref(list_tail(gl)))
            cc.t0 = std::max(cc.t0, call_arity(list_head(gl)));
    if (cc.status != S_OK) return false;
    cc.chunk = 0;
    for (term cl = chunks; is_list(cl); cl = deref(list_tail(cl)), cc.chunk++)
        if (!compile_chunk(deref(list_head(cl)), args, arity)) return false;
    return true;
}

// --- A clause's own variables (raw mode) --------------------------------------

// The ids of the clause's variables: an open-addressed table of the
// variables' words (the clause is not changed while it is compiled, and
// nothing is allocated on the heap meanwhile, so the words stay put).
uint32_t var_mask;

uint32_t var_slot(term t) {
    uint32_t h = (t * 2654435761u) & var_mask;
    while (*var_keys.at(h) != 0 && *var_keys.at(h) != t) h = (h + 1) & var_mask;
    return h;
}

bool raw_id(term t, uint32_t* id) {
    uint32_t h = var_slot(t);
    if (*var_keys.at(h) != t) return fail_with(S_FAIL);
    *id = *var_ids.at(h);
    return true;
}

// Calls f(t) for each variable t of root, in the order they occur.
template <class F>
bool each_var(term root, F f) {
    return each_leaf(root, [](term t) { return is_ref(t); }, f);
}

// The variables numbered in the order of their first occurrence in the
// arguments and then the goals (term_variables/2 of Args-Goals), each
// one's first and last chunk and count (compiler.pl: comp_var_table/4),
// and their kinds, slots and the environment sizes (comp_classify/6).
// Occurrences is at least the number of the variables' occurrences.
bool setup_raw(term args, term goals, term chunks, uint64_t occurrences) {
    if (occurrences > UINT32_MAX / 64) return fail_with(S_FAIL);
    uint32_t size = 16;
    while (size < 2 * occurrences + 2) size *= 2;
    if (!var_keys.resize(size) || !var_ids.resize(size)) return fail_with(S_FAIL);
    std::memset(var_keys.at(0), 0, 4 * size_t(size));
    var_mask = size - 1;
    cc.nvars = 0;
    auto number = [&](term t) {
        uint32_t h = var_slot(t);
        if (*var_keys.at(h) == 0) {
            *var_keys.at(h) = t;
            *var_ids.at(h) = cc.nvars++;
        }
        return true;
    };
    if (!each_var(args, number) || !each_var(goals, number)) return false;
    if (!vars.resize(cc.nvars)) return fail_with(S_FAIL);
    if (cc.nvars > 0) std::memset(vars.at(0), 0, sizeof(var_rec) * cc.nvars);
    uint32_t c = 0;
    auto occurs = [&](term t) {
        uint32_t id;
        if (!raw_id(t, &id)) return false;
        var_rec* v = var(id);
        if (v->count++ == 0) v->first = c;
        v->last = c;
        return true;
    };
    if (!each_var(args, occurs)) return false;
    cc.nchunks = 0;
    for (term l = deref(chunks); is_list(l); l = deref(list_tail(l)), c++, cc.nchunks++)
        if (!each_var(list_head(l), occurs)) return false;
    if (cc.nchunks == 0) return fail_with(S_FAIL);
    cc.env = cc.nchunks > 1;
    // first_slot[c]: the permanent variables whose last chunk is after c,
    // which is the first slot of those whose last chunk is c.
    if (!first_slots.resize(cc.nchunks + 1) || !sizes.resize(cc.nchunks)) return fail_with(S_FAIL);
    std::memset(first_slots.at(0), 0, 4 * size_t(cc.nchunks + 1));
    uint32_t perms = 0;
    for (uint32_t i = 0; i < cc.nvars; i++) {
        var_rec* v = var(i);
        v->kind = v->count == 1 ? K_VOID : cc.env && v->first != v->last ? K_PERM : K_TEMP;
        if (v->kind == K_PERM) {
            perms++;
            (*first_slots.at(v->last))++;
        }
    }
    if (perms > MAX_PERMANENT) return fail_with(S_PERMANENT);
    for (uint32_t k = cc.nchunks, after = 0; k-- > 0;) {
        uint32_t n = *first_slots.at(k);
        *first_slots.at(k) = after;
        after += n;
    }
    for (uint32_t k = 0; k < cc.nchunks; k++) *sizes.at(k) = 8 + 4 * *first_slots.at(k);
    for (uint32_t i = 0; i < cc.nvars; i++) {
        var_rec* v = var(i);
        v->slot = v->kind == K_PERM ? (*first_slots.at(v->last))++ : NO_SLOT;
    }
    return true;
}

// --- Writing the terms -------------------------------------------------------

uint64_t operand_words(const operand& o) {
    switch (o.kind) {
    case O_NA: return 3;
    case O_USER_NA: return 6;
    case O_LOCAL: return 9;
    case O_CTX: return 3;
    case O_LOAD: return 4 * uint64_t(o.b);
    default: return 0;
    }
}

uint64_t code_words() {
    uint64_t n = 0;
    for (uint32_t k = 0; k < code.n; k++) {
        instr* i = code.at(k);
        n += 2 + (i->n ? 1 + i->n : 0);
        for (uint32_t j = 0; j < i->n; j++) n += operand_words(i->ops[j]);
    }
    return n;
}

eaddr h_top;
term put_struct(term f, std::initializer_list<term> args) {
    eaddr s = h_top;
    cell_at(s) = f;
    uint32_t k = 1;
    for (term a : args) cell_at(s + 4 * k++) = a;
    h_top = s + 4 * k;
    return make_struct(s);
}

term write_operand(const operand& o, term owner, term no) {
    switch (o.kind) {
    case O_INT:
    case O_WORDS: return make_small(int32_t(o.a));
    case O_TERM: return o.a;
    case O_NA: return put_struct(FUNCTOR("/", 2), {o.a, make_small(int32_t(o.b))});
    case O_USER_NA: {
        term q = put_struct(FUNCTOR(":", 2), {ATOM("user"), o.a});
        return put_struct(FUNCTOR("/", 2), {q, make_small(int32_t(o.b))});
    }
    case O_LOCAL: {
        term on = put_struct(FUNCTOR("/", 2), {owner, no});
        term k = put_struct(FUNCTOR("-", 2), {on, o.a});
        return put_struct(FUNCTOR("/", 2), {k, make_small(int32_t(o.b))});
    }
    case O_CTX: return put_struct(FUNCTOR("ctx", 2), {make_small(int32_t(o.a)), make_small(int32_t(o.b))});
    case O_LOAD: {
        // Stored for X(n-1) down to X0.
        term list = ATOM_NIL;
        for (uint32_t j = 0; j < o.b; j++) {
            load_op* e = loads.at(o.a + j);
            term y = put_struct(e->unsafe ? FUNCTOR("yu", 1) : FUNCTOR("y", 1), {make_small(int32_t(e->slot))});
            eaddr cell = h_top;
            h_top += 8;
            cell_at(cell) = y;
            cell_at(cell + 4) = list;
            list = make_list(cell);
        }
        return list;
    }
    }
    return ATOM_NIL;
}

term write_code(worker* w, term owner, term no) {
    h_top = w->h;
    term first = ATOM_NIL;
    eaddr tail = 0;
    for (uint32_t k = 0; k < code.n; k++) {
        instr* i = code.at(k);
        term t = i->functor;
        if (i->n) {
            term ops[5];
            for (uint32_t j = 0; j < i->n; j++) ops[j] = write_operand(i->ops[j], owner, no);
            eaddr s = h_top;
            cell_at(s) = i->functor;
            for (uint32_t j = 0; j < i->n; j++) cell_at(s + 4 + 4 * j) = ops[j];
            h_top = s + 4 + 4 * i->n;
            t = make_struct(s);
        }
        eaddr cell = h_top;
        h_top += 8;
        cell_at(cell) = t;
        cell_at(cell + 4) = ATOM_NIL;
        if (tail) cell_at(tail) = make_list(cell);
        else first = make_list(cell);
        tail = cell + 4;
    }
    w->h = h_top;
    return first;
}

// --- Final forms --------------------------------------------------------------

// The writer of the final forms: counting words when h is 0.
struct form_writer {
    eaddr h;
    uint64_t words;
    term first;
    eaddr tail;
};

term form_struct(form_writer* o, term f, std::initializer_list<term> args) {
    uint32_t n = uint32_t(args.size());
    o->words += 1 + n;
    if (!o->h) return 0;
    eaddr s = o->h;
    cell_at(s) = f;
    uint32_t k = 1;
    for (term a : args) cell_at(s + 4 * k++) = a;
    o->h = s + 4 * k;
    return make_struct(s);
}

void form_put(form_writer* o, term t) {
    o->words += 2;
    if (!o->h) return;
    eaddr cell = o->h;
    o->h += 8;
    cell_at(cell) = t;
    cell_at(cell + 4) = ATOM_NIL;
    if (o->tail) cell_at(o->tail) = make_list(cell);
    else o->first = make_list(cell);
    o->tail = cell + 4;
}

term instr_at(term l) { return deref(list_head(l)); }
bool has_functor(term i, term f) { return is_struct(i) ? struct_functor(i) == f : i == f; }

// The slots that the code from l on first sets by a trailed instruction
// or put_y_variable, ascending, as a list.
bool init_list(form_writer* o, term l, term* list) {
    sizes.clear();
    for (; is_list(l); l = deref(list_tail(l))) {
        term i = instr_at(l), y;
        if (has_functor(i, FUNCTOR("get_y_variable_trailed", 2)) || has_functor(i, FUNCTOR("put_y_variable", 2)))
            y = deref(struct_arg(i, 2));
        else if (has_functor(i, FUNCTOR("unify_y_variable_trailed", 1)))
            y = deref(struct_arg(i, 1));
        else
            continue;
        if (!is_small(y) || small_value(y) < 0) return false;
        if (!sizes.push(uint32_t(small_value(y)))) return false;
    }
    std::sort(sizes.at(0), sizes.at(0) + sizes.n);
    uint32_t n = uint32_t(std::unique(sizes.at(0), sizes.at(0) + sizes.n) - sizes.at(0));
    o->words += 2 * uint64_t(n);
    *list = ATOM_NIL;
    if (!o->h) return true;
    eaddr cells = o->h;
    o->h += 8 * n;
    for (uint32_t k = 0; k < n; k++) {
        cell_at(cells + 8 * k) = make_small(int32_t(*sizes.at(k)));
        cell_at(cells + 8 * k + 4) = k + 1 < n ? make_list(cells + 8 * (k + 1)) : ATOM_NIL;
    }
    if (n) *list = make_list(cells);
    return true;
}

// The final forms of code (compiler.pl's opening: the first call links
// the environment, the first instruction that makes a slot before it
// becomes its alloc form, pairs with a combined form are combined).
bool final_forms(form_writer* o, term code) {
    enum { A_NONE, A_YES, A_NO } alloc = A_NONE;
    term l = deref(code);
    while (is_list(l)) {
        term i = instr_at(l), next = deref(list_tail(l));
        if (alloc == A_NONE && has_functor(i, FUNCTOR("get_y_variable", 2))) {
            form_put(o, form_struct(o, FUNCTOR("alloc_get_y_variable", 2), {struct_arg(i, 1), struct_arg(i, 2)}));
            alloc = A_YES;
        } else if (alloc == A_NONE && has_functor(i, FUNCTOR("put_y_variable", 2))) {
            form_put(o, form_struct(o, FUNCTOR("alloc_put_y_variable", 2), {struct_arg(i, 1), struct_arg(i, 2)}));
            alloc = A_YES;
        } else if (alloc == A_NONE && has_functor(i, FUNCTOR("unify_y_variable", 1))) {
            form_put(o, form_struct(o, FUNCTOR("alloc_unify_y_variable", 1), {struct_arg(i, 1)}));
            alloc = A_YES;
        } else if (has_functor(i, FUNCTOR("$first_call", 3))) {
            bool by_functor = deref(struct_arg(i, 1)) != ATOM("pred");
            term t = struct_arg(i, 2), size = struct_arg(i, 3);
            if (alloc == A_YES) {
                term inits;
                if (!init_list(o, next, &inits)) return false;
                form_put(o, form_struct(o, by_functor ? FUNCTOR("first_call_init_by_functor", 3) : FUNCTOR("first_call_init", 3),
                                        {inits, t, size}));
            } else {
                alloc = A_NO;
                form_put(o, form_struct(o, by_functor ? FUNCTOR("first_call_init_all_by_functor", 2)
                                                      : FUNCTOR("first_call_init_all", 2), {t, size}));
            }
        } else if (has_functor(i, FUNCTOR("unify_void", 1))) {
            term n = deref(struct_arg(i, 1));
            int64_t count = is_small(n) ? small_value(n) : 0;
            bool merged = false;
            while (is_small(n) && is_list(next) && has_functor(instr_at(next), FUNCTOR("unify_void", 1))) {
                term m = deref(struct_arg(instr_at(next), 1));
                if (!is_small(m) || !small_fits(count + small_value(m))) break;
                count += small_value(m);
                merged = true;
                next = deref(list_tail(next));
            }
            form_put(o, merged ? form_struct(o, FUNCTOR("unify_void", 1), {make_small(int32_t(count))}) : i);
        } else if (is_list(next) && instr_at(next) == ATOM("proceed") &&
                   (has_functor(i, FUNCTOR("get_constant", 2)) || has_functor(i, FUNCTOR("get_nil", 1)) ||
                    has_functor(i, FUNCTOR("unify_constant", 1)) || i == ATOM("unify_nil") || i == ATOM("cut") ||
                    has_functor(i, FUNCTOR("cut_x", 1)))) {
            term f;
            if (has_functor(i, FUNCTOR("get_constant", 2)))
                f = form_struct(o, FUNCTOR("get_constant_proceed", 2), {struct_arg(i, 1), struct_arg(i, 2)});
            else if (has_functor(i, FUNCTOR("get_nil", 1)))
                f = form_struct(o, FUNCTOR("get_nil_proceed", 1), {struct_arg(i, 1)});
            else if (has_functor(i, FUNCTOR("unify_constant", 1)))
                f = form_struct(o, FUNCTOR("unify_constant_proceed", 1), {struct_arg(i, 1)});
            else if (has_functor(i, FUNCTOR("cut_x", 1)))
                f = form_struct(o, FUNCTOR("cut_x_proceed", 1), {struct_arg(i, 1)});
            else
                f = i == ATOM("cut") ? ATOM("cut_proceed") : ATOM("unify_nil_proceed");
            form_put(o, f);
            next = deref(list_tail(next));
        } else if (has_functor(i, FUNCTOR("get_list", 1)) && is_list(next) &&
                   has_functor(instr_at(next), FUNCTOR("unify_x_variable", 1)) &&
                   is_list(deref(list_tail(next))) &&
                   has_functor(instr_at(deref(list_tail(next))), FUNCTOR("unify_x_variable", 1))) {
            term second = deref(list_tail(next));
            form_put(o, form_struct(o, FUNCTOR("get_list_unify_x_variable2", 3),
                                    {struct_arg(i, 1), struct_arg(instr_at(next), 1), struct_arg(instr_at(second), 1)}));
            next = deref(list_tail(second));
        } else {
            form_put(o, i);
        }
        l = next;
    }
    return l == ATOM_NIL;
}

// --- A clause's goals in chunks ------------------------------------------------

bool is_call_goal(term g) { return is_struct(g) && struct_functor(g) == FUNCTOR("call", 1); }

struct list_writer {
    eaddr h;
    uint64_t words;
    term first;
    eaddr tail;
};

void list_put(list_writer* o, eaddr* h, uint64_t* words, term t) {
    *words += 2;
    if (!*h) return;
    eaddr cell = *h;
    *h += 8;
    cell_at(cell) = t;
    cell_at(cell + 4) = ATOM_NIL;
    if (o->tail) cell_at(o->tail) = make_list(cell);
    else o->first = make_list(cell);
    o->tail = cell + 4;
}

// The goals of a clause (compiler.pl: comp_late_cuts/2, comp_end_call/2)
// and their chunks (comp_chunks/2), written from h on or counted.
bool clause_goals(term goals0, eaddr* h, uint64_t* words, term* goals, term* chunks) {
    term call_true = 0;
    uint32_t n = 0;
    bool any_call = false, last_call = false, late_cut = false, seen = false;
    term l = deref(goals0);
    for (; is_list(l); l = deref(list_tail(l)), n++) {
        term g = deref(list_head(l));
        if (g == ATOM("cut") && seen) late_cut = true;
        last_call = is_call_goal(g);
        if (last_call) any_call = seen = true;
    }
    if (l != ATOM_NIL) return false;
    bool end_call = any_call && !last_call;
    // level(L), cut_to(L) for each late cut, call(true).
    term level = 0, level_var = 0;
    if (late_cut) {
        *words += 2;
        if (*h) {
            eaddr s = *h;
            *h += 8;
            cell_at(s) = FUNCTOR("level", 1);
            cell_at(s + 4) = global_ref(s + 4);
            level = make_struct(s);
            level_var = global_ref(s + 4);
        }
    }
    if (end_call) {
        *words += 2;
        if (*h) {
            eaddr s = *h;
            *h += 8;
            cell_at(s) = FUNCTOR("call", 1);
            cell_at(s + 4) = ATOM("true");
            call_true = make_struct(s);
        }
    }
    list_writer flat = {0, 0, ATOM_NIL, 0}, chunk = {0, 0, ATOM_NIL, 0}, all = {0, 0, ATOM_NIL, 0};
    // The goals in order, each late cut as cut_to(L).
    auto each_goal = [&](auto f) {
        if (late_cut) f(level);
        bool after_call = false;
        for (term m = deref(goals0); is_list(m); m = deref(list_tail(m))) {
            term g = deref(list_head(m));
            if (g == ATOM("cut") && after_call) {
                *words += 2;
                if (*h) {
                    eaddr s = *h;
                    *h += 8;
                    cell_at(s) = FUNCTOR("cut_to", 1);
                    cell_at(s + 4) = level_var;
                    g = make_struct(s);
                }
            }
            if (is_call_goal(g)) after_call = true;
            f(g);
        }
        if (end_call) f(call_true);
    };
    // Late cuts become new terms once, in the flat list's walk; the chunks
    // take the flat list's goals.
    each_goal([&](term g) { list_put(&flat, h, words, g); });
    *goals = flat.first;
    bool open = false;
    auto close_chunk = [&]() {
        list_put(&all, h, words, chunk.first);
        chunk = {0, 0, ATOM_NIL, 0};
        open = false;
    };
    for (term m = *h ? flat.first : ATOM_NIL; *h && is_list(m); m = deref(list_tail(m))) {
        term g = deref(list_head(m));
        list_put(&chunk, h, words, g);
        open = true;
        if (is_call_goal(g)) close_chunk();
    }
    if (!*h) {
        // Counting: a cell for each goal and one for each chunk.
        uint32_t goals_n = n + (late_cut ? 1 : 0) + (end_call ? 1 : 0), calls = 0;
        for (term m = deref(goals0); is_list(m); m = deref(list_tail(m))) calls += is_call_goal(deref(list_head(m)));
        calls += end_call;
        *words += 2 * uint64_t(goals_n) + 2 * uint64_t(calls + 1);
        return true;
    }
    if (open || all.first == ATOM_NIL) close_chunk();
    *chunks = all.first;
    return true;
}

// Whether root has a compound of one argument whose name begins with $cv
// (compiler.pl: comp_needs_escape/1); *vars counts its variables'
// occurrences.
bool has_cv_functor(term root, uint64_t* vars) {
    walk.clear();
    if (!walk.push(root)) return true;
    while (walk.n > 0) {
        term t = deref(*walk.at(--walk.n));
        walk.ws.top = walk.n;
        if (is_ref(t)) ++*vars;
        if (!is_list(t) && !(is_struct(t) && !is_box_header(struct_functor(t)))) continue;
        if (is_struct(t) && functor_arity(struct_functor(t)) == 1) {
            const atom_record* rec = atom_rec(functor_name(struct_functor(t)));
            if (rec->length >= 3 && std::memcmp(rec->text, "$cv", 3) == 0) return true;
        }
        for (unsigned i = arity_of(t); i >= 1; i--)
            if (!walk.push(is_list(t) ? cell_at(compound_addr(t) + 4 * (i - 1)) : struct_arg(t, i))) return true;
    }
    return false;
}

}  // namespace

// $cv_clause_code(+Chunks, +Args, +Infos, +Sizes, +Mode, +Owner, +No,
// +Scope, -Code, -Status): the code of a clause whose head has the
// arguments Args and whose goals are the chunks Chunks (compiler.pl:
// comp_chunks/2), its variables '$cv'(I) with the infos Infos and the
// environment sizes Sizes of $cv_classify/6; Mode is compactcode or
// profiledcode, Owner and No name the clause for its local predicates and
// Scope is how calls name their predicates. Status is ok; registers when
// the clause needs more registers than there are, or deep when it nests
// deeper than these walks go (Code then []).
// Fails for arguments of no such form.
int bip_cv_clause_code(worker* w) {
    for (int attempt = 0; attempt < 2; attempt++) {
        bool ok = compile_clause(w);
        if (!ok && (cc.status == S_REGISTERS || cc.status == S_DEEP)) {
            trim_all();
            return unify_terms(w->x[8], ATOM_NIL) &&
                   unify_terms(w->x[9], cc.status == S_DEEP ? ATOM("deep") : ATOM("registers"));
        }
        if (!ok) {
            trim_all();
            return 0;
        }
        uint64_t need = code_words() + HEAP_MARGIN_WORDS;
        if (need > UINT32_MAX / 8) {
            trim_all();
            return 0;
        }
        if (!heap_words_short(w, need)) {
            term c = write_code(w, deref(w->x[5]), deref(w->x[6]));
            trim_all();
            return unify_terms(w->x[8], c) && unify_terms(w->x[9], ATOM("ok"));
        }
        if (attempt == 1 || !try_ensure_heap_space(uint32_t(need), 10)) break;
    }
    trim_all();
    return 0;
}

namespace {

// The final forms of the code in X[from], on the heap in *code: a pass
// that counts their words, room for them (the first `live` registers kept
// through a collection), and the pass that writes them. False when the
// code is no list, a slot is no small integer, or there is no room.
bool forms_on_heap(worker* w, unsigned from, unsigned live, term* code) {
    form_writer count = {0, 0, ATOM_NIL, 0};
    bool ok = final_forms(&count, w->x[from]);
    uint64_t need = count.words + HEAP_MARGIN_WORDS;
    ok = ok && need <= UINT32_MAX / 8 && (!heap_words_short(w, need) || try_ensure_heap_space(uint32_t(need), live));
    form_writer o = {w->h, 0, ATOM_NIL, 0};
    ok = ok && final_forms(&o, w->x[from]);
    trim_all();
    if (!ok) return false;
    w->h = o.h;
    *code = o.first;
    return true;
}

// The goals and chunks of the goal items in X[from] on the heap, counted,
// given room (the first `live` registers kept) and written as forms_on_heap
// does.
bool goals_on_heap(worker* w, unsigned from, unsigned live, term* goals, term* chunks) {
    eaddr none = 0;
    uint64_t words = 0;
    if (!clause_goals(w->x[from], &none, &words, goals, chunks)) return false;
    uint64_t need = words + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 8 || (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), live)))
        return false;
    eaddr h = w->h;
    words = 0;
    if (!clause_goals(w->x[from], &h, &words, goals, chunks)) return false;
    w->h = h;
    return true;
}

}  // namespace

// $cv_final_forms(+Code0, -Code): Code is the clause code Code0 in its
// final forms (compiler.pl: comp_peephole/2). Fails when Code0 is no list
// or a slot of its first setters is no small integer.
int bip_cv_final_forms(worker* w) {
    term code;
    return forms_on_heap(w, 0, 2, &code) && unify_terms(w->x[1], code);
}

// $cv_goals(+Goals0, -Goals, -Chunks): Goals are a clause's goal items
// Goals0 with each cut after a call made a cut to the level that a first
// goal level(L) saves, and call(true) at the end of goals that hold a
// call but do not end in one (compiler.pl: comp_late_cuts/2,
// comp_end_call/2); Chunks are Goals cut after each call (comp_chunks/2).
// Fails when Goals0 is no list.
int bip_cv_goals(worker* w) {
    term goals, chunks;
    return goals_on_heap(w, 0, 3, &goals, &chunks) && unify_terms(w->x[1], goals) && unify_terms(w->x[2], chunks);
}

// $cv_compile(+Args, +Goals, +Mode, +Owner, +No, +Scope, -Code, -Status):
// the code of a clause of head arguments Args and goal items Goals
// (compiler.pl: comp_clause_code/7) in one step, the clause's variables
// standing for themselves: its goals in chunks ($cv_goals/3), its
// variables classified, its chunks compiled ($cv_clause_code/10) and the
// code's final forms ($cv_final_forms/2). Status is ok; registers or
// permanent_variables when the clause needs more than there are; other
// when it is left to the compiler's Prolog form (a term whose name begins
// with $cv, a clause that nests too deep). Fails for goals of no such
// form. X8-X10 hold the goals, the chunks and the code between the steps,
// so that they live through a collection.
int bip_cv_compile(worker* w) {
    auto status = [&](const char* s) {
        trim_all();
        raw_mode = false;
        return unify_terms(w->x[6], ATOM_NIL) && unify_terms(w->x[7], intern_atom(s));
    };
    // The goals' variables and the level variable of late cuts.
    uint64_t occurrences = 1;
    if (has_cv_functor(w->x[0], &occurrences) || has_cv_functor(w->x[1], &occurrences)) return status("other");
    term goals, chunks;
    if (!goals_on_heap(w, 1, 8, &goals, &chunks)) return 0;
    w->x[8] = goals, w->x[9] = chunks;
    uint64_t need;
    for (int attempt = 0;; attempt++) {
        raw_mode = true;
        bool ok = start_clause(deref(w->x[2]), deref(w->x[5])) && setup_raw(w->x[0], w->x[8], w->x[9], occurrences) &&
                  compile_chunks(deref(w->x[9]), deref(w->x[0]));
        raw_mode = false;
        if (!ok) {
            if (cc.status == S_REGISTERS) return status("registers");
            if (cc.status == S_PERMANENT) return status("permanent_variables");
            if (cc.status == S_DEEP) return status("other");
            trim_all();
            return 0;
        }
        need = code_words() + HEAP_MARGIN_WORDS;
        if (need > UINT32_MAX / 8) break;
        if (!heap_words_short(w, need)) break;
        if (attempt == 1 || !try_ensure_heap_space(uint32_t(need), 10)) {
            trim_all();
            return 0;
        }
    }
    if (need > UINT32_MAX / 8) {
        trim_all();
        return 0;
    }
    w->x[10] = write_code(w, deref(w->x[3]), deref(w->x[4]));
    term code;
    return forms_on_heap(w, 10, 11, &code) && unify_terms(w->x[6], code) && unify_terms(w->x[7], ATOM("ok"));
}
