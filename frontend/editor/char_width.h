// The width on the screen of the characters the line editor echoes. At a
// UTF-8 terminal (as the locale's environment says) a character is one to
// four bytes and takes the columns the locale's wcwidth gives it: two for
// the wide characters of East Asian scripts and most emoji, none for a
// combining mark, which joins the character before it. Elsewhere every
// byte is a character of one column.
#ifndef TOLVANE_FRONTEND_EDITOR_CHAR_WIDTH_H
#define TOLVANE_FRONTEND_EDITOR_CHAR_WIDTH_H

// Whether the locale's environment (the first of LC_ALL, LC_CTYPE and LANG
// that is set) names UTF-8.
bool locale_is_utf8();

// The bytes of the character that starts text, n > 0 bytes being there: 1
// for a byte that starts no complete UTF-8 sequence.
int utf8_char_bytes(const char* text, int n);

// The columns of the UTF-8 character of `bytes` bytes at text: 0, 1 or 2;
// a character wcwidth does not know (a control character, a byte that
// starts no sequence) counts 1, as the editor echoes it.
int utf8_char_columns(const char* text, int bytes);

#endif
