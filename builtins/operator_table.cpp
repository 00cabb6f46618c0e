// The native operator table: entries in insertion order, found through an
// open-addressing index keyed by the atom word.
#include "builtins/operator_table.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/unify.h"

namespace {

// Keeps operators as one record per atom, with a priority and a type for each of three operator
// classes, and answers lookups, changes and listings of them. Reads and writes both go through
// entry_for, which probes the index and, only when asked to create, appends a record and calls
// grow once the array is full. Records are never removed: taking an operator away sets its
// priority to 0, so probe chains never get holes. Growing may move the array, so a pointer to a
// record holds only until the next one is added.
op_entry* entries = nullptr;
uint32_t entry_count = 0, entry_capacity = 0;
int32_t* index_slots = nullptr;  // entry number + 1, 0 for a free slot
uint32_t index_capacity = 0;     // a power of two, at least twice entry_capacity

term type_atoms[OP_TYPE_COUNT];
const char* const type_names[OP_TYPE_COUNT] = {"xfx", "xfy", "yfx", "fy", "fx", "xf", "yf"};

// Fills type_atoms on first use; a non-zero first word marks it as done.
void intern_types() {
    if (type_atoms[0]) return;
    for (unsigned i = 0; i < OP_TYPE_COUNT; i++) type_atoms[i] = intern_atom(type_names[i]);
}

inline uint32_t slot_of(term atom, uint32_t capacity) {
    // The multiplier is odd, so the slot depends only on the atom index modulo the capacity: with
    // 256 slots, indexes 3 and 259 start at the same one.
    return (atom_index(atom) * 2654435761u) & (capacity - 1);
}

void index_insert(uint32_t number) {
    uint32_t s = slot_of(entries[number].name, index_capacity);
    while (index_slots[s]) s = (s + 1) & (index_capacity - 1);
    index_slots[s] = int32_t(number + 1);
}

// Twice the entries and a new index over them; false, the table as it
// was, where the space cannot hold one of the two blocks.
bool grow() {
    uint32_t capacity = entry_capacity ? 2 * entry_capacity : 128;
    // The index block is taken first because it can simply be freed again if the entries cannot
    // grow. The first call gives 128 entries and 256 slots.
    auto* slots = static_cast<int32_t*>(block_try_alloc(2 * capacity * sizeof(int32_t)));
    if (!slots) return false;
    auto* grown = static_cast<op_entry*>(entries ? block_try_realloc(entries, entry_capacity * sizeof(op_entry),
                                                                     capacity * sizeof(op_entry))
                                                 : block_try_alloc(capacity * sizeof(op_entry)));
    if (!grown) {
        block_free(slots, 2 * capacity * sizeof(int32_t));
        return false;
    }
    entries = grown;
    entry_capacity = capacity;
    // Must come before index_capacity changes, as the old block is freed by its old size.
    if (index_slots) block_free(index_slots, index_capacity * sizeof(int32_t));
    index_capacity = 2 * capacity;
    index_slots = slots;
    memset(index_slots, 0, index_capacity * sizeof(int32_t));
    for (uint32_t i = 0; i < entry_count; i++) index_insert(i);
    return true;
}

op_entry* entry_for(term atom, bool create) {
    if (index_capacity) {
        uint32_t s = slot_of(atom, index_capacity);
        // Ends at a free slot, which always exists since at least half the index is empty.
        while (int32_t n = index_slots[s]) {
            if (entries[n - 1].name == atom) return &entries[n - 1];
            s = (s + 1) & (index_capacity - 1);
        }
    }
    if (!create) return nullptr;
    if (entry_count == entry_capacity && !grow()) return nullptr;
    op_entry* e = &entries[entry_count];
    *e = op_entry{};
    e->name = atom;
    index_insert(entry_count++);
    return e;
}

bool class_of(term t, op_class* c) {
    t = deref(t);
    if (!is_small(t) || small_value(t) < 0 || small_value(t) > 2) return false;
    *c = op_class(small_value(t));
    return true;
}

}  // namespace

const op_entry* op_find(term atom) { return entry_for(atom, false); }

// A prefix or postfix operator has its one operand in *left and 0 in *right. For 500, yfx gives
// 500 and 499, xfx 499 and 499. The priority must be at least 1, or the unsigned subtraction
// wraps.
void op_operand_priorities(op_type t, unsigned priority, unsigned* left, unsigned* right) {
    unsigned below = priority - 1;
    switch (t) {
    case OP_XFX: *left = below; *right = below; return;
    case OP_XFY: *left = below; *right = priority; return;
    case OP_YFX: *left = priority; *right = below; return;
    case OP_FY: case OP_YF: *left = priority; *right = 0; return;
    default: *left = below; *right = 0; return;
    }
}

int bip_op_get(worker* w) {
    term name = deref(w->x[0]);
    op_class c;
    if (!is_atom(name) || !class_of(w->x[1], &c)) return 0;
    const op_entry* e = op_find(name);
    // Priority 0 means no operator in this class, though the atom may have one in another.
    if (!e || !e->priority[c]) return 0;
    intern_types();
    return unify_terms(w->x[2], make_small(e->priority[c])) && unify_terms(w->x[3], type_atoms[e->type[c]]);
}

int bip_op_put(worker* w) {
    term name = deref(w->x[0]);
    term p = deref(w->x[2]);
    term type = deref(w->x[3]);
    op_class c;
    if (!is_atom(name) || !class_of(w->x[1], &c) || !is_small(p)) return 0;
    int32_t priority = small_value(p);
    if (priority < 0 || priority > 1200) return 0;
    intern_types();
    unsigned t = 0;
    while (t < OP_TYPE_COUNT && type_atoms[t] != type) t++;
    if (t == OP_TYPE_COUNT) return 0;
    // Priority 0 creates nothing, so removing an unknown operator succeeds below without an entry.
    op_entry* e = entry_for(name, priority > 0);
    if (!e && priority > 0) {
        // No room for a new entry: op/3 gives resource_error(memory).
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    if (!e) return 1;
    e->priority[c] = uint16_t(priority);
    e->type[c] = priority ? uint8_t(t) : 0;
    return 1;
}

int bip_op_table_names(worker* w) {
    // Each name takes a two-word list cell; all the room is secured before the first is written.
    if (heap_words_short(w, 2 * uint64_t(entry_count)) && !try_ensure_heap_space(2 * entry_count, 1)) return 0;
    term list = ATOM_NIL;
    for (uint32_t i = 0; i < entry_count; i++) {
        eaddr cell = w->h;
        cell_at(cell) = entries[i].name;
        cell_at(cell + 4) = list;
        w->h = cell + 8;
        list = make_list(cell);
    }
    // Cells are put in front, so the newest name comes first; names whose operators were all
    // removed are still listed.
    return unify_terms(w->x[0], list);
}
