// Attribute modules, the attribute operations, goal suspension and the
// wake-up step.
#include "engine/attributes.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/emulator.h"
#include "engine/errors.h"
#include "engine/stacks.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/unify.h"

namespace {

term attribute_modules[ATTRIBUTE_MODULES_MAX];
unsigned attribute_module_count = 0;

constexpr term ERR_BOUND_VARIABLE = 0x601;

inline term cva_vector(eaddr a) { return deref(cell_at(a + 4)); }
inline term cva_goals(eaddr a) { return deref(cell_at(a + 8)); }
inline unsigned vector_arity(term v) { return functor_arity(struct_functor(v)); }
inline eaddr slot_addr(term v, unsigned i) { return compound_addr(v) + 4 * i; }

// Older than the current choicepoint: lies below its saved heap top.
inline bool older(eaddr a) { return a < engine_worker->hb; }

term fresh_var(worker* w) {
    eaddr c = w->h;
    cell_at(c) = global_ref(c);
    w->h += 4;
    return global_ref(c);
}

// A new cva {self, vector, goals} at the heap top.
term new_cva(worker* w, term vector, term goals) {
    eaddr a = w->h;
    cell_at(a) = attr_ref(a);
    cell_at(a + 4) = vector;
    cell_at(a + 8) = goals;
    w->h += 12;
    return attr_ref(a);
}

// Point an unbound plain variable at a new cva, trailed by its age.
void attach(term var, term cva) {
    cell_at(ref_addr(var)) = cva;
    trail_cell(var);
}

// A plain variable made global first (a local one is bound to a new heap
// cell), so that a cva can take its place.
term global_var(worker* w, term var) {
    if (!is_local_ref(var)) return var;
    term g = fresh_var(w);
    attach(var, g);
    return g;
}

// Give the cva at a a new vector and goal list: in place when it is newer
// than the choicepoint, else through a new version it is redirected to.
void renew_cva(worker* w, eaddr a, term vector, term goals) {
    if (!older(a)) {
        cell_at(a + 4) = vector;
        cell_at(a + 8) = goals;
        return;
    }
    term v = new_cva(w, vector, goals);
    cell_at(a) = v;
    trail_push(attr_ref(a));
}

// '[]'/n: slot i := t (when i > 0), the bound slots of `from` (a vector or
// []) copied, new unbound variables elsewhere. Only the slots `from` has
// are read.
term new_vector(worker* w, unsigned n, term from, unsigned i, term t) {
    unsigned have = is_struct(from) ? vector_arity(from) : 0;
    if (have > n) n = have;
    eaddr v = w->h;
    w->h += 4 * (n + 1);
    cell_at(v) = functor_word(ATOM_NIL, n);
    for (unsigned j = 1; j <= n; j++) {
        eaddr c = v + 4 * j;
        term old = j <= have ? deref(cell_at(slot_addr(from, j))) : 0;
        if (j == i) cell_at(c) = t;
        else if (old && !is_ref(old)) cell_at(c) = old;
        else cell_at(c) = global_ref(c);
    }
    return make_struct(v);
}

inline bool slot_bound(term vector, unsigned i) {
    return is_struct(vector) && i >= 1 && i <= vector_arity(vector) && !is_ref(deref(cell_at(slot_addr(vector, i))));
}

definition* special_or_null(special_pred i) {
    return special_pred_count > unsigned(i) && special_preds[i] ? def_ptr(special_preds[i]) : nullptr;
}

// Save the call of def like the event check does: a frame of its
// arguments whose continuation is def's resume instruction.
void save_call(worker* w, definition* def) {
    auto* env = space_ptr<environment>(w->local_top);
    env->ce = w->e;
    env->cp = w->cp;
    for (unsigned i = 0; i < def->arity; i++) env->y[i] = w->x[i];
    w->e = w->local_top;
    w->cp = space_addr(def) + eaddr(offsetof(definition, resume_op));
    w->local_top += 8 + 4 * def->arity;
}

int bound_variable_error(const char* name, unsigned arity, term culprit) {
    set_error_state(int32_t(ERR_BOUND_VARIABLE), "", culprit);
    return raise_error(name, arity, 1);
}


// Squeeze the cleared (0) words out of the trail above `from`.
void squeeze_trail(worker* w, eaddr from) {
    eaddr to = from;
    for (eaddr p = from; p < w->tr; p += 4) {
        term t = cell_at(p);
        if (t == 0) continue;
        cell_at(to) = t;
        to += 4;
    }
    w->tr = to;
}

}  // namespace

int op_get_attributes(worker* w, module_record* m) {
    term v = deref(w->x[0]);
    if (!is_ref(v)) return bound_variable_error("$get_attributes", 3, v);
    unsigned i = m ? m->attr_index : 0;
    if (is_attr_ref(v)) {
        term vector = cva_vector(ref_addr(v));
        if (is_struct(vector) && i >= 1 && i <= vector_arity(vector)) {
            term slot = cell_at(slot_addr(vector, i));
            if (!unify_terms(w->x[1], slot)) return 0;
            term s = deref(slot);
            term mask = is_struct(s) ? deref(struct_arg(s, 1)) : make_small(0);
            return unify_terms(w->x[2], mask);
        }
    }
    return unify_terms(w->x[2], make_small(0));
}

int op_put_attributes(worker* w, module_record* m) {
    term v = deref(w->x[0]);
    if (!is_ref(v)) return bound_variable_error("$put_attributes", 2, v);
    if (!m || !m->attr_index) return 0;
    reserve_heap_words(2 * attribute_module_count + 128, 2);
    term t = deref(w->x[1]);
    if (is_struct(t) && deref(struct_arg(t, 1)) == make_small(0))
        attr_delete(w->x[0], m);
    else
        attr_put(w->x[0], w->x[1], m);
    return 1;
}

int op_delete_attributes(worker* w, module_record* m) {
    term v = deref(w->x[0]);
    if (!is_ref(v)) return bound_variable_error("$delete_attributes", 1, v);
    if (!m || !m->attr_index) return 1;
    reserve_heap_words(2 * attribute_module_count + 128, 1);
    attr_delete(w->x[0], m);
    return 1;
}

void suspend_on_positions(worker* w, definition* def, term goal, eaddr args, const unsigned char* positions,
                          unsigned k) {
    term s = make_suspension(w, goal, def);
    if (k == 0) {
        add_suspension(w, s, fresh_var(w));
        return;
    }
    for (unsigned j = 0; j < k; j++) add_suspension(w, s, cell_at(args + 4 * (positions[j] - 1)));
}

term attr_get(term var, module_record* m) {
    var = deref(var);
    if (!is_attr_ref(var) || !m || !m->attr_index) return 0;
    term vector = cva_vector(ref_addr(var));
    if (!slot_bound(vector, m->attr_index)) return 0;
    term s = deref(cell_at(slot_addr(vector, m->attr_index)));
    return is_compound(s) ? s : 0;
}

void attr_put(term var, term t, module_record* m) {
    // A module never registered has no slot: slot 0 is the vector's functor.
    if (!m || !m->attr_index) return;
    worker* w = engine_worker;
    unsigned i = m->attr_index, n = attribute_module_count;
    var = deref(var);
    t = deref(t);
    if (!is_attr_ref(var)) {
        var = global_var(w, var);
        term vector = new_vector(w, n, ATOM_NIL, i, t);
        attach(var, new_cva(w, vector, ATOM_NIL));
        return;
    }
    eaddr a = ref_addr(var);
    term vector = cva_vector(a);
    if (is_struct(vector) && i <= vector_arity(vector)) {
        eaddr slot = slot_addr(vector, i);
        if (!older(compound_addr(vector))) {
            cell_at(slot) = t;
            return;
        }
        term s = deref(cell_at(slot));
        if (is_ref(s) && !is_attr_ref(s)) {
            cell_at(ref_addr(s)) = t;
            trail_cell(s);
            return;
        }
    }
    renew_cva(w, a, new_vector(w, n, vector, i, t), cva_goals(a));
}

void attr_delete(term var, module_record* m) {
    if (!m || !m->attr_index) return;
    worker* w = engine_worker;
    unsigned i = m->attr_index;
    var = deref(var);
    if (!is_attr_ref(var)) return;
    eaddr a = ref_addr(var);
    term vector = cva_vector(a);
    if (!slot_bound(vector, i)) return;
    if (older(compound_addr(vector))) {
        vector = new_vector(w, vector_arity(vector), vector, 0, 0);
        eaddr slot = slot_addr(vector, i);
        cell_at(slot) = global_ref(slot);
        renew_cva(w, a, vector, cva_goals(a));
        a = ref_addr(deref(var));
    } else {
        eaddr slot = slot_addr(vector, i);
        cell_at(slot) = global_ref(slot);
    }
    if (cva_goals(a) != ATOM_NIL) return;
    for (unsigned j = 1, n = vector_arity(vector); j <= n; j++)
        if (slot_bound(vector, j)) return;
    // No attribute and no goal is left: a plain variable again.
    cell_at(a) = global_ref(a);
    if (older(a)) trail_push(attr_ref(a));
}

term make_suspension(worker* w, term goal, definition* def) {
    eaddr s = w->h;
    cell_at(s) = functor_word(atom_const(A_APPLY), 3);
    cell_at(s + 4) = goal;
    cell_at(s + 8) = def ? address_word(space_addr(def)) : make_small(0);
    cell_at(s + 12) = global_ref(s + 12);
    w->h += 16;
    return make_struct(s);
}

void add_suspension(worker* w, term suspension, term var) {
    var = deref(var);
    if (!is_ref(var)) return;
    eaddr l = w->h;
    w->h += 8;
    cell_at(l) = suspension;
    if (!is_attr_ref(var)) {
        cell_at(l + 4) = ATOM_NIL;
        var = global_var(w, var);
        attach(var, new_cva(w, ATOM_NIL, make_list(l)));
        return;
    }
    eaddr a = ref_addr(var);
    cell_at(l + 4) = cva_goals(a);
    renew_cva(w, a, cva_vector(a), make_list(l));
}

definition* queue_wakeups(worker* w, definition* callee) {
    definition* unify_cva = special_or_null(SP_UNIFY_CVA_2);
    definition* call_goals = special_or_null(SP_CALL_GOALS_1);
    uint32_t n = w->wake_count;
    w->wake_count = 0;
    if (!unify_cva || !call_goals) return callee;
    eaddr lowest = w->tr;
    definition* d = callee;
    // The bindings are the newest cva entries; a three-word value entry is
    // known by its top word.
    for (eaddr p = w->tr; n > 0 && p > w->trail_start;) {
        p -= 4;
        term t = cell_at(p);
        if (is_small(t)) {
            p -= 8;
            continue;
        }
        if (!is_attr_ref(t)) continue;
        n--;
        eaddr a = ref_addr(t);
        term value = cell_at(a);
        save_call(w, d);
        if (cva_vector(a) == ATOM_NIL) {
            w->x[0] = cva_goals(a);
            d = call_goals;
            if (!older(a)) {
                cell_at(p) = 0;
                lowest = p;
            }
        } else {
            cell_at(a) = t;
            cell_at(p) = 0;
            lowest = p;
            w->x[0] = t;
            w->x[1] = value;
            d = unify_cva;
        }
    }
    squeeze_trail(w, lowest);
    return d;
}

void clear_attribute_modules() {
    attribute_module_count = 0;
}

// --- Built-ins ------------------------------------------------------------------

int bip_save_attribute_info(worker* w) {
    term name = deref(w->x[0]);
    if (!is_atom(name)) return 0;
    module_record* m = lookup_module(name, true);
    if (!m) return 0;
    if (!m->attr_index) {
        if (attribute_module_count == ATTRIBUTE_MODULES_MAX) {
            set_error_state(-1, "too many attribute modules", name);
            return raise_error("$save_attribute_info", 1, 1);
        }
        attribute_modules[attribute_module_count++] = name;
        m->attr_index = attribute_module_count;
    }
    static const struct {
        const char* name;
        unsigned arity, kind;
    } ops[] = {{"$get_attributes", 3, KIND_GET_ATTRIBUTES},
               {"$put_attributes", 2, KIND_PUT_ATTRIBUTES},
               {"$delete_attributes", 1, KIND_DELETE_ATTRIBUTES}};
    for (const auto& op : ops) {
        definition* d = module_predicate(m, intern_atom(op.name), op.arity, true);
        if (!d) return 0;
        if (d->kind != op.kind) {
            // The module's own record, not one imported from prolog.
            if (d->module != space_addr(m)) continue;
            set_pred_kind(d, op.kind);
        }
    }
    return 1;
}

namespace {

// The list of module atoms whose slot in vector is bound (all registered
// modules when vector is 0).
term module_list(worker* w, term vector) {
    reserve_heap_words(2 * attribute_module_count + 128, 2);
    term list = ATOM_NIL;
    for (unsigned i = attribute_module_count; i >= 1; i--) {
        if (vector && !slot_bound(vector, i)) continue;
        eaddr c = w->h;
        w->h += 8;
        cell_at(c) = attribute_modules[i - 1];
        cell_at(c + 4) = list;
        list = make_list(c);
    }
    return list;
}

}  // namespace

int bip_get_all_attribute_modules(worker* w) { return unify_terms(w->x[0], module_list(w, 0)); }

int bip_get_attribute_modules(worker* w) {
    term v = deref(w->x[0]);
    if (v == ATOM_NIL) return unify_terms(w->x[1], ATOM_NIL);
    if (!is_struct(v) || functor_name(struct_functor(v)) != ATOM_NIL) return 0;
    term list = module_list(w, v);
    return unify_terms(w->x[1], list);
}

int bip_get_cva(worker* w) {
    term v = deref(w->x[0]);
    if (!is_ref(v)) return 0;
    if (!is_attr_ref(v)) return unify_terms(w->x[1], ATOM_NIL) && unify_terms(w->x[2], ATOM_NIL);
    eaddr a = ref_addr(v);
    return unify_terms(w->x[1], cell_at(a + 4)) && unify_terms(w->x[2], cell_at(a + 8));
}

int bip_put_cva(worker* w) {
    reserve_heap_words(12 + 128, 3);
    term v = deref(w->x[0]);
    if (!is_ref(v)) return 0;
    term vector = deref(w->x[1]), goals = deref(w->x[2]);
    bool empty = vector == ATOM_NIL && goals == ATOM_NIL;
    if (!is_attr_ref(v)) {
        if (!empty) attach(global_var(w, v), new_cva(w, vector, goals));
        return 1;
    }
    eaddr a = ref_addr(v);
    if (empty) {
        term plain = fresh_var(w);
        cell_at(a) = plain;
        if (older(a)) trail_push(attr_ref(a));
        return 1;
    }
    renew_cva(w, a, vector, goals);
    return 1;
}

int bip_disjunctive_geler(worker* w) {
    uint32_t n = 0;
    term l = deref(w->x[0]);
    for (; is_list(l); l = deref(list_tail(l))) {
        if (!is_ref(deref(list_head(l)))) return 0;
        n++;
    }
    if (l != ATOM_NIL) return 0;
    reserve_heap_words(5 * n + 132, 2);
    term goal = deref(w->x[1]);
    definition* d = goal_predicate(prolog_module, goal, nullptr, false);
    if (d && d->kind == KIND_UNDEFINED) d = nullptr;
    term s = make_suspension(w, w->x[1], d);
    for (l = deref(w->x[0]); is_list(l); l = deref(list_tail(l))) add_suspension(w, s, list_head(l));
    return 1;
}

namespace {

// The unbound attributed variables of the global stack from `from` up to
// `to`, a piece that starts at a cell boundary: boxes and structures are
// passed over whole; count only, or also written as list cells at `out`.
uint32_t scan_constraint_piece(eaddr from, eaddr to, uint32_t count, eaddr out) {
    for (eaddr a = from; a < to;) {
        term t = cell_at(a);
        if (is_box_header(t)) {
            a += box_bytes(t) + 4;
        } else if (is_functor(t)) {
            a += 4 * (functor_arity(t) + 1);
        } else if (t == attr_ref(a)) {
            if (out) {
                eaddr cell = out + 8 * count;
                cell_at(cell) = t;
                cell_at(cell + 4) = make_list(cell + 8);
            }
            count++;
            a += 12;
        } else {
            a += 4;
        }
    }
    return count;
}

// Every piece above mark, between the heap tops the choicepoints saved,
// the newest piece first.
uint32_t scan_constraints(worker* w, eaddr mark, eaddr top, eaddr out) {
    uint32_t count = 0;
    eaddr high = top;
    for (eaddr c = w->b; c < w->choice_end && high > mark; c = previous_choice(c)) {
        eaddr low = choice_ptr(c)->h;
        if (low >= high) continue;
        if (low < mark) low = mark;
        count = scan_constraint_piece(low, high, count, out);
        high = low;
    }
    if (high > mark) count = scan_constraint_piece(mark, high, count, out);
    return count;
}

}  // namespace

int bip_constraint_list(worker* w) {
    term m = deref(w->x[0]);
    if (!is_unbound_ref(m) || is_local_ref(m)) return 0;
    uint32_t n = scan_constraints(w, ref_addr(m), w->h, 0);
    reserve_heap_words(2 * n + 128, 2);
    // The room may have moved the stacks: find the mark again.
    m = deref(w->x[0]);
    eaddr top = w->h;
    n = scan_constraints(w, ref_addr(m), top, top);
    if (n == 0) return unify_terms(w->x[1], ATOM_NIL);
    cell_at(top + 8 * n - 4) = ATOM_NIL;
    w->h = top + 8 * n;
    return unify_terms(w->x[1], make_list(top));
}

int bip_ptr_to_mod(worker* w) {
    term p = deref(w->x[0]);
    if (!is_small(p)) return 0;
    definition* d = def_ptr(address_of_word(p));
    if (!d->module) return 0;
    reserve_heap_words(260, 2);
    return unify_terms(w->x[1], module_name_term(module_ptr(d->module)));
}
