// Number boxes: making them on the global stack or in the scratch area,
// copying them to the heap, and reading them back as C numbers.
#include "engine/boxes.h"

#include <cmath>
#include <cstring>

#include "engine/memory_error.h"
#include "engine/scratch_area.h"
#include "engine/stacks.h"

namespace {

void write_integer_box(eaddr at, int32_t value) {
    cell_at(at) = INTEGER_BOX_HEADER;
    cell_at(at + 4) = uint32_t(value);
    cell_at(at + 8) = INTEGER_BOX_HEADER;
}

double read_float_payload(eaddr box) {
    uint64_t bits = uint64_t(cell_at(box + 4)) | (uint64_t(cell_at(box + 8)) << 32);
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

// Room for the box plus what the instruction still needs, keeping the live
// argument registers across a possible collection or growth.
void secure_heap_room(const heap_request* req, uint32_t box_words) {
    int32_t still = request_words(req);
    uint32_t need = box_words + uint32_t(still > 0 ? still : 0);
    make_request_room(need, req);
}

// The registers past the live count are dead across the instruction, so
// the collector and the heap's move leave them as they are. A pointer left
// in one would be stale afterwards, and a later instruction that keeps a
// higher register alive (live counts are prefixes) would hand it to the
// collector as a root: such registers get a word that points nowhere.
void clear_dead_registers(worker* w, unsigned live) {
    for (unsigned i = live; i < sizeof w->x / sizeof w->x[0]; i++)
        if (is_ref(w->x[i]) || is_compound(w->x[i])) w->x[i] = make_small(0);
}

}  // namespace

void make_request_room(uint64_t words, const heap_request* req) {
    worker* w = engine_worker;
    if (!heap_words_short(w, words)) return;
    unsigned live = request_live(req);
    ensure_heap_space(uint32_t(words), live);
    clear_dead_registers(w, live);
}

bool try_make_request_room(uint64_t words, const heap_request* req) {
    worker* w = engine_worker;
    if (!heap_words_short(w, words)) return true;
    unsigned live = request_live(req);
    // A collection may have moved the heap where the room was refused too.
    bool room = words <= UINT32_MAX && try_ensure_heap_space(uint32_t(words), live);
    clear_dead_registers(w, live);
    if (room) return true;
    // The error goes the way of the evaluation's own errors.
    drop_given_up_error();
    record_memory_error();
    return false;
}

// The payload is only word aligned, so the double travels as two words.
void write_float_box(eaddr at, double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    cell_at(at) = FLOAT_HEADER;
    cell_at(at + 4) = uint32_t(bits);
    cell_at(at + 8) = uint32_t(bits >> 32);
    cell_at(at + 12) = FLOAT_HEADER;
}

term push_boxed_integer(int32_t value) {
    worker* w = engine_worker;
    eaddr at = w->h;
    write_integer_box(at, value);
    w->h = at + 12;
    return box_term(at);
}

term push_boxed_float(double value) {
    worker* w = engine_worker;
    eaddr at = w->h;
    write_float_box(at, value);
    w->h = at + 16;
    return box_term(at);
}

term make_integer(int32_t value, const heap_request* req) {
    if (small_fits(value)) return make_small(value);
    if (req) {
        secure_heap_room(req, 3);
        return push_boxed_integer(value);
    }
    eaddr at = scratch_alloc(3);
    if (!at) return 0;
    write_integer_box(at, value);
    return box_term(at);
}

term make_float(double value, const heap_request* req) {
    if (req) {
        secure_heap_room(req, 4);
        return push_boxed_float(value);
    }
    eaddr at = scratch_alloc(4);
    if (!at) return 0;
    write_float_box(at, value);
    return box_term(at);
}

term copy_box_to_heap(eaddr box) {
    worker* w = engine_worker;
    uint32_t bytes = box_bytes(cell_at(box)) + 4;
    eaddr at = w->h;
    memmove(space_ptr(at), space_ptr(box), bytes);
    w->h = at + bytes;
    return box_term(at);
}

int32_t number_to_int(term t) {
    if (is_small(t)) return small_value(t);
    eaddr box = compound_addr(t);
    term header = cell_at(box);
    if (is_float_header(header)) {
        double d = read_float_payload(box);
        // Saturate what a C conversion would leave undefined.
        if (d != d) return 0;
        if (d >= 2147483648.0) return INT32_MAX;
        if (d <= -2147483649.0) return INT32_MIN;
        return int32_t(d);
    }
    if (box_bytes(header) < 8) return 0;
    return int32_t(cell_at(box + 4));
}

namespace {

// Rounded once, to nearest: the magnitude's top 64 bits, with a sticky low
// bit when any bit below them is set, are converted in one step.
double bignum_to_double(eaddr low, uint32_t n) {
    auto raw = [low](uint32_t i) { return uint32_t(cell_at(low + 4 * i)); };
    bool negative = int32_t(raw(n - 1)) < 0;
    // The magnitude of a negative value is ~x + 1: the carry of the +1
    // stops at the lowest non-zero digit.
    uint32_t lowest = 0;
    if (negative)
        while (lowest < n && raw(lowest) == 0) lowest++;
    auto mag = [&](int64_t i) -> uint32_t {
        if (i < 0) return 0;
        uint32_t u = uint32_t(i);
        if (!negative) return raw(u);
        if (u < lowest) return 0;
        return u == lowest ? 0u - raw(u) : ~raw(u);
    };
    int64_t top = int64_t(n) - 1;
    while (top >= 0 && mag(top) == 0) top--;
    if (top < 0) return 0.0;
    int lz = __builtin_clz(mag(top));
    uint64_t hi = uint64_t(mag(top)) << 32 | mag(top - 1);
    uint32_t next = mag(top - 2);
    uint64_t m = lz ? hi << lz | next >> (32 - lz) : hi;
    bool sticky = uint32_t(next << lz) != 0;
    for (int64_t i = top - 3; i >= 0 && !sticky; i--) sticky = mag(i) != 0;
    if (sticky) m |= 1;
    double d = std::ldexp(double(m), int(32 * (top - 1) - lz));
    return negative ? -d : d;
}

}  // namespace

double number_to_double(term t) {
    if (is_small(t)) return double(small_value(t));
    eaddr box = compound_addr(t);
    term header = cell_at(box);
    if (is_float_header(header)) return read_float_payload(box);
    if (box_bytes(header) < 8) return 0.0;
    return bignum_to_double(box + 4, (box_bytes(header) - 4) / 4);
}

