// The blackboard of each module: a table from a key word to a stored record
// of the list cell [[] | Value]. A record's ordinal word counts the readers
// copying it; a record is freed only when that count is 0.
#include "engine/blackboard.h"

#include "engine/atoms.h"
#include "engine/dynamic_database.h"
#include "engine/hash_table.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/modules.h"
#include "engine/stored_terms.h"
#include "engine/unify.h"

namespace {

bool key_word(term t, term* key) {
    t = deref(t);
    if (!is_atom(t) && !is_small(t)) return false;
    *key = t;
    return true;
}

// The record under key, or 0.
eaddr lookup(module_record* m, term key) {
    hash_slot* s = hash_lookup(hash_at(m->blackboard), key);
    return s->key == key ? s->value : 0;
}

// [[] | Value] at the heap top, stored. An unbound local Value is moved to
// the heap first: the new cell stays unbound and the local variable is
// bound to it.
eaddr store_value(worker* w, unsigned reg) {
    reserve_heap_words(3 + 128, reg + 1);
    term v = deref(w->x[reg]);
    if (is_local_ref(v)) {
        eaddr cell = w->h;
        cell_at(cell) = global_ref(cell);
        w->h += 4;
        bind_variable(v, global_ref(cell));
        v = global_ref(cell);
    }
    eaddr pair = w->h;
    cell_at(pair) = ATOM_NIL;
    cell_at(pair + 4) = v;
    w->h += 8;
    eaddr r = store_term(w, make_list(pair));
    if (r) stored_header(r)->ordinal = 0;
    return r;
}

// A copy of the record's Value on the heap, its reader count raised while
// it is copied; 0 when the heap has no room for it (the error is noted).
term load_value(eaddr r, unsigned live) {
    stored_header(r)->ordinal++;
    term copy = load_stored_term(r, live);
    stored_header(r)->ordinal--;
    return copy ? list_tail(copy) : 0;
}

void put_record(module_record* m, term key, eaddr r) {
    hash_slot* s = hash_lookup(hash_at(m->blackboard), key);
    if (s->key == key) {
        eaddr old = s->value;
        s->value = r;
        if (old && stored_header(old)->ordinal == 0) free_stored_term(old);
        return;
    }
    hash_store_grow_field(&m->blackboard, s, key, r);
}

// Unify a and b; when that fails, every binding it made is undone (all of
// them are trailed for the attempt).
int unify_or_undo(worker* w, term a, term b) {
    eaddr hb = w->hb, hb_local = w->hb_local, tr = w->tr;
    uint32_t wakes = w->wake_count;
    eaddr limit = w->heap_limit_active;
    w->hb = w->h;
    w->hb_local = w->local_top;
    int ok = unify_terms(a, b);
    w->hb = hb;
    w->hb_local = hb_local;
    if (ok) return 1;
    while (w->tr > tr) {
        w->tr -= 4;
        term t = cell_at(w->tr);
        cell_at(ref_addr(t)) = t;
    }
    w->wake_count = wakes;
    w->heap_limit_active = limit;
    return 0;
}

}  // namespace

void free_blackboard(eaddr table) {
    hash_table* t = hash_at(table);
    for (uint32_t i = 0, n = hash_slot_count(t); i < n; i++)
        if (t->slots[i].key && t->slots[i].value) free_stored_term(t->slots[i].value);
    hash_free(t);
}

int bip_bb_put(worker* w) {
    module_record* m = lookup_module(w->x[0], true);
    term key;
    if (!m || !key_word(w->x[1], &key)) return 0;
    // A new key's room in the table is made first: without it the
    // blackboard stays as it was. The old table may be in use by an
    // enumeration: it is deferred.
    if (hash_lookup(hash_at(m->blackboard), key)->key != key && !hash_try_room_for_key(&m->blackboard, false)) {
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    eaddr r = store_value(w, 2);
    if (!r) return 0;
    put_record(m, key, r);
    return 1;
}

int bip_bb_get(worker* w) {
    module_record* m = lookup_module(w->x[0], true);
    term key;
    if (!m || !key_word(w->x[1], &key)) return 0;
    eaddr r = lookup(m, key);
    if (!r) return 0;
    term v = load_value(r, 3);
    return v && unify_terms(w->x[2], v);
}

int bip_bb_delete(worker* w) {
    module_record* m = lookup_module(w->x[0], true);
    term key;
    if (!m || !key_word(w->x[1], &key)) return 0;
    eaddr r = lookup(m, key);
    if (!r) return 0;
    // Copied before it is taken out: without room for the copy the value
    // stays.
    term v = load_value(r, 3);
    if (!v) return 0;
    hash_lookup(hash_at(m->blackboard), key)->value = 0;
    free_stored_term(r);
    return unify_terms(w->x[2], v);
}

int bip_bb_update(worker* w) {
    module_record* m = lookup_module(w->x[0], true);
    term key;
    if (!m || !key_word(w->x[1], &key)) return 0;
    eaddr r = lookup(m, key);
    if (!r) return unify_terms(w->x[4], make_small(-1));
    stored_header(r)->ordinal++;
    term copy = load_stored_term(r, 5);
    if (!copy) {
        stored_header(r)->ordinal--;
        return 0;
    }
    term v = list_tail(copy);
    if (!unify_or_undo(w, w->x[2], v)) {
        stored_header(r)->ordinal--;
        return unify_terms(w->x[4], make_small(-1));
    }
    eaddr fresh = store_value(w, 3);
    stored_header(r)->ordinal--;
    if (!fresh) return 0;
    if (lookup(m, key) != r) {
        free_stored_term(fresh);
        return 0;
    }
    put_record(m, key, fresh);
    return unify_terms(w->x[4], make_small(0));
}
