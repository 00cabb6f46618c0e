// Calls made outside compiled code: goal building, run-time resolution of
// calls by functor and the stand-ins for true/0 and fail/0.
#include "engine/calls.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/binding.h"
#include "engine/modules.h"
#include "engine/predicates.h"

namespace {

definition* fallback_true = nullptr;
definition* fallback_fail = nullptr;

// The meta arguments to qualify when def is called in module m: none for
// a call in module prolog, whose unqualified goals run in the type-in
// module, as the library's meta-predicates expect.
const unsigned char* meta_positions(const definition* d, const module_record* m) {
    if (!d->meta_spec || m == prolog_module) return nullptr;
    return space_ptr<unsigned char>(d->meta_spec);
}

// A meta argument (dereferenced, not a local reference) as it runs in
// module: Module:Goal, kept when it names its module already (bagof/3 and
// setof/3 find V^Goal under the module).
term qualified_meta_arg(worker* w, term a, term module) {
    if (is_struct(a) && struct_functor(a) == functor_word(atom_const(A_COLON), 2) &&
        is_atom(deref(struct_arg(a, 1))))
        return a;
    eaddr s = w->h;
    w->h += 12;
    cell_at(s) = functor_word(atom_const(A_COLON), 2);
    cell_at(s + 4) = module;
    cell_at(s + 8) = a;
    return make_struct(s);
}

// The call of Name/arity, its arguments in X0.., that no module has:
// undefined_goal/2 with the goal built and the module it was called in.
definition* undefined_call(worker* w, term name, unsigned arity, term module) {
    definition* undefined = special_pred_or_null(SP_UNDEFINED_GOAL_2);
    definition probe;
    memset(&probe, 0, sizeof probe);
    probe.name = name;
    probe.arity = uint16_t(arity);
    w->x[0] = build_call_goal(w, &probe);
    w->x[1] = module;
    return undefined ? undefined : fallback_pred(KIND_FAIL);
}

}  // namespace

definition* fallback_pred(unsigned kind) {
    definition*& d = kind == KIND_TRUE ? fallback_true : fallback_fail;
    if (!d) {
        d = new_definition(atom_const(kind == KIND_TRUE ? A_TRUE : A_FAIL), 0);
        set_pred_kind(d, kind);
    }
    return d;
}

term build_call_goal(worker* w, const definition* def) {
    unsigned n = def->arity;
    term name = functor_name(def->name);
    if (n == 0) return name;
    eaddr goal = w->h;
    eaddr h = goal + 4 + 4 * n;
    cell_at(goal) = functor_word(name, n);
    for (unsigned i = 0; i < n; i++) {
        term t = follow_local(w->x[i]);
        eaddr cell = goal + 4 + 4 * i;
        if (is_local_ref(t)) move_local_to_heap(w, t, cell);
        else cell_at(cell) = t;
    }
    w->h = h;
    return make_struct(goal);
}

term module_term_of(const definition* def) {
    const module_record* m = def->module ? module_ptr(def->module) : prolog_module;
    if (!m) return atom_const(A_PROLOG);
    if (is_functor(m->key)) return functor_skeleton(m->key);
    return m->key;
}

eaddr qualify_meta_args(worker* w, const definition* def, eaddr args, term module) {
    const unsigned char* spec = meta_positions(def, lookup_module(module, false));
    if (!spec) return args;
    unsigned n = def->arity;
    eaddr copy = w->h;
    w->h += 4 * n;
    for (unsigned i = 0; i < n; i++) cell_at(copy + 4 * i) = cell_at(args + 4 * i);
    for (; *spec; spec++) {
        unsigned k = *spec;
        if (k == 0 || k > n) continue;
        eaddr cell = copy + 4 * (k - 1);
        cell_at(cell) = qualified_meta_arg(w, deref(cell_at(cell)), module);
    }
    return copy;
}

void qualify_meta_registers(worker* w, const definition* def, term module) {
    if (!def->meta_spec) return;
    unsigned n = def->arity;
    for (const unsigned char* spec = space_ptr<unsigned char>(def->meta_spec); *spec; spec++) {
        unsigned k = *spec;
        if (k == 0 || k > n) continue;
        term a = follow_local(w->x[k - 1]);
        if (is_local_ref(a)) {
            // An unbound local variable may not be referred to from the
            // heap: it moves there first.
            eaddr cell = w->h;
            w->h += 4;
            move_local_to_heap(w, a, cell);
            a = global_ref(cell);
        }
        w->x[k - 1] = qualified_meta_arg(w, deref(a), module);
    }
}

definition* resolve_call(term functor) {
    worker* w = engine_worker;
    unsigned n = functor_arity(functor);
    term name = functor_name(functor);
    term mod = w->x[n];
    term m = deref(mod);
    module_record* module = is_ref(m) ? nullptr : lookup_module(m, false);
    definition* def = module ? module_predicate(module, name, n, false) : nullptr;
    // As for the calls that compiled code names (resolve_callee_spec), a
    // predicate that the module does not define is the library's when the
    // library has one.
    if ((!def || def->kind == KIND_UNDEFINED) && module != prolog_module && prolog_module) {
        definition* lib = module_predicate(prolog_module, name, n, false);
        if (lib && lib->kind != KIND_UNDEFINED) def = lib;
    }
    if (!def) return undefined_call(w, name, n, mod);
    if (meta_positions(def, module)) qualify_meta_registers(w, def, m);
    return def;
}

namespace {

// The control constructs that the general path of call/N interprets, by
// name and arity: a goal of one of them (also when the extra arguments
// make it one) never takes the direct path.
bool is_control_construct(term name, unsigned arity) {
    if (arity == 0) return name == atom_const(A_CUT);
    if (arity > 2) return false;
    if (arity == 2 && (name == atom_const(A_COMMA) || name == atom_const(A_SEMICOLON) ||
                       name == atom_const(A_COLON)))
        return true;
    const char* text = atom_text(name);
    if (text[0] != '\\' && text[0] != '-' && text[0] != '*') return false;
    if (arity == 1) return strcmp(text, "\\+") == 0;
    return strcmp(text, "->") == 0 || strcmp(text, "*->") == 0;
}

bool is_defined(const definition* d) { return d && d->kind != KIND_UNDEFINED; }

}  // namespace

namespace {

// resolve_meta_call's work for goal (dereferenced) in module (an atom).
definition* resolve_goal_in(worker* w, term module, term goal, unsigned n) {
    while (is_struct(goal) && struct_functor(goal) == functor_word(atom_const(A_COLON), 2)) {
        module = deref(struct_arg(goal, 1));
        if (!is_atom(module)) return nullptr;
        goal = deref(struct_arg(goal, 2));
    }
    term name;
    unsigned k = 0;
    eaddr args = 0;
    if (is_atom(goal)) {
        name = goal;
    } else if (is_struct(goal) && is_functor(struct_functor(goal))) {
        name = functor_name(struct_functor(goal));
        k = functor_arity(struct_functor(goal));
        args = arg_addr(goal, 1);
    } else {
        return nullptr;
    }
    unsigned arity = k + n;
    if (arity > 255 || is_control_construct(name, arity)) return nullptr;
    module_record* m = lookup_module(module, false);
    if (!m) return nullptr;

    // As metacall/4 does: the caller's predicate, else the library's, whose
    // meta arguments run in the caller's module unless that is user.
    definition* def = module_predicate(m, name, arity, false);
    module_record* qualify = m;
    if (m != prolog_module && !is_defined(def)) {
        definition* lib = module_predicate(prolog_module, name, arity, false);
        if (is_defined(lib)) {
            def = lib;
            if (module == atom_const(A_USER)) qualify = prolog_module;
        }
    }

    // The extra arguments move up past the goal's own.
    if (k > 0)
        for (unsigned i = n; i >= 1; i--) w->x[k - 1 + i] = w->x[i];
    else
        for (unsigned i = 1; i <= n; i++) w->x[i - 1] = w->x[i];
    for (unsigned i = 0; i < k; i++) w->x[i] = cell_at(args + 4 * i);

    if (!def) return undefined_call(w, name, arity, module);
    if (qualify != prolog_module) qualify_meta_registers(w, def, module);
    return def;
}

// A goal term's parts are all callable and none is a variable: its body
// is the term itself. Deeply nested left parts are left to '$body'/2.
term arrow_functor = 0;

bool plain_body(term g, unsigned depth) {
    for (;;) {
        g = deref(g);
        if (is_atom(g) || is_list(g)) return true;
        if (!is_struct(g)) return false;
        term f = struct_functor(g);
        if (!is_functor(f)) return false;
        if (f == functor_word(atom_const(A_COLON), 2)) {
            // M:V stays as it is, a goal that fails when it is called.
            term inner = deref(struct_arg(g, 2));
            if (is_ref(inner)) return true;
            g = inner;
            continue;
        }
        if (f != functor_word(atom_const(A_COMMA), 2) && f != functor_word(atom_const(A_SEMICOLON), 2) &&
            f != arrow_functor)
            return true;
        if (depth >= 64 || !plain_body(struct_arg(g, 1), depth + 1)) return false;
        g = struct_arg(g, 2);
    }
}

}  // namespace

definition* resolve_meta_call(worker* w, unsigned n) {
    if (!typein_module) return nullptr;
    return resolve_goal_in(w, module_name_term(typein_module), deref(w->x[0]), n);
}

definition* resolve_leaf_call(worker* w) {
    term module = deref(w->x[1]);
    if (!is_atom(module)) return nullptr;
    return resolve_goal_in(w, module, deref(w->x[0]), 0);
}

definition* prolog_predicate(const char* name, unsigned arity, term* atom) {
    if (!*atom) *atom = intern_atom(name);
    definition* def = module_predicate(prolog_module, *atom, arity, false);
    return is_defined(def) ? def : nullptr;
}

int bip_plain_body(worker* w) {
    if (!arrow_functor) arrow_functor = functor_word(intern_atom("->"), 2);
    return plain_body(w->x[0], 0);
}

definition* general_meta_call(worker* w, unsigned n) {
    static term call_goal = 0, call_extra = 0;
    definition* def = n == 0 ? prolog_predicate("$call_goal", 1, &call_goal)
                             : prolog_predicate("$call_extra", 2, &call_extra);
    if (!def) return nullptr;
    if (n == 0) return def;
    // [X1, ..., Xn], unbound local variables moved into it.
    eaddr list = w->h;
    w->h += 8 * n;
    for (unsigned i = 0; i < n; i++) {
        eaddr cell = list + 8 * i;
        term t = follow_local(w->x[i + 1]);
        if (is_local_ref(t)) move_local_to_heap(w, t, cell);
        else cell_at(cell) = t;
        cell_at(cell + 4) = i + 1 < n ? make_list(cell + 8) : ATOM_NIL;
    }
    w->x[1] = make_list(list);
    return def;
}
