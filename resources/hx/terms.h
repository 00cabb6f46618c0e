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
// A ground key's bytes as they stand in a record, after its header.
bool encode_key(QV_term_ref key, std::string& out);
// For the record of '$hx_record'(Keys, Term), the library's form: 1 when
// one of Keys has the bytes `key`, 0 when none has, -1 when the bytes are
// no record of that form; *term_at is where Term's bytes begin.
int record_keyed(const void* bytes, size_t length, const std::string& key, size_t* term_at);
// Sets `out` to the term whose bytes run from `at` to the record's end.
bool decode_term_at(const void* bytes, size_t length, size_t at, QV_term_ref out);
// The key hash of hx_term_hash/2.
extern "C" long hx_key_list_hash(QV_term_ref term);
// The key hash of a key: of the texts of its atomic parts and functor
// names in prefix order (f(a, g(1)) hashes as "fag1"), the same as
// hx_key_list_hash of the list of them; false when the key is not ground.
bool ground_key_hash(QV_term_ref key, long* hash);
// For a key that is a small integer or an atom, read from its word in one
// call: its bytes as encode_key gives them, its key hash, and true; false
// for any other key, which encode_key and ground_key_hash take.
bool atomic_key(QV_term_ref key, std::string& bytes, long* hash);
