// Built-ins of the predicate store: defining, abolishing and declaring
// predicates (dynamic, multifile, block and meta-argument declarations).
#include "builtins/pred_builtins.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/block_check.h"
#include "engine/clause_index.h"
#include "engine/dynamic_database.h"
#include "engine/hash_table.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/unify.h"

namespace {

bool is_module_qualified(term t) {
    return is_struct(t) && struct_functor(t) == functor_word(atom_const(A_COLON), 2);
}

// Goal or M:Goal; M is created when absent, else the type-in module is used.
definition* qualified_goal_predicate(term goal, eaddr* args) {
    goal = deref(goal);
    module_record* m = typein_module;
    if (is_module_qualified(goal)) {
        m = lookup_module(struct_arg(goal, 1), true);
        goal = deref(struct_arg(goal, 2));
    }
    return goal_predicate(m, goal, args, false);
}

definition* goal_in_module(worker* w, unsigned goal_reg, unsigned module_reg, eaddr* args) {
    module_record* m = lookup_module(w->x[module_reg], false);
    return goal_predicate(m, w->x[goal_reg], args, false);
}

bool is_prolog_home(const definition* d) {
    return d->module && d->module == space_addr(prolog_module);
}

void clear_flag_unit(definition* d) {
    d->flags = 0;
    d->entry_code = definition_entry_code(d);
}

bool has_no_clauses(const definition* d) {
    if (d->kind <= KIND_FAST_INDEXED)
        return !d->clause_info || incore_ptr(d->clause_info)->first_clause == 0;
    if (d->kind == KIND_DYNAMIC)
        return !d->clause_info || space_ptr<instance_chains>(d->clause_info)->first == 0;
    return false;
}

}  // namespace

int bip_define_predicate(worker* w) {
    term mode = deref(w->x[1]);
    if (!is_atom(mode)) return 0;
    unsigned kind = KIND_DYNAMIC;
    if (mode == atom_const(A_COMPACTCODE)) kind = KIND_COMPACT;
    else if (mode == atom_const(A_PROFILEDCODE)) kind = KIND_PROFILED;
    else if (mode == atom_const(A_FASTCODE)) kind = KIND_FAST;
    // The new clause information comes first, the dynamic chains or the
    // static record: where the space cannot hold it, the predicate's record,
    // or the old clauses deferred, no predicate is made or changed.
    unsigned info_kind = kind == KIND_DYNAMIC ? KIND_DYNAMIC : KIND_COMPACT;
    eaddr info = kind == KIND_DYNAMIC ? new_instance_chains() : new_incore_info();
    if (!info) return 0;
    definition* def = resolve_pred_spec(w->x[0], typein_module);
    int done = -1;
    if (!def) done = 0;
    else if (mode == atom_const(A_MULTIFILE) && def->kind != KIND_UNDEFINED && (def->flags & PRED_MULTIFILE)) done = 1;
    else if (is_prolog_home(def) && typein_module != prolog_module) done = 0;
    else if (!undefine_room(def)) done = 0;
    if (done >= 0) {
        free_definition(info_kind, info);
        return done;
    }
    undefine_predicate(def, typein_module, false);
    if (kind == KIND_DYNAMIC) {
        make_dynamic(def, info);
    } else {
        def->clause_info = info;
        def->flags &= uint16_t(~PRED_FROM_MASKS);
        set_pred_kind(def, kind);
    }
    propagate_definition(def);
    return 1;
}

int bip_abolish(worker* w) {
    module_record* m = lookup_module(w->x[1], false);
    definition* def = goal_predicate(m, w->x[0], nullptr, false);
    if (!def) return 0;
    if (is_prolog_home(def) && m != prolog_module) return 0;
    if (!undefine_room(def)) return 0;
    undefine_predicate(def, m, false);
    clear_flag_unit(def);
    propagate_definition(def);
    return 1;
}

int bip_purge_all(worker* w) {
    definition* def = goal_in_module(w, 0, 1, nullptr);
    if (!def || def->kind != KIND_DYNAMIC || !def->clause_info) return 0;
    erase_all_instances(space_addr(def));
    return 1;
}

int bip_undefine_all(worker* w) {
    module_record* m = lookup_module(w->x[0], false);
    if (!m) return 0;
    hash_table* t = hash_at(m->preds);
    // Room in the gcdef bin for the clauses of every predicate, before one
    // of them goes.
    if (!gcdef_bin_reserve(t->count)) {
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    for (uint32_t i = hash_slot_count(t); i-- > 0;) {
        if (!t->slots[i].key || !t->slots[i].value) continue;
        definition* d = def_ptr(t->slots[i].value);
        if (is_prolog_home(d)) continue;
        undefine_predicate(d, m, false);
        clear_flag_unit(d);
        propagate_definition(d);
    }
    return 1;
}

int bip_set_property(worker* w) {
    definition* def = qualified_goal_predicate(w->x[0], nullptr);
    if (!def) return 0;
    term prop = deref(w->x[1]);
    bool dyn = prop == atom_const(A_DYNAMIC), multi = prop == atom_const(A_MULTIFILE);
    if (dyn && (def->flags & PRED_DYNAMIC)) return 1;
    if (multi && (def->flags & PRED_MULTIFILE)) return 1;
    bool static_kind = def->kind <= KIND_FAST_INDEXED;
    if (!(static_kind || def->kind == KIND_DYNAMIC) || !has_no_clauses(def)) return 0;
    if (dyn) {
        eaddr chains = static_kind ? new_instance_chains() : 0;
        if (static_kind && !chains) return 0;
        set_pred_flags(def, PRED_DYNAMIC, 0);
        if (static_kind) {
            if (def->clause_info) free_static_clause_info(def->kind, def->clause_info);
            def->clause_info = 0;
            make_dynamic(def, chains);
        }
        propagate_definition(def);
    } else if (multi) {
        set_pred_flags(def, PRED_MULTIFILE, 0);
        propagate_definition(def);
    }
    return 1;
}

int bip_parload(worker*) { return 1; }

int bip_empty_gcdef_bin(worker*) {
    gcdef_bin_empty();
    return 1;
}

int bip_fastcode(worker*) { return 0; }

namespace {

// A declaration that the space has no room to keep: the heap's resource
// error, noted for the failure, and the predicate as it was.
int no_room() {
    give_up_with_error(ERR_NO_MEMORY);
    return 0;
}

}  // namespace

int bip_block(worker* w) {
    term goal = deref(w->x[0]);
    if (is_ref(goal)) return 0;
    eaddr args = 0;
    definition* def = qualified_goal_predicate(goal, &args);
    if (!def) return 0;
    unsigned char pos[256];
    size_t n = 0;
    for (unsigned i = 1; i <= def->arity; i++)
        if (deref(cell_at(args + 4 * (i - 1))) == make_small(0)) pos[n++] = uint8_t(i);
    pos[n] = 0;
    auto* rec = static_cast<block_record*>(block_try_alloc(n + 8));
    if (!rec) return no_room();
    rec->next = 0;
    memcpy(rec->positions, pos, n + 1);
    for (eaddr* link = &def->block_list; *link;) {
        auto* old = space_ptr<block_record>(*link);
        if (block_subset(rec->positions, old->positions)) {
            *link = old->next;
            block_free(old, strlen(reinterpret_cast<char*>(old->positions)) + 8);
            continue;
        }
        if (block_subset(old->positions, rec->positions)) {
            block_free(rec, n + 8);
            return 1;
        }
        link = &old->next;
    }
    rec->next = def->block_list;
    def->block_list = space_addr(rec);
    set_pred_flags(def, PRED_BLOCK, 0);
    propagate_definition(def);
    return 1;
}

int bip_blocked_goal(worker* w) {
    eaddr args = 0;
    definition* def = goal_in_module(w, 0, 1, &args);
    if (!def || !(def->flags & PRED_BLOCK)) return 0;
    return block_test(w, def, args);
}

int bip_block_declaration(worker* w) {
    definition* def = goal_in_module(w, 0, 1, nullptr);
    if (!def || !(def->flags & PRED_BLOCK) || !def->block_list) return 0;
    unsigned arity = def->arity;
    bool list = def->name == atom_const(A_DOT) && arity == 2;
    term result = ATOM_NIL;
    for (eaddr a = def->block_list; a; a = space_ptr<block_record>(a)->next) {
        // Room for one record and its list cell; X0..X2 survive a move, and
        // the list built so far is kept in X2's place until it is unified.
        w->x[3] = result;
        reserve_heap_words(arity + 131, 4);
        result = w->x[3];
        const unsigned char* p = space_ptr<block_record>(a)->positions;
        term item = def->name;
        if (arity > 0) {
            eaddr at = w->h;
            unsigned first = list ? 0 : 1;
            if (first) cell_at(at) = functor_word(def->name, arity);
            for (unsigned i = 1; i <= arity; i++) {
                bool blocked = false;
                for (const unsigned char* q = p; *q; q++) blocked |= *q == i;
                cell_at(at + 4 * (first + i - 1)) = make_small(blocked ? 0 : 1);
            }
            w->h = at + 4 * (first + arity);
            item = list ? make_list(at) : make_struct(at);
        }
        eaddr cell = w->h;
        cell_at(cell) = item;
        cell_at(cell + 4) = result;
        w->h = cell + 8;
        result = make_list(cell);
    }
    return unify_terms(w->x[2], result);
}

int bip_meta_predicate(worker* w) {
    eaddr args = 0;
    definition* def = qualified_goal_predicate(w->x[0], &args);
    if (!def) return 0;
    auto* spec = static_cast<unsigned char*>(block_try_alloc(size_t(def->arity) + 1));
    if (!spec) return no_room();
    size_t n = 0;
    for (unsigned i = 1; i <= def->arity; i++) {
        term a = deref(cell_at(args + 4 * (i - 1)));
        if (a == atom_const(A_COLON) || is_small(a)) spec[n++] = uint8_t(i);
    }
    spec[n] = 0;
    // The replaced meta declaration is ours to free unless it came from an
    // exporter with the rest of an imported definition.
    if (!def->imported_from) free_meta_spec(def);
    def->meta_spec = space_addr(spec);
    def->entry_code = definition_entry_code(def);
    propagate_definition(def);
    return 1;
}

int bip_meta_declaration(worker* w) {
    module_record* m = lookup_module(w->x[1], true);
    eaddr args = 0;
    definition* def = goal_predicate(m, w->x[0], &args, false);
    if (!def) return 0;
    w->goal_args = args;
    if (!def->meta_spec) return 0;
    const unsigned char* spec = space_ptr<unsigned char>(def->meta_spec);
    unsigned arity = def->arity;
    term goal = deref(w->x[0]);
    term decl = goal;
    if (arity > 0) {
        eaddr at = w->h;
        unsigned first = is_list(goal) ? 0 : 1;
        if (first) cell_at(at) = struct_functor(goal);
        for (unsigned i = 1; i <= arity; i++) {
            bool meta = false;
            for (const unsigned char* q = spec; *q; q++) meta |= *q == i;
            cell_at(at + 4 * (first + i - 1)) = atom_const(meta ? A_COLON : A_QUESTION);
        }
        w->h = at + 4 * (first + arity);
        decl = first ? make_struct(at) : make_list(at);
    }
    return unify_terms(w->x[2], decl);
}
