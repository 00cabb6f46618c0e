// Code objects, and $make_bytecode_object/4, with which the compiler
// running in the engine writes an item list into one.
#ifndef TOLVANE_ENGINE_BYTECODE_H
#define TOLVANE_ENGINE_BYTECODE_H

#include <cstdint>

#include "engine/records.h"

// One allocator block: the 20-byte clause header (next clause 0, the else
// continuation, no local predicates, size << 7, the counter area's address),
// the code, then `counters` zeroed counter words at the end of the block.
// The block holds (code_bytes + 4 * counters + 25) & ~3 bytes.
constexpr int32_t CODE_OBJECT_MAX_BYTES = 1 << 24;
constexpr int32_t CODE_OBJECT_MAX_COUNTERS = 1 << 20;
inline uint32_t code_object_bytes(uint32_t code_bytes, uint32_t counters) {
    return (code_bytes + 4 * counters + 25) & ~3u;
}
// A new code object, or 0 when a size lies outside 0..the maxima above.
eaddr make_code_object(int32_t code_bytes, int32_t counters);
// The same, or 0 with the heap's resource error noted when the space has no
// room for it.
eaddr try_make_code_object(int32_t code_bytes, int32_t counters);
// Bytes of its code area (between the header and the counter area).
uint32_t code_area_bytes(eaddr object);

// The code object of an item list, as $make_bytecode_object/4 makes it
// (the items written, the code verified, the object noted as made and
// not yet linked), or 0 where that fails.
eaddr code_object_of_items(int32_t size, int32_t counters, term items);

// $make_bytecode_object(Size, Counters, Items, Object).
int bip_make_bytecode_object(worker* w);

#endif
