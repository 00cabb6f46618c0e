// The general allocator over the engine space, used by block_alloc for
// blocks above 24 bytes. Null when the space is exhausted.
#ifndef TOLVANE_ENGINE_SPACE_ALLOC_H
#define TOLVANE_ENGINE_SPACE_ALLOC_H

#include <cstddef>

void* space_alloc(size_t size);
void space_free(void* p, size_t size);
void* space_realloc(void* p, size_t old_size, size_t new_size);
size_t space_bytes_in_use();

#endif
