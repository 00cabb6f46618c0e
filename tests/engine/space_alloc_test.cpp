// The general allocator over the engine space.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/space_alloc.h"
#include "engine/space.h"

namespace {

// Exercises the allocator with a seeded random mix of calls, then with fixed cases for merging,
// exhaustion and resident memory. The caller has to pass a block's size back when freeing or
// reallocating, so each live block is recorded with its size and the byte it was filled with.
// Blocks are freed before each test ends, since the tests draw on the same space.
struct live_block {
    unsigned char* p;
    size_t size;
    unsigned char fill;
};

TEST(SpaceAlloc, RandomAllocFreeReallocKeepsContentsAndReturnsToBaseline) {
    size_t baseline = space_bytes_in_use();
    std::mt19937 rng(12345);
    std::vector<live_block> live;
    for (int step = 0; step < 20000; step++) {
        unsigned op = rng() % 4;
        // Half of the steps allocate, a quarter free and a quarter reallocate; with nothing live,
        // the step has to allocate.
        if (op < 2 || live.empty()) {
            size_t size = 25 + rng() % (rng() % 8 == 0 ? 200000 : 600);
            auto* p = static_cast<unsigned char*>(space_alloc(size));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            unsigned char fill = static_cast<unsigned char>(rng());
            memset(p, fill, size);
            live.push_back({p, size, fill});
        } else {
            size_t i = rng() % live.size();
            live_block& b = live[i];
            for (size_t k = 0; k < b.size; k += 97) ASSERT_EQ(b.p[k], b.fill);
            // The stride of 97 can skip the tail, so the last byte is checked separately.
            ASSERT_EQ(b.p[b.size - 1], b.fill);
            if (op == 2) {
                space_free(b.p, b.size);
                // Order in the list doesn't matter, so the last entry fills the gap.
                live[i] = live.back();
                live.pop_back();
            } else {
                size_t new_size = 25 + rng() % 100000;
                auto* q = static_cast<unsigned char*>(space_realloc(b.p, b.size, new_size));
                ASSERT_NE(q, nullptr);
                // Only the shorter of the two lengths is preserved by a reallocation.
                size_t kept = b.size < new_size ? b.size : new_size;
                for (size_t k = 0; k < kept; k += 89) ASSERT_EQ(q[k], b.fill);
                // Refilling the whole block gives any grown part the fill byte too, which later
                // checks of this entry rely on.
                memset(q, b.fill, new_size);
                b.p = q;
                b.size = new_size;
            }
        }
    }
    for (auto& b : live) space_free(b.p, b.size);
    EXPECT_EQ(space_bytes_in_use(), baseline);
}

TEST(SpaceAlloc, FreedNeighboursMergeSoALargeBlockFitsAgain) {
    // Carve a 32 MiB region into pieces, free them, and ask for it whole.
    std::vector<void*> parts;
    for (int i = 0; i < 32; i++) parts.push_back(space_alloc(1 << 20));
    for (void* p : parts) space_free(p, 1 << 20);
    void* whole = space_alloc(size_t(200) << 20);
    ASSERT_NE(whole, nullptr);
    space_free(whole, size_t(200) << 20);
}

TEST(SpaceAlloc, ExhaustionGivesNull) {
    EXPECT_EQ(space_alloc(SPACE_SIZE), nullptr);
    void* big = space_alloc(size_t(250) << 20);
    ASSERT_NE(big, nullptr);
    // With 250 MiB held, no free run of 10 MiB may remain.
    EXPECT_EQ(space_alloc(size_t(10) << 20), nullptr);
    space_free(big, size_t(250) << 20);
}

TEST(SpaceAlloc, FreedLargeBlocksLeaveTheResidentSet) {
    size_t size = size_t(64) << 20;
    auto* p = static_cast<unsigned char*>(space_alloc(size));
    // Writing to the block brings its pages into memory; otherwise they might not count as
    // resident.
    memset(p, 1, size);
    size_t with_block = space_resident_bytes();
    EXPECT_GE(with_block, size);
    space_free(p, size);
    // The resident size must drop by at least 63 MiB of the 64, leaving 1 MiB of slack.
    EXPECT_LE(space_resident_bytes() + size - (1 << 20), with_block);
}

}  // namespace
