// The quick-load reader and code objects.
//
// A quick-load file is a stream of records, each a one-byte code and its
// operands: decimal numbers and texts, each ended by a NUL byte. The reader
// rebuilds terms at the heap top through a symbol table and hands each
// complete term to its caller; 'K' records make code objects, whose code is
// written from tokens, and fixup chains patch 32-bit placeholders in them.
//
// Quick-load files are outside input: every index, size, offset and count
// is checked before it is used. A file that ends inside a record gives a
// warning and no term; every other malformation is a fatal error.
#ifndef TOLVANE_ENGINE_QUICKLOAD_H
#define TOLVANE_ENGINE_QUICKLOAD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/records.h"
#include "engine/terms.h"

// Where the reader takes its bytes: a C stream when `file` is set,
// otherwise the memory buffer data[pos..size).
struct qload_source {
    FILE* file;
    const unsigned char* data;
    size_t size;
    size_t pos;
};

inline qload_source qload_file_source(FILE* file) { return qload_source{file, nullptr, 0, 0}; }
inline qload_source qload_memory_source(const void* data, size_t size) {
    return qload_source{nullptr, static_cast<const unsigned char*>(data), size, 0};
}

// Reads records until an 'L' record: stores its term in *result, sets the
// heap top past the term and gives 1. At the end of the input it sets the
// heap top to the output and gives 0. After a wrong version in a code
// record, or when the input ends inside a record, it writes a warning,
// leaves the heap top where it was and gives 0. Code objects may be patched
// only by the records of the term that made them.
int qload_read_record(worker* w, qload_source* source, term* result);
// Whether the last read ended without a term because the input was
// damaged (it ended inside a record, or a code record had another version)
// rather than at the end of the input.
bool qload_read_aborted();
// The boot loop's reader: stores the next boot-file term in *result and
// gives 1, or gives 0 at the end of the file.
int qload_read_file(FILE* file, term* result);

// $qread(Stream, Term): the next term of an open input file stream, read
// from its FILE; -1 at the end, after a version warning or a truncated
// record, and for anything that is not such a stream.
int bip_qread(worker* w);

// The symbol-table states: $push_qlinfo/0 saves the current one and makes a
// fresh one; $pop_qlinfo/0 frees it and restores the saved one. The reader
// makes a first state when there is none.
int bip_push_qlinfo(worker* w);
int bip_pop_qlinfo(worker* w);
// Free every state, and a code object left half-read by a fatal error
// (used when the engine is reset and by tests).
void qload_reset();
// Depth of the state stack, 0 when there is none.
unsigned qload_depth();

// Tests and the fuzzer learn of every object the reader makes, so that they
// can check and free them.
extern void (*qload_object_hook)(eaddr object);


#endif
