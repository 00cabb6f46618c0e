// Scratch space off the stacks. The number scratch area is a chain of
// doubling chunks where arithmetic builds intermediate numbers. Each chunk
// starts with {end address, next chunk}; the worker's eval_context is the
// current chunk's end, and 0 there empties the area. The scratch text
// buffer is one block that grows as text built in C needs.
#include "engine/scratch_area.h"

#include "engine/block_alloc.h"
#include "engine/boxes.h"
#include "engine/memory_error.h"

namespace {

constexpr uint32_t CHUNK_HEADER_BYTES = 8;

eaddr first_chunk = 0;
eaddr last_chunk = 0;
eaddr position = 0;  // next free byte of the last chunk

eaddr chunk_end(eaddr c) { return cell_at(c); }
eaddr chunk_next(eaddr c) { return cell_at(c + 4); }
size_t chunk_bytes(eaddr c) { return chunk_end(c) - c; }

// The block as a chunk of that many bytes, the last of its chain.
eaddr as_chunk(void* block, size_t bytes) {
    eaddr c = space_addr(block);
    cell_at(c) = c + eaddr(bytes);
    cell_at(c + 4) = 0;
    return c;
}

eaddr new_chunk(size_t bytes) { return as_chunk(block_alloc(bytes), bytes); }

// A chunk of that many bytes, or 0 when the space cannot hold it.
eaddr try_new_chunk(size_t bytes) {
    void* p = block_try_alloc(bytes);
    return p ? as_chunk(p, bytes) : 0;
}

void free_chunks_before_last() {
    eaddr c = first_chunk;
    while (c != last_chunk) {
        eaddr next = chunk_next(c);
        block_free(space_ptr(c), chunk_bytes(c));
        c = next;
    }
    first_chunk = last_chunk;
}

// Appends c to the chain and moves the position to its start.
void use_chunk(eaddr c) {
    cell_at(last_chunk + 4) = c;
    last_chunk = c;
    position = last_chunk + CHUNK_HEADER_BYTES;
    engine_worker->eval_context = chunk_end(last_chunk);
}

// Room for `bytes` at the position: an emptied area starts again in its
// last chunk, and a chunk that is too small gets a successor of twice its
// size, and so on until one holds the request. A large request in a nearly
// full space may still fit where the next doubling does not: the last
// successor then has just the size asked for. False when the space holds
// neither; the chunks added on the way stay until the area is emptied.
bool make_scratch_room(uint64_t bytes) {
    worker* w = engine_worker;
    if (!last_chunk) {
        eaddr c = try_new_chunk(SCRATCH_FIRST_CHUNK_BYTES);
        if (!c) return false;
        first_chunk = last_chunk = c;
        w->eval_context = 0;
    }
    if (w->eval_context == 0) {
        free_chunks_before_last();
        position = last_chunk + CHUNK_HEADER_BYTES;
        w->eval_context = chunk_end(last_chunk);
    }
    uint64_t need = (bytes + CHUNK_HEADER_BYTES + 7) & ~uint64_t(7);
    while (position + bytes > w->eval_context) {
        uint64_t size = 2 * uint64_t(chunk_bytes(last_chunk));
        eaddr c = size <= UINT32_MAX ? try_new_chunk(size_t(size)) : 0;
        if (!c && need < size) c = try_new_chunk(size_t(need));
        if (!c) return false;
        use_chunk(c);
    }
    return true;
}

}  // namespace

eaddr scratch_chunks() { return first_chunk; }

eaddr scratch_alloc(uint32_t words) {
    worker* w = engine_worker;
    uint64_t bytes = uint64_t(words) * 4;
    if ((w->eval_context == 0 || position + bytes > w->eval_context) && !make_scratch_room(bytes)) {
        record_memory_error();
        return 0;
    }
    eaddr at = position;
    position += eaddr(bytes);
    return at;
}

void scratch_area_init() {
    scratch_area_free();
    first_chunk = last_chunk = new_chunk(SCRATCH_FIRST_CHUNK_BYTES);
    position = last_chunk + CHUNK_HEADER_BYTES;
    engine_worker->eval_context = 0;
}

void scratch_area_free() {
    eaddr c = first_chunk;
    while (c) {
        eaddr next = chunk_next(c);
        block_free(space_ptr(c), chunk_bytes(c));
        c = next;
    }
    first_chunk = last_chunk = position = 0;
    engine_worker->eval_context = 0;
}

char* scratch_buffer = nullptr;
size_t scratch_capacity = 0;

namespace {
constexpr size_t SCRATCH_INITIAL_BYTES = 512;
}  // namespace

// --- Scratch text buffer ---------------------------------------------------

char* scratch_init() {
    scratch_free();
    scratch_buffer = static_cast<char*>(block_alloc(SCRATCH_INITIAL_BYTES));
    scratch_capacity = SCRATCH_INITIAL_BYTES;
    return scratch_buffer;
}

char* scratch_try_reserve(size_t n) {
    if (!scratch_buffer) scratch_init();
    if (scratch_capacity < n) {
        void* p = block_try_realloc(scratch_buffer, scratch_capacity, n);
        if (!p) return nullptr;
        scratch_buffer = static_cast<char*>(p);
        scratch_capacity = n;
    }
    return scratch_buffer;
}

char* scratch_reserve(size_t n) {
    if (!scratch_buffer) scratch_init();
    if (scratch_capacity < n) {
        scratch_buffer = static_cast<char*>(block_realloc(scratch_buffer, scratch_capacity, n));
        scratch_capacity = n;
    }
    return scratch_buffer;
}

void scratch_free() {
    if (scratch_buffer) block_free(scratch_buffer, scratch_capacity);
    scratch_buffer = nullptr;
    scratch_capacity = 0;
}
