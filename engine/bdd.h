// The BDD kernel: reduced, ordered, shared binary decision diagrams with
// complement edges, held as ordinary structures on the global stack and made
// canonical by hash-consing through three tables outside the stacks.
//
// Terminals are the small integers 0 and 1; a node is '$bdd_pos'(Var, Then,
// Else) for "if Var then Then else Else" or '$bdd_neg'(Var, Then, Else) for
// its complement. The two functor words differ only in bit 2, as do the
// words of 0 and 1, so complementing a terminal or a node's functor is one
// exclusive or (BDD_SIGN). In canonical form Then is never 0 and never a
// '$bdd_neg' node, Then differs from Else, and each node exists once among
// the live ones: two BDDs denote the same function exactly when their words
// are equal.
//
// The tables (the worker's bdd_tables, with their lists in bdd_lists) map
// the node table's nodes to themselves, the memo table's '$bdd_key'(A, B, C)
// keys to results, and the substitution table's nodes to results. A table is
// one allocator block: {mask = slots - 1, count} and slots of {hash, term,
// value, next}, next linking the entries in creation order, newest first;
// term 0 marks an empty slot. The tables are made at their first use after
// an engine reset, never by the reset itself.
//
// Because the nodes live on the global stack, entries are dropped lazily
// when backtracking took their terms away (the newest entries first, which
// keeps every probe sequence intact), relocated when the heap moves, and
// rebuilt from the surviving nodes after every collection.
#ifndef TOLVANE_ENGINE_BDD_H
#define TOLVANE_ENGINE_BDD_H

#include <cstdint>

#include "engine/atoms.h"
#include "engine/terms.h"

constexpr term BDD_ZERO = TAG_SMALL;  // the small integers 0 and 1
constexpr term BDD_ONE = TAG_SMALL + 4;
constexpr term BDD_POS = atom_const(A_BDD_POS) | (term(3) << 20);
constexpr term BDD_NEG = atom_const(A_BDD_NEG) | (term(3) << 20);
constexpr term BDD_KEY = atom_const(A_BDD_KEY) | (term(3) << 20);
constexpr term BDD_SIGN = BDD_POS ^ BDD_NEG;
static_assert(BDD_SIGN == (BDD_ZERO ^ BDD_ONE), "one bit complements terminals and nodes");

enum bdd_table_id { BDD_NODES = 0, BDD_MEMO = 1, BDD_SUBST = 2 };
constexpr uint32_t BDD_FIRST_SLOTS = 32;

struct bdd_table_header {
    uint32_t mask;   // slots - 1
    uint32_t count;  // entries
};
struct bdd_slot {
    uint32_t hash;
    term term_word;  // structure word of the node or key; 0 when empty
    term value;
    eaddr next;      // the next older entry's slot, 0 at the oldest
};

inline bool is_bdd_terminal(term t) { return t == BDD_ZERO || t == BDD_ONE; }
inline bool is_bdd_functor(term f) { return f == BDD_POS || f == BDD_NEG; }
inline bool is_bdd_node(term t) { return is_struct(t) && is_bdd_functor(struct_functor(t)); }
inline bool is_bdd(term t) { return is_bdd_terminal(t) || is_bdd_node(t); }
inline bool is_bdd_neg(term t) { return struct_functor(t) == BDD_NEG; }

// A node as the kernel builds them: a small integer variable and children
// that are terminals or nodes (mark bits aside), so cells that never change.
inline bool bdd_child_word(term c) {
    return is_bdd_terminal(c) || (is_struct(c) && is_bdd_functor(struct_functor(c) & ~term(3)));
}
inline bool bdd_well_formed(eaddr a) {
    return is_small(cell_at(a + 4)) && bdd_child_word(cell_at(a + 8)) && bdd_child_word(cell_at(a + 12));
}

inline uint32_t bdd_hash(term w0, term w1, term w2, term w3) { return w2 + w0 / 4 + w1 / 2 + 2 * w3; }

// The node (w0, w1, w2, w3): the canonical one, built at the heap top when
// it is new (4 words the caller has made room for).
term bdd_make_node(term w0, term w1, term w2, term w3);
// The complement of a BDD (a node built when new, as bdd_make_node).
term bdd_negate(term f);
// The canonical node for (Var, Then, Else) as $bdd_build/4 gives it: Then
// itself when Then = Else, complements moved to the root. At most 8 words.
term bdd_build(term var, term then_, term else_);
// Enter an existing node structure; gives the equal node already entered,
// or the node itself when it is new.
term bdd_intern_node(term node);

// Find the entry for (w0..w3) and give its value, 0 when absent. When
// absent, mode 0 inserts nothing; mode 1 builds the four cells at the heap
// top as the new entry's term; any other mode is the structure word to use
// as the term. A new entry gets value, or its term when value is 0.
term bdd_hash_cons(bdd_table_id t, term w0, term w1, term w2, term w3, term value, term mode);
// The memo table's value for '$bdd_key'(a, b, c), 0 when absent; pruned first.
term bdd_memo_lookup(term a, term b, term c);
// Enter '$bdd_key'(a, b, c) with value r (4 words; an existing key keeps
// its value).
void bdd_memo_store(term a, term b, term c, term r);
// The substitution table's value for a node, 0 when absent.
term bdd_subst_lookup(term node);
void bdd_subst_store(term node, term r);

// Drop the newest entries whose term lies at or above top or no longer
// holds its functor.
void bdd_prune_nodes(eaddr top);
void bdd_prune_keys(eaddr top);
// Drop every substitution entry whose term or value lies at or above top.
void bdd_prune_subst(eaddr top);

// The engine's hooks: after the heap moved by delta; after a collection
// (bound_top the collection bound's heap top, nodes the collector's count
// of surviving nodes above it); at every engine reset; and before a
// restart, when the areas are resized.
void bdd_tables_relocate(int32_t delta, eaddr new_top);
void bdd_tables_rescan(eaddr bound_top, eaddr new_top, uint32_t nodes);
void bdd_tables_reset();
void bdd_tables_free();

// For the heap verifier and tests: the table block (0 before its first use)
// and a check of one table: every entry lies on the heap below top, holds
// its functor (node and memo tables), sits where its probe sequence finds
// it, and the creation list and the count agree with the slots. Null when
// it holds, else what is wrong.
eaddr bdd_table_block(bdd_table_id t);
const char* bdd_check_table(bdd_table_id t, eaddr heap_start, eaddr top);

// The cofactor of a BDD for variable word v set to 1 (high) or 0: its
// child when its top variable is v (complemented under a '$bdd_neg' node),
// else the BDD itself.
term bdd_cofactor(term f, term v, bool high);

#endif
