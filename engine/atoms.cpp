// The atom table: atom records in a height-balanced tree ordered by text,
// order keys that give the standard order of atoms as one integer compare,
// and the index table from atom numbers to records.
//
// Order keys: a record made below R gets R's key minus (left) or plus
// (right) half the lowest set bit of the OR of the keys on its path. Every
// key on the path is a multiple of that bit, so the new key falls strictly
// between R and R's nearest ancestor on the other side. An odd new key means
// the space has run out there, and a subtree around it is renumbered.
#include "engine/atoms.h"
#include "engine/char_classes.h"
#include "engine/errors.h"
#include "engine/memory.h"
#include "engine/memory_error.h"
#include "engine/block_alloc.h"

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
uint32_t limit = ATOM_MAX_COUNT;
eaddr* index_table = nullptr;
uint32_t capacity = 0;
unsigned char* chunk_pos = nullptr;
size_t chunk_room = 0;

inline atom_record* rec_at(eaddr a) { return space_ptr_or_null<atom_record>(a); }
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
// room for the atom.
term intern(const char* text, size_t length, bool fallible) {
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
    if (count >= limit) fatal_error("the atom table is full");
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

void init_atoms() {
    if (index_table) return;
    capacity = atom_table_size(int_setting("ATMTABSIZE", ATMTABSIZE_DEFAULT));
    index_table = static_cast<eaddr*>(block_alloc(4 * size_t(capacity)));
    memset(index_table, 0, 4 * size_t(capacity));
    for (const char* name : predefined_atom_names) intern(name, strlen(name), false);
}

namespace {

term intern_checked(const char* text, size_t length, bool fallible) {
    if (length == 0) text = "";  // the empty text may come without a buffer
    if (length > ATOM_MAX_LENGTH || memchr(text, 0, length)) return 0;
    if (!index_table) init_atoms();
    return intern(text, length, fallible);
}

}  // namespace

term intern_atom_n(const char* text, size_t length) { return intern_checked(text, length, false); }

term intern_atom(const char* text) { return intern_atom_n(text, strlen(text)); }

term intern_atom_if_room(const char* text, size_t length) { return intern_checked(text, length, true); }

term try_intern_atom_n(const char* text, size_t length) {
    term a = intern_atom_if_room(text, length);
    if (!a && atom_text_fits(text, length)) give_up_with_error(ERR_NO_MEMORY);
    return a;
}

term try_intern_atom(const char* text) { return try_intern_atom_n(text, strlen(text)); }

bool atom_text_fits(const char* text, size_t length) {
    return length <= ATOM_MAX_LENGTH && (length == 0 || !memchr(text, 0, length));
}

term find_atom(const char* text, size_t length) {
    if (length == 0) text = "";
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
    limit = new_limit < ATOM_MAX_COUNT ? new_limit : ATOM_MAX_COUNT;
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
