// The predicate store: lookup and creation of predicate records in a
// module, clause-local predicates, import chains, undefinition, and the
// gcdef bin that defers freeing what running code or open enumerations may
// still reach.
#ifndef TOLVANE_ENGINE_PREDICATES_H
#define TOLVANE_ENGINE_PREDICATES_H

#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

struct module_record;

// set_pred_kind (declared in engine/records.h) lives in predicates.cpp.

// The predicate-table key of Name/Arity.
inline uint32_t predicate_key(term name, unsigned arity) {
    return (uint32_t(arity) << 20) | functor_name(name);
}
// Arity range word of a names table entry: 0x10000000 | max << 8 | min.
inline uint32_t arity_range(unsigned min, unsigned max) { return 0x10000000u | max << 8 | min; }

// Name/Arity's record in m; with create an absent one is made: null, with
// the heap's resource error noted, when the space cannot hold it.
definition* module_predicate(module_record* m, term name, unsigned arity, bool create);
// For a compound goal its functor's predicate, *args := its first argument
// cell; a list cell is '.'/2 with *args := the cell; an atom is arity 0. A
// null module gives null. args may be null.
definition* goal_predicate(module_record* m, term goal, eaddr* args, bool create);
// Name/Arity, Module:Name/Arity or a clause-local (Name/Arity/Clause-K)/
// LocalArity, resolved in m; creates undefined predicates and absent named
// modules. Null when the term has none of these forms, or (the error
// noted) when the space cannot hold what it makes.
definition* resolve_pred_spec(term indicator, module_record* m);
// The callee that code loaded in m names by such a term: as resolve_pred_spec,
// except that a plain Name/Arity that m does not define names module
// prolog's predicate when that one is defined, so that a program's module
// sees the library where it has no predicate of its own.
definition* resolve_callee_spec(term indicator, module_record* m);
// Name(_, ..., _) of fresh variables on the global stack for a functor word,
// a list cell of two fresh variables for '.'/2, any other word unchanged.
term functor_skeleton(uint32_t key);

// Copy def's definition to every record after it in its import chain.
// Definitions of module prolog are shared, never propagated.
void propagate_definition(definition* def);
void undefine_predicate(definition* def, module_record* m, bool free_now);
definition* last_transitive_importer(definition* d);
// Steps of undefinition without the record itself: leave the exporter's
// chain, or free (free_now) or defer the clause information.
void undefine_clauses(definition* def, module_record* m, bool free_now);
// Before def's record is freed: its importers become independent records
// (their own runs kept), homed in the module whose table holds them.
void detach_importers(definition* def);
// Does importer import `of` directly (its imported-from module resolves to it)?
bool imports_from(const definition* importer, const definition* of);

// Clause information by kind (0-5 incore_info, 8 instance chains, 27
// indexical lists, 50 a hash table).
void free_definition(unsigned kind, uint32_t info);
constexpr unsigned GCDEF_HASH_TABLE = 50;

struct gcdef_entry {
    uint32_t kind;
    uint32_t pointer;
};
void gcdef_bin_add(unsigned kind, uint32_t pointer);
// Room for one more entry, so that the next gcdef_bin_add cannot meet the
// fatal end of the space: with `fallible`, false when the space refuses a
// larger bin.
bool gcdef_bin_room(bool fallible);
// Room for n more entries, for a caller that may add that many: false, the
// bin as it was, when the space refuses a larger bin.
bool gcdef_bin_reserve(uint32_t n);
// Room for what undefining def (without free_now) puts into the gcdef bin,
// for the callers that must find a full space before they change anything:
// false, with the heap's resource error noted, when the space has none.
bool undefine_room(const definition* def);
void gcdef_bin_empty();
uint32_t gcdef_bin_count();
// Pass every deferred kind-8 chains record, oldest first, to g.
void visit_deferred_dynamic(void (*g)(eaddr chains));

// The clause information of a dynamic predicate (16 bytes).
struct instance_chains {
    eaddr first;      // main chain
    eaddr var_chain;  // first instance with key 0
    eaddr list_chain; // first instance with key '.'/2
    eaddr key_table;  // hash_table: key -> first instance of that key's chain
};
static_assert(sizeof(instance_chains) == 16, "instance_chains is 16 bytes");
// The clause information of a dynamic predicate without clauses: 0, with
// the heap's resource error noted, when the space has no room for it.
eaddr new_instance_chains();
// Give def those chains and kind 8.
void make_dynamic(definition* def, eaddr chains);

// The fields of a stored instance that the predicate store reads; the
// dynamic database owns the full record.
struct instance_header {
    eaddr next;
    eaddr prev;
    eaddr root;
    eaddr key_next;
    eaddr key_prev;
    uint32_t key;
    term ordinal;
    term file;
    uint16_t birth;
    uint16_t death;
    uint32_t size;   // bytes of the whole record
    uint32_t bdd_count;
};
static_assert(sizeof(instance_header) == 44, "instance header is 44 bytes");
constexpr uint16_t INSTANCE_ALIVE = 0xffff;
inline instance_header* inst(eaddr a) { return space_ptr<instance_header>(a); }
// Removes instance a from the chain headed by *head, linked through the
// given fields; both chains of a predicate are circular through the first
// element's prev link.
void unlink_from(eaddr* head, eaddr a, eaddr instance_header::*next, eaddr instance_header::*prev);
// The dynamic database's generation counters (next and current).
extern uint16_t generation_next;
extern uint16_t generation_current;

// Block declarations: {next, ascending NUL-terminated positions}, allocated
// with size (positions + 8).
struct block_record {
    eaddr next;
    unsigned char positions[4];  // as many as the record holds, then NUL
};
bool block_subset(const unsigned char* a, const unsigned char* b);
void free_block_list(eaddr list);
// Meta declaration: NUL-terminated positions, allocated with arity + 1.
void free_meta_spec(definition* def);

#endif
