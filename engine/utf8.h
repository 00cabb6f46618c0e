// UTF-8 in the atoms' bytes. Text is kept as the bytes it was read as, so
// a character past ASCII is a sequence of bytes; the quoted writer uses
// these to write such a sequence as one character.
#ifndef TOLVANE_ENGINE_UTF8_H
#define TOLVANE_ENGINE_UTF8_H

#include <cstddef>
#include <cstdint>

// Whether bytes from 128 are UTF-8: under the default class table they
// are; under the EUC table they are letters of multi-byte EUC text, each a
// character of its own.
bool text_is_utf8();

// The length (2 to 4) of the well-formed UTF-8 sequence at text, n bytes
// being there, with its code point in *code; 0 when the bytes there start
// no such sequence: a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, or a sequence cut short.
int utf8_sequence(const unsigned char* text, size_t n, uint32_t* code);

// Whether a code point from U+0080 shows as a visible character: not a C1
// control, a space or format character, a private-use code point or a
// noncharacter.
bool utf8_printable(uint32_t code);

#endif
