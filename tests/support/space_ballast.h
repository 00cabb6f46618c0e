// Ballast for the tests that run code in a full engine space: it takes the
// space's free blocks and gives them back afterwards; and the error such
// code notes when it gives up.
#ifndef TOLVANE_TESTS_SUPPORT_SPACE_BALLAST_H
#define TOLVANE_TESTS_SUPPORT_SPACE_BALLAST_H

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/block_alloc.h"
#include "engine/events.h"
#include "engine/memory_error.h"

struct space_ballast {
    std::vector<std::pair<void*, size_t>> blocks;

    // Takes every block the space can give, largest first, halving the size
    // from 64 MiB down to `smallest` bytes; with smallest 0 every small cell
    // of the free list too. A hole of `hole` bytes is left free.
    void fill(size_t hole = 0, size_t smallest = 0) {
        void* h = hole ? block_try_alloc(hole) : nullptr;
        for (size_t size = size_t(64) << 20; size > SMALL_CELL_BYTES && size >= smallest; size /= 2)
            while (void* p = block_try_alloc(size)) blocks.push_back({p, size});
        if (!smallest)
            while (void* p = block_try_alloc(SMALL_CELL_BYTES)) blocks.push_back({p, SMALL_CELL_BYTES});
        if (h) block_free(h, hole);
    }
    void release() {
        for (auto& b : blocks) block_free(b.first, b.second);
        blocks.clear();
    }
};

// The noted error (0: none), cleared with the event it queued.
inline int32_t take_given_up_error() {
    int32_t code = given_up_error;
    given_up_error = 0;
    reset_event_ring();
    return code;
}

#endif
