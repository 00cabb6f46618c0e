// The engine's block allocator: 24-byte cells from a free list for small
// records, the general space allocator for everything larger.
#include "engine/errors.h"
#include "engine/block_alloc.h"
#include "engine/space_alloc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int32_t program_space = 0;

namespace {

eaddr small_free_list = 0;  // linked through each cell's first word
size_t small_free_count = 0;

[[noreturn]] void allocation_failed(const char* what) {
    errno = ENOMEM;
    perror(what);
    fatal_error("Memory allocation failed");
}

void* large_alloc(size_t size) {
    void* p = space_alloc(size);
    if (!p) allocation_failed("% malloc");
    program_space += int32_t(size + 4);
    return p;
}

// A chunk of small cells from the space; false, the free list left empty,
// when `fallible` and the space has no room for one.
bool refill_small_cells(bool fallible) {
    void* block = fallible ? space_alloc(SMALL_CHUNK_BYTES) : large_alloc(SMALL_CHUNK_BYTES);
    if (!block) return false;
    if (fallible) program_space += int32_t(SMALL_CHUNK_BYTES + 4);
    auto* chunk = static_cast<unsigned char*>(block);
    // All 682 cells in address order; the caller takes the first, 681 remain.
    constexpr size_t cells = SMALL_CHUNK_BYTES / SMALL_CELL_BYTES;
    eaddr first = space_addr(chunk);
    for (size_t i = 0; i < cells; i++) {
        eaddr cell = first + eaddr(i * SMALL_CELL_BYTES);
        cell_at(cell) = i + 1 < cells ? cell + SMALL_CELL_BYTES : 0;
    }
    small_free_list = first;
    small_free_count = cells;
    return true;
}

void* small_alloc(bool fallible = false) {
    if (!small_free_list && !refill_small_cells(fallible)) return nullptr;
    eaddr cell = small_free_list;
    small_free_list = cell_at(cell);
    small_free_count--;
    return space_ptr(cell);
}

void small_free(void* p) {
    eaddr cell = space_addr(p);
    cell_at(cell) = small_free_list;
    small_free_list = cell;
    small_free_count++;
}

}  // namespace

size_t small_free_cells() { return small_free_count; }

void* block_alloc(size_t size) {
    if (size <= SMALL_CELL_BYTES) return small_alloc();
    return large_alloc(size);
}

void block_free(void* p, size_t size) {
    if (!p) return;
    if (size <= SMALL_CELL_BYTES) {
        small_free(p);
        return;
    }
    program_space -= int32_t(size + 4);
    space_free(p, size);
}

void* block_try_alloc(size_t size) {
    if (size <= SMALL_CELL_BYTES) return small_alloc(true);
    void* p = space_alloc(size);
    if (p) program_space += int32_t(size + 4);
    return p;
}

void* block_try_realloc(void* p, size_t old_size, size_t new_size) {
    if (!p) return block_try_alloc(new_size);
    if (old_size <= SMALL_CELL_BYTES && new_size <= SMALL_CELL_BYTES) return p;
    if (old_size <= SMALL_CELL_BYTES || new_size <= SMALL_CELL_BYTES) {
        // A cell to a block or a block to a cell: the new one is taken
        // before the old one goes.
        void* q = block_try_alloc(new_size);
        if (!q) return nullptr;
        memcpy(q, p, old_size < new_size ? old_size : new_size);
        block_free(p, old_size);
        return q;
    }
    void* q = space_realloc(p, old_size, new_size);
    if (q) program_space += int32_t(new_size) - int32_t(old_size);
    return q;
}

void* block_realloc(void* p, size_t old_size, size_t new_size) {
    if (!p) return block_alloc(new_size);
    if (old_size <= SMALL_CELL_BYTES && new_size <= SMALL_CELL_BYTES) return p;
    if (old_size <= SMALL_CELL_BYTES || new_size <= SMALL_CELL_BYTES) {
        void* q = block_alloc(new_size);
        memcpy(q, p, old_size < new_size ? old_size : new_size);
        block_free(p, old_size);
        return q;
    }
    void* q = space_realloc(p, old_size, new_size);
    if (!q) allocation_failed("% realloc");
    program_space += int32_t(new_size) - int32_t(old_size);
    return q;
}
