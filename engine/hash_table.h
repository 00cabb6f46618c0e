// The open-addressing hash table that every table of the engine uses:
// module predicate and names tables, the module table, key tables of the
// dynamic database, blackboards and the othercase tables of indexed
// predicates.
//
// A table is a header {mask, count} followed by n slots {key, value}; n is a
// power of two and mask = 8n - 8, the byte offset of the last slot. Key 0
// marks an empty slot; a set key with value 0 is a deleted entry, still
// found by lookups and dropped by the next rebuild. count counts every slot
// that received a key since the last rebuild. The probe sequence is fixed:
// compiled code and foreign resources look slots up the same way.
#ifndef TOLVANE_ENGINE_HASH_TABLE_H
#define TOLVANE_ENGINE_HASH_TABLE_H

#include <cstddef>
#include <cstdint>

#include <tolvane/tolvane.h>

#include "engine/space.h"

// hash_slot and hash_table are the public records of <tolvane/tolvane.h>
// (a table's slots follow its header, as many as it holds).

inline uint32_t hash_slot_count(const hash_table* t) { return (t->mask >> 3) + 1; }
inline size_t hash_table_bytes(uint32_t slots) { return 8 * size_t(slots) + 8; }
inline hash_slot* hash_slot_at(hash_table* t, uint32_t offset) {
    return reinterpret_cast<hash_slot*>(reinterpret_cast<unsigned char*>(t->slots) + offset);
}

// n slots (a power of two, at least 1), each {0, dflt}, count 0.
hash_table* hash_new(uint32_t n, uint32_t dflt);
// hash_new that gives null when the space has no room for the table.
hash_table* hash_try_new(uint32_t n, uint32_t dflt);
// The slot holding key, or the empty slot where it would go (whose value is
// the table's default).
hash_slot* hash_lookup(hash_table* t, uint32_t key);
// hash_lookup in line, for the emulator's first-argument switch.
inline hash_slot* hash_probe(hash_table* t, uint32_t key) {
    uint32_t mask = t->mask;
    uint32_t offset = (key * 2) & mask;
    uint32_t step = 0x55555555u;
    for (;;) {
        hash_slot* s = hash_slot_at(t, offset);
        if (s->key == key || s->key == 0) return s;
        step += 8;
        offset = (offset + step) & mask;
    }
}
// Look key up and store it when absent (its value is the default, or 0 when
// the insertion rebuilt the table). A rebuild frees the old table at once.
hash_slot* hash_insert(hash_table** t, uint32_t key);
// Store key and value into a slot found by hash_lookup. A rebuild (default
// 0) defers the old table through the gcdef bin, because enumerations may
// hold its address.
void hash_store_grow(hash_table** t, hash_slot* slot, uint32_t key, uint32_t value);
// Rebuild with only the live entries (key and value set); the old table is
// freed at once or deferred through the gcdef bin.
void hash_rebuild(hash_table** t, uint32_t dflt, bool free_now);
// The parts of a rebuild, for a table whose new slots must be taken before
// the entry that calls for the rebuild goes in: the live entries, the
// slots of the table that holds them, and their move into that table
// (its count set, the old table left as it was).
uint32_t hash_live_entries(const hash_table* t);
uint32_t hash_rebuild_slots(uint32_t live);
void hash_move_live(const hash_table* from, hash_table* to);
// Mark key deleted (value 0); the entry goes at the next rebuild. Returns
// whether the key was present.
bool hash_delete(hash_table* t, uint32_t key);
void hash_free(hash_table* t);

// Forms for record fields that hold a table's engine address.
inline hash_table* hash_at(eaddr a) { return space_ptr<hash_table>(a); }
hash_slot* hash_insert_field(eaddr* field, uint32_t key);
// Make sure that one more key goes into the table without a rebuild (of
// default 0; the old table freed at once or deferred): a rebuild when the
// table is half full, which the space may refuse: false then, the table
// left as it was. For a table whose new entries must not meet the fatal
// end of the space.
bool hash_try_room_for_key(eaddr* field, bool free_now);
void hash_store_grow_field(eaddr* field, hash_slot* slot, uint32_t key, uint32_t value);

#endif
