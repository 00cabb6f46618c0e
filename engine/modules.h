// Modules: the module table, module prolog, the type-in module, numbered
// (lightweight) modules, and the per-module data slots.
#ifndef TOLVANE_ENGINE_MODULES_H
#define TOLVANE_ENGINE_MODULES_H

#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

// 36 bytes from block_alloc.
struct module_record {
    term key;              // atom, functor word ('.'/2 for a list) or small integer
    uint32_t flags;        // MODULE_OWNS_TABLES, MODULE_SHARED, MODULE_NAMED
    eaddr exports;         // first exported definition, linked through `chain`
    eaddr preds;           // hash_table: functor word -> definition
    eaddr names;           // hash_table: atom -> arity range; Name/N -> data slot index
    eaddr data;            // array of slot words, 0 without data
    uint32_t slot_count;
    uint32_t attr_index;   // 1-based number among the attribute modules, or 0
    eaddr blackboard;      // hash_table of blackboard keys
};
static_assert(sizeof(module_record) == 36, "module_record is 36 bytes");

constexpr uint32_t MODULE_OWNS_TABLES = 0x01;
constexpr uint32_t MODULE_SHARED = 0x02;
constexpr uint32_t MODULE_NAMED = 0x04;

constexpr uint32_t NAMED_MODULE_PRED_SLOTS = 512;
constexpr uint32_t NAMED_MODULE_NAME_SLOTS = 256;

inline module_record* module_ptr(eaddr a) { return space_ptr<module_record>(a); }

// Global state.
extern eaddr module_table;      // hash_table: name key -> module_record (0 once removed)
extern module_record* prolog_module;
extern module_record* typein_module;
extern eaddr numbered_modules;  // array of module_record addresses or free links (n << 2 | 1)
extern uint32_t numbered_free;  // head of the free list
extern uint32_t numbered_capacity;

// Make the module table and module prolog, which becomes the type-in
// module. Does nothing when they exist.
void init_modules();

// The module a term names (an atom, a compound term or a module number);
// with create, an absent named module is made (never a numbered one):
// null, with the heap's resource error noted, when the space cannot hold
// it.
module_record* lookup_module(term t, bool create);
// A zeroed module record with its blackboard table and, when own_tables,
// predicate and names tables of those slot counts; null, with the heap's
// resource error noted and nothing held, when the space cannot hold them
// all. The caller gives it its key and flags and links it.
module_record* try_new_module_record(uint32_t pred_slots, uint32_t name_slots, bool own_tables);
// The module's name term: the atom, the small integer, or a new structure
// Name(_, ..., _) on the global stack (room is the caller's).
term module_name_term(const module_record* m);
// Free a module record and everything it owns (its tables when it owns
// them, its data slots, its blackboard). Used by module removal.
bool remove_module(module_record* m, bool force);
// Free a module's data slots (stored terms and the array).
void free_module_data(module_record* m);
// Every module record: the named ones of the module table, then the
// numbered ones.
void for_each_module(void (*fn)(module_record* m, void* ctx), void* ctx);
// A table that several modules share was rebuilt: point every module that
// used the old one at the new one.
void replace_shared_table(eaddr old_table, eaddr new_table);
// The module other than `avoid` whose predicate table holds def (a module
// that owns the table first), or null.
module_record* module_holding(const definition* def, eaddr avoid);
// A new module number from the free list (growing the array); with
// module_number_room first, which gives false when the space cannot hold
// a larger array, it needs no room.
bool module_number_room();
uint32_t take_module_number();

// Data slot words: an atomic value's own word, or STORED_SLOT_TAG + the
// stored record of [[] | value] for any other value.
constexpr term STORED_SLOT_TAG = 0xc0000000u;
inline bool slot_holds_directly(term value) { return !is_ref(value) && !is_compound(value); }
inline bool slot_is_stored(term word) { return word >= STORED_SLOT_TAG; }
inline term stored_slot(eaddr record) { return STORED_SLOT_TAG + record; }
inline eaddr stored_slot_record(term word) { return word - STORED_SLOT_TAG; }
// The slot word for a value; 0 when it cannot be kept.
term store_term_permanent(term value);

#endif
