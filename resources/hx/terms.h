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
// A ground key's probe: the bytes that a record of '$hx_record'([Key],
// Term), the library's form, begins with.
bool encode_key(QV_term_ref key, std::string& probe);
// For the record of '$hx_record'(Keys, Term): 1 when one of Keys has the
// bytes of the probe's key, 0 when none has, -1 when the bytes are no
// record of that form; *term_at is where Term's bytes begin.
int record_keyed(const void* bytes, size_t length, const std::string& probe, size_t* term_at);
// Sets `out` to the term whose bytes run from `at` to the record's end;
// the `spares` references from `spare` on are the caller's to overwrite.
bool decode_term_at(const void* bytes, size_t length, size_t at, QV_term_ref out, QV_term_ref spare, int spares);
// Unifies `term` with the term whose bytes run from `at` to the record's
// end: 1 when they unify, 0 when not, -1 when the bytes hold no term. A
// term that decides it as it stands (bound where the record's is, and
// equal, or different) is compared with the bytes in place, else the
// record's term is made first. The `spares` references from `spare` on are
// the caller's to overwrite.
int unify_record_term(const void* bytes, size_t length, size_t at, QV_term_ref term, QV_term_ref spare, int spares);
// The key hash of hx_term_hash/2.
extern "C" long hx_key_list_hash(QV_term_ref term);
// The key hash of a key: of the texts of its atomic parts and functor
// names in prefix order (f(a, g(1)) hashes as "fag1"), the same as
// hx_key_list_hash of the list of them; false when the key is not ground.
bool ground_key_hash(QV_term_ref key, long* hash);
// For a key whose word is a small integer or an atom: its probe as
// encode_key gives it, its key hash, and true; false for any other key,
// which encode_key and ground_key_hash take.
bool atomic_key(QV_term word, std::string& probe, long* hash);
// The key hash alone of such a key.
bool atomic_key_hash(QV_term word, long* hash);
// The base of the engine space, found by find_engine_space() at the
// resource's init (false when it cannot be): a term's words are read in
// place from it.
extern unsigned char* engine_space;
bool find_engine_space();
// The dereferenced word of a live reference.
QV_term term_word(QV_term_ref ref);
