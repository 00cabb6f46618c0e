// The clause index of static predicates (kinds 0-5): the incore_info record
// of a predicate's clauses, the clause objects, the try_node chains through
// which calls enter them, and the placeholder clauses that hold clause-local
// predicates of clauses not yet compiled.
#ifndef TOLVANE_ENGINE_CLAUSE_INDEX_H
#define TOLVANE_ENGINE_CLAUSE_INDEX_H

#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

// Clause information of a static predicate: 20 bytes.
struct incore_info {
    eaddr first_clause;  // 0 while there is none
    eaddr last_clause;   // the record itself while there is none
    eaddr varcase;       // chain for an unbound first argument; the end node while empty
    eaddr lstcase;       // chain for a list cell; 0 until indexed
    eaddr othercase;     // hash_table key -> chain, default the default chain; 0 until indexed
};
static_assert(sizeof(incore_info) == 20, "incore_info is 20 bytes");

// Header of a clause object; the 16-bit code follows it.
struct clause_object {
    // The next clause; in the last clause, the number of clauses. A walk
    // from first_clause stops when the word read equals that count.
    eaddr next_clause;
    eaddr else_continuation;  // where a failed first-argument test continues
    eaddr local_preds;        // first clause-local definition, or 0
    uint32_t size_flags;      // size in bytes << 7 | flags; size 0: a placeholder
    eaddr counters;
};
static_assert(sizeof(clause_object) == 20, "clause header is 20 bytes");

constexpr uint32_t CLAUSE_HEADER_BYTES = 20;
constexpr uint32_t PLACEHOLDER_CLAUSE_BYTES = 24;

// Clause flags (bits 0-6 of size_flags).
constexpr uint32_t CLAUSE_IN_VARCASE = 0x01;
constexpr uint32_t CLAUSE_IN_LSTCASE = 0x02;
constexpr uint32_t CLAUSE_IN_OTHERCASE = 0x04;
constexpr uint32_t CLAUSE_ENDS_CHAIN = 0x08;
constexpr uint32_t CLAUSE_FALLS_THROUGH = 0x10;
constexpr uint32_t CLAUSE_FLAG_MASK = 0x7f;

// Bits of the clause mask passed with a compiled clause.
constexpr int32_t MASK_VAR = 0x001;
constexpr int32_t MASK_OTHER_BITS = 0x016;  // bits 1, 2 and 4
constexpr int32_t MASK_LIST = 0x008;
constexpr int32_t MASK_ENDS_CHAIN = 0x020;
constexpr int32_t MASK_SETS_PRED_FLAG = 0x080;
constexpr int32_t MASK_FALLS_THROUGH = 0x100;
constexpr int32_t MASK_CLASSES = 0x01f;

inline clause_object* clause_ptr(eaddr c) { return space_ptr<clause_object>(c); }
inline incore_info* incore_ptr(eaddr i) { return space_ptr<incore_info>(i); }
inline eaddr clause_code(eaddr c) { return c + CLAUSE_HEADER_BYTES; }
inline uint32_t clause_size(const clause_object* c) { return c->size_flags >> 7; }
inline uint32_t clause_flags(const clause_object* c) { return c->size_flags & CLAUSE_FLAG_MASK; }
inline bool clause_is_placeholder(const clause_object* c) { return clause_size(c) == 0; }

// Number of clauses of a predicate (placeholder included).
uint32_t clause_count(const incore_info* info);
// Clause number n (1-based), or 0 when there is none.
eaddr nth_clause(const incore_info* info, uint32_t n);

// A fresh, empty incore_info {0, itself, end node, 0, 0}; for
// $define_predicate/2. 0, with the heap's resource error noted, when the
// space has no room for it.
eaddr new_incore_info();

// The first-argument key of an Info argument: 0 for an unbound term, the
// first cell of a structure or box, the word itself otherwise.
term first_arg_key(term t);

// Append clause to a chain (see the clause index notes in clause_index.cpp).
// merge: the clause may become a fall-through target of the chain's last
// clause instead of getting a node. check: a chain-ending clause stops the
// chain only when its first instruction is a first-argument instruction.
void add_clause_to_chain(eaddr* chain, unsigned arity, eaddr clause, bool merge, bool check);
// Add clause under key (0: every key) to an othercase table; may rebuild it.
void add_clause_to_othercase(eaddr* table, unsigned arity, eaddr clause, term key);
// A copy of a chain (the end node for an empty one); the copy ends in 0.
eaddr copy_try_chain(eaddr chain);

// Room for entering a clause of def (its clause flags, its first-argument
// key, and whether it is the clause that makes def indexed): the try_nodes
// and tables that start_indexing, add_clause_to_chain and
// add_clause_to_othercase take for it, kept beforehand so that none of
// them can meet the fatal end of the space. False, with the heap's
// resource error noted and nothing kept, when the space has no room for
// them; release_index_room gives back what the entering did not take.
bool reserve_index_room(const definition* def, uint32_t flags, term key, bool index_now);
void release_index_room();
// Make an unindexed predicate's clauses indexed: the lstcase chain and a
// two-slot othercase table, both from the varcase chain.
void start_indexing(incore_info* in);
// Free a chain's nodes (up to a next link of 0 or the end node).
void free_try_chain(eaddr chain);

// The word that holds the head of the clause-local predicate list of clause
// number clause_no of owner (kinds 0-5). When there is no such clause, the
// list is that of the trailing placeholder clause, made if need be: null,
// with the heap's resource error noted and nothing made, when the space has
// no room for it. The caller may store a new head through the pointer.
eaddr* clause_local_list(definition* owner, int32_t clause_no);
// The same word where it exists already: null where clause_local_list would
// make a placeholder.
eaddr* existing_clause_local_list(const definition* owner, int32_t clause_no);
// The k-th (k >= 1) definition of the non-empty clause-local list whose
// head is *head, or its last one when the list is shorter; *reached is
// the place of the one given. A look-up goes on from where the last one
// in the same list stopped, so that a clause's locals, looked up in
// order, cost time linear in their number.
definition* clause_local_at(const eaddr* head, uint32_t k, uint32_t* reached);

// Free a clause object with its clause-local predicates.
void free_clause(eaddr clause);
// Free every clause and the 20-byte record; *info := 0.
void free_incore_info(eaddr* info);
// Free an othercase table's chains and the table; *table := 0.
void free_othercase_table(eaddr* table);
// All of a static predicate's clause information (kinds 0-5), for
// free_definition: the lstcase chain and othercase table when indexed, the
// varcase chain, the clauses and the incore_info. Fastcode predicates (kinds
// 4 and 5) keep theirs alike, so they are freed the same way.
void free_static_clause_info(unsigned kind, eaddr info);

#endif
