// Terms and records: the key hash and the byte records of the companion
// predicates (terms.cpp). They reach terms through the C interface only.
#pragma once

#include <string>

#include <tolvane/tolvane.h>

// The bytes of a self-contained record of the term; false for a term that
// has none (there is no such term among the engine's kinds).
bool encode_term(QV_term_ref term, std::string& out);
// Sets `out` to the term of a record; false when the bytes are not one.
bool decode_term(const void* bytes, size_t length, QV_term_ref out);
// The key hash of hx_term_hash/2.
extern "C" long hx_key_list_hash(QV_term_ref term);
