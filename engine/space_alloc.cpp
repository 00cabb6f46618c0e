// The general allocator over the engine space: a two-level segregated-fit
// allocator with boundary tags, so that freed neighbours merge and a growing
// stack block can often be extended in place.
//
// Every block starts with an 8-byte header {size | flags, previous physical
// block}; the payload follows, 8-byte aligned. A free block keeps its list
// links in the first 8 bytes of its payload. The whole arena starts as one
// free block: pages that nothing has touched stay unbacked.
#include "engine/layout.h"
#include "engine/space_alloc.h"

#include <cstring>

namespace {

constexpr uint32_t FREE_BIT = 1;
constexpr uint32_t PREV_FREE_BIT = 2;
constexpr uint32_t HEADER = 8;
constexpr uint32_t MIN_BLOCK = 24;
constexpr unsigned SL_BITS = 3;  // 8 second-level lists per power of two
constexpr unsigned SL_COUNT = 1u << SL_BITS;
constexpr unsigned FL_COUNT = 29;  // sizes below 2^29
constexpr uint32_t DISCARD_THRESHOLD = 64 * 1024;

struct block_header {
    uint32_t size_flags;
    eaddr prev_phys;
    eaddr next_free;  // only while free
    eaddr prev_free;
};

eaddr free_lists[FL_COUNT][SL_COUNT];
uint32_t fl_bitmap;
uint32_t sl_bitmap[FL_COUNT];
bool arena_ready;
size_t bytes_in_use;

inline block_header* hdr(eaddr a) { return space_ptr<block_header>(a); }
inline uint32_t bsize(const block_header* b) { return b->size_flags & ~7u; }
inline eaddr next_phys(eaddr a) { return a + bsize(hdr(a)); }
constexpr eaddr ARENA_END = eaddr(SPACE_SIZE - HEADER);  // a permanent used sentinel

inline unsigned fls(uint32_t v) { return 31 - __builtin_clz(v); }

void mapping(uint32_t size, unsigned& fl, unsigned& sl) {
    if (size < (1u << (SL_BITS + 3))) {
        fl = 0;
        sl = size >> 3 & (SL_COUNT - 1);
        return;
    }
    fl = fls(size);
    sl = (size >> (fl - SL_BITS)) & (SL_COUNT - 1);
    fl -= SL_BITS + 2;
}

void insert_free(eaddr a) {
    block_header* b = hdr(a);
    unsigned fl, sl;
    mapping(bsize(b), fl, sl);
    b->next_free = free_lists[fl][sl];
    b->prev_free = 0;
    if (b->next_free) hdr(b->next_free)->prev_free = a;
    free_lists[fl][sl] = a;
    fl_bitmap |= 1u << fl;
    sl_bitmap[fl] |= 1u << sl;
}

void remove_free(eaddr a) {
    block_header* b = hdr(a);
    unsigned fl, sl;
    mapping(bsize(b), fl, sl);
    if (b->prev_free) hdr(b->prev_free)->next_free = b->next_free;
    else free_lists[fl][sl] = b->next_free;
    if (b->next_free) hdr(b->next_free)->prev_free = b->prev_free;
    if (!free_lists[fl][sl]) {
        sl_bitmap[fl] &= ~(1u << sl);
        if (!sl_bitmap[fl]) fl_bitmap &= ~(1u << fl);
    }
}

// The list of the request's own size class may hold blocks that fit,
// beside ones that do not: walk it. The last resort when no larger class has
// a block.
eaddr find_in_own_class(uint32_t size) {
    unsigned fl, sl;
    mapping(size, fl, sl);
    if (fl >= FL_COUNT) return 0;
    for (eaddr a = free_lists[fl][sl]; a; a = hdr(a)->next_free)
        if (bsize(hdr(a)) >= size) {
            remove_free(a);
            return a;
        }
    return 0;
}

// A free block of at least size bytes, removed from its list; 0 if none.
eaddr find_free(uint32_t exact) {
    // Round the request up to the next list boundary so any block found fits.
    uint32_t size = exact;
    if (size >= (1u << (SL_BITS + 3))) size += (1u << (fls(size) - SL_BITS)) - 1;
    unsigned fl, sl;
    mapping(size, fl, sl);
    if (fl >= FL_COUNT) return find_in_own_class(exact);
    uint32_t sl_map = sl_bitmap[fl] & (~0u << sl);
    if (!sl_map) {
        uint32_t fl_map = fl + 1 < 32 ? fl_bitmap & (~0u << (fl + 1)) : 0;
        if (!fl_map) return find_in_own_class(exact);
        fl = __builtin_ctz(fl_map);
        sl_map = sl_bitmap[fl];
    }
    sl = __builtin_ctz(sl_map);
    eaddr a = free_lists[fl][sl];
    remove_free(a);
    return a;
}

void set_used(eaddr a) {
    hdr(a)->size_flags &= ~FREE_BIT;
    hdr(next_phys(a))->size_flags &= ~PREV_FREE_BIT;
}

// Mark a block free, link it, and tell its successor.
void make_free(eaddr a) {
    hdr(a)->size_flags |= FREE_BIT;
    eaddr n = next_phys(a);
    hdr(n)->size_flags |= PREV_FREE_BIT;
    hdr(n)->prev_phys = a;
    insert_free(a);
}

// Cut the tail of a used block off as a free block when it is large enough.
void split(eaddr a, uint32_t size) {
    block_header* b = hdr(a);
    uint32_t total = bsize(b);
    if (total - size < MIN_BLOCK) return;
    eaddr rest = a + size;
    b->size_flags = size | (b->size_flags & PREV_FREE_BIT);
    hdr(rest)->size_flags = total - size;
    hdr(rest)->prev_phys = a;
    // The successor may itself be free: merge before listing.
    eaddr n = next_phys(rest);
    if (hdr(n)->size_flags & FREE_BIT) {
        remove_free(n);
        hdr(rest)->size_flags += bsize(hdr(n));
    }
    make_free(rest);
}

void init_arena() {
    eaddr a = LAYOUT_ARENA_START;
    hdr(a)->size_flags = (ARENA_END - a) | FREE_BIT;
    hdr(a)->prev_phys = 0;
    hdr(ARENA_END)->size_flags = 0 | PREV_FREE_BIT;  // size 0, used: ends every walk
    hdr(ARENA_END)->prev_phys = a;
    insert_free(a);
    arena_ready = true;
}

inline uint32_t block_size_for(size_t request) {
    size_t s = (request + HEADER + 7) & ~size_t(7);
    return uint32_t(s < MIN_BLOCK ? MIN_BLOCK : s);
}

// Give the pages of a large freed block back to the system. Only the block
// itself: its merged neighbours were discarded when they were freed.
void discard_payload(eaddr a, uint32_t size) {
    if (size >= DISCARD_THRESHOLD) space_discard(a + sizeof(block_header), size - sizeof(block_header));
}

}  // namespace

void* space_alloc(size_t request) {
    if (!space_base && !space_reserve()) return nullptr;
    if (!arena_ready) init_arena();
    if (request >= SPACE_SIZE) return nullptr;
    uint32_t size = block_size_for(request);
    eaddr a = find_free(size);
    if (!a) return nullptr;
    set_used(a);
    split(a, size);
    bytes_in_use += bsize(hdr(a));
    return space_ptr(a + HEADER);
}

namespace {

void free_block(void* p, bool discard) {
    if (!p) return;
    eaddr a = space_addr(p) - HEADER;
    uint32_t size = bsize(hdr(a));
    bytes_in_use -= size;
    if (discard) discard_payload(a, size);
    eaddr n = next_phys(a);
    if (hdr(n)->size_flags & FREE_BIT) {
        remove_free(n);
        hdr(a)->size_flags += bsize(hdr(n));
    }
    if (hdr(a)->size_flags & PREV_FREE_BIT) {
        eaddr prev = hdr(a)->prev_phys;
        remove_free(prev);
        hdr(prev)->size_flags += bsize(hdr(a));
        a = prev;
    }
    make_free(a);
}

}  // namespace

void space_free(void* p, size_t) { free_block(p, true); }

void space_free_resident(void* p, size_t) { free_block(p, false); }

void* space_realloc(void* p, size_t old_size, size_t new_request) {
    if (!p) return space_alloc(new_request);
    eaddr a = space_addr(p) - HEADER;
    uint32_t have = bsize(hdr(a));
    if (new_request >= SPACE_SIZE) return nullptr;
    uint32_t want = block_size_for(new_request);
    if (want <= have) {
        bytes_in_use -= have;
        split(a, want);
        bytes_in_use += bsize(hdr(a));
        return p;
    }
    // Grow in place into a free successor.
    eaddr n = next_phys(a);
    if ((hdr(n)->size_flags & FREE_BIT) && have + bsize(hdr(n)) >= want) {
        remove_free(n);
        bytes_in_use -= have;
        hdr(a)->size_flags += bsize(hdr(n));
        hdr(next_phys(a))->size_flags &= ~PREV_FREE_BIT;
        hdr(next_phys(a))->prev_phys = a;
        split(a, want);
        bytes_in_use += bsize(hdr(a));
        return p;
    }
    void* q = space_alloc(new_request);
    if (!q) return nullptr;
    memcpy(q, p, old_size < new_request ? old_size : new_request);
    space_free(p, old_size);
    return q;
}

size_t space_bytes_in_use() { return bytes_in_use; }
