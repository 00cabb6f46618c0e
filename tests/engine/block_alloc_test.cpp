// The block allocator's cells, large blocks and program-space accounting.
// Tests share one process, so every figure is a change, not a total.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/block_alloc.h"
#include "engine/space.h"

namespace {

// Leave at least n cells on the free list so that no refill happens.
void keep_cells(size_t n) {
    if (small_free_cells() >= n) return;
    void* p = block_alloc(1);  // a refill if the list is empty
    block_free(p, 1);
    if (small_free_cells() < n) {
        std::vector<void*> taken;
        while (small_free_cells() > 0) taken.push_back(block_alloc(8));
        void* q = block_alloc(8);  // refill: 681 left
        block_free(q, 8);
        for (void* c : taken) block_free(c, 8);
    }
}

TEST(BlockAlloc, SmallSizesTakeCellsAndLeaveProgramSpace) {
    for (size_t size : {size_t(0), size_t(1), size_t(16), size_t(24)}) {
        keep_cells(2);
        size_t cells = small_free_cells();
        int32_t space = program_space;
        void* p = block_alloc(size);
        EXPECT_EQ(small_free_cells(), cells - 1) << size;
        EXPECT_EQ(program_space, space) << size;
        memset(p, 0x5a, SMALL_CELL_BYTES);
        block_free(p, size);
        EXPECT_EQ(small_free_cells(), cells) << size;
        EXPECT_EQ(block_alloc(size), p) << "a freed cell is the next one handed out";
        block_free(p, size);
    }
}

TEST(BlockAlloc, LargeBlocksCountSizePlusFour) {
    for (size_t size : {size_t(25), size_t(100), size_t(70000)}) {
        int32_t space = program_space;
        size_t cells = small_free_cells();
        void* p = block_alloc(size);
        EXPECT_EQ(program_space, space + int32_t(size + 4)) << size;
        EXPECT_EQ(small_free_cells(), cells);
        block_free(p, size);
        EXPECT_EQ(program_space, space);
    }
}

TEST(BlockAlloc, RefillCutsOneChunkInAddressOrder) {
    std::vector<void*> taken;
    while (small_free_cells() > 0) taken.push_back(block_alloc(24));
    int32_t space = program_space;
    auto* first = static_cast<unsigned char*>(block_alloc(24));
    EXPECT_EQ(program_space, space + 16372);
    EXPECT_EQ(small_free_cells(), 681u);
    auto* second = static_cast<unsigned char*>(block_alloc(24));
    auto* third = static_cast<unsigned char*>(block_alloc(24));
    EXPECT_EQ(second, first + 24);
    EXPECT_EQ(third, first + 48);
    block_free(third, 24);
    block_free(second, 24);
    block_free(first, 24);
    for (void* c : taken) block_free(c, 24);
    EXPECT_EQ(program_space, space + 16372) << "chunks stay with the free list";
}

// block_try_realloc, where the space has room, does what block_realloc
// does, across the cell boundary too.
TEST(BlockAlloc, ReallocAcrossTheCellBoundary) {
    for (auto realloc_fn : {block_realloc, block_try_realloc}) {
        keep_cells(4);
        // large to small: the first bytes survive, the large block is released
        auto* p = static_cast<unsigned char*>(block_alloc(100));
        for (int i = 0; i < 100; i++) p[i] = static_cast<unsigned char>(i + 1);
        int32_t space = program_space;
        auto* q = static_cast<unsigned char*>(realloc_fn(p, 100, 16));
        EXPECT_EQ(program_space, space - 104);
        for (int i = 0; i < 16; i++) EXPECT_EQ(q[i], i + 1);
        // small to small: the same cell
        EXPECT_EQ(realloc_fn(q, 16, 24), q);
        // small to large: the cell goes back, its bytes are copied
        size_t cells = small_free_cells();
        space = program_space;
        auto* r = static_cast<unsigned char*>(realloc_fn(q, 24, 200));
        EXPECT_EQ(small_free_cells(), cells + 1);
        EXPECT_EQ(program_space, space + 204);
        for (int i = 0; i < 16; i++) EXPECT_EQ(r[i], i + 1);
        // large to large: program space follows the difference
        space = program_space;
        auto* s = static_cast<unsigned char*>(realloc_fn(r, 200, 5000));
        EXPECT_EQ(program_space, space + 4800);
        for (int i = 0; i < 16; i++) EXPECT_EQ(s[i], i + 1);
        s = static_cast<unsigned char*>(realloc_fn(s, 5000, 300));
        EXPECT_EQ(program_space, space + 100);
        for (int i = 0; i < 16; i++) EXPECT_EQ(s[i], i + 1);
        block_free(s, 300);
        EXPECT_EQ(program_space, space - 204);
        // no block yet: a new one
        void* t = realloc_fn(nullptr, 0, 40);
        EXPECT_EQ(program_space, space - 204 + 44);
        block_free(t, 40);
    }
}

}  // namespace
