// The number scratch area: chunk chain, doubling, and emptying through
// eval_context.
#include <gtest/gtest.h>

#include <vector>

#include "engine/boxes.h"
#include "engine/block_alloc.h"
#include "engine/scratch_area.h"
#include "engine/records.h"

namespace {

// Checks the scratch area by walking its chunk chain and comparing addresses and program_space
// with expected figures. Requests are served from the last chunk, and doubled chunks are appended
// when it is too small. Setting eval_context to 0 marks the area as empty, and the next
// scratch_alloc acts on that mark. The fixture frees the area before and after its tests, so
// growth is measured from an empty chain.
struct chunk_info {
    eaddr start;
    eaddr end;
};

// The word at a chunk's start holds its end address and the word at start + 4 holds the next
// chunk, with 0 ending the chain. The result is a snapshot, so it must be taken again after an
// allocation that may change the chain.
std::vector<chunk_info> chunks() {
    std::vector<chunk_info> out;
    for (eaddr c = scratch_chunks(); c; c = cell_at(c + 4)) out.push_back({c, cell_at(c)});
    return out;
}

class ScratchArea : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_area_free();
        // Read after the free, so chunks left over from earlier use are not counted in it.
        baseline = program_space;
        scratch_area_init();
    }
    void TearDown() override {
        scratch_area_free();
        EXPECT_EQ(program_space, baseline);
    }
    int32_t baseline = 0;
};

TEST_F(ScratchArea, InitMakesOneEmptyChunkOf1020Bytes) {
    auto c = chunks();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].end - c[0].start, SCRATCH_FIRST_CHUNK_BYTES);
    EXPECT_EQ(program_space - baseline, int32_t(SCRATCH_FIRST_CHUNK_BYTES + 4));
    EXPECT_EQ(engine_worker->eval_context, 0u);
}

TEST_F(ScratchArea, AllocationsAreContiguousAndTheFirstChunkHolds1012Bytes) {
    eaddr first = chunks()[0].start;
    eaddr a = scratch_alloc(1);
    // The two header words take 8 bytes, which leaves 1020 - 8 = 1012 bytes, or 253 words.
    EXPECT_EQ(a, first + 8);
    EXPECT_EQ(engine_worker->eval_context, first + SCRATCH_FIRST_CHUNK_BYTES);
    EXPECT_EQ(scratch_alloc(3), a + 4);
    // 253 words in all fill the chunk exactly; the next word needs a new one.
    EXPECT_EQ(scratch_alloc(249), a + 16);
    EXPECT_EQ(chunks().size(), 1u);
    eaddr next = scratch_alloc(1);
    auto c = chunks();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].end - c[1].start, 2 * SCRATCH_FIRST_CHUNK_BYTES);
    EXPECT_EQ(next, c[1].start + 8);
    EXPECT_EQ(engine_worker->eval_context, c[1].end);
}

TEST_F(ScratchArea, LargeRequestAppendsDoublingChunksAndUsesTheLast) {
    int32_t before = program_space;
    // 1000 words need 4000 bytes. A 2040-byte chunk offers only 2032 after its header, so a
    // 4080-byte chunk follows it and serves the request.
    eaddr a = scratch_alloc(1000);
    auto c = chunks();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[1].end - c[1].start, 2040u);
    EXPECT_EQ(c[2].end - c[2].start, 4080u);
    EXPECT_EQ(a, c[2].start + 8);
    EXPECT_EQ(program_space - before, 2044 + 4084);
    // The words are usable end to end.
    for (uint32_t i = 0; i < 1000; i++) cell_at(a + 4 * i) = i;
    for (uint32_t i = 0; i < 1000; i++) ASSERT_EQ(cell_at(a + 4 * i), i);
}

TEST_F(ScratchArea, ResetKeepsOnlyTheLargestChunkAndRestartsAtItsStart) {
    scratch_alloc(1000);
    eaddr largest = chunks()[2].start;
    int32_t before = program_space;
    engine_worker->eval_context = 0;
    EXPECT_EQ(scratch_alloc(1), largest + 8);
    auto c = chunks();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].start, largest);
    // The 1020- and 2040-byte chunks are given back, each with the 4 extra bytes it was charged.
    EXPECT_EQ(program_space, before - 1024 - 2044);
    // Reset again: no chunk is freed or made, the position goes back.
    scratch_alloc(10);
    engine_worker->eval_context = 0;
    EXPECT_EQ(scratch_alloc(2), largest + 8);
    EXPECT_EQ(program_space, before - 1024 - 2044);
}

TEST_F(ScratchArea, ResetWithARequestBeyondTheLargestChunkGrowsFromIt) {
    scratch_alloc(300);  // 1020 then 2040
    engine_worker->eval_context = 0;
    // 600 words need 2400 bytes against 2032 usable. The reset has dropped the 1020-byte chunk, so
    // doubling starts from 2040.
    eaddr a = scratch_alloc(600);  // needs more than the 2040-byte chunk
    auto c = chunks();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].end - c[0].start, 2040u);
    EXPECT_EQ(c[1].end - c[1].start, 4080u);
    EXPECT_EQ(a, c[1].start + 8);
}

TEST(ScratchAreaLifecycle, AllocationWithoutInitMakesTheFirstChunkAndFreeRestoresSpace) {
    scratch_area_free();
    int32_t baseline = program_space;
    EXPECT_EQ(scratch_chunks(), 0u);
    eaddr a = scratch_alloc(2);
    ASSERT_NE(scratch_chunks(), 0u);
    EXPECT_EQ(a, scratch_chunks() + 8);
    scratch_area_init();  // a second init does not leak the old chain
    EXPECT_EQ(program_space - baseline, int32_t(SCRATCH_FIRST_CHUNK_BYTES + 4));
    scratch_area_free();
    EXPECT_EQ(program_space, baseline);
    EXPECT_EQ(scratch_chunks(), 0u);
    EXPECT_EQ(engine_worker->eval_context, 0u);
}

}  // namespace
