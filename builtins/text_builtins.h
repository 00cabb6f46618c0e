// Natives behind the common modes of the text built-ins (atom_length/2,
// atom_codes/2, atom_chars/2, char_code/2, number_codes/2, number_chars/2,
// atom_number/2, atom_concat/3, sub_atom/5, atomic_list_concat/2,3,
// upcase_atom/2, downcase_atom/2, char_type/2 and code_type/2).
//
// Each one handles its mode in one pass and fails, touching nothing, when
// an argument is anything else: the Prolog clauses behind it then decide,
// so that every error term and rare mode comes from one place. A native
// that answers a test (sub_atom/5, char_type/2) gives `true` or `false` in
// its last argument, so that a test that fails costs no second pass.
#ifndef TOLVANE_BUILTINS_TEXT_BUILTINS_H
#define TOLVANE_BUILTINS_TEXT_BUILTINS_H

#include <cstddef>

#include "engine/records.h"

int bip_text_atom_length(worker* w);
int bip_text_atom_list(worker* w);
int bip_text_char_code(worker* w);
int bip_text_number_list(worker* w);
int bip_text_atom_number(worker* w);
int bip_text_concat(worker* w);
int bip_text_join(worker* w);
int bip_text_split(worker* w);
int bip_text_sub_atom(worker* w);
int bip_text_sub_pairs(worker* w);
int bip_text_find(worker* w);
int bip_text_cased(worker* w);
int bip_text_char_type(worker* w);

// The list of n bytes of a text that is not on the heap, as codes or as
// one-character atoms, built once room is made with `live` argument
// registers kept.
// 0, with the heap's resource error noted, when the space cannot hold it.
term text_bytes_list(const char* text, size_t n, bool chars, unsigned live);

#endif
