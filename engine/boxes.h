// Number boxes (floats and integers outside the small range) and the number
// scratch area where arithmetic builds intermediate numbers off the stacks.
#ifndef TOLVANE_ENGINE_BOXES_H
#define TOLVANE_ENGINE_BOXES_H

#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

// heap_request: three halfwords in compiled code, {int32 global-stack words
// still needed after the instruction (low half first), int16 live argument
// registers}. It is only 2-byte aligned, so it is read through these.
struct heap_request {
    uint16_t half[3];
};
inline int32_t request_words(const heap_request* r) {
    return int32_t(uint32_t(r->half[0]) | (uint32_t(r->half[1]) << 16));
}
inline unsigned request_live(const heap_request* r) { return unsigned(int16_t(r->half[2])); }

// A one-digit integer box: {header, value, trailer}, 12 bytes; a two-digit
// one (least significant digit first), 16 bytes.
constexpr term INTEGER_BOX_HEADER = 0xb0000008;
constexpr term INTEGER_BOX2_HEADER = 0xb000000c;

// Room for `words` at the heap top for an instruction with request `req`,
// which keeps its live registers and clears pointers from the dead ones.
void make_request_room(uint64_t words, const heap_request* req);
// make_request_room for a size that a user's data drives (a bignum result):
// false, with resource_error(memory) recorded (set_error_state), when the
// space cannot hold it. The heap may have moved either way.
bool try_make_request_room(uint64_t words, const heap_request* req);
// With a request the box goes to the global stack after a room check; with
// null, into the scratch area, or 0 with the error recorded when that has
// no room (scratch_alloc).
term make_integer(int32_t value, const heap_request* req);
term make_float(double value, const heap_request* req);
term push_boxed_integer(int32_t value);  // at h, no range or room test
term push_boxed_float(double value);
term copy_box_to_heap(eaddr box);
// Header, the double (low word first) and trailer at `at`: 16 bytes.
void write_float_box(eaddr at, double value);         // header, payload and trailer to h
// Small integers are read too. A float out of the int32 range saturates
// (NaN gives 0); an integer box gives its value modulo 2^32.
int32_t number_to_int(term box);
double number_to_double(term box);
// The box stored at an address, as a structure pointer.
inline term box_term(eaddr box) { return make_struct(box); }

#endif
