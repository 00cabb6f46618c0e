// Torture mode: the setting and the poisoning moves of stack blocks.
#include "engine/torture.h"

#include "engine/block_alloc.h"
#include "engine/settings.h"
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
    torture_used poisoned;
};
quarantined_block quarantine[TORTURE_AREA_COUNT];

// Program space is left as it was: a move counts as a reallocation in place.
// The pages stay resident: every heap check moves the stacks, and handing
// their pages back each time made the runs many times slower.
void release(quarantined_block& q) {
    if (!q.block) return;
    char* p = static_cast<char*>(q.block);
    UNPOISON(p, q.poisoned.low);
    UNPOISON(p + q.poisoned.high, q.poisoned.top - q.poisoned.high);
    space_free_resident(q.block, q.bytes);
    q = {};
}

// Fills bytes [from, to) of a block with the poison word.
void fill_poison(void* block, size_t from, size_t to) {
    uint32_t* words = static_cast<uint32_t*>(block);
    for (size_t i = from / 4; i < to / 4; i++) words[i] = TORTURE_POISON_WORD;
}

}  // namespace

void read_torture_setting() {
    int32_t n = int_setting("GCTORTURE", 0);
    torture_words = n > 0 ? uint32_t(n) : 0;
}

void* torture_move_block(torture_area area, void* old, size_t old_bytes, size_t new_bytes, torture_used used) {
    // The fresh block is taken while the old one is still held, so the two
    // never overlap; the previous quarantined block is freed only after, so
    // the allocator cannot hand it back as the fresh one either. Near the
    // end of the space the quarantined blocks go first; when even that
    // leaves no room the caller reallocates as without torture.
    void* fresh = space_alloc(new_bytes);
    if (!fresh) {
        torture_release_quarantine();
        fresh = space_alloc(new_bytes);
        if (!fresh) return nullptr;
    }
    size_t kept = old_bytes < new_bytes ? old_bytes : new_bytes;
    if (used.top > old_bytes) used.top = old_bytes;
    if (used.low > kept) used.low = kept;
    if (used.high > used.top) used.high = used.top;
    if (used.high < used.low) used.high = used.low;
    if (used.top < used.high) used.top = used.high;
    char* from = static_cast<char*>(old);
    char* to = static_cast<char*>(fresh);
    memcpy(to, from, used.low);
    size_t copy_top = used.top < kept ? used.top : kept;
    if (used.high < copy_top) memcpy(to + used.high, from + used.high, copy_top - used.high);
    release(quarantine[area]);
    fill_poison(old, 0, used.low);
    fill_poison(old, used.high, used.top);
    POISON(from, used.low);
    POISON(from + used.high, used.top - used.high);
    quarantine[area] = {old, old_bytes, used};
    return fresh;
}

void torture_release_quarantine() {
    for (quarantined_block& q : quarantine) release(q);
}
