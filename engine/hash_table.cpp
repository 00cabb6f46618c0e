// Open-addressing hash tables with the engine's fixed probe sequence.
#include "engine/hash_table.h"

#include "engine/block_alloc.h"
#include "engine/predicates.h"

hash_table* hash_new(uint32_t n, uint32_t dflt) {
    if (n == 0) n = 1;
    auto* t = static_cast<hash_table*>(block_alloc(hash_table_bytes(n)));
    t->mask = 8 * n - 8;
    t->count = 0;
    for (uint32_t i = 0; i < n; i++) t->slots[i] = {0, dflt};
    return t;
}

void hash_free(hash_table* t) {
    if (t) block_free(t, hash_table_bytes(hash_slot_count(t)));
}

hash_slot* hash_lookup(hash_table* t, uint32_t key) { return hash_probe(t, key); }

void hash_rebuild(hash_table** tp, uint32_t dflt, bool free_now) {
    hash_table* old = *tp;
    uint32_t n = hash_slot_count(old);
    uint32_t live = 0;
    for (uint32_t i = 0; i < n; i++)
        if (old->slots[i].key && old->slots[i].value) live++;
    uint32_t size = 8;
    while (size < (8 * live) / 3) size *= 2;
    hash_table* t = hash_new(size, dflt);
    t->count = live;
    for (uint32_t i = 0; i < n; i++) {
        const hash_slot& s = old->slots[i];
        if (!s.key || !s.value) continue;
        hash_slot* d = hash_lookup(t, s.key);
        *d = s;
    }
    if (free_now)
        hash_free(old);
    else
        gcdef_bin_add(GCDEF_HASH_TABLE, space_addr(old));
    *tp = t;
}

hash_slot* hash_insert(hash_table** tp, uint32_t key) {
    hash_slot* s = hash_lookup(*tp, key);
    if (s->key == key) return s;
    s->key = key;
    hash_table* t = *tp;
    t->count++;
    if (2 * t->count <= hash_slot_count(t)) return s;
    hash_rebuild(tp, 0, true);
    // A new key whose value is still 0 is not live and the rebuild dropped
    // it; it must stay stored, or the caller would write its value into an
    // empty slot.
    s = hash_lookup(*tp, key);
    if (s->key != key) {
        s->key = key;
        (*tp)->count++;
    }
    return s;
}

void hash_store_grow(hash_table** tp, hash_slot* slot, uint32_t key, uint32_t value) {
    slot->key = key;
    slot->value = value;
    hash_table* t = *tp;
    t->count++;
    if (2 * t->count > hash_slot_count(t)) hash_rebuild(tp, 0, false);
}

bool hash_delete(hash_table* t, uint32_t key) {
    if (!key) return false;
    hash_slot* s = hash_lookup(t, key);
    if (s->key != key) return false;
    s->value = 0;
    return true;
}

hash_slot* hash_insert_field(eaddr* field, uint32_t key) {
    hash_table* t = hash_at(*field);
    hash_slot* s = hash_insert(&t, key);
    *field = space_addr(t);
    return s;
}

void hash_store_grow_field(eaddr* field, hash_slot* slot, uint32_t key, uint32_t value) {
    hash_table* t = hash_at(*field);
    hash_store_grow(&t, slot, key, value);
    *field = space_addr(t);
}
