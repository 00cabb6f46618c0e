// The predicate store: predicate records in modules, clause-local
// predicates, import chains, undefinition and the gcdef bin.
#include "engine/predicates.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/code_verifier.h"
#include "engine/clause_index.h"
#include "engine/dynamic_database.h"
#include "engine/hash_table.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/modules.h"

uint16_t generation_next = 1;
uint16_t generation_current = 0;

void set_pred_kind(definition* d, unsigned kind) {
    d->kind = uint16_t(kind);
    d->entry_code = definition_entry_code(d);
}

// --- Lookup and creation ----------------------------------------------------

namespace {

// Store into a module's table through its field; a table that other
// modules share must be followed by them when the store rebuilds it.
void module_table_store(module_record* m, eaddr* field, hash_slot* slot, uint32_t key, uint32_t value) {
    eaddr old = *field;
    hash_store_grow_field(field, slot, key, value);
    if (*field != old && (m->flags & (MODULE_SHARED | MODULE_OWNS_TABLES)) != MODULE_OWNS_TABLES)
        replace_shared_table(old, *field);
}

// Room for one more store into a module's table, so that the store cannot
// meet the fatal end of the space: false when the space refuses the
// rebuild, the table left as it was.
bool module_table_room(module_record* m, eaddr* field) {
    eaddr old = *field;
    if (!hash_try_room_for_key(field, false)) return false;
    if (*field != old && (m->flags & (MODULE_SHARED | MODULE_OWNS_TABLES)) != MODULE_OWNS_TABLES)
        replace_shared_table(old, *field);
    return true;
}

}  // namespace

definition* module_predicate(module_record* m, term name, unsigned arity, bool create) {
    uint32_t key = predicate_key(name, arity);
    hash_slot* s = hash_lookup(hash_at(m->preds), key);
    if (s->key == key && s->value) return def_ptr(s->value);
    if (!create) return nullptr;
    // The room of both tables and the record are made before anything is
    // linked: a predicate that the space cannot hold is not made at all.
    term atom = functor_name(name);
    hash_slot* r = hash_lookup(hash_at(m->names), atom);
    bool new_name = !(r->key == atom && r->value);
    definition* d = nullptr;
    if (!module_table_room(m, &m->preds) || (new_name && !module_table_room(m, &m->names)) ||
        !(d = try_new_definition(name, arity))) {
        give_up_with_error(ERR_NO_MEMORY);
        return nullptr;
    }
    d->module = space_addr(m);
    // A module that uses another's tables may go while its records stay.
    if (m != prolog_module && (m->flags & MODULE_OWNS_TABLES)) d->owner = space_addr(m);
    module_table_store(m, &m->preds, hash_lookup(hash_at(m->preds), key), key, space_addr(d));

    r = hash_lookup(hash_at(m->names), atom);
    if (!new_name) {
        unsigned lo = r->value & 0xff, hi = (r->value >> 8) & 0xff;
        if (arity < lo) lo = arity;
        if (arity > hi) hi = arity;
        r->value = arity_range(lo, hi);
    } else {
        module_table_store(m, &m->names, r, atom, arity_range(arity, arity));
    }
    return d;
}

definition* goal_predicate(module_record* m, term goal, eaddr* args, bool create) {
    if (!m) return nullptr;
    goal = deref(goal);
    if (is_struct(goal)) {
        term f = struct_functor(goal);
        if (!is_functor(f)) return nullptr;  // a number box
        if (args) *args = arg_addr(goal, 1);
        return module_predicate(m, functor_name(f), functor_arity(f), create);
    }
    if (is_list(goal)) {
        if (args) *args = compound_addr(goal);
        return module_predicate(m, atom_const(A_DOT), 2, create);
    }
    if (is_atom(goal)) return module_predicate(m, goal, 0, create);
    return nullptr;
}

term functor_skeleton(uint32_t key) {
    if (!is_functor(key)) return key;
    worker* w = engine_worker;
    eaddr at = w->h;
    unsigned n = functor_arity(key);
    if (key == functor_word(atom_const(A_DOT), 2)) {
        cell_at(at) = global_ref(at);
        cell_at(at + 4) = global_ref(at + 4);
        w->h = at + 8;
        return make_list(at);
    }
    cell_at(at) = key;
    for (unsigned i = 1; i <= n; i++) cell_at(at + 4 * i) = global_ref(at + 4 * i);
    w->h = at + 4 * (n + 1);
    return make_struct(at);
}

namespace {

bool is_struct_of(term t, term atom, unsigned arity) {
    return is_struct(t) && struct_functor(t) == functor_word(atom, arity);
}

}  // namespace

namespace {

// The K-th clause-local predicate of arity `arity` of the clause numbered
// by the small integer c of owner, made when it is the next one to make.
definition* clause_local_predicate(definition* owner, term c, term k, unsigned arity) {
    if (!owner || owner->kind > KIND_FAST_INDEXED) return nullptr;
    c = deref(c);
    if (!is_small(c)) return nullptr;
    int32_t clause_no = small_value(c);
    // The list as it stands; none yet when the clause would need a
    // placeholder to hold it.
    eaddr* head = existing_clause_local_list(owner, clause_no);
    // Locals are made in K order: a reference to one that is neither there
    // nor the next to make, or that is there with another arity, names no
    // predicate of this clause.
    int32_t want = small_value(k);
    if (want < 1) return nullptr;
    definition* last = nullptr;
    if (head && *head) {
        uint32_t reached;
        definition* cur = clause_local_at(head, uint32_t(want), &reached);
        if (reached == uint32_t(want)) return cur->arity == arity ? cur : nullptr;
        if (reached + 1 != uint32_t(want)) return nullptr;
        last = cur;
    } else if (want != 1) {
        return nullptr;
    }
    // The record, and the placeholder clause that holds the list of a
    // clause not compiled yet, are both taken before either is linked: a
    // local predicate that the space cannot hold leaves nothing behind.
    definition* d = try_new_definition(0, arity);
    if (!d) {
        give_up_with_error(ERR_NO_MEMORY);
        return nullptr;
    }
    // A local's record keeps its owner and its place in the list, which the
    // code verifier checks a reference to it by.
    d->module = 0;
    d->owner = space_addr(owner);
    d->library_target = eaddr(want);
    if (!head && !(head = clause_local_list(owner, clause_no))) {
        block_free(d, sizeof *d);
        return nullptr;
    }
    if (last) {
        d->name = last->name;
        last->name = space_addr(d) | 1;
    } else {
        d->name = space_addr(owner) | 3;
        *head = space_addr(d);
    }
    return d;
}

// One level of a clause-local specification: the owner's clause term
// Owner/Clause, K and the local arity.
struct local_level {
    term clause;
    term k;
    unsigned arity;
};
constexpr unsigned LOCAL_LEVELS_ON_STACK = 32;
// Deeper nesting than a clause could hold is a cyclic term.
constexpr unsigned MAX_LOCAL_LEVELS = 1u << 16;

}  // namespace

// Clause-local predicates nest as deep as the clauses' control constructs;
// the levels are collected first and resolved from the named predicate
// outwards, so that neither a deep nesting nor a cyclic term can exhaust
// the C stack.
definition* resolve_pred_spec(term spec, module_record* m) {
    local_level on_stack[LOCAL_LEVELS_ON_STACK];
    local_level* levels = on_stack;
    unsigned room = LOCAL_LEVELS_ON_STACK, depth = 0;
    definition* d = nullptr;
    for (;;) {
        spec = deref(spec);
        if (!m || !is_struct_of(spec, atom_const(A_SLASH), 2)) break;
        term n = deref(struct_arg(spec, 1));
        term a = deref(struct_arg(spec, 2));
        if (is_struct_of(n, atom_const(A_COLON), 2)) {
            m = lookup_module(struct_arg(n, 1), true);
            if (!m) break;
            n = deref(struct_arg(n, 2));
        }
        // Arities outside 0..255 would not fit the record.
        if (!is_small(a) || small_value(a) < 0 || small_value(a) > 255) break;
        unsigned arity = unsigned(small_value(a));
        if (is_atom(n)) {
            d = module_predicate(m, n, arity, true);
            break;
        }
        // (Owner/Clause - K)/LocalArity: the K-th local predicate of a clause.
        if (!is_struct_of(n, atom_const(A_MINUS), 2)) break;
        term x = deref(struct_arg(n, 1));
        term k = deref(struct_arg(n, 2));
        if (!is_struct(x) || functor_arity(struct_functor(x)) < 2 || !is_small(k)) break;
        if (depth == room) {
            if (room >= MAX_LOCAL_LEVELS) break;
            auto* grown = static_cast<local_level*>(block_try_alloc(2 * room * sizeof(local_level)));
            if (!grown) {
                give_up_with_error(ERR_NO_MEMORY);
                break;
            }
            memcpy(grown, levels, room * sizeof(local_level));
            if (levels != on_stack) block_free(levels, room * sizeof(local_level));
            levels = grown;
            room *= 2;
        }
        levels[depth++] = {x, k, arity};
        spec = struct_arg(x, 1);
    }
    while (d && depth > 0) {
        const local_level& l = levels[--depth];
        d = clause_local_predicate(d, struct_arg(l.clause, 2), l.k, l.arity);
    }
    if (levels != on_stack) block_free(levels, room * sizeof(local_level));
    return d;
}

definition* resolve_callee_spec(term spec, module_record* m) {
    term s = deref(spec);
    if (m && m != prolog_module && is_struct_of(s, atom_const(A_SLASH), 2)) {
        term n = deref(struct_arg(s, 1));
        term a = deref(struct_arg(s, 2));
        if (is_atom(n) && is_small(a) && small_value(a) >= 0 && small_value(a) <= 255) {
            unsigned arity = unsigned(small_value(a));
            definition* own = module_predicate(m, n, arity, false);
            if (!own || own->kind == KIND_UNDEFINED) {
                // The library's built-ins are bound here; its predicates
                // written in Prolog are not, since the module may define
                // one of them after this call: the call names the
                // module's own record, which reaches the library's at run
                // time while it stays undefined (the emulator's undefined
                // case).
                definition* lib = module_predicate(prolog_module, n, arity, false);
                if (lib && lib->kind != KIND_UNDEFINED && lib->kind > KIND_FAST_INDEXED) return lib;
            }
        }
    }
    return resolve_pred_spec(spec, m);
}

// --- Import chains ----------------------------------------------------------

bool imports_from(const definition* importer, const definition* of) {
    if (!importer->imported_from) return false;
    return module_predicate(module_ptr(importer->imported_from), importer->name, importer->arity,
                            false) == of;
}

definition* last_transitive_importer(definition* d) {
    definition* r = d;
    while (r->chain) {
        definition* next = def_ptr(r->chain);
        if (!imports_from(next, d)) break;
        r = last_transitive_importer(next);
    }
    return r;
}

void propagate_definition(definition* def) {
    if (def->module && def->module == space_addr(prolog_module)) return;
    // Only def's importers follow it in the chain up to the end of its run;
    // what follows (other exports of its module) keeps its own definition.
    definition* end = last_transitive_importer(def);
    if (end == def) return;
    for (eaddr a = def->chain;; a = def_ptr(a)->chain) {
        definition* r = def_ptr(a);
        r->module = def->module;
        r->flags = def->flags;
        r->clause_info = def->clause_info;
        r->block_list = def->block_list;
        r->meta_spec = def->meta_spec;
        r->kind = def->kind;
        r->entry_code = definition_entry_code(r);
        if (r == end) break;
    }
}

// --- Block declarations and meta declarations --------------------------------

bool block_subset(const unsigned char* a, const unsigned char* b) {
    while (*a) {
        if (!*b || *b > *a) return false;
        if (*b == *a) a++;
        b++;
    }
    return true;
}

static size_t block_record_bytes(const block_record* r) {
    return strlen(reinterpret_cast<const char*>(r->positions)) + 8;
}

void free_block_list(eaddr list) {
    while (list) {
        auto* r = space_ptr<block_record>(list);
        list = r->next;
        block_free(r, block_record_bytes(r));
    }
}

void free_meta_spec(definition* def) {
    if (def->meta_spec) block_free(space_ptr(def->meta_spec), size_t(def->arity) + 1);
    def->meta_spec = 0;
}

// --- Dynamic predicates -----------------------------------------------------

eaddr new_instance_chains() {
    auto* c = static_cast<instance_chains*>(block_try_alloc(sizeof(instance_chains)));
    hash_table* keys = c ? hash_try_new(2, 0) : nullptr;
    if (!keys) {
        block_free(c, sizeof(instance_chains));
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    c->first = c->var_chain = c->list_chain = 0;
    c->key_table = space_addr(keys);
    return space_addr(c);
}

void make_dynamic(definition* def, eaddr chains) {
    def->clause_info = chains;
    set_pred_kind(def, KIND_DYNAMIC);
}

namespace {


eaddr* key_chain_head(instance_chains* c, uint32_t key) {
    if (key == 0) return &c->var_chain;
    if (key == functor_word(atom_const(A_DOT), 2)) return &c->list_chain;
    hash_slot* s = hash_lookup(hash_at(c->key_table), key);
    return s->key == key ? &s->value : nullptr;
}

void free_instance(eaddr a) {
    inst(a)->ordinal = 0;
    release_record(a);
}

void unlink_and_free(instance_chains* c, eaddr a) {
    unlink_from(&c->first, a, &instance_header::next, &instance_header::prev);
    eaddr* kh = key_chain_head(c, inst(a)->key);
    if (kh && *kh) unlink_from(kh, a, &instance_header::key_next, &instance_header::key_prev);
    free_instance(a);
}

void free_dynamic_chains(eaddr info) {
    auto* c = space_ptr<instance_chains>(info);
    for (eaddr a = c->first; a;) {
        eaddr next = inst(a)->next;
        free_instance(a);
        a = next;
    }
    hash_free(hash_at(c->key_table));
    block_free(c, sizeof *c);
}

// Retire the clauses of a redefined dynamic predicate: they die in a new
// generation, so calls already running still see them.
void retire_dynamic(eaddr info) {
    auto* c = space_ptr<instance_chains>(info);
    bool any = false;
    uint16_t g = generation_next;
    for (eaddr a = c->first; a;) {
        instance_header* i = inst(a);
        eaddr next = i->next;
        // Retired clauses belong to no predicate any more: references to
        // them are refused and walks over them free nothing.
        i->root = 0;
        if (i->death == INSTANCE_ALIVE) {
            any = true;
            i->death = g;
            if (i->birth == i->death) unlink_and_free(c, a);
        }
        a = next;
    }
    if (any) {
        generation_current = g;
        generation_next = uint16_t(g + 1);
    }
    if (c->first) {
        instance_header* f = inst(c->first);
        if (!(f->birth <= generation_current && generation_current < f->death))
            skip_dead_clauses(c->first, generation_current, true);
    }
    if (c->first)
        gcdef_bin_add(KIND_DYNAMIC, info);
    else
        free_definition(KIND_DYNAMIC, info);
}

}  // namespace

// --- Undefinition -----------------------------------------------------------

void undefine_clauses(definition* def, module_record* m, bool free_now) {
    if (def->imported_from) {
        definition* exp = module_predicate(module_ptr(def->imported_from), def->name, def->arity, false);
        definition* end = last_transitive_importer(def);
        if (exp) {
            for (definition* r = exp; r->chain; r = def_ptr(r->chain)) {
                if (r->chain == space_addr(def)) {
                    r->chain = end->chain;
                    break;
                }
            }
        }
        end->chain = 0;
        def->imported_from = 0;
        def->block_list = 0;
        def->meta_spec = 0;
        def->clause_info = 0;  // the exporter's, not ours to free
        def->module = space_addr(m);
    } else if (def->kind != KIND_UNDEFINED && (typein_module != prolog_module || def->kind == KIND_DYNAMIC)) {
        // Dynamic clauses are always retired, so that no chain is left
        // behind for a record that gets new ones.
        free_block_list(def->block_list);
        def->block_list = 0;
        free_meta_spec(def);
        if (def->clause_info) {
            if (free_now)
                free_definition(def->kind, def->clause_info);
            else if (def->kind != KIND_DYNAMIC)
                gcdef_bin_add(def->kind, def->clause_info);
            else
                retire_dynamic(def->clause_info);
        }
        def->clause_info = 0;
    }
}

void detach_importers(definition* def) {
    definition* end = last_transitive_importer(def);
    if (end == def) {
        def->chain = 0;
        return;
    }
    for (eaddr a = def->chain;; a = def_ptr(a)->chain) {
        definition* r = def_ptr(a);
        if (r->module == def->module) r->module = space_addr_or_null(module_holding(r, def->module));
        if (r == end) break;
    }
    eaddr cur = def->chain;
    end->chain = 0;
    def->chain = 0;
    while (cur) {
        definition* c = def_ptr(cur);
        definition* e = last_transitive_importer(c);
        cur = e->chain;
        e->chain = 0;
        c->imported_from = 0;
        propagate_definition(c);
    }
}

void undefine_predicate(definition* def, module_record* m, bool free_now) {
    // Its clause-local predicates go with its clauses, now or later: code
    // not yet installed that names them may no longer be.
    forget_local_owner(def);
    undefine_clauses(def, m, free_now);
    if (free_now) {
        detach_importers(def);
        block_free(def, sizeof *def);
        return;
    }
    def->kind = KIND_UNDEFINED;
    def->flags &= uint16_t(~(PRED_DYNAMIC | PRED_BLOCK | PRED_MULTIFILE));
    def->entry_code = definition_entry_code(def);
}

// --- Freeing and the gcdef bin ----------------------------------------------

void free_definition(unsigned kind, uint32_t info) {
    if (!info) return;
    if (kind <= KIND_FAST_INDEXED) {
        // Fastcode clause information is built like the others, so it is
        // freed like them rather than kept forever.
        free_static_clause_info(kind, info);
    } else if (kind == KIND_DYNAMIC) {
        free_dynamic_chains(info);
    } else if (kind == KIND_FD_CONSTRAINT) {
        for (unsigned i = 0; i < 4; i++) {
            eaddr head = info + 4 * i;
            eaddr first = cell_at(head);
            if (!first) continue;
            auto* fn = fn_from_handle<void(eaddr)>(cell_at(first));
            fn(head);
        }
    } else if (kind == GCDEF_HASH_TABLE) {
        hash_free(hash_at(info));
    }
}

namespace {
eaddr gcdef_bin = 0;
uint32_t gcdef_count = 0;
uint32_t gcdef_capacity = 0;
}  // namespace

namespace {

// The bin at a capacity of at least `want` entries, doubled as often as it
// takes; false, the bin as it was, when `fallible` and the space has no
// room for it.
bool grow_gcdef_bin(uint64_t want, bool fallible) {
    if (want <= gcdef_capacity) return true;
    uint64_t cap = gcdef_capacity ? gcdef_capacity : 2;
    while (cap < want) cap *= 2;
    void* old = gcdef_bin ? space_ptr(gcdef_bin) : nullptr;
    size_t old_bytes = gcdef_capacity * sizeof(gcdef_entry), new_bytes = size_t(cap) * sizeof(gcdef_entry);
    void* p = fallible ? block_try_realloc(old, old_bytes, new_bytes) : block_realloc(old, old_bytes, new_bytes);
    if (!p) return false;
    gcdef_bin = space_addr(p);
    gcdef_capacity = uint32_t(cap);
    return true;
}

}  // namespace

bool gcdef_bin_room(bool fallible) { return grow_gcdef_bin(uint64_t(gcdef_count) + 1, fallible); }

bool gcdef_bin_reserve(uint32_t n) { return grow_gcdef_bin(uint64_t(gcdef_count) + n, true); }

bool undefine_room(const definition* def) {
    // Only clause information of the record's own is deferred, and the
    // chains of a dynamic predicate only while they hold clauses.
    if (def->imported_from || def->kind == KIND_UNDEFINED || !def->clause_info) return true;
    if (def->kind == KIND_DYNAMIC && !space_ptr<instance_chains>(def->clause_info)->first) return true;
    if (gcdef_bin_room(true)) return true;
    give_up_with_error(ERR_NO_MEMORY);
    return false;
}

void gcdef_bin_add(unsigned kind, uint32_t pointer) {
    gcdef_bin_room(false);
    space_ptr<gcdef_entry>(gcdef_bin)[gcdef_count++] = {kind, pointer};
}

void gcdef_bin_empty() {
    // Entries freed here may add entries (a freed table never does, but
    // stay safe): take from the end until none is left.
    while (gcdef_count) {
        gcdef_entry e = space_ptr<gcdef_entry>(gcdef_bin)[--gcdef_count];
        free_definition(e.kind, e.pointer);
    }
}

uint32_t gcdef_bin_count() { return gcdef_count; }

void visit_deferred_dynamic(void (*g)(eaddr chains)) {
    for (uint32_t i = 0; i < gcdef_count; i++) {
        gcdef_entry e = space_ptr<gcdef_entry>(gcdef_bin)[i];
        if (e.kind == KIND_DYNAMIC) g(e.pointer);
    }
}

void unlink_from(eaddr* head, eaddr a, eaddr instance_header::*next, eaddr instance_header::*prev) {
    instance_header* i = inst(a);
    eaddr n = i->*next, p = i->*prev;
    if (*head == a) {
        *head = n;
        if (n) inst(n)->*prev = p;
    } else {
        inst(p)->*next = n;
        if (n)
            inst(n)->*prev = p;
        else
            inst(*head)->*prev = p;
    }
}

