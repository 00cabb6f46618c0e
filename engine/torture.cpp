// Torture mode: the setting and the poisoning moves of stack blocks.
#include "engine/torture.h"

#include "engine/block_alloc.h"
#include "engine/memory.h"
#include "engine/space_alloc.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TORTURE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORTURE_ASAN 1
#endif
#endif

#ifdef TORTURE_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

uint32_t torture_words = 0;

namespace {

struct quarantined_block {
    void* block;
    size_t bytes;
};
quarantined_block quarantine[TORTURE_AREA_COUNT];

// Program space is left as it was: a move counts as a reallocation in place.
void release(quarantined_block& q) {
    if (!q.block) return;
    UNPOISON(q.block, q.bytes);
    int32_t space_before = program_space;
    block_free(q.block, q.bytes);
    program_space = space_before;
    q.block = nullptr;
    q.bytes = 0;
}

}  // namespace

void read_torture_setting() {
    int32_t n = int_setting("GCTORTURE", 0);
    torture_words = n > 0 ? uint32_t(n) : 0;
}

void* torture_move_block(torture_area area, void* old, size_t old_bytes, size_t new_bytes) {
    // The fresh block is taken while the old one is still held, so the two
    // never overlap; the previous quarantined block is freed only after, so
    // the allocator cannot hand it back as the fresh one either. Near the
    // end of the space the quarantined blocks go first, and when even that leaves
    // no room the block is reallocated as without torture (which may fail
    // as it would).
    void* fresh = space_alloc(new_bytes);
    if (!fresh) {
        torture_release_quarantine();
        fresh = space_alloc(new_bytes);
        if (!fresh) return block_realloc(old, old_bytes, new_bytes);
    }
    memcpy(fresh, old, old_bytes < new_bytes ? old_bytes : new_bytes);
    release(quarantine[area]);
    uint32_t* words = static_cast<uint32_t*>(old);
    for (size_t i = 0; i < old_bytes / 4; i++) words[i] = TORTURE_POISON_WORD;
    POISON(old, old_bytes);
    quarantine[area] = {old, old_bytes};
    return fresh;
}

void torture_release_quarantine() {
    for (quarantined_block& q : quarantine) release(q);
}
