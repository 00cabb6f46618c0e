// Conversions between code lists, C texts and numbers: reading number texts
// (integers of any size in radix 2..36, floats and the special float texts)
// and writing the canonical text of a number. Numeric texts always use the
// "C" conventions, whatever the process locale says.
#ifndef TOLVANE_ENGINE_NUMBER_TEXT_H
#define TOLVANE_ENGINE_NUMBER_TEXT_H

#include <cstddef>
#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

// The list of n bytes (codes 0..255) in front of tail, built on the global
// stack. The tail is kept in X(slot) while room is made.
term string_to_code_list(size_t n, const char* bytes, term tail, unsigned slot);

// The codes of a proper list of codes 1..255 as a text in the scratch text
// buffer, or null (a partial or cyclic list, or an element that is not such
// a code, or with the heap's resource error noted, give_up_with_error, a
// text too long for the space).
char* code_list_to_string(term list);

// Copies up to n codes (0..255) into a buffer, stopping at the end of the
// list; gives the rest of the list, or 0 when an element is not a code.
term code_list_to_buffer(term list, size_t n, size_t* count, char* buffer);

// The number a whole text spells in a radix, made on the global stack with
// `live` argument registers kept; 0 when the text is not a number, is a
// float beyond the double range, or the radix is outside 2..36, and 0 with
// the heap's resource error noted (given_up_error) when the space cannot
// hold the number.
term text_to_number(const char* text, int radix, unsigned live);

// "+inf", "-inf", "+nan" and "-nan" with *ok = 1; any other text gives what
// strtod makes of it with *ok = 0.
double parse_float_text(const char* text, int* ok);
// strtod in the "C" locale.
double c_strtod(const char* text, char** end);

// Room for any text int_to_text and float_to_text write.
constexpr size_t NUMBER_TEXT_BYTES = 72;

// The digits of a value in radix |radix| (2..36), lower-case letters for a
// positive radix and upper-case for a negative one; false (and an empty
// text) for any other radix.
bool int_to_text(int64_t value, int radix, char* buffer);
// The canonical text of a float: the shortest of 15, 16 or 17 significant
// digits that reads back as the same double, always with a point and digits
// on both sides of it; "+inf", "-inf", "+nan" or "-nan" otherwise.
void float_to_text(double value, char* buffer);
// The text of a number term in the scratch text buffer (floats ignore the
// radix); null for anything else or a radix outside 2..36, and null with
// the heap's resource error noted when the space cannot hold the text of a
// bignum (bignum_to_text).
char* number_to_text(term number, int radix);

// Inserts a string in front of a text in place (the text's buffer must have
// room for both).
void text_insert(const char* insertion, char* text);

#endif
