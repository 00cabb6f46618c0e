// The clause index of static predicates.
//
// Clauses are only appended, and each arrives with the first-argument
// classes it accepts, so the chains are extended in place: a node is added
// at the end of each chain the clause belongs to, unless the chain's last
// clause can simply fall through into it (its else continuation then names
// the new clause's code, and no choicepoint is needed between them).
//
// Finding a chain's end is a walk over its nodes and then over the clauses
// that fall through from the last one; loading a predicate of many clauses
// would walk its whole chain for each new clause. A table remembers, by a
// chain's first node, where the last walk ended, and the next walk starts
// from there: only the end of a chain ever changes. A chain that gets its
// first node, or is copied, takes its entry over; freeing nodes or clauses
// also empties the table, since their blocks may come back as those of
// another chain. A clause with an unbound first argument goes to the chain
// of every key of the othercase table, one after the other, so the table
// grows to a slot for each chain of the largest othercase table: then each
// of those appends finds its chain's end at once.
#include "engine/clause_index.h"

#include <cstring>

#include "engine/code_verifier.h"
#include "engine/code_cells.h"
#include "engine/counter_areas.h"
#include "engine/dynamic_database.h"

#include "engine/hash_table.h"
#include "engine/instructions.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/predicates.h"

namespace {

inline try_node* node_ptr(eaddr n) { return space_ptr<try_node>(n); }

inline bool chain_is_empty(eaddr chain) { return chain == 0 || chain == shared_end_node; }

inline bool chain_continues(eaddr next) { return next != 0 && next != shared_end_node; }

inline uint16_t first_halfword(eaddr clause) { return *space_ptr<uint16_t>(clause_code(clause)); }

// The clause whose code a node or an else continuation enters.
inline eaddr clause_of_code(eaddr code) { return code - CLAUSE_HEADER_BYTES; }

// Where the last walk of a chain ended: its last node and the clause the
// fall-through walk from that node stopped at (0: not walked yet). An
// entry of an older generation than the table's is free.
struct chain_tail {
    eaddr first;
    eaddr last;
    eaddr clause;
    uint32_t generation;
};
constexpr uint32_t SMALL_TAIL_SLOTS = 64;
constexpr uint32_t MAX_TAIL_SLOTS = 1u << 18;
chain_tail small_tails[SMALL_TAIL_SLOTS];
chain_tail* chain_tails = small_tails;
uint32_t tail_slot_bits = 6;
uint32_t tail_generation = 1;

// A chain's entry is one of the few slots from the one its first node
// hashes to; a free slot ends the search, since entries are only ever
// dropped all at once.
constexpr uint32_t TAIL_PROBES = 8;

uint32_t tail_home(eaddr first) { return (first * 2654435761u) >> (32 - tail_slot_bits); }

chain_tail* tail_probe(uint32_t home, uint32_t i) {
    return &chain_tails[(home + i) & ((1u << tail_slot_bits) - 1)];
}

// The entry of a chain whose walk it remembers, or null.
chain_tail* known_tail(eaddr first) {
    uint32_t home = tail_home(first);
    for (uint32_t i = 0; i < TAIL_PROBES; i++) {
        chain_tail* t = tail_probe(home, i);
        if (t->generation != tail_generation) return nullptr;
        if (t->first == first) return t;
    }
    return nullptr;
}

// Into the chain's entry or a free slot; when the slots it may use are
// all taken, the first of them gives way.
chain_tail* remember_tail(eaddr first, eaddr last, eaddr clause) {
    uint32_t home = tail_home(first);
    chain_tail* slot = tail_probe(home, 0);
    for (uint32_t i = 0; i < TAIL_PROBES; i++) {
        chain_tail* t = tail_probe(home, i);
        if (t->generation != tail_generation || t->first == first) {
            slot = t;
            break;
        }
    }
    *slot = {first, last, clause, tail_generation};
    return slot;
}

void forget_chain_tails() {
    if (++tail_generation != 0) return;
    // After a wrap-around no entry may look current.
    uint32_t slots = 1u << tail_slot_bits;
    for (uint32_t i = 0; i < slots; i++) chain_tails[i].generation = 0;
    tail_generation = 1;
}

// Room for about `chains` chains. The table is the engine's own, not
// program space.
void reserve_chain_tails(uint32_t chains) {
    uint32_t bits = tail_slot_bits;
    while ((1u << bits) < 4 * chains && (1u << bits) < MAX_TAIL_SLOTS) bits++;
    if (bits == tail_slot_bits) return;
    int32_t space_before = program_space;
    size_t bytes = sizeof(chain_tail) << bits;
    // Only a help to the walks: where the space has no room for a larger
    // table, the one there is serves.
    auto* grown = static_cast<chain_tail*>(block_try_alloc(bytes));
    if (!grown) return;
    memset(grown, 0, bytes);
    if (chain_tails != small_tails) block_free(chain_tails, sizeof(chain_tail) << tail_slot_bits);
    program_space = space_before;
    chain_tails = grown;
    tail_slot_bits = bits;
}

// --- Room for a clause kept beforehand ---
//
// Entering a clause takes try_nodes, and for the first clause that indexes
// its predicate, or a new key that fills the othercase table to half,
// a table. All of them are taken before the clause is linked, so that a
// space without room for them leaves the predicate as it was.

eaddr kept_nodes = 0;  // linked through their next words
hash_table* kept_othercase = nullptr;  // the table of a predicate being indexed
hash_table* kept_rebuild = nullptr;    // the table an othercase rebuild moves into

try_node* take_node() {
    if (!kept_nodes) return static_cast<try_node*>(block_alloc(sizeof(try_node)));
    try_node* n = node_ptr(kept_nodes);
    kept_nodes = n->next;
    return n;
}

uint32_t chain_length(eaddr chain) {
    if (chain_is_empty(chain)) return 0;
    uint32_t n = 1;
    for (eaddr a = chain; chain_continues(node_ptr(a)->next); a = node_ptr(a)->next) n++;
    return n;
}

}  // namespace

bool reserve_index_room(const definition* def, uint32_t flags, term key, bool index_now) {
    const incore_info* in = incore_ptr(def->clause_info);
    bool indexed = (def->kind & 1) || index_now;
    uint32_t nodes = (flags & CLAUSE_IN_VARCASE) ? 1 : 0;
    uint32_t copied = index_now ? chain_length(in->varcase) : 0;
    // Indexing copies the varcase chain twice: the lstcase chain and the
    // default chain of a new two-slot othercase table.
    nodes += 2 * copied;
    if (indexed && (flags & CLAUSE_IN_LSTCASE)) nodes++;
    uint32_t rebuild_slots = 0;
    if (indexed && (flags & CLAUSE_IN_OTHERCASE)) {
        if (index_now) {
            // A key into the new table copies its default chain.
            nodes += key == 0 ? 1 : copied + 1;
        } else {
            const hash_table* t = hash_at(in->othercase);
            if (key == 0) {
                nodes += t->count + 1;
            } else {
                const hash_slot* s = hash_lookup(const_cast<hash_table*>(t), key);
                if (s->key) {
                    nodes++;
                } else {
                    nodes += chain_length(s->value) + 1;
                    // The rebuild that the key calls for keeps it too.
                    if (2 * (t->count + 1) > hash_slot_count(t))
                        rebuild_slots = hash_rebuild_slots(hash_live_entries(t) + 1);
                }
            }
        }
    }
    bool room = true;
    if (index_now) room = (kept_othercase = hash_try_new(2, 0)) != nullptr;
    if (room && rebuild_slots) room = (kept_rebuild = hash_try_new(rebuild_slots, 0)) != nullptr;
    for (uint32_t i = 0; room && i < nodes; i++) {
        auto* n = static_cast<try_node*>(block_try_alloc(sizeof(try_node)));
        if (!n) {
            room = false;
            break;
        }
        n->next = kept_nodes;
        kept_nodes = space_addr(n);
    }
    if (room) return true;
    release_index_room();
    give_up_with_error(ERR_NO_MEMORY);
    return false;
}

void release_index_room() {
    while (kept_nodes) {
        eaddr n = kept_nodes;
        kept_nodes = node_ptr(n)->next;
        block_free(node_ptr(n), sizeof(try_node));
    }
    hash_free(kept_othercase);
    kept_othercase = nullptr;
    hash_free(kept_rebuild);
    kept_rebuild = nullptr;
}

void start_indexing(incore_info* in) {
    in->lstcase = copy_try_chain(in->varcase);
    hash_table* t = kept_othercase ? kept_othercase : hash_new(2, 0);
    kept_othercase = nullptr;
    eaddr default_chain = copy_try_chain(in->varcase);
    for (uint32_t i = 0, n = hash_slot_count(t); i < n; i++) t->slots[i].value = default_chain;
    in->othercase = space_addr(t);
}

uint32_t clause_count(const incore_info* info) {
    if (info->first_clause == 0) return 0;
    return clause_ptr(info->last_clause)->next_clause;
}

eaddr nth_clause(const incore_info* info, uint32_t n) {
    if (n < 1 || n > clause_count(info)) return 0;
    eaddr c = info->first_clause;
    for (uint32_t i = 1; i < n; i++) c = clause_ptr(c)->next_clause;
    return c;
}

eaddr new_incore_info() {
    auto* info = static_cast<incore_info*>(block_try_alloc(sizeof(incore_info)));
    if (!info) {
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    eaddr a = space_addr(info);
    info->first_clause = 0;
    info->last_clause = a;
    info->varcase = find_fail_node();
    info->lstcase = 0;
    info->othercase = 0;
    return a;
}

term first_arg_key(term t) {
    t = deref(t);
    if (is_ref(t)) return 0;
    if (is_struct(t)) return struct_functor(t);
    return t;
}

void add_clause_to_chain(eaddr* chain, unsigned arity, eaddr clause, bool merge, bool check) {
    clause_object* c = clause_ptr(clause);
    eaddr* link = chain;
    bool empty = chain_is_empty(*chain);
    if (!empty) {
        eaddr last = *chain;
        eaddr k = 0;
        chain_tail* tail = known_tail(*chain);
        if (tail && !chain_continues(node_ptr(tail->last)->next)) {
            last = tail->last;
            k = tail->clause;
        }
        while (chain_continues(node_ptr(last)->next)) last = node_ptr(last)->next;
        link = &node_ptr(last)->next;

        eaddr backtrack = shared_backtrack_code;
        if (k == 0) k = clause_of_code(node_ptr(last)->full_entry);
        while ((clause_flags(clause_ptr(k)) & CLAUSE_FALLS_THROUGH) &&
               clause_ptr(k)->else_continuation != backtrack)
            k = clause_of_code(clause_ptr(k)->else_continuation);
        tail = remember_tail(*chain, last, k);
        clause_object* kc = clause_ptr(k);
        uint32_t kf = clause_flags(kc);
        if (k == clause) return;
        if (kf & CLAUSE_ENDS_CHAIN) {
            if (!check) return;
            if (first_arg_instruction_length(first_halfword(k)) == 0) return;
        }
        const uint32_t classes = CLAUSE_IN_VARCASE | CLAUSE_IN_LSTCASE | CLAUSE_IN_OTHERCASE;
        if (merge && (kf & CLAUSE_FALLS_THROUGH) && (kf & classes & ~clause_flags(c)) == 0) {
            kc->else_continuation = clause_code(clause);
            // The next walk passes k into the clause just merged.
            tail->clause = clause;
            return;
        }
        kc->size_flags &= ~CLAUSE_FALLS_THROUGH;
    }
    try_node* n = take_node();
    n->next = 0;
    n->full_entry = clause_code(clause);
    n->read_entry = n->full_entry;
    if (empty) n->read_entry += 2 * first_arg_instruction_length(first_halfword(clause));
    n->frame_size = int16_t(4 * (arity + 6));
    n->ordinal = uint16_t(c->next_clause);
    *link = space_addr(n);
    remember_tail(*chain, space_addr(n), clause);
}

eaddr copy_try_chain(eaddr chain) {
    if (chain_is_empty(chain)) return find_fail_node();
    eaddr head = 0;
    eaddr* link = &head;
    for (eaddr n = chain;; n = node_ptr(n)->next) {
        try_node* from = node_ptr(n);
        try_node* to = take_node();
        to->next = 0;
        to->full_entry = from->full_entry;
        to->read_entry = from->read_entry;
        to->frame_size = from->frame_size;
        to->ordinal = from->ordinal;
        *link = space_addr(to);
        link = &to->next;
        if (!chain_continues(from->next)) {
            remember_tail(head, space_addr(to), 0);
            break;
        }
    }
    return head;
}

void free_try_chain(eaddr chain) {
    if (chain_is_empty(chain)) return;
    forget_chain_tails();
    for (;;) {
        eaddr next = node_ptr(chain)->next;
        block_free(node_ptr(chain), sizeof(try_node));
        if (!chain_continues(next)) break;
        chain = next;
    }
}

void add_clause_to_othercase(eaddr* table, unsigned arity, eaddr clause, term key) {
    hash_table* t = hash_at(*table);
    uint32_t slots = hash_slot_count(t);
    if (key == 0) {
        reserve_chain_tails(t->count + 1);
        bool default_done = false;
        // The empty slots share the default chain, whose head changes
        // only when it gets its first node.
        bool default_moved = false;
        eaddr default_chain = 0;
        for (uint32_t i = 0; i < slots; i++) {
            hash_slot* s = &t->slots[i];
            if (s->key != 0) {
                add_clause_to_chain(&s->value, arity, clause, true, false);
            } else if (!default_done) {
                eaddr before = s->value;
                add_clause_to_chain(&s->value, arity, clause, true, false);
                default_chain = s->value;
                default_moved = default_chain != before;
                default_done = true;
            } else if (default_moved) {
                s->value = default_chain;
            }
        }
        return;
    }
    hash_slot* s = hash_lookup(t, key);
    if (s->key != 0) {
        add_clause_to_chain(&s->value, arity, clause, false, false);
        return;
    }
    eaddr default_chain = s->value;
    s->key = key;
    s->value = copy_try_chain(default_chain);
    add_clause_to_chain(&s->value, arity, clause, false, false);
    t->count++;
    if (2 * t->count > slots) {
        if (kept_rebuild) {
            hash_table* fresh = kept_rebuild;
            kept_rebuild = nullptr;
            for (uint32_t i = 0, n = hash_slot_count(fresh); i < n; i++) fresh->slots[i].value = default_chain;
            hash_move_live(t, fresh);
            hash_free(t);
            *table = space_addr(fresh);
        } else {
            hash_rebuild(&t, default_chain, true);
            *table = space_addr(t);
        }
    }
}

eaddr* existing_clause_local_list(const definition* owner, int32_t clause_no) {
    incore_info* info = incore_ptr(owner->clause_info);
    uint32_t count = clause_count(info);
    if (clause_no >= 1 && uint32_t(clause_no) <= count)
        return &clause_ptr(nth_clause(info, uint32_t(clause_no)))->local_preds;
    if (count > 0 && clause_is_placeholder(clause_ptr(info->last_clause)))
        return &clause_ptr(info->last_clause)->local_preds;
    return nullptr;
}

namespace {

// Where the last look-up of clause_local_at stopped. Freeing a clause frees
// its locals and clears it; a list whose head word moved, or whose first
// local is another, is another list.
struct local_cursor {
    const eaddr* head;
    eaddr first;
    uint32_t place;
    eaddr at;
};
local_cursor cursor;

}  // namespace

definition* clause_local_at(const eaddr* head, uint32_t k, uint32_t* reached) {
    uint32_t place = 1;
    eaddr at = *head;
    if (cursor.head == head && cursor.first == *head && cursor.place <= k) {
        place = cursor.place;
        at = cursor.at;
    }
    for (; place < k && !(def_ptr(at)->name & 2); place++) at = def_ptr(at)->name & ~3u;
    cursor = {head, *head, place, at};
    *reached = place;
    return def_ptr(at);
}

eaddr* clause_local_list(definition* owner, int32_t clause_no) {
    if (eaddr* head = existing_clause_local_list(owner, clause_no)) return head;
    incore_info* info = incore_ptr(owner->clause_info);
    auto* p = static_cast<clause_object*>(block_try_alloc(PLACEHOLDER_CLAUSE_BYTES));
    if (!p) {
        give_up_with_error(ERR_NO_MEMORY);
        return nullptr;
    }
    p->next_clause = clause_count(info) + 1;
    p->else_continuation = shared_backtrack_code;
    p->local_preds = 0;
    p->size_flags = 0;
    p->counters = 0;
    eaddr a = space_addr(p);
    clause_ptr(info->last_clause)->next_clause = a;
    info->last_clause = a;
    return &p->local_preds;
}

void free_clause(eaddr clause) {
    forget_chain_tails();
    drop_code_object(clause);
    clause_object* c = clause_ptr(clause);
    eaddr d = c->local_preds;
    if (d != 0) cursor = {};
    while (d != 0) {
        definition* def = def_ptr(d);
        term link = def->name;
        free_definition(def->kind, def->clause_info);
        block_free(def, sizeof(definition));
        if (link & 2) {
            forget_local_owner(def_ptr(link & ~3u));
            break;
        }
        d = link & ~3u;
    }
    uint32_t size = clause_size(c);
    if (size) forget_counter_area(c->counters);
    block_free(c, size ? size : PLACEHOLDER_CLAUSE_BYTES);
}

void free_incore_info(eaddr* info) {
    incore_info* in = incore_ptr(*info);
    uint32_t count = clause_count(in);
    if (count > 0) {
        eaddr c = in->first_clause;
        for (;;) {
            eaddr next = clause_ptr(c)->next_clause;
            free_clause(c);
            if (next == count) break;
            c = next;
        }
    }
    block_free(in, sizeof(incore_info));
    *info = 0;
}

void free_othercase_table(eaddr* table) {
    if (*table == 0) return;
    hash_table* t = hash_at(*table);
    uint32_t slots = hash_slot_count(t);
    bool default_done = false;
    for (uint32_t i = 0; i < slots; i++) {
        hash_slot* s = &t->slots[i];
        if (s->key == 0) {
            if (default_done) continue;
            default_done = true;
        }
        free_try_chain(s->value);
        s->value = 0;
    }
    hash_free(t);
    *table = 0;
}

void free_static_clause_info(unsigned kind, eaddr info) {
    if (info == 0) return;
    incore_info* in = incore_ptr(info);
    free_try_chain(in->lstcase);
    in->lstcase = 0;
    free_othercase_table(&in->othercase);
    free_try_chain(in->varcase);
    in->varcase = 0;
    free_incore_info(&info);
}
