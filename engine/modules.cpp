// Module records: the module table, module prolog, the type-in module,
// numbered modules, removal, and module data slots.
#include "engine/modules.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/dynamic_database.h"
#include "engine/blackboard.h"
#include "engine/hash_table.h"
#include "engine/block_alloc.h"
#include "engine/errors.h"
#include "engine/memory_error.h"
#include "engine/predicates.h"

// Keeps two registries of module records: a hash table for named modules, keyed by atom or functor
// word, and an array for numbered ones, whose unused entries form a free list. lookup_module sends
// a term to one or the other and can create a named module, which starts with prolog's exports in
// its predicate table, so init_modules has to run first. for_each_module walks both registries and
// carries the searches for the users and owners of a table. remove_module takes a module's links
// apart and frees the record last.
eaddr module_table = 0;
module_record* prolog_module = nullptr;
module_record* typein_module = nullptr;
eaddr numbered_modules = 0;
uint32_t numbered_free = 0;
uint32_t numbered_capacity = 0;


namespace {

// The predicate table of a new named module: prolog's exports, in a table
// large enough that none of them rebuilds it.
uint32_t named_pred_slots(term key) {
    uint32_t exports = 0;
    if (key != atom_const(A_PROLOG) && prolog_module)
        for (eaddr a = prolog_module->exports; a; a = def_ptr(a)->chain) exports++;
    // Doubled until the table has at least two slots per export: 300 exports need 600, so 512
    // becomes 1024. Module prolog itself gets the minimum.
    uint32_t n = NAMED_MODULE_PRED_SLOTS;
    while (2 * exports > n) n *= 2;
    return n;
}

// Every block of a new named module is taken before any is linked: null,
// with the heap's resource error noted and nothing changed, when the space
// cannot hold one of them.
module_record* new_named_module(term key) {
    hash_slot* entry = hash_lookup(hash_at(module_table), key);
    bool reused = entry->key == key;  // the entry of a removed module
    // An entry left by a removed module is filled again in place, so only a new key asks for room.
    if (!reused && !hash_try_room_for_key(&module_table, false)) {
        give_up_with_error(ERR_NO_MEMORY);
        return nullptr;
    }
    module_record* m = try_new_module_record(named_pred_slots(key), NAMED_MODULE_NAME_SLOTS, true);
    // try_new_module_record has already noted the error.
    if (!m) return nullptr;
    m->key = key;
    m->flags = MODULE_OWNS_TABLES | MODULE_NAMED;
    if (key != atom_const(A_PROLOG) && prolog_module) {
        // The table receives the addresses of the exported definitions, not copies. release_tables
        // later spares the records whose module field is prolog.
        for (eaddr a = prolog_module->exports; a; a = def_ptr(a)->chain) {
            definition* d = def_ptr(a);
            uint32_t k = predicate_key(d->name, d->arity);
            hash_slot* s = hash_lookup(hash_at(m->preds), k);
            if (s->key != k) hash_store_grow_field(&m->preds, s, k, a);
        }
    }
    // The table may have been rebuilt since the lookup.
    entry = hash_lookup(hash_at(module_table), key);
    if (entry->key == key)
        entry->value = space_addr(m);
    else
        hash_store_grow_field(&module_table, entry, key, space_addr(m));
    return m;
}

// The module key a term names, or 0.
term module_key(term t) {
    // A compound term names its module by functor alone: foo(1) and foo(2) give the same key.
    if (is_list(t)) return functor_word(atom_const(A_DOT), 2);
    if (is_struct(t)) return struct_functor(t);
    if (is_atom(t)) return t;
    return 0;
}

uint32_t* numbered_entries() { return space_ptr<uint32_t>(numbered_modules); }

}  // namespace

module_record* try_new_module_record(uint32_t pred_slots, uint32_t name_slots, bool own_tables) {
    // Each step runs only if the one before it succeeded, so with own_tables a missing names table
    // stands for any failure, and names never needs freeing on the error path.
    auto* m = static_cast<module_record*>(block_try_alloc(sizeof(module_record)));
    hash_table* blackboard = m ? hash_try_new(1, 0) : nullptr;
    hash_table* preds = blackboard && own_tables ? hash_try_new(pred_slots, 0) : nullptr;
    hash_table* names = preds ? hash_try_new(name_slots, 0) : nullptr;
    if (!blackboard || (own_tables && !names)) {
        hash_free(preds);
        hash_free(blackboard);
        block_free(m, sizeof(module_record));
        give_up_with_error(ERR_NO_MEMORY);
        return nullptr;
    }
    memset(m, 0, sizeof *m);
    m->blackboard = space_addr(blackboard);
    if (own_tables) {
        m->preds = space_addr(preds);
        m->names = space_addr(names);
    }
    return m;
}

void init_modules() {
    if (prolog_module) return;
    module_table = space_addr(hash_new(1, 0));
    // prolog_module is still null during this call, so no exports are copied in.
    prolog_module = new_named_module(atom_const(A_PROLOG));
    if (!prolog_module) fatal_error("Memory allocation failed");
    typein_module = prolog_module;
}

module_record* lookup_module(term t, bool create) {
    t = deref(t);
    if (is_small(t)) {
        int32_t n = small_value(t);
        if (n < 0 || uint32_t(n) >= numbered_capacity) return nullptr;
        uint32_t e = numbered_entries()[n];
        // An odd entry is a free link and 0 is no module; both count as absent. Record addresses
        // must therefore be even.
        return (e & 1) || !e ? nullptr : module_ptr(e);
    }
    term key = module_key(t);
    if (!key || !module_table) return nullptr;
    // Saves the hash lookup in the common case; it relies on remove_module resetting typein_module
    // before the record is freed.
    if (typein_module && typein_module->key == key) return typein_module;
    hash_slot* s = hash_lookup(hash_at(module_table), key);
    // A key with value 0 belongs to a removed module and counts as absent, so create makes the
    // module anew.
    if (s->key == key && s->value) return module_ptr(s->value);
    if (!create || (key & BOX_BIT)) return nullptr;
    return new_named_module(key);
}

term module_name_term(const module_record* m) { return functor_skeleton(m->key); }

void for_each_module(void (*fn)(module_record* m, void* ctx), void* ctx) {
    if (module_table) {
        // The table and its slot count are read once, so fn must not add a named module: a rebuilt
        // table would leave t stale.
        hash_table* t = hash_at(module_table);
        for (uint32_t i = 0, n = hash_slot_count(t); i < n; i++)
            if (t->slots[i].key && t->slots[i].value) fn(module_ptr(t->slots[i].value), ctx);
    }
    for (uint32_t i = 0; i < numbered_capacity; i++) {
        uint32_t e = numbered_entries()[i];
        if (e && !(e & 1)) fn(module_ptr(e), ctx);
    }
}

void replace_shared_table(eaddr old_table, eaddr new_table) {
    struct ctx_t { eaddr from, to; } ctx{old_table, new_table};
    for_each_module(
        [](module_record* m, void* p) {
            auto* c = static_cast<ctx_t*>(p);
            // Both fields are compared, so one call serves a predicate table or a names table, for
            // owners and sharers alike.
            if (m->preds == c->from) m->preds = c->to;
            if (m->names == c->from) m->names = c->to;
        },
        &ctx);
}

module_record* module_holding(const definition* def, eaddr avoid) {
    struct ctx_t { const definition* def; eaddr avoid; module_record* found; } ctx{def, avoid, nullptr};
    for_each_module(
        [](module_record* m, void* p) {
            auto* c = static_cast<ctx_t*>(p);
            if (space_addr(m) == c->avoid || !m->preds) return;
            // A match in a module that owns its tables is final; one without ownership is held
            // only until a later match replaces it.
            if (c->found && (c->found->flags & MODULE_OWNS_TABLES)) return;
            uint32_t k = predicate_key(c->def->name, c->def->arity);
            hash_slot* s = hash_lookup(hash_at(m->preds), k);
            // The slot must hold this very definition; another one of the same name and arity does
            // not count.
            if (s->key == k && s->value == space_addr(c->def)) c->found = m;
        },
        &ctx);
    return ctx.found;
}

bool module_number_room() {
    // A head equal to the capacity means that the free list is empty.
    if (numbered_free < numbered_capacity) return true;
    uint32_t old = numbered_capacity;
    uint32_t cap = old ? 2 * old : 16;
    void* p = old ? block_try_realloc(space_ptr(numbered_modules), 4 * old, 4 * cap) : block_try_alloc(4 * cap);
    if (!p) return false;
    numbered_modules = space_addr(p);
    // Each new entry links to the next. With 16 entries, entry 0 holds 1 << 2 | 1 = 5 and entry 15
    // holds 65, whose link 16 equals the capacity and so ends the list. After growth to 32, the
    // list starts again at 16.
    for (uint32_t i = old; i < cap; i++) numbered_entries()[i] = ((i + 1) << 2) | 1;
    numbered_capacity = cap;
    numbered_free = old;
    return true;
}

uint32_t take_module_number() {
    if (!module_number_room()) fatal_error("Memory allocation failed");
    uint32_t n = numbered_free;
    // Entry n keeps its odd free link until the caller stores a record address there, so lookups
    // and walks pass over it.
    numbered_free = numbered_entries()[n] >> 2;
    return n;
}

// --- Removal ----------------------------------------------------------------

namespace {

// Null when no module other than besides owns the table.
module_record* table_owner(eaddr preds, const module_record* besides) {
    struct ctx_t { eaddr preds; const module_record* besides; module_record* found; } ctx{preds, besides, nullptr};
    for_each_module(
        [](module_record* m, void* p) {
            auto* c = static_cast<ctx_t*>(p);
            if (m != c->besides && m->preds == c->preds && (m->flags & MODULE_OWNS_TABLES)) c->found = m;
        },
        &ctx);
    return ctx.found;
}

// Undefine every predicate of the module's own tables; false when a named
// module keeps its predicates (no force) and so must stay.
bool release_tables(module_record* m, bool force) {
    bool named = m->flags & MODULE_NAMED;
    // Without force, a named module's own definitions are undefined but their records stay; an
    // unnamed module's records always go.
    bool free_records = named ? force : true;
    bool own = false;
    hash_table* t = hash_at(m->preds);
    for (uint32_t i = hash_slot_count(t); i-- > 0;) {
        hash_slot* s = &t->slots[i];
        if (!s->key || !s->value) continue;
        definition* d = def_ptr(s->value);
        // A definition of prolog outlives this module: only the slot is cleared, and it does not
        // count as the module's own.
        if (d->module == space_addr(prolog_module)) {
            s->value = 0;
            continue;
        }
        own = true;
        undefine_clauses(d, m, free_records);
        d->flags = 0;
        set_pred_kind(d, KIND_UNDEFINED);
        propagate_definition(d);
        if (free_records) {
            // Importers are detached while the record still exists, since it is freed next.
            detach_importers(d);
            block_free(d, sizeof *d);
            s->value = 0;
        }
    }
    // The undefined predicates keep their slots here, so the tables must stay. A named module with
    // no predicates of its own passes this test and is removed even without force.
    if (named && own && !force) return false;
    hash_free(hash_at(m->preds));
    hash_free(hash_at(m->names));
    m->preds = m->names = 0;
    return true;
}

}  // namespace

bool remove_module(module_record* m, bool force) {
    if (m == prolog_module) return false;
    // Tables that another module uses stay with their module.
    if (m->flags & MODULE_SHARED) return false;
    bool ok = true;
    if (m->flags & MODULE_OWNS_TABLES) {
        ok = release_tables(m, force);
    } else if (m->preds) {
        // Predicates created through this module move to the table's owner.
        module_record* owner = table_owner(m->preds, m);
        hash_table* t = hash_at(m->preds);
        for (uint32_t i = 0, n = hash_slot_count(t); i < n; i++) {
            hash_slot* s = &t->slots[i];
            if (s->key && s->value && def_ptr(s->value)->module == space_addr(m))
                def_ptr(s->value)->module = space_addr_or_null(owner);
        }
    }
    // This comes before the test of ok, so a module that stays for its predicates still loses its
    // data slots.
    free_module_data(m);
    if (!ok) return false;
    if (m->flags & MODULE_NAMED) {
        hash_slot* s = hash_lookup(hash_at(module_table), m->key);
        // The key stays in the table with value 0, and new_named_module finds and reuses the
        // entry.
        if (s->key == m->key) s->value = 0;
    } else if (is_small(m->key)) {
        uint32_t n = uint32_t(small_value(m->key));
        // The number becomes the head of the free list and is the next one handed out. Freeing 3
        // while the head is 7 writes 7 << 2 | 1 = 29 into entry 3.
        numbered_entries()[n] = (numbered_free << 2) | 1;
        numbered_free = n;
    }
    free_blackboard(m->blackboard);
    // Otherwise the next lookup_module would read the key of a freed record.
    if (typein_module == m) typein_module = prolog_module;
    block_free(m, sizeof *m);
    return true;
}

// --- Module data ------------------------------------------------------------

void free_module_data(module_record* m) {
    if (m->data) {
        // The stored records are released before the array, since their addresses are read from
        // it. Words that hold their value directly need no release.
        term* slots = space_ptr<term>(m->data);
        for (uint32_t i = 0; i < m->slot_count; i++)
            if (slot_is_stored(slots[i])) release_record(stored_slot_record(slots[i]));
        block_free(slots, 4 * size_t(m->slot_count));
    }
    // With both fields cleared, a second call finds nothing to free.
    m->data = 0;
    m->slot_count = 0;
}

term store_term_permanent(term value) {
    value = deref(value);
    if (slot_holds_directly(value)) return value;
    worker* w = engine_worker;
    // The list cell is built in the two words at w->h without advancing it, so 8 bytes must be
    // free there. It is scratch: only the stored record made from it lasts.
    cell_at(w->h) = ATOM_NIL;
    cell_at(w->h + 4) = value;
    eaddr rec = store_loose_record(make_list(w->h));
    return rec ? stored_slot(rec) : 0;
}
