// Scratch space off the stacks: the number scratch area where arithmetic
// builds intermediate numbers, and the scratch text buffer.
#ifndef TOLVANE_ENGINE_SCRATCH_AREA_H
#define TOLVANE_ENGINE_SCRATCH_AREA_H

#include <cstddef>
#include <cstdint>

#include "engine/space.h"

// The number scratch area. `eval_context` of the worker is the current
// chunk's end; 0 means empty. scratch_alloc gives 0, with
// resource_error(memory) recorded (set_error_state), when the space cannot
// hold the chunk a request needs.
eaddr scratch_alloc(uint32_t words);
void scratch_area_init();
void scratch_area_free();
// The oldest chunk of the chain (0 when there is none), for walking it:
// each chunk's first word is its end, the second the next chunk.
eaddr scratch_chunks();
constexpr uint32_t SCRATCH_FIRST_CHUNK_BYTES = 1020;

// The scratch text buffer: one growing block for text built in C.
extern char* scratch_buffer;
extern size_t scratch_capacity;
char* scratch_init();
char* scratch_reserve(size_t n);
// scratch_reserve for a size that a user's data drives: null, the buffer
// as it was, when the space cannot hold it.
char* scratch_try_reserve(size_t n);
void scratch_free();

#endif
