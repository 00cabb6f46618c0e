// Built-ins of the module system: exports and imports, the type-in module,
// lightweight modules, removal, module data and the enumerations over
// modules, predicates, data entries and atoms.
#include "builtins/module_builtins.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/choicepoints.h"
#include "engine/errors.h"
#include "engine/hash_table.h"
#include "engine/dynamic_database.h"
#include "engine/stored_terms.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/unify.h"
#include "engine/compare.h"

namespace {

term* saved_regs(worker* w) { return choice_regs(choice_ptr(w->b)); }

bool proper_list_end(term t) { return deref(t) == ATOM_NIL; }

// The data-entry key of a compound template: its functor ('.'/2 for a list).
term template_key(term t) {
    if (is_list(t)) return functor_word(atom_const(A_DOT), 2);
    if (is_struct(t) && is_functor(struct_functor(t))) return struct_functor(t);
    return 0;
}

void names_store(module_record* m, uint32_t key, uint32_t value) {
    hash_slot* s = hash_lookup(hash_at(m->names), key);
    if (s->key == key) {
        s->value = value;
        return;
    }
    eaddr old = m->names;
    hash_store_grow_field(&m->names, s, key, value);
    if (m->names != old && (m->flags & (MODULE_SHARED | MODULE_OWNS_TABLES)) != MODULE_OWNS_TABLES)
        replace_shared_table(old, m->names);
}

// The value of a names entry made for data that is not in place yet: no
// data entry has it (its index would need more slots than the space holds).
constexpr uint32_t NAMES_ENTRY_MADE = BOX_BIT | ADDR_MASK;

// names_store that first makes room for a new key: false, the table as it
// was, where the space has no room for the rebuild that the key calls for.
bool names_try_store(module_record* m, uint32_t key, uint32_t value) {
    hash_slot* s = hash_lookup(hash_at(m->names), key);
    if (s->key != key) {
        eaddr old = m->names;
        if (!hash_try_room_for_key(&m->names, false)) return false;
        if (m->names != old && (m->flags & (MODULE_SHARED | MODULE_OWNS_TABLES)) != MODULE_OWNS_TABLES)
            replace_shared_table(old, m->names);
    }
    names_store(m, key, value);
    return true;
}

}  // namespace

// --- Exports and imports -----------------------------------------------------

int bip_module(worker* w) {
    module_record* m = lookup_module(w->x[0], false);
    if (!m) return 0;
    // Check the whole list first, so that a bad list links nothing.
    term l = deref(w->x[1]);
    for (; is_list(l); l = deref(list_tail(l)))
        if (!resolve_pred_spec(list_head(l), m)) return 0;
    if (l != ATOM_NIL) return 0;
    eaddr chain = 0;
    for (l = deref(w->x[1]); is_list(l); l = deref(list_tail(l))) {
        definition* d = resolve_pred_spec(list_head(l), m);
        if (d->chain) continue;
        bool linked = false;
        for (eaddr a = chain; a && !linked; a = def_ptr(a)->chain) linked = a == space_addr(d);
        if (linked) continue;
        d->chain = chain;
        chain = space_addr(d);
    }
    m->exports = chain;
    return 1;
}

int bip_import_preds(worker* w) {
    module_record* from = lookup_module(w->x[0], false);
    if (!from) return 0;
    module_record* to = lookup_module(w->x[1], true);
    if (!to) return 0;
    term l = deref(w->x[2]);
    for (; is_list(l); l = deref(list_tail(l))) {
        term spec = list_head(l);
        definition* exp = resolve_pred_spec(spec, from);
        if (!exp || exp->module == space_addr(prolog_module)) return 0;
        definition* imp = resolve_pred_spec(spec, to);
        if (!imp) return 0;
        if (imp == exp) continue;
        // A shared system predicate would be undefined for every module.
        if (imp->module == space_addr(prolog_module) && to != prolog_module) return 0;
        // exp importing imp (directly or not) would close the chain on itself.
        definition* run_end = last_transitive_importer(imp);
        for (definition* r = imp; r != run_end;) {
            r = def_ptr(r->chain);
            if (r == exp) return 0;
        }
        if (!undefine_room(imp)) return 0;
        undefine_predicate(imp, to, false);
        imp->imported_from = space_addr(from);
        definition* end = last_transitive_importer(imp);
        eaddr rest = end->chain;
        if (rest) {
            // imp was followed by other exports of its module: keep them.
            if (to->exports == space_addr(imp)) {
                to->exports = rest;
            } else {
                for (eaddr a = to->exports; a; a = def_ptr(a)->chain)
                    if (def_ptr(a)->chain == space_addr(imp)) {
                        def_ptr(a)->chain = rest;
                        break;
                    }
            }
        }
        end->chain = exp->chain;
        exp->chain = space_addr(imp);
        propagate_definition(exp);
    }
    return proper_list_end(l);
}

int bip_imported(worker* w) {
    if (is_ref(deref(w->x[0])) || is_ref(deref(w->x[1]))) return 0;
    module_record* m = lookup_module(w->x[1], false);
    definition* d = goal_predicate(m, w->x[0], nullptr, false);
    if (!d || d->kind == KIND_UNDEFINED || !d->imported_from) return 0;
    return unify_terms(w->x[2], module_name_term(module_ptr(d->imported_from)));
}

int bip_typein_module(worker* w) {
    if (!typein_module) return 0;
    if (!unify_terms(w->x[0], module_name_term(typein_module))) return 0;
    if (identical_terms(w->x[1], w->x[0])) return 1;
    module_record* m = lookup_module(w->x[1], true);
    if (!m) return 0;
    typein_module = m;
    return 1;
}

// --- Lightweight modules and removal ----------------------------------------

int bip_make_lightweight_module(worker* w) {
    term name = deref(w->x[0]);
    term parent_t = deref(w->x[1]);
    module_record* parent = nullptr;
    if (!is_ref(parent_t)) {
        parent = lookup_module(parent_t, false);
        if (!parent) return 0;
    }
    uint32_t size = 1;
    if (!parent) {
        term s = deref(w->x[2]);
        if (!is_small(s)) return 0;
        int32_t want = small_value(s);
        while (int32_t(size) < want && size < (1u << 20)) size *= 2;
    }
    term key = 0;
    if (!is_ref(name)) {
        if (is_list(name)) key = functor_word(atom_const(A_DOT), 2);
        else if (is_struct(name)) key = struct_functor(name);
        else if (is_atom(name)) key = name;
        else return 0;
        if (lookup_module(name, false)) return 1;
        if (key & BOX_BIT) return 0;
    }
    // Every block is taken before the module is linked: a module that the
    // space cannot hold is not made at all.
    bool room = key ? hash_lookup(hash_at(module_table), key)->key == key || hash_try_room_for_key(&module_table, false)
                    : module_number_room();
    module_record* m = nullptr;
    if (room)
        m = try_new_module_record(2 * size, 2 * size, !parent);
    else
        give_up_with_error(ERR_NO_MEMORY);
    if (!m) return 0;
    if (key) {
        m->key = key;
        m->flags = MODULE_NAMED;
        hash_slot* s = hash_lookup(hash_at(module_table), key);
        if (s->key == key)
            s->value = space_addr(m);
        else
            hash_store_grow_field(&module_table, s, key, space_addr(m));
    } else {
        uint32_t n = take_module_number();
        m->key = make_small(int32_t(n));
        space_ptr<uint32_t>(numbered_modules)[n] = space_addr(m);
    }
    if (parent) {
        m->preds = parent->preds;
        m->names = parent->names;
        parent->flags |= MODULE_SHARED;
    } else {
        m->flags |= MODULE_OWNS_TABLES;
    }
    return key || unify_terms(name, m->key);
}

int bip_remove_module(worker* w) {
    bool force = deref(w->x[1]) != make_small(0);
    module_record* m = lookup_module(w->x[0], false);
    if (!m) return 1;
    // Without force, the clauses of a named module's predicates go to the
    // gcdef bin: its room comes first.
    if (!force && (m->flags & MODULE_NAMED) && (m->flags & MODULE_OWNS_TABLES) &&
        !gcdef_bin_reserve(hash_at(m->preds)->count)) {
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    remove_module(m, force);
    return 1;
}

// --- Module data -------------------------------------------------------------

namespace {

term* data_slot(module_record* m, term name, term arity, term index) {
    name = deref(name);
    arity = deref(arity);
    index = deref(index);
    if (!m || !m->data || !is_atom(name) || !is_small(arity) || !is_small(index)) return nullptr;
    // Arity 0 would name the arity-range entry of the name.
    int32_t a = small_value(arity);
    if (a < 1 || a > 255) return nullptr;
    uint32_t key = functor_word(name, unsigned(a));
    hash_slot* s = hash_lookup(hash_at(m->names), key);
    if (s->key != key || !s->value) return nullptr;
    int64_t at = int64_t(s->value & ADDR_MASK) + small_value(index);
    if (at < 0 || at >= int64_t(m->slot_count)) return nullptr;
    return space_ptr<term>(m->data) + at;
}

int get_data(worker* w, term* slot, unsigned value_reg, unsigned live) {
    if (!slot) return 0;
    term word = *slot;
    if (!slot_is_stored(word)) return unify_terms(w->x[value_reg], word);
    // The copy may move the stacks; the live registers are kept up to date.
    term copy = load_stored_term(stored_slot_record(word), live);
    return copy && unify_terms(w->x[value_reg], list_tail(copy));
}

int set_data(term* slot, term value) {
    if (!slot) return 0;
    term word = store_term_permanent(value);
    if (!word) return 0;
    if (slot_is_stored(*slot)) release_record(stored_slot_record(*slot));
    *slot = word;
    return 1;
}

}  // namespace

term module_data_word(module_record* m, term name, unsigned arity, unsigned index) {
    term* slot = data_slot(m, name, make_small(int32_t(arity)), make_small(int32_t(index)));
    return slot && !slot_is_stored(*slot) ? *slot : 0;
}

namespace {

// Release the first n slots of a data array and free the array of `count`.
void drop_slots(term* slots, uint32_t n, uint32_t count) {
    for (uint32_t i = 0; i < n; i++)
        if (slot_is_stored(slots[i])) release_record(stored_slot_record(slots[i]));
    if (count) block_free(slots, 4 * size_t(count));
}

// A data array of `count` slots; null, with the heap's resource error
// noted, when the space cannot hold it.
term* new_slots(uint32_t count) {
    void* p = block_try_alloc(4 * size_t(count));
    if (!p) give_up_with_error(ERR_NO_MEMORY);
    return static_cast<term*>(p);
}

}  // namespace

// The new data is made in full before the old goes: a module whose data
// the space cannot hold keeps what it had.
int bip_init_module_data(worker* w) {
    module_record* m = lookup_module(w->x[0], false);
    if (!m) return 0;
    if (!is_ref(deref(w->x[1]))) {
        module_record* src = lookup_module(w->x[2], false);
        if (!src) return 0;
        if (src == m) return 1;
        if (src->names != m->names) fatal_error("Module data can only be copied from module sharing 'names'");
        const term* from = src->data ? space_ptr<term>(src->data) : nullptr;
        uint32_t count = src->slot_count;
        term* to = nullptr;
        if (from && count) {
            to = new_slots(count);
            if (!to) return 0;
            for (uint32_t i = 0; i < count; i++) {
                if (!slot_is_stored(from[i])) {
                    to[i] = from[i];
                    continue;
                }
                eaddr copy = duplicate_stored_term(stored_slot_record(from[i]));
                if (!copy) {
                    drop_slots(to, i, count);
                    give_up_with_error(ERR_NO_MEMORY);
                    return 0;
                }
                to[i] = stored_slot(copy);
            }
        }
        free_module_data(m);
        m->slot_count = count;
        if (to) m->data = space_addr(to);
        return 1;
    }
    uint32_t count = 0;
    term l = deref(w->x[2]);
    for (; is_list(l); l = deref(list_tail(l))) {
        term t = deref(list_head(l));
        term key = template_key(t);
        if (!key) return 0;
        count += functor_arity(key);
    }
    if (l != ATOM_NIL) return 0;
    term* slots = count ? new_slots(count) : nullptr;
    if (count && !slots) return 0;
    uint32_t index = 0;
    for (l = deref(w->x[2]); is_list(l); l = deref(list_tail(l))) {
        term t = deref(list_head(l));
        unsigned n = functor_arity(template_key(t));
        for (unsigned i = 0; i < n; i++) {
            term a = cell_at(compound_addr(t) + 4 * (i + (is_list(t) ? 0 : 1)));
            term word = store_term_permanent(a);
            if (!word) {
                drop_slots(slots, index, count);
                return 0;
            }
            slots[index++] = word;
        }
    }
    // Every new entry of the names table gets its slot, with the room it
    // needs, before the old data goes: where the space has no room for one,
    // the entries made so far are deleted again and the module keeps its
    // data.
    for (l = deref(w->x[2]); is_list(l); l = deref(list_tail(l))) {
        term key = template_key(deref(list_head(l)));
        if (hash_lookup(hash_at(m->names), key)->key == key) continue;
        if (!names_try_store(m, key, NAMES_ENTRY_MADE)) {
            for (l = deref(w->x[2]); is_list(l); l = deref(list_tail(l))) {
                hash_slot* s = hash_lookup(hash_at(m->names), template_key(deref(list_head(l))));
                if (s->value == NAMES_ENTRY_MADE) s->value = 0;
            }
            drop_slots(slots, count, count);
            give_up_with_error(ERR_NO_MEMORY);
            return 0;
        }
    }
    free_module_data(m);
    m->slot_count = count;
    if (count) m->data = space_addr(slots);
    index = 0;
    for (l = deref(w->x[2]); is_list(l); l = deref(list_tail(l))) {
        term key = template_key(deref(list_head(l)));
        names_store(m, key, BOX_BIT | index);
        index += functor_arity(key);
    }
    return 1;
}

int bip_get_module_data_5(worker* w) {
    module_record* m = lookup_module(w->x[0], false);
    return get_data(w, data_slot(m, w->x[1], w->x[2], w->x[3]), 4, 5);
}

int bip_get_module_data_3(worker* w) {
    module_record* m = lookup_module(w->x[0], false);
    return get_data(w, data_slot(m, w->x[1], make_small(1), make_small(0)), 2, 3);
}

int bip_set_module_data_5(worker* w) {
    module_record* m = lookup_module(w->x[0], false);
    return set_data(data_slot(m, w->x[1], w->x[2], w->x[3]), w->x[4]);
}

int bip_set_module_data_3(worker* w) {
    module_record* m = lookup_module(w->x[0], false);
    return set_data(data_slot(m, w->x[1], make_small(1), make_small(0)), w->x[2]);
}

int bip_predicate_arities(worker* w) {
    module_record* m = lookup_module(w->x[0], false);
    term name = deref(w->x[1]);
    if (!m || !is_atom(name)) return 0;
    hash_slot* s = hash_lookup(hash_at(m->names), name);
    if (s->key != name || !s->value) return 0;
    return unify_terms(w->x[2], make_small(int32_t(s->value & 0xff))) &&
           unify_terms(w->x[3], make_small(int32_t((s->value >> 8) & 0xff)));
}

// $module_body_plain(Body, Module): Body, run in Module, holds no goal that
// '$module_body'/3 (boot/runtime/modules.pl) would change: no variable goal
// outside module user, no goal of a predicate with a meta declaration in
// its module or, outside user, in module prolog. A qualified goal Q:G is
// looked into with Q. Any doubt (a module not yet made, a body nested too
// deeply on the left) fails, and the walk in Prolog decides.
int bip_module_body_plain(worker* w) {
    static const term f_comma = functor_word(atom_const(A_COMMA), 2);
    static const term f_semicolon = functor_word(atom_const(A_SEMICOLON), 2);
    static const term f_arrow = functor_word(intern_atom("->"), 2);
    static const term f_not = functor_word(intern_atom("\\+"), 1);
    static const term f_colon = functor_word(atom_const(A_COLON), 2);
    constexpr unsigned DEPTH = 64;
    struct pending { term goal; module_record* m; };
    pending stack[DEPTH];
    unsigned depth = 0;
    term goal = w->x[0];
    module_record* m = lookup_module(deref(w->x[1]), false);
    if (!m) return 0;
    for (;;) {
        goal = deref(goal);
        if (is_ref(goal)) {
            if (m->key != atom_const(A_USER)) return 0;
        } else if (is_struct(goal)) {
            term f = struct_functor(goal);
            if (f == f_comma || f == f_semicolon || f == f_arrow) {
                if (depth == DEPTH) return 0;
                stack[depth++] = {struct_arg(goal, 2), m};
                goal = struct_arg(goal, 1);
                continue;
            }
            if (f == f_not) {
                goal = struct_arg(goal, 1);
                continue;
            }
            if (f == f_colon && is_atom(deref(struct_arg(goal, 1)))) {
                m = lookup_module(deref(struct_arg(goal, 1)), false);
                if (!m) return 0;
                goal = struct_arg(goal, 2);
                continue;
            }
        }
        if (is_struct(goal) || is_list(goal) || is_atom(goal)) {
            definition* def = goal_predicate(m, goal, nullptr, false);
            if (def && def->meta_spec) return 0;
            if (m != prolog_module && m->key != atom_const(A_USER)) {
                def = goal_predicate(prolog_module, goal, nullptr, false);
                if (def && def->meta_spec) return 0;
            }
        }
        if (depth == 0) return 1;
        depth--;
        goal = stack[depth].goal;
        m = stack[depth].m;
    }
}

// --- Enumerations ------------------------------------------------------------
//
// Positions count down: a walk over a table's slots keeps the number of
// slots not yet examined. current_module/1 goes on to the numbered modules
// with the position -(capacity + 1) counting up to -1.

namespace {

// The next module after *pos whose key matches `want` (0: any).
module_record* next_module(eaddr table, int32_t* pos, term want) {
    hash_table* t = hash_at(table);
    for (;;) {
        if (*pos > 0) {
            hash_slot* s = &t->slots[--*pos];
            if (s->key && s->value && (!want || s->key == want)) return module_ptr(s->value);
        } else if (*pos == 0) {
            if (want) return nullptr;  // a compound name is never a number
            *pos = -int32_t(numbered_capacity) - 1;
        } else if (*pos == -1) {
            return nullptr;
        } else {
            uint32_t k = uint32_t(-*pos - 2);
            ++*pos;
            if (k >= numbered_capacity) continue;
            uint32_t e = space_ptr<uint32_t>(numbered_modules)[k];
            if (e && !(e & 1)) return module_ptr(e);
        }
    }
}

term compound_key(term t) { return is_list(t) ? functor_word(atom_const(A_DOT), 2) : is_struct(t) ? struct_functor(t) : 0; }

}  // namespace

int bip_current_module(worker* w) {
    term t = deref(w->x[0]);
    if (is_atom(t)) {
        module_record* m = lookup_module(t, false);
        return m && (m->flags & MODULE_NAMED);
    }
    if (is_small(t)) return lookup_module(t, false) != nullptr;
    if (!module_table) return 0;
    int32_t pos = int32_t(hash_slot_count(hash_at(module_table)));
    module_record* m = next_module(module_table, &pos, compound_key(t));
    if (!m) return 0;
    w->x[1] = address_word(module_table);
    w->x[2] = make_small(pos);
    push_enum_choicepoint(w, retry_current_module, 3);
    return unify_terms(w->x[0], module_name_term(m));
}

int retry_current_module(worker* w) {
    term* r = saved_regs(w);
    term arg = r[0];
    int32_t pos = small_value(r[2]);
    module_record* m = next_module(address_of_word(r[1]), &pos, compound_key(deref(arg)));
    if (!m) {
        pop_enum_choicepoint(w);
        return 0;
    }
    r[2] = make_small(pos);
    return unify_terms(arg, module_name_term(m));
}

namespace {

// The next data entry below *pos: a functor key of arity >= 1 with a value.
hash_slot* next_data_entry(eaddr table, int32_t* pos) {
    hash_table* t = hash_at(table);
    while (*pos > 0) {
        hash_slot* s = &t->slots[--*pos];
        if (s->key && s->value && is_functor(s->key)) return s;
    }
    return nullptr;
}

}  // namespace

int bip_current_module_data(worker* w) {
    module_record* m = lookup_module(w->x[0], false);
    if (!m) return 0;
    term t = deref(w->x[1]);
    if (!is_ref(t)) {
        term key = template_key(t);
        if (!key) return 0;
        hash_slot* s = hash_lookup(hash_at(m->names), key);
        return s->key == key && s->value;
    }
    int32_t pos = int32_t(hash_slot_count(hash_at(m->names)));
    hash_slot* s = next_data_entry(m->names, &pos);
    if (!s) return 0;
    if (pos > 0) {
        w->x[2] = address_word(m->names);
        w->x[3] = make_small(pos);
        push_enum_choicepoint(w, retry_current_module_data, 4);
    }
    return unify_terms(w->x[1], functor_skeleton(s->key));
}

int retry_current_module_data(worker* w) {
    term* r = saved_regs(w);
    term tmpl = r[1];
    int32_t pos = small_value(r[3]);
    hash_slot* s = next_data_entry(address_of_word(r[2]), &pos);
    if (!s || pos == 0)
        pop_enum_choicepoint(w);
    else
        r[3] = make_small(pos);
    return s && unify_terms(tmpl, functor_skeleton(s->key));
}

namespace {

int32_t property_flags(const definition* d) {
    return (d->flags & PRED_DYNAMIC ? 2 : 0) + (d->flags & PRED_BLOCK ? 4 : 0) + (d->flags & PRED_MULTIFILE ? 8 : 0);
}

term home_name(const definition* d) {
    return d->module ? module_name_term(module_ptr(d->module)) : ATOM_NIL;
}

int unify_properties(term kind, term flags, term home, const definition* d) {
    return unify_terms(kind, make_small(d->kind)) && unify_terms(flags, make_small(property_flags(d))) &&
           unify_terms(home, home_name(d));
}

hash_slot* next_defined(eaddr table, int32_t* pos) {
    hash_table* t = hash_at(table);
    while (*pos > 0) {
        hash_slot* s = &t->slots[--*pos];
        if (s->key && s->value && def_ptr(s->value)->kind != KIND_UNDEFINED) return s;
    }
    return nullptr;
}

}  // namespace

int bip_predicate_property(worker* w) {
    module_record* m = lookup_module(w->x[3], false);
    if (!m) return 0;
    term goal = deref(w->x[0]);
    if (!is_ref(goal)) {
        definition* d = goal_predicate(m, goal, nullptr, false);
        if (!d || d->kind == KIND_UNDEFINED) return 0;
        return unify_properties(w->x[1], w->x[2], w->x[4], d);
    }
    int32_t pos = int32_t(hash_slot_count(hash_at(m->preds)));
    hash_slot* s = next_defined(m->preds, &pos);
    if (!s) return 0;
    if (pos > 0) {
        w->x[5] = address_word(m->preds);
        w->x[6] = make_small(pos);
        push_enum_choicepoint(w, retry_predicate_property, 7);
    }
    definition* d = def_ptr(s->value);
    return unify_properties(w->x[1], w->x[2], w->x[4], d) && unify_terms(w->x[0], functor_skeleton(s->key));
}

int retry_predicate_property(worker* w) {
    term* r = saved_regs(w);
    term goal = r[0], kind = r[1], flags = r[2], home = r[4];
    int32_t pos = small_value(r[6]);
    hash_slot* s = next_defined(address_of_word(r[5]), &pos);
    if (!s || pos == 0)
        pop_enum_choicepoint(w);
    else
        r[6] = make_small(pos);
    if (!s) return 0;
    definition* d = def_ptr(s->value);
    return unify_properties(kind, flags, home, d) && unify_terms(goal, functor_skeleton(s->key));
}

int bip_current_atom(worker* w) {
    term t = deref(w->x[0]);
    if (!is_ref(t)) return is_atom(t);
    uint32_t count = atom_count();
    if (count == 0) return 0;
    if (count > 1) {
        w->x[1] = make_small(1);
        w->x[2] = make_small(int32_t(count));
        push_enum_choicepoint(w, retry_current_atom, 3);
    }
    return unify_terms(w->x[0], atom_word(0));
}

int retry_current_atom(worker* w) {
    term* r = saved_regs(w);
    term arg = r[0];
    int32_t i = small_value(r[1]), count = small_value(r[2]);
    if (i + 1 >= count)
        pop_enum_choicepoint(w);
    else
        r[1] = make_small(i + 1);
    return i < count && unify_terms(arg, atom_word(uint32_t(i)));
}
