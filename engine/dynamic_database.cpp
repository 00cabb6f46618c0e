// Clauses of dynamic predicates: insertion, erasure, the logical update
// view, the dynamic-call choicepoint and generation renumbering; and the
// set of live records that every built-in taking a record's address checks
// first.
//
// Reachability of erased instances: a running call is a dynamic-call
// choicepoint whose saved X2 and X5 are its next candidates and whose X4 is
// its generation. It can still reach an instance of the same root that is
// visible in its generation and lies at or after one of its candidates
// (ordinals grow along the chain). An erased instance that no such call can
// reach, and that the walker itself cannot see, is freed. Choicepoints
// older than the oldest dynamic-call choicepoint get bit 1 of their saved
// trail top set, so that later walks stop there.
#include "engine/dynamic_database.h"
#include "engine/setof_roots.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/atoms.h"
#include "engine/choicepoints.h"
#include "engine/code_cells.h"
#include "engine/emulator.h"
#include "engine/errors.h"
#include "engine/hash_table.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/modules.h"
#include "engine/stored_terms.h"
#include "engine/unify.h"
#include "engine/term_walks.h"

namespace {

constexpr uint32_t CHOICE_WALKED = 2;  // bit 1 of a choicepoint's saved tr
constexpr uint16_t LAST_GENERATION = 0xfffe;

inline bool visible(const instance_header* i, uint16_t g) { return i->birth <= g && g < i->death; }
inline int32_t ordinal(eaddr a) { return small_value(inst(a)->ordinal); }
inline eaddr candidate(term word) { return address_of_word(word); }
inline term candidate_word(eaddr a) { return address_word(a); }
inline uint32_t dot_key() { return functor_word(atom_const(A_DOT), 2); }

// --- The set of live records --------------------------------------------------
// Open addressing over {address, kind}; address 0 empty, 1 a removed entry.
struct live_slot {
    eaddr record;
    uint32_t kind;
    uint32_t serial;  // names this record in '$ref' terms, never reused soon
};
uint32_t next_serial = 0;
live_slot* live_slots = nullptr;
uint32_t live_capacity = 0;  // a power of two
uint32_t live_shift = 0;     // its logarithm
uint32_t live_used = 0;      // live entries and removed ones
uint32_t live_count = 0;
constexpr eaddr LIVE_REMOVED = 1;

// Records are 8-byte aligned and mostly made one after another: records
// close in memory take slots close in the table, so that a run of asserts
// or erases walks the table in order rather than missing the cache on
// every record. The bits above the table's index are folded in, so that
// records a table's span apart do not all meet in one slot.
inline uint32_t live_hash(eaddr a) {
    uint32_t x = a >> 3;
    return x ^ (x >> live_shift);
}

live_slot* live_find(eaddr a) {
    if (!live_capacity) return nullptr;
    uint32_t mask = live_capacity - 1;
    for (uint32_t i = live_hash(a) & mask;; i = (i + 1) & mask) {
        if (live_slots[i].record == a) return &live_slots[i];
        if (live_slots[i].record == 0) return nullptr;
    }
}

// The slot for a, which is not in the table: the first removed or empty
// one on its probe sequence.
live_slot* live_place(eaddr a) {
    uint32_t mask = live_capacity - 1;
    for (uint32_t i = live_hash(a) & mask;; i = (i + 1) & mask) {
        if (live_slots[i].record == LIVE_REMOVED) {
            live_count++;
            return &live_slots[i];
        }
        if (live_slots[i].record == 0) {
            live_used++;
            live_count++;
            return &live_slots[i];
        }
    }
}

// False, the table left as it was, when the space has no room for the new
// one.
bool live_rehash(uint32_t capacity) {
    live_slot* old = live_slots;
    uint32_t old_capacity = live_capacity;
    auto* slots = static_cast<live_slot*>(block_try_alloc(sizeof(live_slot) * size_t(capacity)));
    if (!slots) return false;
    live_slots = slots;
    memset(live_slots, 0, sizeof(live_slot) * size_t(capacity));
    live_capacity = capacity;
    live_shift = uint32_t(__builtin_ctz(capacity));
    live_used = live_count = 0;
    for (uint32_t i = 0; i < old_capacity; i++)
        if (old[i].record > LIVE_REMOVED) *live_place(old[i].record) = old[i];
    if (old) block_free(old, sizeof(live_slot) * size_t(old_capacity));
    return true;
}

// Room in the table for one more record, which keeps it at most half
// full; made before the record is stored, so that an operation the space
// cannot hold gives up with nothing changed: false, with the heap's
// resource error noted, when the table cannot grow.
bool live_room() {
    if (2 * (live_used + 1) <= live_capacity) return true;
    uint32_t cap = 1024;
    while (cap < 4 * (live_count + 1)) cap *= 2;
    if (live_rehash(cap)) return true;
    give_up_with_error(ERR_NO_MEMORY);
    return false;
}

// After live_room.
void live_insert(eaddr a, uint32_t kind) {
    *live_place(a) = {a, kind, next_serial};
    next_serial = (next_serial + 1) & uint32_t(SMALL_MAX);
}

// --- Chains -------------------------------------------------------------------

instance_chains* chains_of_root(eaddr root) {
    if (!root) return nullptr;
    definition* d = def_ptr(root);
    if (d->kind != KIND_DYNAMIC || !d->clause_info) return nullptr;
    return space_ptr<instance_chains>(d->clause_info);
}

eaddr* key_head(instance_chains* c, uint32_t key, bool create) {
    if (key == 0) return &c->var_chain;
    if (key == dot_key()) return &c->list_chain;
    hash_slot* s = hash_lookup(hash_at(c->key_table), key);
    if (s->key == key) return &s->value;
    if (!create) return nullptr;
    s = hash_insert_field(&c->key_table, key);
    s->value = 0;
    return &s->value;
}

// Room for the key's chain head in the key table, when the key has none
// yet: false, with the heap's resource error noted, when the table cannot
// grow.
bool key_room(instance_chains* c, uint32_t key) {
    if (key == 0 || key == dot_key()) return true;
    if (hash_lookup(hash_at(c->key_table), key)->key == key) return true;
    if (hash_try_room_for_key(&c->key_table, true)) return true;
    give_up_with_error(ERR_NO_MEMORY);
    return false;
}

// Link r in front of or behind a chain.
void link_front(eaddr* head, eaddr r, eaddr instance_header::*next, eaddr instance_header::*prev) {
    if (*head) {
        inst(r)->*next = *head;
        inst(r)->*prev = inst(*head)->*prev;
        inst(*head)->*prev = r;
    } else {
        inst(r)->*next = 0;
        inst(r)->*prev = r;
    }
    *head = r;
}

void link_back(eaddr* head, eaddr r, eaddr instance_header::*next, eaddr instance_header::*prev) {
    inst(r)->*next = 0;
    if (*head) {
        eaddr last = inst(*head)->*prev;
        inst(r)->*prev = last;
        inst(last)->*next = r;
        inst(*head)->*prev = r;
    } else {
        inst(r)->*prev = r;
        *head = r;
    }
}

// --- Reachability -------------------------------------------------------------

// The calls that may still reach instances of one root: {generation,
// smallest candidate ordinal} pairs. Where the space had no room for the
// whole list, reachers_listed is false and each instance asks the
// choicepoints themselves (reached_by_a_call): slower, but a walk that
// frees records never needs room of its own, so that an erase in a full
// space is done whole.
work_stack reachers;
bool reachers_listed = true;

inline choicepoint* dynamic_call_at(eaddr c) {
    choicepoint* cp = choice_ptr(c);
    return cp->alternative == dynamic_retry_cell ? cp : nullptr;
}

void collect_reachers(eaddr root) {
    worker* w = engine_worker;
    reachers.top = 0;
    reachers_listed = true;
    eaddr oldest = 0;
    eaddr c = w->b;
    for (; c < w->choice_end; c = previous_choice(c)) {
        choicepoint* cp = choice_ptr(c);
        if (cp->tr & CHOICE_WALKED) break;
        if (!dynamic_call_at(c)) continue;
        oldest = c;
        term* regs = choice_regs(cp);
        int32_t least = SMALL_MAX;
        bool any = false;
        for (unsigned k : {2u, 5u}) {
            eaddr a = candidate(regs[k]);
            if (a && inst(a)->root == root) {
                any = true;
                if (ordinal(a) < least) least = ordinal(a);
            }
        }
        if (!any || !reachers_listed) continue;
        if (!work_try_grow(&reachers, 2)) {
            reachers_listed = false;
            continue;
        }
        reachers.words[reachers.top++] = uint32_t(small_value(regs[4]));
        reachers.words[reachers.top++] = uint32_t(least);
    }
    // Nothing older than the oldest dynamic call needs walking again.
    eaddr from = oldest ? previous_choice(oldest) : w->b;
    for (c = from; c < w->choice_end; c = previous_choice(c)) {
        choicepoint* cp = choice_ptr(c);
        if (cp->tr & CHOICE_WALKED) break;
        cp->tr |= CHOICE_WALKED;
    }
}

// Whether a running call may still reach i: one whose generation sees it
// and one of whose candidates of i's root lies at or before it. The walk
// covers the calls that collect_reachers met, up to the choicepoints it
// marked.
bool reached_by_a_call(const instance_header* i) {
    worker* w = engine_worker;
    int32_t ord = small_value(i->ordinal);
    for (eaddr c = w->b; c < w->choice_end; c = previous_choice(c)) {
        choicepoint* cp = choice_ptr(c);
        if (cp->tr & CHOICE_WALKED) break;
        if (!dynamic_call_at(c)) continue;
        term* regs = choice_regs(cp);
        if (!visible(i, uint16_t(small_value(regs[4])))) continue;
        for (unsigned k : {2u, 5u}) {
            eaddr a = candidate(regs[k]);
            if (a && inst(a)->root == i->root && ordinal(a) <= ord) return true;
        }
    }
    return false;
}

// No running call holds an instance of the root collect_reachers walked.
bool no_reachers() { return reachers_listed && reachers.top == 0; }

bool reachable(const instance_header* i) {
    if (!reachers_listed) return reached_by_a_call(i);
    int32_t ord = small_value(i->ordinal);
    for (uint32_t k = 0; k < reachers.top; k += 2) {
        uint16_t g = uint16_t(reachers.words[k]);
        if (visible(i, g) && int32_t(reachers.words[k + 1]) <= ord) return true;
    }
    return false;
}

bool referenced_by_call(eaddr a) {
    worker* w = engine_worker;
    for (eaddr c = w->b; c < w->choice_end; c = previous_choice(c)) {
        choicepoint* cp = choice_ptr(c);
        if (cp->tr & CHOICE_WALKED) break;
        if (!dynamic_call_at(c)) continue;
        term* regs = choice_regs(cp);
        if (candidate(regs[2]) == a || candidate(regs[5]) == a) return true;
    }
    return false;
}

void free_unlinked(eaddr a) {
    inst(a)->ordinal = 0;
    release_record(a);
}

// --- Generations ----------------------------------------------------------------

// A renumbering's work: the generations running calls use, ascending, the
// new call's LAST_GENERATION last; and the chains of every dynamic
// predicate, listed once for each predicate table entry that holds them
// (importers and modules sharing a table hold the same chains), then
// sorted and made unique. Both are sized before anything changes, so that
// a renumbering the space cannot hold leaves the database as it was.
work_stack generation_table;
work_stack chain_list;

uint16_t remap(uint16_t g) {
    const uint32_t* t = generation_table.words;
    return uint16_t(std::lower_bound(t, t + generation_table.top, uint32_t(g)) - t);
}

void remap_clause_generations(eaddr info) {
    auto* c = space_ptr<instance_chains>(info);
    for (eaddr a = c->first; a;) {
        instance_header* i = inst(a);
        eaddr next = i->next;
        uint16_t birth = remap(i->birth);
        i->birth = birth;
        if (i->death != INSTANCE_ALIVE) {
            i->death = remap(i->death);
            if (i->death == birth) unlink_instance(a, c);
        }
        a = next;
    }
}

// The chains of the dynamic predicates, counted in chain_list.top, and
// also written while listing_chains is set (into room counted before).
bool listing_chains = false;

void note_chains(eaddr info) {
    if (listing_chains && chain_list.top < chain_list.capacity) chain_list.words[chain_list.top] = info;
    chain_list.top++;
}

void note_module_chains(module_record* m, void*) {
    if (!m->preds) return;
    hash_table* t = hash_at(m->preds);
    for (uint32_t i = hash_slot_count(t); i-- > 0;) {
        if (!t->slots[i].key || !t->slots[i].value) continue;
        definition* d = def_ptr(t->slots[i].value);
        if (d->kind == KIND_DYNAMIC && d->clause_info) note_chains(d->clause_info);
    }
}

uint32_t note_every_chains() {
    chain_list.top = 0;
    for_each_module(note_module_chains, nullptr);
    visit_deferred_dynamic(note_chains);
    return chain_list.top;
}

// Sort a work stack's words and drop repeated ones.
void sort_unique(work_stack* s) {
    std::sort(s->words, s->words + s->top);
    s->top = uint32_t(std::unique(s->words, s->words + s->top) - s->words);
}

// The generations of the running calls become 0 .. a - 2, in order, and
// the next call's a - 1 (current := a - 1, next := a); every instance's
// birth and death follow, and an instance whose two meet is freed. False,
// with the heap's resource error noted and nothing changed, when the space
// has no room for the work.
bool renumber_generations(worker* w) {
    // Saved generations do not increase going down the stack: the runs of
    // equal ones bound the distinct ones.
    uint32_t runs = 0;
    uint32_t last = UINT32_MAX;
    for (eaddr c = w->b; c < w->choice_end; c = previous_choice(c)) {
        choicepoint* cp = choice_ptr(c);
        if (cp->tr & CHOICE_WALKED) break;
        if (!dynamic_call_at(c)) continue;
        uint32_t g = uint32_t(small_value(choice_regs(cp)[4]));
        if (g != last) runs++;
        last = g;
    }
    uint32_t chains = note_every_chains();
    generation_table.top = chain_list.top = 0;
    if (!work_try_grow(&generation_table, runs + 1) || !work_try_grow(&chain_list, chains)) {
        give_up_with_error(ERR_NO_MEMORY);
        return false;
    }
    last = UINT32_MAX;
    for (eaddr c = w->b; c < w->choice_end; c = previous_choice(c)) {
        choicepoint* cp = choice_ptr(c);
        if (cp->tr & CHOICE_WALKED) break;
        if (!dynamic_call_at(c)) continue;
        uint32_t g = uint32_t(small_value(choice_regs(cp)[4]));
        if (g != last) generation_table.words[generation_table.top++] = g;
        last = g;
    }
    generation_table.words[generation_table.top++] = LAST_GENERATION;
    sort_unique(&generation_table);
    for (eaddr c = w->b; c < w->choice_end; c = previous_choice(c)) {
        choicepoint* cp = choice_ptr(c);
        if (cp->tr & CHOICE_WALKED) break;
        if (!dynamic_call_at(c)) continue;
        term* regs = choice_regs(cp);
        regs[4] = make_small(remap(uint16_t(small_value(regs[4]))));
    }
    listing_chains = true;
    note_every_chains();
    listing_chains = false;
    sort_unique(&chain_list);
    for (uint32_t i = 0; i < chain_list.top; i++) remap_clause_generations(chain_list.words[i]);
    uint16_t a = uint16_t(generation_table.top);
    generation_current = uint16_t(a - 1);
    generation_next = a;
    generation_table.top = chain_list.top = 0;
    return true;
}

// The generation a changing operation lands in.
inline uint16_t change_generation() {
    generation_current = generation_next;
    return generation_next;
}

// --- Helpers for built-ins ------------------------------------------------------

// The record an address word names when it is a live record of one of the
// kinds in `kinds` (a bit mask), else 0.
enum record_kind : uint32_t { RECORD_CLAUSE = 1, RECORD_LOOSE = 2, RECORD_ROOT = 4, RECORD_CODE = 8 };

eaddr live_record(term word, uint32_t kinds) {
    word = deref(word);
    if (!is_small(word)) return 0;
    eaddr a = address_of_word(word);
    if (!a || (a & 3) || a >= SPACE_SIZE) return 0;
    live_slot* s = live_find(a);
    return s && (s->kind & kinds) ? a : 0;
}

// An alive clause instance in the chains of a dynamic predicate.
eaddr alive_clause(term word, instance_chains** chains) {
    eaddr a = live_record(word, RECORD_CLAUSE);
    if (!a || inst(a)->death != INSTANCE_ALIVE) return 0;
    instance_chains* c = chains_of_root(inst(a)->root);
    if (!c) return 0;
    *chains = c;
    return a;
}

void renumber_if(eaddr* first, int32_t limit, eaddr at) {
    if (ordinal(at) == limit) renumber_ordinals(first);
}

int insert(worker* w, bool front) {
    term root_word = deref(w->x[0]);
    if (!is_small(root_word)) return 0;
    eaddr root = address_of_word(root_word);
    instance_chains* c = chains_of_root(root);
    if (!c) return 0;
    term t = deref(w->x[1]);
    if (!is_list(t)) return 0;
    eaddr r = store_term(w, t);
    if (!r) return 0;
    // A record that is not linked is freed, never left behind. The room of
    // every table the clause goes into is made before it is linked: an
    // insertion that the space cannot hold leaves the predicate as it was.
    if (!unify_terms(w->x[2], address_word(r)) || !live_room() || !key_room(c, inst(r)->key)) {
        free_stored_term(r);
        return 0;
    }
    instance_header* i = inst(r);
    i->file = ATOM_NIL;
    i->root = root;
    i->death = INSTANCE_ALIVE;
    i->birth = change_generation();
    if (front) {
        if (c->first) renumber_if(&c->first, SMALL_MIN, c->first);
        i->ordinal = make_small(c->first ? ordinal(c->first) - 1 : 0);
        link_front(&c->first, r, &instance_header::next, &instance_header::prev);
        link_front(key_head(c, i->key, true), r, &instance_header::key_next, &instance_header::key_prev);
    } else {
        if (c->first) renumber_if(&c->first, SMALL_MAX, inst(c->first)->prev);
        i->ordinal = make_small(c->first ? ordinal(inst(c->first)->prev) + 1 : 0);
        link_back(&c->first, r, &instance_header::next, &instance_header::prev);
        link_back(key_head(c, i->key, true), r, &instance_header::key_next, &instance_header::key_prev);
    }
    live_insert(r, RECORD_CLAUSE);
    return 1;
}

uint32_t goal_key(term goal, bool* keyed) {
    *keyed = false;
    if (!is_struct(goal) || is_box_header(struct_functor(goal))) return 0;
    term a = deref(struct_arg(goal, 1));
    if (is_ref(a)) return 0;
    *keyed = true;
    if (is_list(a)) return dot_key();
    if (is_struct(a)) return struct_functor(a);
    return a;
}

}  // namespace

// --- Records Prolog holds ---------------------------------------------------------

bool live_record_room() { return live_room(); }

void register_record(eaddr record) { live_insert(record, RECORD_LOOSE); }

void register_record_anyway(eaddr record) {
    // Past half full is slower to probe, but sound while a slot stays
    // empty; the balls that come here are freed when they are caught.
    if (!live_room()) {
        drop_given_up_error();
        if (live_used + 2 > live_capacity) fatal_error("Memory allocation failed");
    }
    live_insert(record, RECORD_LOOSE);
}

bool record_is_live(eaddr record) { return live_find(record) != nullptr; }

bool note_code_object(eaddr object) {
    if (code_object_is_noted(object)) return true;
    if (!live_room()) return false;
    live_insert(object, RECORD_CODE);
    return true;
}

bool code_object_is_noted(eaddr object) {
    live_slot* s = live_find(object);
    return s && s->kind == RECORD_CODE;
}

void drop_code_object(eaddr object) {
    live_slot* s = live_find(object);
    if (s && s->kind == RECORD_CODE) {
        s->record = LIVE_REMOVED;
        live_count--;
    }
}

void register_setof_root(eaddr root) { live_insert(root, RECORD_ROOT); }

bool setof_root_is_live(eaddr root) {
    if (!root || (root & 3) || root >= SPACE_SIZE) return false;
    live_slot* s = live_find(root);
    return s && s->kind == RECORD_ROOT;
}

void unregister_setof_root(eaddr root) {
    if (live_slot* s = live_find(root)) {
        s->record = LIVE_REMOVED;
        live_count--;
    }
}

void release_record(eaddr record) {
    unregister_setof_root(record);
    free_stored_term(record);
}

// --- Engine operations ----------------------------------------------------------

void unlink_instance(eaddr a, instance_chains* c) {
    unlink_from(&c->first, a, &instance_header::next, &instance_header::prev);
    eaddr* kh = key_head(c, inst(a)->key, false);
    if (kh && *kh) unlink_from(kh, a, &instance_header::key_next, &instance_header::key_prev);
    free_unlinked(a);
}

void renumber_ordinals(eaddr* first) {
    uint32_t n = 0;
    for (eaddr a = *first; a; a = inst(a)->next) n++;
    if (n / 2 + 1 >= (1u << 25)) fatal_error("database node full in assert or record");
    int32_t k = -int32_t(n / 2);
    for (eaddr a = *first; a; a = inst(a)->next) inst(a)->ordinal = make_small(k++);
}

eaddr skip_dead_clauses(eaddr a, uint16_t g, bool main_chain) {
    bool walked = false;
    instance_chains* c = nullptr;
    while (a && inst(a)->death != INSTANCE_ALIVE) {
        instance_header* i = inst(a);
        if (visible(i, g)) break;
        if (!walked) {
            c = chains_of_root(i->root);
            collect_reachers(i->root);
            walked = true;
        }
        if (!c || reachable(i)) break;
        eaddr next = main_chain ? i->next : i->key_next;
        unlink_instance(a, c);
        a = next;
    }
    while (a && !visible(inst(a), g)) a = main_chain ? inst(a)->next : inst(a)->key_next;
    return a;
}

eaddr dynamic_first_clause(worker* w, definition*) {
    instance_chains* c = chains_of_root(address_of_word(deref(w->x[2])));
    if (!c) return 0;
    uint16_t cur = generation_current;
    bool keyed;
    uint32_t key = goal_key(deref(w->x[0]), &keyed);
    eaddr first, A, B;
    if (keyed) {
        A = skip_dead_clauses(c->var_chain, cur, false);
        eaddr* kh = key_head(c, key, false);
        B = kh ? skip_dead_clauses(*kh, cur, false) : 0;
        if (B && (!A || ordinal(B) < ordinal(A))) {
            first = B;
            B = skip_dead_clauses(inst(B)->key_next, cur, false);
        } else if (A) {
            first = A;
            A = skip_dead_clauses(inst(A)->key_next, cur, false);
        } else {
            return 0;
        }
    } else {
        first = skip_dead_clauses(c->first, cur, true);
        if (!first) return 0;
        A = B = skip_dead_clauses(inst(first)->next, cur, true);
    }
    if (!A && !B) {
        w->x[4] = w->x[5] = make_small(0);
        return first;
    }
    // A call that would make the next generation 0xffff renumbers them
    // first; where the space has no room for that, the call gives up
    // before anything changed.
    uint16_t g = cur;
    if (uint16_t(cur + 1) == INSTANCE_ALIVE) {
        if (!renumber_generations(w)) return 0;
        g = generation_current;
    }
    w->x[2] = candidate_word(A);
    w->x[5] = candidate_word(B);
    w->x[4] = make_small(g);
    push_builtin_choicepoint(w, dynamic_retry_cell);
    // Changes from now on land in a later generation than the call's.
    generation_next = uint16_t(g + 1);
    return first;
}

eaddr dynamic_next_clause(worker* w, int* more) {
    eaddr A = candidate(w->x[2]), B = candidate(w->x[5]);
    uint16_t g = uint16_t(small_value(w->x[4]));
    eaddr self;
    if (A == B) {
        self = A;
        A = B = skip_dead_clauses(inst(A)->next, g, true);
    } else if (!B || (A && ordinal(B) >= ordinal(A))) {
        self = A;
        A = skip_dead_clauses(inst(A)->key_next, g, false);
    } else {
        self = B;
        B = skip_dead_clauses(inst(B)->key_next, g, false);
    }
    if (!A && !B) {
        *more = 0;
        return self;
    }
    w->x[2] = candidate_word(A);
    w->x[5] = candidate_word(B);
    term* regs = choice_regs(choice_ptr(w->b));
    regs[2] = w->x[2];
    regs[5] = w->x[5];
    *more = 1;
    return self;
}

// --- Built-ins ------------------------------------------------------------------

int bip_inserta(worker* w) { return insert(w, true); }
int bip_insertz(worker* w) { return insert(w, false); }

int bip_assertz_fact(worker* w) {
    // [C|true] and an unbound cell for the record go at the heap top.
    reserve_heap_words(3, 1);
    const term colon = functor_word(atom_const(A_COLON), 2);
    term c = deref(w->x[0]);
    module_record* m = typein_module;
    if (is_struct(c) && struct_functor(c) == colon) {
        term name = deref(struct_arg(c, 1));
        if (!is_atom(name)) return 0;
        m = lookup_module(name, false);
        c = deref(struct_arg(c, 2));
    }
    if (!m) return 0;
    if (is_struct(c)) {
        term f = struct_functor(c);
        if (is_box_header(f) || f == colon) return 0;
        if (functor_arity(f) == 2 && strcmp(atom_text(functor_name(f)), ":-") == 0) return 0;
    } else if (!is_atom(c)) {
        return 0;
    }
    definition* d = goal_predicate(m, c, nullptr, false);
    if (!d || d->kind != KIND_DYNAMIC || !d->clause_info) return 0;
    eaddr a = w->h;
    cell_at(a) = c;
    cell_at(a + 4) = atom_const(A_TRUE);
    cell_at(a + 8) = global_ref(a + 8);
    w->h = a + 12;
    w->x[0] = address_word(space_addr(d));
    w->x[1] = make_list(a);
    w->x[2] = global_ref(a + 8);
    return insert(w, false);
}

int bip_erase(worker* w) {
    instance_chains* c;
    eaddr a = alive_clause(w->x[0], &c);
    if (!a) return 0;
    instance_header* i = inst(a);
    i->death = change_generation();
    if (i->birth == i->death)
        unlink_instance(a, c);
    else
        skip_dead_clauses(a, generation_current, true);
    return 1;
}

void erase_all_instances(eaddr root) {
    instance_chains* c = chains_of_root(root);
    if (!c || !c->first) return;
    collect_reachers(root);
    if (no_reachers()) {
        for (eaddr a = c->first; a;) {
            eaddr next = inst(a)->next;
            free_unlinked(a);
            a = next;
        }
        c->first = c->var_chain = c->list_chain = 0;
        hash_table* t = hash_at(c->key_table);
        t->count = 0;
        for (uint32_t i = 0, n = hash_slot_count(t); i < n; i++) t->slots[i] = {0, 0};
        return;
    }
    uint16_t g = change_generation();
    for (eaddr a = c->first; a;) {
        instance_header* i = inst(a);
        eaddr next = i->next;
        if (i->death == INSTANCE_ALIVE) {
            i->death = g;
            if (i->birth == g) unlink_instance(a, c);
        }
        a = next;
    }
    skip_dead_clauses(c->first, generation_current, true);
}

int bip_purge(worker* w) {
    instance_chains* c;
    eaddr a = alive_clause(w->x[0], &c);
    if (!a) return 0;
    // A running call still holds it: let the erasure free it when it can.
    if (referenced_by_call(a)) return bip_erase(w);
    unlink_instance(a, c);
    return 1;
}

int bip_deallocate_instance(worker* w) {
    eaddr a = live_record(w->x[0], RECORD_LOOSE);
    if (!a) return 0;
    release_record(a);
    return 1;
}

// The ball is the head of the record's stored list [Ball].
int bip_ball_copy(worker* w) {
    eaddr a = live_record(w->x[0], RECORD_LOOSE);
    if (!a) return 0;
    if (!load_stored_term(a, 2)) {
        drop_given_up_error();
        return 0;
    }
    return unify_terms(w->x[1], cell_at(w->h - 8));
}

int bip_first_instance(worker* w) {
    instance_chains* c = chains_of_root(address_of_word(deref(w->x[0])));
    if (!c || !is_small(deref(w->x[0]))) return 0;
    eaddr a = skip_dead_clauses(c->first, generation_current, true);
    return a && unify_terms(w->x[1], address_word(a));
}

int bip_instance_to_root(worker* w) {
    eaddr a = live_record(w->x[0], RECORD_CLAUSE);
    return a && unify_terms(w->x[1], address_word(inst(a)->root));
}

int bip_current_clauses(worker* w) {
    term goal = deref(w->x[0]);
    if (is_ref(goal)) return 0;
    module_record* m = lookup_module(w->x[2], false);
    definition* d = goal_predicate(m, goal, nullptr, false);
    if (!d || d->kind != KIND_DYNAMIC || !d->clause_info) return 0;
    return unify_terms(w->x[1], address_word(space_addr(d)));
}

int bip_instance_file(worker* w) {
    eaddr a = live_record(w->x[0], RECORD_CLAUSE);
    if (!a || !unify_terms(w->x[1], inst(a)->file)) return 0;
    term f = deref(w->x[2]);
    if (is_atom(f)) inst(a)->file = f;
    return 1;
}

namespace {

// The first instance of a key chain that the current generation sees.
eaddr first_visible(eaddr head) {
    uint16_t g = generation_current;
    eaddr a = skip_dead_clauses(head, g, false);
    while (a && !visible(inst(a), g)) a = inst(a)->key_next;
    return a;
}

// The keys of $current_key/4, in two passes over the same walk: the first
// counts the heap words the list needs, the second builds it at the heap
// top, where the first made room.
struct key_list {
    bool building = false;
    uint64_t words = 0;
    term list = ATOM_NIL;

    void push(term k) {
        words += 2;
        if (!building) return;
        worker* w = engine_worker;
        eaddr a = w->h;
        cell_at(a) = k;
        cell_at(a + 4) = list;
        w->h = a + 8;
        list = make_list(a);
    }
    // Name(_, ..., _) for a functor word, '.'(_, _) for the list key.
    void skeleton(term f, bool is_list_key) {
        unsigned n = functor_arity(f);
        words += is_list_key ? 2 : n + 1;
        term k = 0;
        if (building) {
            worker* w = engine_worker;
            eaddr a = w->h;
            if (is_list_key) {
                cell_at(a) = global_ref(a);
                cell_at(a + 4) = global_ref(a + 4);
                w->h = a + 8;
                k = make_list(a);
            } else {
                cell_at(a) = f;
                for (unsigned i = 1; i <= n; i++) cell_at(a + 4 * i) = global_ref(a + 4 * i);
                w->h = a + 4 * (n + 1);
                k = make_struct(a);
            }
        }
        push(k);
    }
    // The number boxes that share one key: each visible instance's own.
    void boxes(eaddr head) {
        uint16_t g = generation_current;
        for (eaddr a = first_visible(head); a; a = inst(a)->key_next) {
            if (!visible(inst(a), g)) continue;
            uint32_t n = stored_cell_count(a);
            const uint32_t* cells = reinterpret_cast<const uint32_t*>(stored_header(a) + 1);
            term arg = cells[compound_addr(cells[n - 2]) / 4 + 1];
            words += box_bytes(cells[compound_addr(arg) / 4]) / 4 + 1;
            push(building ? copy_record_key(a) : 0);
        }
    }
};

// A key passes the name filter when it is an atom or a functor of that
// name; name 0: every key passes.
bool key_named(term key, term name) {
    if (!name) return true;
    if (is_atom(key)) return key == name;
    return tag_of(key) == 0xa && functor_name(key) == name;
}

void walk_keys(key_list* out, instance_chains* c, term key, term name) {
    hash_table* t = c->key_table ? hash_at(c->key_table) : nullptr;
    if (key) {
        if (is_list(key)) {
            if (first_visible(c->list_chain)) out->skeleton(dot_key(), true);
            return;
        }
        term k = is_struct(key) ? struct_functor(key) : key;
        hash_slot* s = t ? hash_lookup(t, k) : nullptr;
        if (!s || s->key != k || !s->value) return;
        if (is_box_header(k)) out->boxes(s->value);
        else if (!first_visible(s->value)) return;
        else if (is_struct(key)) out->skeleton(k, false);
        else out->push(k);
        return;
    }
    if (!name && first_visible(c->list_chain)) out->skeleton(dot_key(), true);
    if (name == atom_const(A_DOT) && first_visible(c->list_chain)) out->skeleton(dot_key(), true);
    if (!t) return;
    for (uint32_t i = hash_slot_count(t); i-- > 0;) {
        hash_slot* s = &t->slots[i];
        if (!s->key || !s->value) continue;
        if (is_box_header(s->key)) {
            if (!name) out->boxes(s->value);
            continue;
        }
        if (!key_named(s->key, name) || !first_visible(s->value)) continue;
        if (tag_of(s->key) == 0xa && functor_arity(s->key) > 0) out->skeleton(s->key, false);
        else out->push(s->key);
    }
}

}  // namespace

int bip_current_key(worker* w) {
    term root = deref(w->x[0]);
    instance_chains* c = is_small(root) ? chains_of_root(address_of_word(root)) : nullptr;
    if (!c) return 0;
    term key = deref(w->x[3]);
    term name = deref(w->x[2]);
    if (!is_ref(key)) name = 0;
    else if (!is_atom(name)) name = 0;
    if (is_ref(key)) key = 0;
    key_list count;
    walk_keys(&count, c, key, name);
    // A list that the heap cannot hold gives up, as the other lists built
    // from the database do.
    if (count.words > ADDR_MASK / 4 - 131 - HEAP_MARGIN_WORDS) {
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    uint32_t words = uint32_t(count.words) + 131 + HEAP_MARGIN_WORDS;
    if (heap_words_short(w, words) && !try_ensure_heap_space(words, 4)) return 0;
    // Making room may have moved the heap: read the arguments again.
    c = chains_of_root(address_of_word(deref(w->x[0])));
    key = deref(w->x[3]);
    if (is_ref(key)) key = 0;
    key_list keys;
    keys.building = true;
    walk_keys(&keys, c, key, name);
    return unify_terms(w->x[1], keys.list);
}

int bip_ptr_ref(worker* w) {
    term ptr = deref(w->x[0]);
    if (is_small(ptr)) {
        eaddr a = live_record(ptr, RECORD_CLAUSE);
        if (!a) return 0;
        reserve_heap_words(3 + 128, 2);
        eaddr s = w->h;
        cell_at(s) = functor_word(atom_const(A_REF), 2);
        cell_at(s + 4) = deref(w->x[0]);
        cell_at(s + 8) = make_small(int32_t(live_find(a)->serial));
        w->h = s + 12;
        return unify_terms(w->x[1], make_struct(s));
    }
    term ref = deref(w->x[1]);
    if (!is_struct(ref) || struct_functor(ref) != functor_word(atom_const(A_REF), 2)) return 0;
    term p = deref(struct_arg(ref, 1)), o = deref(struct_arg(ref, 2));
    if (!is_small(p) || !is_small(o)) return 0;
    // A reference is good only while the record it was made for lives: a
    // freed record's place may hold another one by now, with another serial.
    eaddr a = live_record(p, RECORD_CLAUSE);
    bool good = a && inst(a)->death == INSTANCE_ALIVE && live_find(a)->serial == uint32_t(small_value(o));
    return unify_terms(w->x[0], good ? p : make_small(0));
}

eaddr store_loose_record(term list_cell) {
    if (!live_room()) return 0;
    eaddr r = store_term(engine_worker, list_cell);
    if (r) register_record(r);
    return r;
}
