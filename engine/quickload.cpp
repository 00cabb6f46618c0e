// The quick-load reader: the symbol-table states, the records, the code
// tokens of code records and the fixup chains.
#include "engine/quickload.h"
#include "engine/bytecode.h"

#include "engine/inline_ops.h"
#include "engine/streams.h"

#include <csetjmp>
#include <cstring>

#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/boxes.h"
#include "engine/clause_index.h"
#include "engine/counter_areas.h"
#include "engine/dynamic_database.h"
#include "engine/code_verifier.h"
#include "engine/errors.h"
#include "engine/settings.h"
#include "engine/memory_error.h"
#include "engine/block_alloc.h"
#include "engine/stacks.h"
#include "engine/modules.h"
#include "engine/number_text.h"
#include "engine/predicates.h"
#include "engine/terminal.h"
#include "engine/unify.h"

void (*qload_object_hook)(eaddr object) = nullptr;

namespace {

// The record a push saves: the previous saved record and the table.
struct qlinfo_record {
    eaddr previous;
    eaddr table;
    int32_t n;      // slots below the origin
    int32_t slots;  // 2n
};
static_assert(sizeof(qlinfo_record) == 16, "qlinfo record is 16 bytes");

constexpr int32_t FIRST_HALF_SLOTS = 1024;
constexpr int32_t MAX_HALF_SLOTS = 1 << 20;
constexpr size_t MAX_TEXT_BYTES = size_t(1) << 24;
constexpr int64_t MAX_NUMBER = 0xffffffffLL;
constexpr unsigned MAX_XREG = 255;
constexpr int64_t MAX_YREG = (0xffff - 8) / 4;

// The current state; table 0 means there is none.
eaddr saved_states = 0;
eaddr table = 0;
int32_t half = 0;
unsigned depth = 0;

// The read in progress. Kept in statics so that the truncation jump finds
// them as they were last stored.
struct read_state {
    worker* w;
    qload_source* src;
    eaddr base;      // the heap top when the read began
    eaddr out;       // where the next cell goes
    char* text;      // the last text read, NUL-terminated
    size_t text_capacity;
    size_t text_length;
    eaddr building;  // a code object whose code is being read
    eaddr object;    // the code object fixups patch, 0 when none
    uint32_t area;   // its code-area bytes
    uint32_t code_bytes;  // bytes its code tokens wrote
    uint32_t counters;
    uint32_t checked;  // cells from base whose roles are known and sound
};
read_state rd;
jmp_buf truncated;
bool aborted = false;
// Whether the read in progress may end with the heap's resource error
// where the space has no room for it, and whether the last one did. Only
// $qread's reads may: the boot loop has nobody to catch the error, so
// there a full space stays the fatal end.
bool may_give_up = false;
bool gave_up = false;

void discard_building() {
    if (!rd.building) return;
    eaddr obj = rd.building;
    rd.building = 0;
    forget_counter_area(clause_ptr(obj)->counters);
    block_free(space_ptr(obj), clause_size(clause_ptr(obj)));
}

[[noreturn]] void qload_fatal(const char* message) {
    discard_building();
    rd.object = 0;
    fatal_error(message);
}

constexpr int OUT_OF_ROOM = 2;  // the jump's value beside 1, the truncation

// The resource error that ends a read that found no room.
int32_t room_error = ERR_NO_MEMORY;

// The space (or the atom table: ERR_ATOM_TABLE_FULL) had no room for what
// the read needs next.
[[noreturn]] void out_of_room(int32_t code = ERR_NO_MEMORY) {
    if (!may_give_up)
        qload_fatal(code == ERR_ATOM_TABLE_FULL ? "the atom table is full" : "Memory allocation failed");
    room_error = code;
    longjmp(truncated, OUT_OF_ROOM);
}

// --- States -------------------------------------------------------------------

// A cleared table, or 0 when the space has no room for it.
eaddr new_table(int32_t slots) {
    size_t bytes = 4 * size_t(slots);
    void* p = block_try_alloc(bytes);
    if (!p) return 0;
    memset(p, 0, bytes);
    return space_addr(p);
}

void ensure_state() {
    if (table) return;
    table = new_table(2 * FIRST_HALF_SLOTS);
    if (!table) out_of_room();
    half = FIRST_HALF_SLOTS;
}

inline eaddr slot_addr(int64_t i) { return table + eaddr(4 * (i + half)); }

// The slot of index i, doubling the table once when i lies at or above N.
eaddr symbol_slot(int64_t i) {
    if (i >= half && i < 2 * int64_t(half) && half < MAX_HALF_SLOTS) {
        int32_t n = half;
        eaddr grown = new_table(4 * n);
        if (!grown) out_of_room();
        memcpy(space_ptr(grown + 4 * n), space_ptr(table), 8 * size_t(n));
        block_free(space_ptr(table), 8 * size_t(n));
        table = grown;
        half = 2 * n;
    }
    if (i < -int64_t(half) || i >= half) qload_fatal("$qload: symbol index out of range");
    return slot_addr(i);
}

term symbol_value(int64_t i) {
    term t = cell_at(symbol_slot(i));
    if (!t) qload_fatal("$qload: undefined symbol");
    return t;
}

// Symbols that point into the heap follow it when it moves; when it was
// collected instead they can no longer be trusted and are dropped.
void adjust_heap_symbols(eaddr old_start, eaddr old_end, int64_t delta, bool drop) {
    uint32_t slots = 2 * uint32_t(half);
    term* cells = space_ptr<term>(table);
    for (uint32_t k = 0; k < slots; k++) {
        term t = cells[k];
        if (!t || !points_to_global(t)) continue;
        eaddr a = t & ADDR_MASK;
        if (a < old_start || a >= old_end) continue;
        cells[k] = drop ? 0 : term(int64_t(t) + delta);
    }
}

// --- Bytes, numbers and texts ------------------------------------------------

inline int next_byte(qload_source* s) {
    if (s->file) return getc_unlocked(s->file);
    return s->pos < s->size ? s->data[s->pos++] : EOF;
}

// A byte inside a record: the end of the input there abandons the read.
inline int record_byte() {
    int c = next_byte(rd.src);
    if (c == EOF) longjmp(truncated, 1);
    return c;
}

// An optional '-', at least one digit, a NUL; first is the number's first byte.
int64_t read_number_from(int first) {
    int c = first;
    bool negative = c == '-';
    if (negative) c = record_byte();
    int64_t v = 0;
    unsigned digits = 0;
    for (; c != 0; c = record_byte()) {
        if (c < '0' || c > '9') qload_fatal("$qload: malformed number");
        v = 10 * v + (c - '0');
        if (v > MAX_NUMBER) qload_fatal("$qload: number out of range");
        digits++;
    }
    if (!digits) qload_fatal("$qload: malformed number");
    return negative ? -v : v;
}

inline int64_t read_number() { return read_number_from(record_byte()); }

// The next text into rd.text; gives its length.
size_t read_text() {
    size_t n = 0;
    for (;;) {
        int c = record_byte();
        if (n + 1 >= rd.text_capacity) {
            if (rd.text_capacity >= MAX_TEXT_BYTES) qload_fatal("$qload: text too long");
            size_t grown = rd.text_capacity ? 2 * rd.text_capacity : 256;
            void* p = rd.text ? block_try_realloc(rd.text, rd.text_capacity, grown) : block_try_alloc(grown);
            if (!p) out_of_room();
            rd.text = static_cast<char*>(p);
            rd.text_capacity = grown;
        }
        rd.text[n] = char(c);
        if (c == 0) break;
        n++;
    }
    rd.text_length = n;
    return n;
}

// --- The output -----------------------------------------------------------------

inline void need_words(uint32_t words) {
    if ((rd.w->heap_end - rd.out) / 4 < words) qload_fatal("$qload: miscalculated heap usage");
}

inline void push_word(term t) {
    need_words(1);
    cell_at(rd.out) = t;
    rd.out += 4;
}

void make_room(int64_t words) {
    if (words > STACK_MAX_WORDS) qload_fatal("$qload: heap request too large");
    worker* w = rd.w;
    if (words <= 0 || (w->heap_end - rd.out) / 4 >= uint64_t(words)) return;
    eaddr old_start = w->heap_start, old_end = w->heap_end;
    w->h = rd.out;
    bool room = try_ensure_heap_space(uint32_t(words), 2);
    int64_t delta = int64_t(w->heap_start) - int64_t(old_start);
    if (int64_t(w->h) == int64_t(rd.out) + delta) {
        if (delta) adjust_heap_symbols(old_start, old_end, delta, false);
        rd.base = eaddr(rd.base + delta);
        rd.out = w->h;
    } else if (rd.out == rd.base || !room) {
        // Collected: what this read had made is gone with the garbage.
        adjust_heap_symbols(old_start, old_end, 0, true);
        rd.base = rd.out = w->h;
        rd.checked = 0;
    } else {
        w->h = rd.base;
        qload_fatal("$qload: miscalculated heap usage");
    }
    w->h = rd.base;
    if (!room) out_of_room();
}

bool parse_short_decimal(const char* p, int32_t* value) {
    bool negative = *p == '-';
    if (negative) p++;
    if (!*p) return false;
    int64_t v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = 10 * v + (*p - '0');
    }
    *value = int32_t(negative ? -v : v);
    return true;
}

term read_integer_text() {
    size_t n = read_text();
    if (n < 10) {
        int32_t v;
        if (!parse_short_decimal(rd.text, &v)) qload_fatal("$qload: invalid integer text");
        if (small_fits(v)) return make_small(v);
        need_words(3);
        eaddr at = rd.out;
        cell_at(at) = INTEGER_BOX_HEADER;
        cell_at(at + 4) = uint32_t(v);
        cell_at(at + 8) = INTEGER_BOX_HEADER;
        rd.out += 12;
        return box_term(at);
    }
    int r = text_to_bignum(rd.text, rd.out, rd.w->heap_end, 10);
    if (r > 0) qload_fatal("$qload: miscalculated heap usage");
    if (r < 0) qload_fatal("$qload: invalid integer text");
    eaddr at = rd.out;
    term header = cell_at(at);
    if (bignum_digit_count(at) == 1 && small_fits(int32_t(cell_at(at + 4))))
        return make_small(int32_t(cell_at(at + 4)));
    uint32_t bytes = box_bytes(header);
    cell_at(at + bytes) = header;
    rd.out = at + bytes + 4;
    return box_term(at);
}

term read_float_text() {
    read_text();
    int ok;
    double d = parse_float_text(rd.text, &ok);
    need_words(4);
    eaddr at = rd.out;
    write_float_box(at, d);
    rd.out += 16;
    return box_term(at);
}

// --- Terms handed out -------------------------------------------------------------

// A term may point only at cells its own read has filled, and only at cells
// of the kind its word names: a reference at a term cell, a list at two
// term cells, a structure at a functor cell followed by its arguments, a
// number at a whole box. Anything else would hand the caller garbage above
// the heap top, cells of a term already dropped, or the insides of a box
// read as a term. The cells are sorted once, in the order they were pushed
// (the order the heap is read in), and each cell's role is kept in two bits
// per cell, so that a read that checks its term piece by piece (its 'N'
// records, then its 'L') looks at each cell once.
enum cell_role : uint8_t { ROLE_TERM, ROLE_FUNCTOR, ROLE_BOX, ROLE_BOX_INSIDE };

unsigned char* roles = nullptr;
size_t roles_capacity = 0;  // bytes

inline unsigned role_of(uint32_t cell) { return (roles[cell >> 2] >> (2 * (cell & 3))) & 3; }
inline void set_role(uint32_t cell, unsigned role) {
    unsigned shift = 2 * (cell & 3);
    roles[cell >> 2] = uint8_t((roles[cell >> 2] & ~(3u << shift)) | (role << shift));
}

[[noreturn]] void malformed_term() { qload_fatal("$qload: malformed term"); }

// A term word that may stand in a cell (or be handed out) at cell number
// `at` of the read; `cells` cells have been sorted.
bool sound_term_word(term t, uint32_t at, uint32_t cells) {
    if (is_small(t) || is_atom(t)) return true;
    if (is_ref(t) && !is_global_ref(t)) return false;
    if (!is_ref(t) && !is_list(t) && !is_struct(t)) return false;
    eaddr a = t & ADDR_MASK;
    if (a < rd.base || a >= rd.out || a % 4 != 0) return false;
    uint32_t cell = (a - rd.base) / 4;
    if (cell >= cells) return false;
    // A reference names an older cell, or its own as an unbound variable:
    // the chains end.
    if (is_ref(t)) return role_of(cell) == ROLE_TERM && cell <= at;
    if (is_list(t)) return cell + 1 < cells && role_of(cell) == ROLE_TERM && role_of(cell + 1) == ROLE_TERM;
    return role_of(cell) == ROLE_FUNCTOR || role_of(cell) == ROLE_BOX;
}

// Sorts and checks the cells pushed since the last check.
void check_new_cells() {
    uint32_t cells = (rd.out - rd.base) / 4;
    if (rd.checked >= cells) return;
    size_t bytes = (size_t(cells) + 3) / 4;
    if (bytes > roles_capacity) {
        size_t grown = roles_capacity ? roles_capacity : 256;
        while (grown < bytes) grown *= 2;
        void* p = roles ? block_try_realloc(roles, roles_capacity, grown) : block_try_alloc(grown);
        if (!p) out_of_room();
        roles = static_cast<unsigned char*>(p);
        roles_capacity = grown;
    }
    uint32_t first = rd.checked;
    for (uint32_t k = first; k < cells;) {
        term c = cell_at(rd.base + 4 * k);
        if (is_box_header(c)) {
            uint32_t words = box_bytes(c) / 4;
            bool sound = (c == FLOAT_HEADER || is_bignum_header(c)) && words >= 2 &&
                         words < cells - k && cell_at(rd.base + 4 * (k + words)) == c;
            if (!sound) malformed_term();
            set_role(k, ROLE_BOX);
            for (uint32_t j = 1; j <= words; j++) set_role(k + j, ROLE_BOX_INSIDE);
            k += words + 1;
        } else {
            set_role(k, is_functor(c) ? ROLE_FUNCTOR : ROLE_TERM);
            k++;
        }
    }
    for (uint32_t k = first; k < cells; k++) {
        unsigned role = role_of(k);
        term c = cell_at(rd.base + 4 * k);
        if (role == ROLE_FUNCTOR) {
            unsigned n = functor_arity(c);
            if (n >= cells - k) malformed_term();
            for (unsigned j = 1; j <= n; j++)
                if (role_of(k + j) != ROLE_TERM) malformed_term();
        } else if (role == ROLE_TERM && !sound_term_word(c, k, cells)) {
            malformed_term();
        }
    }
    rd.checked = cells;
}

void check_term(term t) {
    check_new_cells();
    uint32_t cells = (rd.out - rd.base) / 4;
    if (!sound_term_word(t, cells, cells)) malformed_term();
}

// --- Code tokens ------------------------------------------------------------------

struct code_writer {
    eaddr code;
    uint32_t pos;  // bytes written
    uint32_t cap;  // bytes of the code area
};

inline void emit_bytes(code_writer* cw, const void* bytes, uint32_t n) {
    if (cw->cap - cw->pos < n) qload_fatal("$qload: code larger than its declared size");
    memcpy(space_ptr<unsigned char>(cw->code + cw->pos), bytes, n);
    cw->pos += n;
}

inline void emit_half(code_writer* cw, uint32_t v) {
    uint16_t h = uint16_t(v);
    emit_bytes(cw, &h, 2);
}

inline void emit_word(code_writer* cw, uint32_t v) {
    uint16_t h[2] = {uint16_t(v), uint16_t(v >> 16)};
    emit_bytes(cw, h, 4);
}

void emit_integer_box(code_writer* cw) {
    size_t n = read_text();
    uint32_t words = uint32_t(n / 9 + 4);
    uint32_t bytes = 4 * words;
    void* temp = block_try_alloc(bytes);
    if (!temp) out_of_room();
    int r = text_to_bignum(rd.text, space_addr(temp), space_addr(temp) + bytes, 10);
    if (r > 0) {
        uint32_t more = 4 * uint32_t(r);
        void* grown = block_try_realloc(temp, bytes, more);
        if (!grown) {
            block_free(temp, bytes);
            out_of_room();
        }
        temp = grown;
        bytes = more;
        r = text_to_bignum(rd.text, space_addr(temp), space_addr(temp) + bytes, 10);
    }
    uint32_t box = r == 0 ? box_bytes(cell_at(space_addr(temp))) : 0;
    if (r != 0 || cw->cap - cw->pos < box) {
        block_free(temp, bytes);
        qload_fatal(r != 0 ? "$qload: invalid integer text" : "$qload: code larger than its declared size");
    }
    emit_bytes(cw, temp, box);
    block_free(temp, bytes);
}

void emit_float_box(code_writer* cw) {
    read_text();
    int ok;
    double d = parse_float_text(rd.text, &ok);
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    emit_word(cw, FLOAT_HEADER);
    emit_word(cw, uint32_t(bits));
    emit_word(cw, uint32_t(bits >> 32));
}

int64_t register_number(int64_t max) {
    int64_t n = read_number();
    if (n < 0 || n > max) qload_fatal("$qload: register out of range");
    return n;
}

// Gives the bytes written.
uint32_t read_code_tokens(eaddr object) {
    code_writer cw{object + 20, 0, code_area_bytes(object)};
    for (;;) {
        int c = record_byte();
        switch (c) {
        case 0:
            return cw.pos;
        case 'O':
            emit_half(&cw, uint32_t(2 * read_number()));
            break;
        case 'X':
            emit_half(&cw, uint32_t(192 + 4 * register_number(MAX_XREG)));
            break;
        case 'Y':
            emit_half(&cw, uint32_t(8 + 4 * register_number(MAX_YREG)));
            break;
        case 'Z':
            emit_half(&cw, uint32_t(7 + 4 * register_number(MAX_YREG)));
            break;
        case '+':
            emit_word(&cw, uint32_t(read_number()));
            break;
        case 'R': {
            int64_t n = read_number();
            if (n < 0 || n >= int64_t(cw.cap)) qload_fatal("$qload: code offset outside the code object");
            emit_word(&cw, uint32_t(cw.code + uint32_t(n)));
            break;
        }
        case 'C': {
            int64_t n = read_number();
            eaddr entry = n >= 0 && n < INLINE_OP_COUNT ? inline_op_handle(unsigned(n)) : 0;
            if (!entry) qload_fatal("$qload: invalid inline operation");
            emit_word(&cw, entry);
            break;
        }
        case 'F':
            emit_float_box(&cw);
            break;
        case 'L':
            emit_integer_box(&cw);
            break;
        default:
            if (c < '0' || c > '9') qload_fatal("$qload: invalid bytecode token");
            emit_half(&cw, uint32_t(read_number_from(c)));
            break;
        }
    }
}

// --- Fixup chains ---------------------------------------------------------------------

// The placeholder at offset: its link to the next one, replaced by value.
uint32_t patch_placeholder(int64_t offset, uint32_t value) {
    if (offset < 0 || offset > int64_t(rd.area) - 4) qload_fatal("$qload: fixup outside the code object");
    unsigned char* p = space_ptr<unsigned char>(rd.object + 20 + uint32_t(offset));
    uint16_t h[2];
    memcpy(h, p, 4);
    uint32_t next = uint32_t(h[0]) | (uint32_t(h[1]) << 16);
    h[0] = uint16_t(value);
    h[1] = uint16_t(value >> 16);
    memcpy(p, h, 4);
    return next;
}

void need_object() {
    if (!rd.object) qload_fatal("$qload: no code object to patch");
}

// A chain has at most one placeholder per halfword of the area; more steps
// mean its links loop.
void patch_chain(int64_t offset, uint32_t value) {
    need_object();
    for (uint32_t steps = 0;; steps++) {
        if (steps > rd.area / 2) qload_fatal("$qload: fixup chain does not end");
        uint32_t next = patch_placeholder(offset, value);
        if (!next) return;
        offset = next;
    }
}

void patch_counters(int64_t offset) {
    need_object();
    uint32_t total = rd.counters, used = 0;
    eaddr area = rd.object + 20 + rd.area;
    if (offset != 0) {
        for (;;) {
            if (used == total) qload_fatal("$qload: counter counts don't match");
            used++;
            uint32_t next = patch_placeholder(offset, area + 4 * (total - used));
            if (!next) break;
            offset = next;
        }
    }
    if (used != total) qload_fatal("$qload: counter counts don't match");
}

// --- Installing code objects ---------------------------------------------------------

// The current object is complete once the next code record or the end of
// its term is reached: only then may a term hand it out, and only when it
// passes the verifier.
void finish_object() {
    if (!rd.object) return;
    eaddr obj = rd.object;
    if (verify_loaded_code) {
        if (const char* message = verify_code_object(obj, rd.code_bytes)) qload_fatal(message);
    }
    if (!note_code_object(obj)) out_of_room();
    rd.object = 0;
}

// A read that gives no term leaves its last object unchecked: no symbol may
// keep naming it for a later read.
void forget_object() {
    if (!rd.object || !table) return;
    term word = address_word(rd.object);
    term* cells = space_ptr<term>(table);
    for (uint32_t k = 0, n = 2 * uint32_t(half); k < n; k++)
        if (cells[k] == word) cells[k] = 0;
    rd.object = 0;
}

// --- Records ---------------------------------------------------------------------------

// Gives 1 for a term, 0 at the end of the input or after a version warning.
int read_records(term* result) {
    for (;;) {
        int c = next_byte(rd.src);
        if (c == EOF) {
            forget_object();
            rd.w->h = rd.out;
            return 0;
        }
        switch (c) {
        case 0:
            break;
        case '@':
            make_room(read_number());
            break;
        case 'A': {
            int64_t i = read_number();
            size_t n = read_text();
            eaddr slot = symbol_slot(i);
            if (!atom_text_fits(rd.text, n)) qload_fatal("$qload: atom text too long");
            term a = intern_atom_if_room(rd.text, n);
            if (!a) out_of_room(atom_refusal_error());
            cell_at(slot) = a;
            break;
        }
        case 'B': {
            int64_t i = read_number(), j = read_number(), n = read_number();
            symbol_slot(i);
            term name = symbol_value(j);
            eaddr slot = symbol_slot(i);
            if (!is_atomic_word(name)) qload_fatal("$qload: functor name is not an atom");
            if (n < 0 || n > 255) qload_fatal("$qload: arity out of range");
            cell_at(slot) = functor_word(functor_name(name), unsigned(n));
            break;
        }
        case 'C': {
            int64_t i = read_number(), v = read_number();
            eaddr slot = symbol_slot(i);
            if (!small_fits(v)) qload_fatal("$qload: small integer out of range");
            cell_at(slot) = make_small(int32_t(v));
            break;
        }
        case 'D': {
            int64_t i = read_number();
            symbol_slot(i);
            term t = read_integer_text();
            cell_at(symbol_slot(i)) = t;
            break;
        }
        case 'E': {
            int64_t i = read_number();
            symbol_slot(i);
            term t = read_float_text();
            cell_at(symbol_slot(i)) = t;
            break;
        }
        case 'F': {
            eaddr slot = symbol_slot(read_number());
            need_words(1);
            cell_at(slot) = global_ref(rd.out);
            push_word(global_ref(rd.out));
            break;
        }
        case 'G':
            cell_at(symbol_slot(read_number())) = ATOM_NIL;
            break;
        case 'H':
            cell_at(symbol_slot(read_number())) = make_list(rd.out);
            break;
        case 'I':
            cell_at(symbol_slot(read_number())) = make_struct(rd.out);
            break;
        case 'J':
            push_word(symbol_value(read_number()));
            break;
        case 'K': {
            int64_t i = read_number(), size = read_number(), counters = read_number();
            int64_t version = read_number();
            if (version != 3) {
                term_message(0, "Warning: quick load aborted.  Wrong version number.\n");
                aborted = true;
                forget_object();
                rd.w->h = rd.base;
                return 0;
            }
            symbol_slot(i);
            if (size < 0 || counters < 0) qload_fatal("$qload: invalid code object size");
            if (size > CODE_OBJECT_MAX_BYTES || counters > CODE_OBJECT_MAX_COUNTERS)
                qload_fatal("$qload: code object too large");
            finish_object();
            eaddr obj = try_make_code_object(int32_t(size), int32_t(counters));
            if (!obj) out_of_room();
            rd.building = obj;
            uint32_t written = read_code_tokens(obj);
            rd.building = 0;
            rd.object = obj;
            rd.code_bytes = written;
            rd.area = code_area_bytes(obj);
            rd.counters = uint32_t(counters);
            cell_at(symbol_slot(i)) = address_word(obj);
            if (qload_object_hook) qload_object_hook(obj);
            break;
        }
        case 'L': {
            term t = symbol_value(read_number());
            finish_object();
            check_term(t);
            *result = t;
            rd.w->h = rd.out;
            return 1;
        }
        case 'M': {
            int64_t i = read_number(), offset = read_number();
            patch_chain(offset, symbol_value(i));
            break;
        }
        case 'N': {
            int64_t i = read_number(), offset = read_number();
            term spec = symbol_value(i);
            need_object();
            check_term(spec);
            definition* def = resolve_callee_spec(spec, typein_module);
            if (!def && given_up_error) out_of_room();
            if (!def) qload_fatal("$qload: not a predicate specification");
            patch_chain(offset, space_addr(def));
            break;
        }
        case 'O':
            patch_counters(read_number());
            break;
        default:
            qload_fatal("Unknown quick load code");
        }
    }
}

int read_record(worker* w, qload_source* source, term* result, bool fallible) {
    may_give_up = fallible;
    rd.w = w;
    rd.src = source;
    rd.base = rd.out = w->h;
    rd.checked = 0;
    rd.building = 0;
    rd.object = 0;
    aborted = false;
    gave_up = false;
    if (int jumped = setjmp(truncated)) {
        discard_building();
        forget_object();
        w->h = rd.base;
        if (jumped == OUT_OF_ROOM) {
            // Symbols naming cells of this read would name cells above
            // the heap top for the next one.
            adjust_heap_symbols(rd.base, w->heap_end, 0, true);
            give_up_with_error(room_error);
            room_error = ERR_NO_MEMORY;
            gave_up = true;
            return 0;
        }
        term_message(0, "Warning: quick load aborted.  Unexpected end of file.\n");
        aborted = true;
        return 0;
    }
    ensure_state();
    int r = read_records(result);
    rd.object = 0;
    return r;
}

}  // namespace

int qload_read_record(worker* w, qload_source* source, term* result) {
    return read_record(w, source, result, false);
}

bool qload_read_aborted() { return aborted; }

int qload_read_file(FILE* file, term* result) {
    qload_source source = qload_file_source(file);
    return qload_read_record(engine_worker, &source, result);
}

int bip_qread(worker* w) {
    term t = make_small(-1);
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN | STREAM_INPUT, 0);
    if (s && s->get == fn_handle_of(file_getc)) {
        FILE* file = static_cast<FILE*>(s->handle);
        // A byte pushed back by a character read belongs to the records;
        // a pushed-back end of file is the end for us as well.
        if (s->peek >= 0 && ungetc(s->peek, file) != EOF) s->peek = -2;
        term got;
        qload_source source = qload_file_source(file);
        if (s->peek == -2) {
            if (read_record(w, &source, &got, true)) t = got;
            else if (gave_up) return 0;
        }
    }
    // The read may have moved the heap: Term is taken from X1 only now.
    return unify_terms(w->x[1], t);
}

int bip_push_qlinfo(worker*) {
    auto* saved = static_cast<qlinfo_record*>(block_try_alloc(sizeof(qlinfo_record)));
    eaddr fresh = saved ? new_table(2 * FIRST_HALF_SLOTS) : 0;
    if (!fresh) {
        if (saved) block_free(saved, sizeof(qlinfo_record));
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    saved->previous = saved_states;
    saved->table = table;
    saved->n = half;
    saved->slots = 2 * half;
    saved_states = space_addr(saved);
    half = FIRST_HALF_SLOTS;
    table = fresh;
    depth++;
    return 1;
}

int bip_pop_qlinfo(worker*) {
    if (table) block_free(space_ptr(table), 8 * size_t(half));
    table = 0;
    half = 0;
    if (saved_states) {
        auto* saved = space_ptr<qlinfo_record>(saved_states);
        table = saved->table;
        half = saved->n;
        eaddr previous = saved->previous;
        block_free(saved, sizeof(qlinfo_record));
        saved_states = previous;
        depth--;
    }
    return 1;
}

void qload_reset() {
    discard_building();
    while (saved_states) bip_pop_qlinfo(nullptr);
    bip_pop_qlinfo(nullptr);
    rd.object = 0;
    if (roles) block_free(roles, roles_capacity);
    roles = nullptr;
    roles_capacity = 0;
    if (rd.text) block_free(rd.text, rd.text_capacity);
    rd.text = nullptr;
    rd.text_capacity = 0;
}

unsigned qload_depth() { return depth; }
