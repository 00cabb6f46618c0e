// Integers of any size: integer boxes of 32-bit two's-complement digits,
// least significant first, always normalized (the top digit is never a mere
// sign extension of the one below), and the operations on them.
//
// An operation follows one contract: op(a, b, out, limit) writes a header
// and the digits of its result at out and gives 0, or gives n > 0 when the
// result needs n words (header, digits and trailer) above out and limit
// leaves fewer, writing nothing, or gives -1 when it recorded an error
// (set_error_state) and has no result. a and b are box addresses; unary
// operations ignore b; out never overlaps an operand. The trailer is
// written by whoever commits the result (bignum_apply).
#ifndef TOLVANE_ENGINE_BIGNUM_H
#define TOLVANE_ENGINE_BIGNUM_H

#include <cstdint>

#include "engine/boxes.h"
#include "engine/terms.h"

typedef int (*bignum_op)(eaddr a, eaddr b, eaddr out, eaddr limit);

// Inputs beside the operands, set by the caller before bignum_apply: the bit
// count of the shifts (a negative count shifts the other way) and the
// selector of bignum_divide (1 quotient, 0 remainder).
extern int64_t bignum_shift_count;
extern int bignum_divide_selector;
constexpr int BIGNUM_QUOTIENT = 1;
constexpr int BIGNUM_REMAINDER = 0;

// Error codes recorded by the operations.
constexpr int32_t ERR_ZERO_DIVISOR = 770;     // culprit the divisor
constexpr int32_t ERR_NOT_FINITE = 771;       // culprit the float
constexpr int32_t ERR_MSB_NOT_POSITIVE = 1026;  // culprit the number

// Sizes are reported at most this many words; a result that large can never
// be placed, so asking for it ends in the allocator's fatal error.
constexpr uint32_t BIGNUM_MAX_WORDS = 1u << 26;

// Runs op on two integer terms (small integers, integer boxes, or float
// boxes, which are truncated first; b is 0 for a unary op) and gives a
// small integer or a box pointer: on the global stack after a room check
// with a request, in the number scratch area without one. 0 when op
// recorded an error, or with resource_error(memory) recorded when the
// space cannot hold the result or the work space of op.
term bignum_apply(bignum_op op, term a, term b, const heap_request* req);

// Digits of a box.
inline uint32_t bignum_digit_count(eaddr box) { return (box_bytes(cell_at(box)) - 4) / 4; }
inline uint32_t* bignum_digits(eaddr box) { return space_ptr<uint32_t>(box + 4); }
inline term bignum_header(uint32_t digits) { return 0xb0000000u | (4 + 4 * digits); }

int bignum_compare(eaddr a, eaddr b);  // -1, 0 or 1
bool bignum_nonnegative(eaddr box);
void bignum_normalize(eaddr area);      // drops redundant top digits, rewrites the header
void bignum_negate_in_place(eaddr box);
// The value of a box when it fits in 64 bits.
bool bignum_to_int64(eaddr box, int64_t* value);
// A small integer, or a box of one or two digits placed as bignum_apply
// places results (0 when the scratch area has no room).
term bignum_from_int64(int64_t value, const heap_request* req);

int bignum_copy(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_add(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_subtract(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_negate(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_abs(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_multiply(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_divide(eaddr a, eaddr b, eaddr out, eaddr limit);  // truncating; remainder takes a's sign
int bignum_and(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_or(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_xor(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_not(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_shift_left(eaddr a, eaddr b, eaddr out, eaddr limit);
int bignum_shift_right(eaddr a, eaddr b, eaddr out, eaddr limit);  // arithmetic
int bignum_msb(eaddr a, eaddr b, eaddr out, eaddr limit);
int float_to_bignum(eaddr a, eaddr b, eaddr out, eaddr limit);    // an integer box is copied

// Reads the digits of a radix (2..36) after one optional sign, as the
// operations write results: 0, or the words needed for the whole text; -1
// when the radix is out of range or a character is not one of its digits
// (nothing is recorded).
int text_to_bignum(const char* text, eaddr out, eaddr limit, int radix);

// The text of a box in radix |radix| (2..36), in the scratch text buffer;
// letters are upper case for a negative radix. Null for any other radix,
// and null with the heap's resource error noted (give_up_with_error) when
// the space cannot hold the buffer the text needs.
char* bignum_to_text(eaddr box, int radix);
// The scratch text buffer made large enough for that text ahead of it, so
// that a writer can find out before it writes anything: false, with the
// heap's resource error noted, when the space cannot hold it.
bool bignum_text_room(eaddr box, int radix);

// The value of a digit character in any radix up to 36, or 99.
inline unsigned digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

#endif
