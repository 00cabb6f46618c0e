// Open-addressing hash tables with the engine's fixed probe sequence.
#include "engine/hash_table.h"

#include "engine/block_alloc.h"
#include "engine/predicates.h"

namespace {

hash_table* init_table(hash_table* t, uint32_t n, uint32_t dflt) {
    // Slots are 8 bytes, so 8 slots give mask 56, from which hash_slot_count gets back 56 / 8 + 1
    // = 8.
    t->mask = 8 * n - 8;
    t->count = 0;
    for (uint32_t i = 0; i < n; i++) t->slots[i] = {0, dflt};
    return t;
}

// The rebuild of *tp into a table of its live entries, its slots from
// `make`; false, the table left as it was, when make gives null.
bool rebuild_with(hash_table** tp, uint32_t dflt, bool free_now, hash_table* (*make)(uint32_t, uint32_t)) {
    hash_table* old = *tp;
    // The new table is obtained before the old one is touched, which is why a null from make can
    // simply return.
    hash_table* t = make(hash_rebuild_slots(hash_live_entries(old)), dflt);
    if (!t) return false;
    hash_move_live(old, t);
    if (free_now)
        hash_free(old);
    else
        gcdef_bin_add(GCDEF_HASH_TABLE, space_addr(old));
    *tp = t;
    return true;
}

}  // namespace

uint32_t hash_live_entries(const hash_table* t) {
    uint32_t live = 0;
    for (uint32_t i = 0, n = hash_slot_count(t); i < n; i++)
        if (t->slots[i].key && t->slots[i].value) live++;
    return live;
}

uint32_t hash_rebuild_slots(uint32_t live) {
    // The result is at most 3/8 full, which leaves room before the half-full limit: 3 live entries
    // fit 8 slots, while 4 give 32 / 3 = 10 and so take 16.
    uint32_t size = 8;
    while (size < (8 * live) / 3) size *= 2;
    return size;
}

void hash_move_live(const hash_table* from, hash_table* to) {
    uint32_t live = 0;
    for (uint32_t i = 0, n = hash_slot_count(from); i < n; i++) {
        const hash_slot& s = from->slots[i];
        // Keys in a table are distinct, so each lookup below ends on an empty slot, provided the
        // target starts out empty; its count is overwritten, not added to.
        if (!s.key || !s.value) continue;
        *hash_lookup(to, s.key) = s;
        live++;
    }
    to->count = live;
}

hash_table* hash_try_new(uint32_t n, uint32_t dflt) {
    // With 0 slots the mask would wrap around to a huge offset.
    if (n == 0) n = 1;
    void* block = block_try_alloc(hash_table_bytes(n));
    return block ? init_table(static_cast<hash_table*>(block), n, dflt) : nullptr;
}

hash_table* hash_new(uint32_t n, uint32_t dflt) {
    if (n == 0) n = 1;
    return init_table(static_cast<hash_table*>(block_alloc(hash_table_bytes(n))), n, dflt);
}

void hash_free(hash_table* t) {
    if (t) block_free(t, hash_table_bytes(hash_slot_count(t)));
}

hash_slot* hash_lookup(hash_table* t, uint32_t key) { return hash_probe(t, key); }

void hash_rebuild(hash_table** tp, uint32_t dflt, bool free_now) { rebuild_with(tp, dflt, free_now, hash_new); }

bool hash_try_room_for_key(eaddr* field, bool free_now) {
    hash_table* t = hash_at(*field);
    // The same limit as in hash_insert, deleted entries included: with 8 slots a fourth key passes
    // (8 <= 8), a fifth (10 > 8) rebuilds first.
    if (2 * (t->count + 1) <= hash_slot_count(t)) return true;
    if (!free_now && !gcdef_bin_room(true)) return false;
    if (!rebuild_with(&t, 0, free_now, hash_try_new)) return false;
    *field = space_addr(t);
    return true;
}

hash_slot* hash_insert(hash_table** tp, uint32_t key) {
    hash_slot* s = hash_lookup(*tp, key);
    // A deleted key also matches here and is already counted. Key 0 would match an empty slot and
    // store nothing, so callers need a nonzero key.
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

// The slot must be the empty one found for key in the current table, as count rises
// unconditionally. The value goes in before the rebuild, so a nonzero one is carried over;
// afterwards the caller's slot points into the old table.
void hash_store_grow(hash_table** tp, hash_slot* slot, uint32_t key, uint32_t value) {
    slot->key = key;
    slot->value = value;
    hash_table* t = *tp;
    t->count++;
    if (2 * t->count > hash_slot_count(t)) hash_rebuild(tp, 0, false);
}

bool hash_delete(hash_table* t, uint32_t key) {
    // Key 0 would otherwise match the first empty slot and be reported as present.
    if (!key) return false;
    hash_slot* s = hash_lookup(t, key);
    if (s->key != key) return false;
    // The key stays, because emptying the slot would end the probes that pass through it to later
    // entries.
    s->value = 0;
    return true;
}

hash_slot* hash_insert_field(eaddr* field, uint32_t key) {
    hash_table* t = hash_at(*field);
    // A rebuild changes the local t, hence the write back to the field; the slot returned lies in
    // the new table.
    hash_slot* s = hash_insert(&t, key);
    *field = space_addr(t);
    return s;
}

void hash_store_grow_field(eaddr* field, hash_slot* slot, uint32_t key, uint32_t value) {
    hash_table* t = hash_at(*field);
    hash_store_grow(&t, slot, key, value);
    *field = space_addr(t);
}
