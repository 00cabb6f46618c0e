// Stored terms: terms kept across backtracking (dynamic clauses, recorded
// terms, setof lists, blackboard values, module data, the ball of an
// exception) are copied off the stacks into one allocator block each, and
// copied back onto the global stack whenever they are used. copy_term/2
// uses the same copier within the global stack.
//
// A stored record is an instance_header (engine/predicates.h: the chain
// fields the dynamic database owns, then the size and BDD count) followed
// by cells. The stored term is always a list cell [Head | Rest], whose two
// cells are the last two of the record. Atoms, functor words and small
// integers are stored as they are; a number box inline (header, payload,
// trailer); every word that points is its tag plus the byte offset of its
// target from the first cell. An unbound variable is a reference cell
// holding its own offset, an attributed variable three cells {its own
// attributed reference, vector, goals}; the stamp of a '$mutable' term is
// stored as 0.
//
// Both copies keep sharing: a compound reached twice is copied once, so a
// cyclic term is copied as a cyclic term, without looping. While copying,
// bits 0-1 of a compound's first cell mark it (1 seen, 3 seen twice) and
// each variable met is overwritten by a marker word naming its copy; every
// mark and marker is removed before the operation returns.
#ifndef TOLVANE_ENGINE_STORED_TERMS_H
#define TOLVANE_ENGINE_STORED_TERMS_H

#include <cstdint>

#include "engine/predicates.h"
#include "engine/records.h"
#include "engine/terms.h"

constexpr uint32_t STORED_HEADER_BYTES = sizeof(instance_header);

inline instance_header* stored_header(eaddr record) { return space_ptr<instance_header>(record); }
inline uint32_t stored_cell_count(eaddr record) {
    return (stored_header(record)->size - STORED_HEADER_BYTES) / 4;
}

// Store a list cell [Head | Rest] (dereferenced or not). The record's size
// and key are set, its BDD count is 0, its other header fields are zero and
// its generations those of a live instance (birth 0, death 0xffff). 0, with
// the heap's resource error queued, when the space has no room for the
// record or for the copier's work.
eaddr store_term(worker* w, term list_cell);
// The same, the record's block taken from alloc (bytes, ctx) instead of
// the engine allocator; such a record is freed by whoever owns alloc,
// which gives null when it has no room.
typedef void* (*record_alloc_fn)(uint32_t bytes, void* ctx);
eaddr store_term_with(worker* w, term list_cell, record_alloc_fn alloc, void* ctx);
// The cells of the list [T] alone, in the stored form, behind `lead`
// bytes of a block taken from alloc that the caller fills: gives the
// block, and the number of cells (the list cell the first two) in *cells;
// null, as store_term gives 0. Copied in one pass, without sizing, unless
// T holds BDD nodes. The cells are relocated by copy_cells; a reference in
// them may name a cell that holds a value.
void* store_solution(term t, uint32_t lead, record_alloc_fn alloc, void* ctx, uint32_t* cells);
// Copy a record onto the heap top, making room first (cells + 128 words,
// X0..X(live-1) kept); gives the copy's list cell [Head | Rest], whose two
// cells are the last two words below the new heap top. 0, with nothing
// copied and the heap's resource error noted (give_up_with_error), when
// the heap cannot grow to hold the copy: the caller fails, and the record
// is left as it was.
term load_stored_term(eaddr record, unsigned live);
// The copy alone, to base, where the caller has made room for the record's
// cells; the copy's list cell is the last two of them.
void copy_stored_cells(eaddr record, eaddr base);
// The same for n stored cells at src.
void copy_cells(const uint32_t* src, uint32_t n, eaddr base);
// Free a record with its size.
void free_stored_term(eaddr record);
// A byte-for-byte duplicate of a record (module data copied between
// modules): 0 when the space has no room for it.
eaddr duplicate_stored_term(eaddr record);
// The first-argument key of a stored Head: 0 for a variable or no
// argument, '.'/2 for a list, the functor word or box header of a compound
// or number, the word of any other constant.
uint32_t head_key(term head);
// Copy onto the heap top the number box that is the first argument of the
// stored Head, giving a structure word for it.
term copy_record_key(eaddr record);

// copy_term/2.
int bip_copy_term(worker* w);

// Connect the stored-term layer to the module data and the emulator.

#endif
