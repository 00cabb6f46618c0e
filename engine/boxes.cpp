// Number boxes: making them on the global stack or in the scratch area,
// copying them to the heap, and reading them back as C numbers.
#include "engine/boxes.h"

#include <cstring>

#include "engine/memory.h"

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
    reserve_heap_words(need, request_live(req));
}

}  // namespace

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
    write_integer_box(at, value);
    return box_term(at);
}

term make_float(double value, const heap_request* req) {
    if (req) {
        secure_heap_room(req, 4);
        return push_boxed_float(value);
    }
    eaddr at = scratch_alloc(4);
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

double number_to_double(term t) {
    if (is_small(t)) return double(small_value(t));
    eaddr box = compound_addr(t);
    term header = cell_at(box);
    if (is_float_header(header)) return read_float_payload(box);
    if (box_bytes(header) < 8) return 0.0;
    uint32_t digits = (box_bytes(header) - 4) / 4;
    eaddr digit = box + 4 * digits;  // the top digit
    double d = double(int32_t(cell_at(digit)));
    for (uint32_t i = 1; i < digits; i++) {
        digit -= 4;
        d = d * 4294967296.0 + double(cell_at(digit));
    }
    return d;
}
