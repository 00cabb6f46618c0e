// The atom table: atom records in a height-balanced tree ordered by text,
// order keys that give the standard order of atoms as one integer compare,
// the index table from atom numbers to records, and a hash index by text in
// front of the tree, so that finding an existing atom compares one text.
//
// Order keys: a record made below R gets R's key minus (left) or plus
// (right) half the lowest set bit of the OR of the keys on its path. Every
// key on the path is a multiple of that bit, so the new key falls strictly
// between R and R's nearest ancestor on the other side. An odd new key means
// the space has run out there, and a subtree around it is renumbered.
#include "engine/atoms.h"
#include "engine/char_classes.h"
#include "engine/errors.h"
#include "engine/settings.h"
#include "engine/memory_error.h"
#include "engine/block_alloc.h"
#include "engine/terminal.h"
#include "platform/settings.h"

#include <cstring>

atom_record* last_atom_found = nullptr;

const char* const predefined_atom_names[PREDEFINED_ATOM_COUNT] = {
    "[]", ".", "<", "=", ">", "inf", "sup", "exit", "fail", ":",
    "?", "user_input", "user_output", "user_error", "prolog", "user", "on", "off",
    "trace", "debug", "error", "terse", "verbose", "interpret", "true", "$$retry_hook",
    "$$catch_hook", "compactcode", "fastcode", "profiledcode", "debugcode", "dynamic",
    "multifile", "counter", "nan", "parallel", "sequential", "atom", "number", "string",
    "var", " (", "(", "[", "{", ")", "]", "}",
    "!", ";", ",", "|", "o", "x", "y", "y_unsafe", "-", "/",
    "functor", "tagged", "emul_entry", "builtin", "large", "long", "$bdd_pos", "$bdd_neg",
    "$bdd_key", "$ref", "$stream", "$mutable", "$apply",
};

namespace {

constexpr uint32_t ROOT_KEY = 0x40000000;
constexpr size_t RECORD_OVERHEAD = 20;
constexpr size_t CHUNK_BYTES = 2044;
// A height-balanced tree of 2^18 records is at most 26 levels deep.
constexpr unsigned MAX_DEPTH = 64;

eaddr tree_root = 0;
uint32_t count = 0;
// Atoms a program's data makes stop at `limit`; the system's own names may
// go on into the reserve above it, up to `hard_limit`, so that a program
// refused an atom can still unwind, report the error and go on. The texts
// of messages, which a program's data may vary without end (a file name
// in an error), stop ATOM_NAMES_KEPT short of it: the fixed names the
// engine makes on their first use always find a number.
uint32_t limit = ATOM_MAX_COUNT - ATOM_RESERVE;
uint32_t hard_limit = ATOM_MAX_COUNT;
bool refused_for_count = false;  // why the last refused atom was refused
eaddr* index_table = nullptr;
uint32_t capacity = 0;
unsigned char* chunk_pos = nullptr;
size_t chunk_room = 0;

inline atom_record* rec_at(eaddr a) { return space_ptr_or_null<atom_record>(a); }

// --- The hash index ------------------------------------------------------------
// Lookup by text goes through an open-addressing table of {record, hash}
// slots in front of the tree, which stays for the order keys and for
// insertion. The table is kept at most half full; where the space has no
// room to double it, it takes more until it is three quarters full and is
// then set aside (lookups go back to the tree) rather than fail an atom.

struct hash_slot_entry {
    eaddr record;  // 0: empty
    uint32_t hash;
};

hash_slot_entry* hash_slots = nullptr;
uint32_t hash_mask = 0;  // slots - 1
bool hash_in_use = false;
constexpr uint32_t FIRST_HASH_SLOTS = 8192;

inline uint32_t text_hash(const char* text, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; i++) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return h;
}

void hash_put(hash_slot_entry* slots, uint32_t mask, eaddr record, uint32_t h) {
    uint32_t i = h & mask;
    while (slots[i].record) i = (i + 1) & mask;
    slots[i] = {record, h};
}

atom_record* hash_find(const char* text, size_t length, uint32_t h) {
    for (uint32_t i = h & hash_mask;; i = (i + 1) & hash_mask) {
        const hash_slot_entry& e = hash_slots[i];
        if (!e.record) return nullptr;
        if (e.hash != h) continue;
        atom_record* r = rec_at(e.record);
        if (r->length == length && memcmp(r->text, text, length) == 0) return r;
    }
}

// A table of `slots` slots holding every atom, or false (nothing changed)
// when the space has no room for it.
bool hash_rebuild(uint32_t slots, uint32_t atoms, const eaddr* records) {
    auto* fresh = static_cast<hash_slot_entry*>(block_try_alloc(sizeof(hash_slot_entry) * size_t(slots)));
    if (!fresh) return false;
    memset(fresh, 0, sizeof(hash_slot_entry) * size_t(slots));
    for (uint32_t n = 0; n < atoms; n++) {
        const atom_record* r = rec_at(records[n]);
        hash_put(fresh, slots - 1, records[n], text_hash(r->text, r->length));
    }
    if (hash_slots) block_free(hash_slots, sizeof(hash_slot_entry) * (size_t(hash_mask) + 1));
    hash_slots = fresh;
    hash_mask = slots - 1;
    hash_in_use = true;
    return true;
}

// The new record joins the table, which grows first when half full. A
// table given up keeps its block (freeing it would hand a full space room
// that the program did not free) and is built again, larger, as soon as the
// space has room for it.
void hash_add(eaddr record, uint32_t h, uint32_t atoms_before, const eaddr* records) {
    if (!hash_slots) return;
    uint64_t slots = uint64_t(hash_mask) + 1;
    if (!hash_in_use) {
        while (slots < 2 * uint64_t(atoms_before + 1)) slots *= 2;
        if (slots <= 0x80000000u) hash_rebuild(uint32_t(slots), atoms_before, records);
    } else if (2 * uint64_t(atoms_before + 1) > slots && !hash_rebuild(uint32_t(2 * slots), atoms_before, records) &&
               4 * uint64_t(atoms_before + 1) > 3 * slots) {
        hash_in_use = false;
    }
    if (hash_in_use) hash_put(hash_slots, hash_mask, record, h);
}
inline eaddr child(const atom_record* r, int dir) { return dir < 0 ? r->left : r->right; }
inline void set_child(atom_record* r, int dir, eaddr c) { (dir < 0 ? r->left : r->right) = c; }
// -1 left subtree higher, 0 balanced, +1 right subtree higher.
inline int balance(const atom_record* r) { return int(r->info & 3) - 2; }
inline void set_balance(atom_record* r, int b) { r->info = (r->info & ~3u) | uint32_t(b + 2); }
inline uint32_t low_bit(uint32_t x) { return x & (0u - x); }

int compare_text(const char* text, size_t length, const atom_record* r) {
    size_t n = length < r->length ? length : r->length;
    int c = memcmp(text, r->text, n);
    if (c) return c;
    return length < r->length ? -1 : length > r->length ? 1 : 0;
}

// Whether a record of the text fits what is left of the current chunk.
bool record_fits(size_t length) { return chunk_pos && length + RECORD_OVERHEAD <= chunk_room; }

// A new chunk for a record that does not fit the current one; false, the
// current chunk kept, when `fallible` and the space has no room for it.
bool open_chunk(size_t length, bool fallible) {
    size_t size = length + RECORD_OVERHEAD;
    size_t bytes = size > CHUNK_BYTES ? size : CHUNK_BYTES;
    void* p = fallible ? block_try_alloc(bytes) : block_alloc(bytes);
    if (!p) return false;
    chunk_pos = static_cast<unsigned char*>(p);
    chunk_room = bytes;
    return true;
}

// A record carved from the current chunk, which has room for it.
atom_record* carve_record(size_t length) {
    size_t size = length + RECORD_OVERHEAD;
    auto* rec = reinterpret_cast<atom_record*>(chunk_pos);
    size_t step = (size + 3) & ~size_t(3);
    if (step > chunk_room) step = chunk_room;
    chunk_pos += step;
    chunk_room -= step;
    return rec;
}

// The index table at twice its capacity; false, the table as it was, when
// `fallible` and the space has no room for it.
bool grow_index(bool fallible) {
    size_t old_bytes = 4 * size_t(capacity), new_bytes = 8 * size_t(capacity);
    void* p = fallible ? block_try_realloc(index_table, old_bytes, new_bytes)
                       : block_realloc(index_table, old_bytes, new_bytes);
    if (!p) return false;
    index_table = static_cast<eaddr*>(p);
    memset(index_table + capacity, 0, 4 * size_t(capacity));
    capacity *= 2;
    return true;
}

// Rotate the subtree under n, which became two levels higher on side dir;
// gives the subtree's new top.
eaddr rotate(atom_record* n, int dir) {
    atom_record* c = rec_at(child(n, dir));
    if (balance(c) == dir) {
        set_child(n, dir, child(c, -dir));
        set_child(c, -dir, space_addr(n));
        set_balance(n, 0);
        set_balance(c, 0);
        return space_addr(c);
    }
    atom_record* g = rec_at(child(c, -dir));
    set_child(c, -dir, child(g, dir));
    set_child(g, dir, space_addr(c));
    set_child(n, dir, child(g, -dir));
    set_child(g, -dir, space_addr(n));
    int gb = balance(g);
    set_balance(n, gb == dir ? -dir : 0);
    set_balance(c, gb == -dir ? dir : 0);
    set_balance(g, 0);
    return space_addr(g);
}

// Climb the path of a new leaf; one rotation at most restores the balance.
void rebalance(atom_record** path, const int* dirs, unsigned depth) {
    for (unsigned i = depth; i-- > 0;) {
        atom_record* n = path[i];
        int dir = dirs[i];
        int b = balance(n);
        if (b == 0) {
            set_balance(n, dir);
            continue;
        }
        if (b == -dir) {
            set_balance(n, 0);
            return;
        }
        eaddr top = rotate(n, dir);
        if (i == 0) tree_root = top;
        else set_child(path[i - 1], dirs[i - 1], top);
        return;
    }
}

unsigned subtree_height(const atom_record* r) {
    unsigned h = 0;
    while (r) {
        h++;
        r = rec_at(balance(r) < 0 ? r->left : r->right);
    }
    return h;
}

void renumber_subtree(atom_record* r, uint32_t key, uint32_t spacing) {
    r->order_key = key;
    uint32_t half = spacing >> 1;
    if (r->left) renumber_subtree(rec_at(r->left), key - half, half);
    if (r->right) renumber_subtree(rec_at(r->right), key + half, half);
}

// Walk from the root to the record with the odd key, giving each record the
// key it would ideally have, and stop at the first whose key is much finer
// than its depth calls for (below the mask). Then climb back, if need be,
// until that record's ideal spacing leaves every key of its renumbered
// subtree even; the root's spacing of 2^30 always does.
void renumber_around(const atom_record* fresh) {
    atom_record* recs[MAX_DEPTH];
    uint32_t ideal[MAX_DEPTH];
    uint32_t spacing[MAX_DEPTH];
    uint32_t target = fresh->order_key;
    uint32_t path_bits = 0;
    uint32_t key = ROOT_KEY, w = ROOT_KEY;
    unsigned d = 0;
    atom_record* r = rec_at(tree_root);
    for (;;) {
        recs[d] = r;
        ideal[d] = key;
        spacing[d] = w;
        // Below depth 23 the mask would be empty; odd keys are still caught.
        uint32_t mask = d < 24 ? 0xffffffu >> d : 0;
        if (!mask) mask = 1;
        if ((r->order_key & mask) || r == fresh) break;
        path_bits |= r->order_key;
        w = low_bit(path_bits) >> 1;
        bool go_left = r->order_key > target;
        key = go_left ? r->order_key - w : r->order_key + w;
        r = rec_at(go_left ? r->left : r->right);
        if (!r || ++d == MAX_DEPTH) fatal_error("atom table corrupted");
    }
    while (d > 0 && uint64_t(spacing[d]) < (uint64_t(1) << subtree_height(recs[d]))) d--;
    renumber_subtree(recs[d], ideal[d], spacing[d]);
}

// The atom of a text, made when it does not exist; 0, with nothing made or
// changed but a larger index table, when `fallible` and the space has no
// room for the atom, or when the table has no number left below `ceiling`
// for it.
term intern(const char* text, size_t length, bool fallible, uint32_t ceiling) {
    uint32_t h = text_hash(text, length);
    if (hash_in_use) {
        if (atom_record* r = hash_find(text, length, h)) {
            last_atom_found = r;
            return atom_word(atom_number_of(r));
        }
    }
    atom_record* path[MAX_DEPTH];
    int dirs[MAX_DEPTH];
    unsigned depth = 0;
    uint32_t path_bits = 0;
    for (eaddr cur = tree_root; cur;) {
        atom_record* r = rec_at(cur);
        int c = compare_text(text, length, r);
        if (c == 0) {
            last_atom_found = r;
            return atom_word(atom_number_of(r));
        }
        if (depth == MAX_DEPTH) fatal_error("atom table corrupted");
        path_bits |= r->order_key;
        path[depth] = r;
        dirs[depth] = c < 0 ? -1 : 1;
        cur = child(r, dirs[depth]);
        depth++;
    }
    // Whatever can fail comes before the record joins the tree, so a fatal
    // error or a full space leaves no half-made atom behind.
    refused_for_count = false;
    if (count >= ceiling) {
        if (!fallible) fatal_error("the atom table is full");
        refused_for_count = true;
        return 0;
    }
    if (count == capacity && !grow_index(fallible)) return 0;
    if (!record_fits(length) && !open_chunk(length, fallible)) return 0;
    atom_record* rec = carve_record(length);
    char* dst = rec->text;
    memcpy(dst, text, length);
    dst[length] = 0;
    rec->length = uint16_t(length);
    rec->left = 0;
    rec->right = 0;
    uint32_t number = count;
    rec->info = (number << 6) | 2;
    atom_set_quoting(rec);
    if (depth == 0) {
        rec->order_key = ROOT_KEY;
    } else {
        uint32_t half = low_bit(path_bits) >> 1;
        uint32_t parent_key = path[depth - 1]->order_key;
        rec->order_key = dirs[depth - 1] < 0 ? parent_key - half : parent_key + half;
    }
    index_table[number] = space_addr(rec);
    hash_add(space_addr(rec), h, count, index_table);
    count++;
    if (depth == 0) tree_root = space_addr(rec);
    else set_child(path[depth - 1], dirs[depth - 1], space_addr(rec));
    rebalance(path, dirs, depth);
    if (rec->order_key & 1) renumber_around(rec);
    last_atom_found = rec;
    return atom_word(number);
}

}  // namespace

uint32_t atom_table_size(int32_t setting) {
    if (setting < ATMTABSIZE_MIN) return ATMTABSIZE_MIN;
    if (setting > ATMTABSIZE_MAX) return ATMTABSIZE_MAX;
    return uint32_t(setting);
}

// The first index-table size from ATMTABSIZE: a value that is no integer,
// or one outside the sizes the table can have, is replaced with a warning.
uint32_t atom_table_setting() {
    char text[SETTING_VALUE_MAX + 1];
    if (!setting_text("ATMTABSIZE", text, sizeof text)) return ATMTABSIZE_DEFAULT;
    int32_t v = 0;
    bool valid = parse_setting_int(text, &v);
    uint32_t size = valid ? atom_table_size(v) : uint32_t(ATMTABSIZE_DEFAULT);
    if (!valid || int64_t(size) != v)
        term_message(0, "Warning: ATMTABSIZE=%.40s%s is not a usable atom table size; using %u entries\n", text,
                     strlen(text) > 40 ? "..." : "", unsigned(size));
    return size;
}

void init_atoms() {
    if (index_table) return;
    capacity = atom_table_setting();
    index_table = static_cast<eaddr*>(block_alloc(4 * size_t(capacity)));
    memset(index_table, 0, 4 * size_t(capacity));
    hash_rebuild(FIRST_HASH_SLOTS, 0, index_table);
    for (const char* name : predefined_atom_names) intern(name, strlen(name), false, hard_limit);
    // The atoms of one character, which the top level reads a query's text
    // as, exist from the start: reading one never takes a number.
    for (int c = 1; c < 256; c++) {
        char text = char(c);
        intern(&text, 1, false, hard_limit);
    }
}

namespace {

term intern_checked(const char* text, size_t length, bool fallible, uint32_t ceiling) {
    if (length == 0) text = "";  // the empty text may come without a buffer
    if (length > ATOM_MAX_LENGTH || memchr(text, 0, length)) return 0;
    if (!index_table) init_atoms();
    return intern(text, length, fallible, ceiling);
}

}  // namespace

term intern_atom_n(const char* text, size_t length) { return intern_checked(text, length, false, hard_limit); }

term intern_atom(const char* text) { return intern_atom_n(text, strlen(text)); }

term intern_atom_if_room(const char* text, size_t length) { return intern_checked(text, length, true, limit); }

term intern_reserved_atom_if_room(const char* text, size_t length) {
    return intern_checked(text, length, true, hard_limit - ATOM_NAMES_KEPT);
}

int32_t atom_refusal_error() { return refused_for_count ? ERR_ATOM_TABLE_FULL : ERR_NO_MEMORY; }

term try_intern_atom_n(const char* text, size_t length) {
    term a = intern_atom_if_room(text, length);
    if (!a && atom_text_fits(text, length)) give_up_with_error(atom_refusal_error());
    return a;
}

term try_intern_atom(const char* text) { return try_intern_atom_n(text, strlen(text)); }

bool atom_text_fits(const char* text, size_t length) {
    return length <= ATOM_MAX_LENGTH && (length == 0 || !memchr(text, 0, length));
}

term find_atom(const char* text, size_t length) {
    if (length == 0) text = "";
    if (hash_in_use) {
        atom_record* r = hash_find(text, length, text_hash(text, length));
        return r ? atom_word(atom_number_of(r)) : 0;
    }
    for (eaddr cur = tree_root; cur;) {
        atom_record* r = rec_at(cur);
        int c = compare_text(text, length, r);
        if (c == 0) return atom_word(atom_number_of(r));
        cur = child(r, c < 0 ? -1 : 1);
    }
    return 0;
}

atom_record* atom_rec(term atom) {
    uint32_t n = atom_index(atom);
#ifndef NDEBUG
    if (n >= count) space_check_failed("atom word of no atom", atom);
#endif
    return space_ptr<atom_record>(index_table[n]);
}

uint32_t atom_count() { return count; }
uint32_t atom_index_capacity() { return capacity; }
atom_record* atom_tree_root() { return rec_at(tree_root); }
bool atom_table_has_room() { return count < limit; }

uint32_t set_atom_limit(uint32_t new_limit) {
    uint32_t old = limit;
    limit = new_limit < ATOM_MAX_COUNT - ATOM_RESERVE ? new_limit : ATOM_MAX_COUNT - ATOM_RESERVE;
    hard_limit = limit + ATOM_RESERVE;
    return old;
}

namespace {

// What a character makes of an atom's text, by its class. The escape
// mark is looked for only in a text that needs quotes.
constexpr uint8_t TEXT_PUNCTUATION = 1, TEXT_SYMBOL = 2, TEXT_ALPHANUMERIC = 4;
constexpr uint8_t text_bits_of_class(int cls) {
    return cls == CC_SMALL || cls == CC_CAPITAL || cls == CC_DIGIT || cls == CC_UNDERSCORE ? TEXT_ALPHANUMERIC
           : cls == CC_SYMBOL                                                             ? TEXT_SYMBOL
                                                                                          : TEXT_PUNCTUATION;
}
struct text_bits_table {
    uint8_t of_class[CC_UNDERSCORE + 1];
};
constexpr text_bits_table text_bits_by_class() {
    text_bits_table t{};
    for (int cls = 0; cls <= CC_UNDERSCORE; cls++) t.of_class[cls] = text_bits_of_class(cls);
    return t;
}
constexpr text_bits_table TEXT_BITS = text_bits_by_class();

// A single quote, a backslash or a class-0 character other than the blank.
bool has_escape_mark(const unsigned char* t, size_t n, const signed char* class_of_byte) {
    for (size_t i = 0; i < n; i++) {
        int c = t[i];
        if (c == '\'' || c == '\\' || (class_of_byte[c] == CC_OTHER && c != ' ')) return true;
    }
    return false;
}

bool is_solo_text(const char* t, size_t n) {
    if (n == 1) return t[0] == '!' || t[0] == ';';
    return n == 2 && ((t[0] == '[' && t[1] == ']') || (t[0] == '{' && t[1] == '}'));
}

}  // namespace

void atom_set_quoting(atom_record* rec) {
    const auto* t = reinterpret_cast<const unsigned char*>(rec->text);
    size_t n = rec->length;
    int c0 = n > 0 ? t[0] : 0;
    int c1 = n > 1 ? t[1] : 0;
    const signed char* class_of_byte = char_class_table + 1;
    unsigned bits = 0;
    for (size_t i = 0; i < n; i++) bits |= TEXT_BITS.of_class[class_of_byte[t[i]]];
    bool punctuation = bits & TEXT_PUNCTUATION;
    bool symbol = bits & TEXT_SYMBOL, alphanumeric = bits & TEXT_ALPHANUMERIC;
    bool symbolic = !punctuation && !alphanumeric;
    bool needs_quotes = punctuation || symbol == alphanumeric;
    bool solo = false;
    if (is_solo_text(rec->text, n)) {
        needs_quotes = false;
        solo = true;
    } else if (!needs_quotes &&
               (c0 == '_' || char_class(c0) == CC_CAPITAL || char_class(c0) == CC_DIGIT ||
                (n == 1 && c0 == '.') || (c0 == '/' && c1 == '*'))) {
        needs_quotes = true;
    }
    bool escapes = needs_quotes && has_escape_mark(t, n, class_of_byte);
    uint32_t flags = (solo ? ATOM_SOLO : 0) | (symbolic ? ATOM_SYMBOLIC : 0) |
                     (escapes ? ATOM_ESCAPES : 0) | (needs_quotes ? ATOM_NEEDS_QUOTES : 0);
    rec->info = (rec->info & ~0x3cu) | flags;
}
