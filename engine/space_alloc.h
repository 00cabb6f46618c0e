// The general allocator over the engine space, used by block_alloc for
// blocks above 24 bytes. Null when the space is exhausted.
#ifndef TOLVANE_ENGINE_SPACE_ALLOC_H
#define TOLVANE_ENGINE_SPACE_ALLOC_H

#include <cstddef>

void* space_alloc(size_t size);
void space_free(void* p, size_t size);
// space_free that leaves the block's pages resident: for a block that is
// freed and taken again at once, where giving the pages back would cost a
// system call and a page fault for each page on every turn.
void space_free_resident(void* p, size_t size);
void* space_realloc(void* p, size_t old_size, size_t new_size);
size_t space_bytes_in_use();

#endif
