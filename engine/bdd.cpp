// The BDD tables: hash-consing, pruning, relocation, the rescan after a
// collection and the rebuild of a table.
//
// The node and memo tables keep one more invariant than their slots show:
// their creation lists are ordered by the terms' addresses, newest (highest)
// first, because every entry is made at the heap top right after the
// entries above it were pruned, and the rescan and the loading of stored
// terms enter nodes in address order. So the entries that backtracking took
// away are always a prefix of the list, and pruning that prefix never
// breaks another entry's probe sequence. The substitution table pairs old
// nodes with new results and has no such order: it is pruned by a whole
// rebuild.
#include "engine/bdd.h"

#include <cstring>

#include "engine/block_alloc.h"
#include "engine/errors.h"
#include "engine/records.h"

namespace {

constexpr uint32_t PROBE_STEP = 0x55555556;

// The heap top when the substitution table last saw it: a heap top below
// it means backtracking took cells away since.
eaddr subst_high = 0;

inline bdd_table_header* header_of(eaddr block) { return space_ptr<bdd_table_header>(block); }
inline eaddr slot_addr(eaddr block, uint32_t i) { return block + sizeof(bdd_table_header) + sizeof(bdd_slot) * i; }
inline bdd_slot* slot_at(eaddr s) { return space_ptr<bdd_slot>(s); }
inline size_t table_bytes(uint32_t slots) { return sizeof(bdd_table_header) + sizeof(bdd_slot) * size_t(slots); }

eaddr new_table(uint32_t slots) {
    void* p = block_alloc(table_bytes(slots));
    std::memset(p, 0, table_bytes(slots));
    eaddr block = space_addr(p);
    header_of(block)->mask = slots - 1;
    return block;
}

eaddr table(bdd_table_id t) {
    worker* w = engine_worker;
    if (!w->bdd_tables[t]) {
        w->bdd_tables[t] = new_table(BDD_FIRST_SLOTS);
        w->bdd_lists[t] = 0;
    }
    return w->bdd_tables[t];
}

inline term expected_functor(bdd_table_id t, term f) {
    return t == BDD_MEMO ? BDD_KEY : (is_bdd_functor(f) ? f : BDD_POS);
}

inline uint32_t term_hash(term s) {
    eaddr a = compound_addr(s);
    return bdd_hash(cell_at(a), cell_at(a + 4), cell_at(a + 8), cell_at(a + 12));
}

inline bool cells_equal(term s, term w0, term w1, term w2, term w3) {
    eaddr a = compound_addr(s);
    return cell_at(a) == w0 && cell_at(a + 4) == w1 && cell_at(a + 8) == w2 && cell_at(a + 12) == w3;
}

// The slot of an entry equal to (w0..w3) with that hash, or the empty slot
// where it would go.
eaddr probe(eaddr block, uint32_t hash, term w0, term w1, term w2, term w3) {
    uint32_t mask = header_of(block)->mask, i = hash & mask;
    for (uint32_t k = 0;; k++) {
        eaddr s = slot_addr(block, i);
        const bdd_slot* e = slot_at(s);
        if (!e->term_word || (e->hash == hash && cells_equal(e->term_word, w0, w1, w2, w3))) return s;
        i = (i + PROBE_STEP + k) & mask;
    }
}

// The empty slot where a new entry of that hash goes (the rebuild, which
// knows its entries are distinct).
eaddr probe_empty(eaddr block, uint32_t hash) {
    uint32_t mask = header_of(block)->mask, i = hash & mask;
    for (uint32_t k = 0; slot_at(slot_addr(block, i))->term_word; k++) i = (i + PROBE_STEP + k) & mask;
    return slot_addr(block, i);
}

inline bool lies_at_or_above(term word, eaddr top) { return points_to_global(word) && (word & ADDR_MASK) >= top; }

// A new table of `slots` slots holding the old entries, oldest first: with
// their stored hashes when `keep_hash`, else hashed again from their cells;
// entries whose term or value lies at or above `drop_top` (when not 0) are
// left out. The old block is freed.
void rebuild(bdd_table_id t, uint32_t slots, bool keep_hash, eaddr drop_top) {
    worker* w = engine_worker;
    eaddr old = w->bdd_tables[t];
    // Reverse the old creation list in place, so that it runs oldest first.
    eaddr oldest = 0;
    for (eaddr s = w->bdd_lists[t]; s;) {
        bdd_slot* e = slot_at(s);
        eaddr next = e->next;
        e->next = oldest;
        oldest = s;
        s = next;
    }
    eaddr block = new_table(slots);
    eaddr list = 0;
    uint32_t count = 0;
    for (eaddr s = oldest; s; s = slot_at(s)->next) {
        const bdd_slot* e = slot_at(s);
        if (drop_top && (lies_at_or_above(e->term_word, drop_top) || lies_at_or_above(e->value, drop_top))) continue;
        uint32_t hash = keep_hash ? e->hash : term_hash(e->term_word);
        eaddr d = probe_empty(block, hash);
        *slot_at(d) = {hash, e->term_word, e->value, list};
        list = d;
        count++;
    }
    header_of(block)->count = count;
    block_free(space_ptr(old), table_bytes(header_of(old)->mask + 1));
    w->bdd_tables[t] = block;
    w->bdd_lists[t] = list;
}

// Drop the newest entries of the node or memo table whose term lies at or
// above top or whose first cell no longer holds its functor; with
// `check_hash`, also those whose cells no longer give their stored hash
// (false while the terms were just moved and the hashes are stale).
void prune_newest(bdd_table_id t, eaddr top, bool check_hash) {
    worker* w = engine_worker;
    eaddr block = w->bdd_tables[t];
    if (!block) return;
    bdd_table_header* h = header_of(block);
    eaddr s = w->bdd_lists[t];
    while (s) {
        bdd_slot* e = slot_at(s);
        eaddr a = compound_addr(e->term_word);
        term f = cell_at(a);
        if (a < top && f == expected_functor(t, f) &&
            (!check_hash || term_hash(e->term_word) == e->hash))
            break;
        e->term_word = 0;
        h->count--;
        s = e->next;
    }
    w->bdd_lists[t] = s;
}

// Insert a new entry at the empty slot s; the table doubles when its mask
// falls below 2 * (count before) + 2, so that it is never more than half
// full.
void insert_at(bdd_table_id t, eaddr s, uint32_t hash, term term_word, term value) {
    worker* w = engine_worker;
    eaddr block = w->bdd_tables[t];
    *slot_at(s) = {hash, term_word, value, w->bdd_lists[t]};
    w->bdd_lists[t] = s;
    bdd_table_header* h = header_of(block);
    uint32_t before = h->count++;
    if (h->mask < 2 * before + 2) rebuild(t, 2 * (h->mask + 1), true, 0);
}

// The substitution table after backtracking: entries made above the
// present heap top go.
void settle_subst() {
    worker* w = engine_worker;
    if (w->h < subst_high) bdd_prune_subst(w->h);
    subst_high = w->h;
}

}  // namespace

term bdd_hash_cons(bdd_table_id t, term w0, term w1, term w2, term w3, term value, term mode) {
    eaddr block = table(t);
    uint32_t hash = bdd_hash(w0, w1, w2, w3);
    eaddr s = probe(block, hash, w0, w1, w2, w3);
    const bdd_slot* e = slot_at(s);
    if (e->term_word) return e->value;
    if (mode == 0) return 0;
    term term_word = mode;
    if (mode == 1) {
        worker* w = engine_worker;
        eaddr a = w->h;
        cell_at(a) = w0;
        cell_at(a + 4) = w1;
        cell_at(a + 8) = w2;
        cell_at(a + 12) = w3;
        w->h = a + 16;
        term_word = make_struct(a);
    }
    if (!value) value = term_word;
    insert_at(t, s, hash, term_word, value);
    return value;
}

term bdd_make_node(term w0, term w1, term w2, term w3) {
    bdd_prune_nodes(engine_worker->h);
    return bdd_hash_cons(BDD_NODES, w0, w1, w2, w3, 0, 1);
}

term bdd_negate(term f) {
    if (!is_struct(f)) return f ^ BDD_SIGN;
    eaddr a = compound_addr(f);
    return bdd_make_node(cell_at(a) ^ BDD_SIGN, cell_at(a + 4), cell_at(a + 8), cell_at(a + 12));
}

term bdd_build(term var, term then_, term else_) {
    if (then_ == else_) return then_;
    if (then_ == BDD_ZERO) return bdd_make_node(BDD_NEG, var, BDD_ONE, bdd_negate(else_));
    if (is_struct(then_) && is_bdd_neg(then_)) {
        term t = bdd_negate(then_), e = bdd_negate(else_);
        return bdd_make_node(BDD_NEG, var, t, e);
    }
    return bdd_make_node(BDD_POS, var, then_, else_);
}

term bdd_intern_node(term node) {
    eaddr a = compound_addr(node);
    return bdd_hash_cons(BDD_NODES, cell_at(a), cell_at(a + 4), cell_at(a + 8), cell_at(a + 12), 0, node);
}

term bdd_cofactor(term f, term v, bool high) {
    if (!is_struct(f) || struct_arg(f, 1) != v) return f;
    term child = struct_arg(f, high ? 2 : 3);
    return is_bdd_neg(f) ? bdd_negate(child) : child;
}

term bdd_memo_lookup(term a, term b, term c) {
    bdd_prune_keys(engine_worker->h);
    return bdd_hash_cons(BDD_MEMO, BDD_KEY, a, b, c, 0, 0);
}

void bdd_memo_store(term a, term b, term c, term r) {
    bdd_prune_keys(engine_worker->h);
    bdd_hash_cons(BDD_MEMO, BDD_KEY, a, b, c, r, 1);
}

term bdd_subst_lookup(term node) {
    settle_subst();
    eaddr a = compound_addr(node);
    return bdd_hash_cons(BDD_SUBST, cell_at(a), cell_at(a + 4), cell_at(a + 8), cell_at(a + 12), 0, 0);
}

void bdd_subst_store(term node, term r) {
    settle_subst();
    eaddr a = compound_addr(node);
    bdd_hash_cons(BDD_SUBST, cell_at(a), cell_at(a + 4), cell_at(a + 8), cell_at(a + 12), r, node);
}

void bdd_prune_nodes(eaddr top) { prune_newest(BDD_NODES, top, true); }
void bdd_prune_keys(eaddr top) { prune_newest(BDD_MEMO, top, true); }

void bdd_prune_subst(eaddr top) {
    worker* w = engine_worker;
    eaddr block = w->bdd_tables[BDD_SUBST];
    if (!block) return;
    bdd_table_header* h = header_of(block);
    if (top <= w->heap_start) {
        std::memset(space_ptr(slot_addr(block, 0)), 0, sizeof(bdd_slot) * (h->mask + 1));
        h->count = 0;
        w->bdd_lists[BDD_SUBST] = 0;
        return;
    }
    for (eaddr s = w->bdd_lists[BDD_SUBST]; s; s = slot_at(s)->next) {
        const bdd_slot* e = slot_at(s);
        if (lies_at_or_above(e->term_word, top) || lies_at_or_above(e->value, top)) {
            rebuild(BDD_SUBST, h->mask + 1, true, top);
            return;
        }
    }
}

void bdd_tables_relocate(int32_t delta, eaddr new_top) {
    worker* w = engine_worker;
    for (int t = BDD_NODES; t <= BDD_SUBST; t++) {
        for (eaddr s = w->bdd_lists[t]; s; s = slot_at(s)->next) {
            bdd_slot* e = slot_at(s);
            e->term_word += delta;
            if (points_to_global(e->value)) e->value += delta;
        }
    }
    prune_newest(BDD_NODES, new_top, false);
    prune_newest(BDD_MEMO, new_top, false);
    for (int t = BDD_NODES; t <= BDD_SUBST; t++) {
        eaddr block = w->bdd_tables[t];
        if (block) rebuild(bdd_table_id(t), header_of(block)->mask + 1, false, t == BDD_SUBST ? new_top : 0);
    }
    subst_high = new_top;
}

void bdd_tables_rescan(eaddr bound_top, eaddr new_top, uint32_t nodes) {
    worker* w = engine_worker;
    bdd_prune_nodes(bound_top);
    bdd_prune_keys(bound_top);
    bdd_prune_subst(bound_top);
    subst_high = new_top;
    uint32_t met = 0;
    for (eaddr p = bound_top; p < new_top;) {
        term c = cell_at(p);
        if (c & BOX_BIT) {
            p += box_bytes(c) + 4;
        } else if (is_functor(c)) {
            if (is_bdd_functor(c)) {
                // A term that only has a node's functor (one built with
                // variables in it) is counted, as the collector counts it,
                // but not entered: its cells may change.
                if (bdd_well_formed(p)) bdd_intern_node(make_struct(p));
                met++;
            }
            p += 4 * (functor_arity(c) + 1);
        } else if (is_attr_ref(c) && ref_addr(c) == p) {
            p += 12;
        } else {
            p += 4;
        }
    }
    (void)w;
    (void)nodes;
#ifndef NDEBUG
    if (met != nodes) fatal_error("the BDD rescan met another number of nodes than the collector marked");
#endif
}

void bdd_tables_free() {
    worker* w = engine_worker;
    for (int t = BDD_NODES; t <= BDD_SUBST; t++) {
        if (eaddr block = w->bdd_tables[t]) block_free(space_ptr(block), table_bytes(header_of(block)->mask + 1));
        w->bdd_tables[t] = 0;
        w->bdd_lists[t] = 0;
    }
    subst_high = 0;
}

void bdd_tables_reset() { bdd_tables_free(); }

eaddr bdd_table_block(bdd_table_id t) { return engine_worker->bdd_tables[t]; }

const char* bdd_check_table(bdd_table_id t, eaddr heap_start, eaddr top) {
    worker* w = engine_worker;
    eaddr block = w->bdd_tables[t];
    if (!block) return w->bdd_lists[t] ? "a creation list without a table" : nullptr;
    const bdd_table_header* h = header_of(block);
    uint32_t slots = h->mask + 1, used = 0, listed = 0;
    if (slots < BDD_FIRST_SLOTS || (slots & h->mask)) return "a slot count that is not a power of two";
    for (uint32_t i = 0; i < slots; i++) used += slot_at(slot_addr(block, i))->term_word != 0;
    if (used != h->count) return "an entry count that differs from the used slots";
    if (h->mask < 2 * h->count) return "a table more than half full";
    // The newest entries that backtracking took away are pruned at the
    // next use of the table; the substitution table's at its next use
    // after the heap top fell.
    bool pruned_later = true;
    eaddr previous = top;
    for (eaddr s = w->bdd_lists[t]; s; s = slot_at(s)->next) {
        if (s < slot_addr(block, 0) || s >= slot_addr(block, slots) || (s - slot_addr(block, 0)) % sizeof(bdd_slot))
            return "a creation link outside the table";
        if (++listed > h->count) return "a creation list longer than the count";
        const bdd_slot* e = slot_at(s);
        if (!is_struct(e->term_word)) return "an entry whose term is no structure";
        eaddr a = compound_addr(e->term_word);
        // An entry whose cells changed since (a bound variable in a term
        // that only looked like a node, undone) is never found again, and
        // pruned when it comes first.
        if (a < top && term_hash(e->term_word) != e->hash) continue;
        if (t == BDD_SUBST) {
            if (a >= top || lies_at_or_above(e->value, top)) continue;
        } else {
            term f = cell_at(a);
            if (pruned_later && (a >= top || f != expected_functor(t, f) || term_hash(e->term_word) != e->hash))
                continue;
            pruned_later = false;
            if (a >= previous) return "a creation list out of address order";
            previous = a;
        }
        if (a < heap_start || a + 16 > top) return "an entry whose term lies outside the used heap";
        term f = cell_at(a);
        if (t == BDD_MEMO ? f != BDD_KEY : !is_bdd_functor(f)) return "an entry whose term lost its functor";
        if (term_hash(e->term_word) != e->hash) return "an entry whose cells differ from its hash";
        if (t == BDD_NODES && e->value != e->term_word) return "a node entry whose value is not the node";
        if (points_to_global(e->value) && ((e->value & ADDR_MASK) < heap_start || (e->value & ADDR_MASK) >= top))
            return "an entry whose value lies outside the used heap";
        if (probe(block, e->hash, f, cell_at(a + 4), cell_at(a + 8), cell_at(a + 12)) != s)
            return "an entry that its probe sequence does not find";
    }
    if (listed != h->count) return "a creation list shorter than the count";
    return nullptr;
}
