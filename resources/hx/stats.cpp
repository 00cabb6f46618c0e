// The statistics entries and the two counts that let Prolog inspect the
// shape of the index and of the free space.
#include "hx.h"

namespace {

// Answers queries about the index from an open handle. The two counting functions each walk one
// chain, a directory slot's buckets or a size's free areas, and hand back through *next the slot
// or size to ask about next, -1 when there is none. A closed handle counts as 0, not as an error.
const char* const statistic_names[] = {"",         "alloc.c",        "push.c",         "alloc.p", "use.c%",
                                       "use.p%",   "vmem.MB",        "vmem.use%",      "vmem.reused.MB",
                                       "vmem.unused.MB", "hit%",     "dir.split",      "dir.entries"};
constexpr unsigned statistic_count = sizeof statistic_names / sizeof statistic_names[0];

}  // namespace

// Entry 0 gives the number of entries there were once; the counters behind
// entries 1 to 11 are not kept.
double hx_get_statistic(hx_handle* h, unsigned index, const char** name) {
    *name = "";
    if (index >= statistic_count) return -99999.0;
    *name = statistic_names[index];
    if (index == 0) return 15.0;
    if (index == 12) {
        uint32_t depth;
        if (hx_handle_is_open(h) && h->info.directory && read_word(h, h->info.directory, &depth)) return double(depth);
        return 0.0;
    }
    return 0.0;
}

int hx_count_c_buckets(hx_handle* h, int slot, int* next) {
    *next = -1;
    hx_directory d;
    if (!hx_handle_is_open(h) || !read_directory(h, &d) || slot < 0 || uint32_t(slot) >= d.num_entries) return 0;
    uint32_t p;
    if (!directory_slot(h, d, uint32_t(slot), &p)) return 0;
    int count = 0;
    // The limit ends the walk even when damaged links form a loop.
    for (uint32_t limit = chain_limit(h, C_BUCKET_BYTES); p && limit; limit--, count++) {
        hx_c_bucket c;
        // *next is still -1 here, so an unreadable bucket also ends the caller's enumeration.
        if (!read_c_bucket(h, p, &c)) return count;
        p = c.next;
    }
    *next = uint32_t(slot) + 1 < d.num_entries ? slot + 1 : -1;
    return count;
}

int hx_count_free_areas(hx_handle* h, int size, int* next) {
    *next = -1;
    if (!hx_handle_is_open(h) || size < 0 || size >= int(HX_PAGESIZE + ALLOC_QUANTUM) || size % ALLOC_QUANTUM) return 0;
    // Size 0 has no stack, as its index below would be -1; it only starts the enumeration.
    if (size == 0) {
        *next = ALLOC_QUANTUM;
        return 0;
    }
    int count = 0;
    uint32_t p = h->info.free_stacks[size / ALLOC_QUANTUM - 1];
    // Each area's first word links to the next. A failed read leaves that area uncounted, yet
    // *next still moves on.
    for (uint32_t limit = chain_limit(h, ALLOC_QUANTUM); p && limit; limit--, count++)
        if (!read_word(h, p, &p)) break;
    *next = size < int(HX_PAGESIZE) ? size + int(ALLOC_QUANTUM) : -1;
    return count;
}
