// The engine's block allocator. The caller always passes the size the block
// was obtained with. Blocks of at most 24 bytes are cells of a free list;
// larger ones come from the general allocator over the engine space and
// count in program space (size + 4 while held). Exhaustion is the fatal
// "Memory allocation failed".
#ifndef TOLVANE_ENGINE_BLOCK_ALLOC_H
#define TOLVANE_ENGINE_BLOCK_ALLOC_H

#include <cstddef>
#include <cstdint>

constexpr size_t SMALL_CELL_BYTES = 24;
constexpr size_t SMALL_CHUNK_BYTES = 16368;  // cut into 682 cells

void* block_alloc(size_t size);
void block_free(void* p, size_t size);
void* block_realloc(void* p, size_t old_size, size_t new_size);
// block_alloc that gives null where block_alloc would end in the fatal
// error (a small cell too, when the free list is empty and the space has
// no room for a chunk of them).
void* block_try_alloc(size_t size);
// block_realloc that gives null, with the block left as it was, where
// block_realloc would end in the fatal error.
void* block_try_realloc(void* p, size_t old_size, size_t new_size);

extern int32_t program_space;  // bytes, as $program_usage/1 reports
size_t small_free_cells();     // length of the small-cell free list

#endif
