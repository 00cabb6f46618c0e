// Number boxes: where they are made, their words, and reading them back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "engine/boxes.h"
#include "engine/code_cells.h"
#include "engine/gc.h"
#include "engine/stack_areas.h"
#include "engine/block_alloc.h"
#include "engine/scratch_area.h"
#include "engine/space_alloc.h"
#include "engine/records.h"

namespace {

// The header alone gives the length: box_bytes stops short of the trailer, so one more word is
// added. A one-digit integer box comes to (8 + 4) / 4 = 3 words, a float box to 4.
std::vector<uint32_t> box_words(term t) {
    eaddr a = compound_addr(t);
    uint32_t n = (box_bytes(cell_at(a)) + 4) / 4;
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(cell_at(a + 4 * i));
    return out;
}

// Builds the expected words from the bit pattern, with no conversion that could change it. For
// 1.5, whose bits are 0x3ff8000000000000, the words between the two headers are 0 and 0x3ff80000.
std::vector<uint32_t> float_words(double d) {
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    return {FLOAT_HEADER, uint32_t(bits), uint32_t(bits >> 32), FLOAT_HEADER};
}

// A scratch global stack of a few KiB; the worker's heap fields are put back
// afterwards.
class HeapFixture : public ::testing::Test {
protected:
    // Room for 1024 cells. The same figure must go to block_alloc and block_free, since the caller
    // of block_free supplies the size.
    static constexpr size_t HEAP_BYTES = 4096;
    void SetUp() override {
        worker* w = engine_worker;
        saved_start = w->heap_start;
        saved_end = w->heap_end;
        saved_h = w->h;
        saved_limit = w->heap_limit;
        block = block_alloc(HEAP_BYTES);
        // Start and h coincide, so the scratch heap begins empty and the first box made on it
        // lands at its very start.
        w->heap_start = w->h = space_addr(block);
        w->heap_end = w->heap_start + HEAP_BYTES;
        w->heap_limit = w->heap_end - HEAP_MARGIN_BYTES;
        scratch_area_init();
    }
    // The worker gets its own heap fields back before the block is freed, so it is not left
    // pointing into released memory.
    void TearDown() override {
        scratch_area_free();
        worker* w = engine_worker;
        w->heap_start = saved_start;
        w->heap_end = saved_end;
        w->h = saved_h;
        w->heap_limit = saved_limit;
        block_free(block, HEAP_BYTES);
    }
    bool in_scratch(term t) {
        eaddr a = compound_addr(t);
        // A chunk's first cell holds its end address and the second the next chunk, with 0 ending
        // the list. Its contents therefore begin at c + 8.
        for (eaddr c = scratch_chunks(); c; c = cell_at(c + 4))
            if (a >= c + 8 && a < cell_at(c)) return true;
        return false;
    }
    // Lay a box with the given digits (least significant first) in the
    // scratch area.
    term integer_box(std::initializer_list<uint32_t> digits) {
        uint32_t n = uint32_t(digits.size());
        // Two words beyond the digits, for header and trailer.
        eaddr a = scratch_alloc(n + 2);
        // INTEGER_BOX_HEADER is the header for one digit, and each further digit adds 4. Three
        // digits give INTEGER_BOX_HEADER + 8.
        term header = INTEGER_BOX_HEADER - 4 + 4 * n;
        cell_at(a) = header;
        uint32_t i = 1;
        for (uint32_t d : digits) cell_at(a + 4 * i++) = d;
        // The loop leaves i at n + 1, the word just after the last digit.
        cell_at(a + 4 * i) = header;
        return box_term(a);
    }
    void* block = nullptr;
    eaddr saved_start = 0, saved_end = 0, saved_h = 0, saved_limit = 0;
};

using Boxes = HeapFixture;

// The cases sit on both sides of each limit: small integers run from -2^25 to 2^25 - 1, so
// 33554431 stays small while 33554432 needs a box.
TEST_F(Boxes, MakeIntegerBoxesExactlyOutsideTheSmallRange) {
    struct {
        int32_t value;
        bool small;
    } cases[] = {
        {0, true},
        {33554431, true},
        {-33554432, true},
        {33554432, false},
        {-33554433, false},
        {INT32_MAX, false},
        {INT32_MIN, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        engine_worker->eval_context = 0;
        eaddr h = engine_worker->h;
        term t = make_integer(c.value, nullptr);
        EXPECT_EQ(engine_worker->h, h);  // never touches the global stack
        if (c.small) {
            ASSERT_TRUE(is_small(t));
            EXPECT_EQ(small_value(t), c.value);
        } else {
            ASSERT_TRUE(is_struct(t));
            EXPECT_TRUE(in_scratch(t));
            EXPECT_EQ(box_words(t),
                      (std::vector<uint32_t>{INTEGER_BOX_HEADER, uint32_t(c.value), INTEGER_BOX_HEADER}));
            EXPECT_EQ(number_to_int(t), c.value);
            EXPECT_EQ(number_to_double(t), double(c.value));
        }
    }
}

TEST_F(Boxes, FloatBoxesHoldLowWordFirstBetweenEqualHeaderAndTrailer) {
    for (double d : {0.0, -0.0, 1.5, -2.75e-300, 1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(d);
        term t = make_float(d, nullptr);
        EXPECT_TRUE(in_scratch(t));
        EXPECT_EQ(box_words(t), float_words(d));
        double back = number_to_double(t);
        // Bytes are compared because == would accept 0.0 for -0.0 and so miss a lost sign.
        EXPECT_EQ(memcmp(&back, &d, sizeof d), 0);
    }
    // NaN is kept out of the loop above: the sketch of an exact bit match is not asked of it, only
    // that it reads back as some NaN.
    term nan = make_float(std::nan(""), nullptr);
    EXPECT_TRUE(std::isnan(number_to_double(nan)));
}

TEST_F(Boxes, HeapRequestWithRoomPutsTheBoxAtH) {
    // The first number is the words the caller still needs after the box, the last the count of
    // live argument registers, as the next two checks read them back.
    heap_request req = {{10, 0, 2}};
    EXPECT_EQ(request_words(&req), 10);
    EXPECT_EQ(request_live(&req), 2u);
    eaddr h = engine_worker->h;

    // Below -2^25, so it needs a box of 3 words, which moves h by 12 bytes. The float after it
    // takes 4 words, bringing the total to 28.
    term i = make_integer(-40000000, &req);
    EXPECT_EQ(compound_addr(i), h);
    EXPECT_EQ(engine_worker->h, h + 12);
    EXPECT_EQ(number_to_int(i), -40000000);

    term f = make_float(3.25, &req);
    EXPECT_EQ(compound_addr(f), h + 12);
    EXPECT_EQ(engine_worker->h, h + 28);
    EXPECT_EQ(box_words(f), float_words(3.25));

    // 7 fits a small integer, so even with a request nothing is taken from the heap.
    EXPECT_TRUE(is_small(make_integer(7, &req)));
    EXPECT_EQ(engine_worker->h, h + 28);
}

TEST_F(Boxes, HeapRequestThatExactlyFitsMakesNoRoom) {
    // 10 words still needed + 3 for the box: exactly 13 words are left, so
    // no growth is asked for (the heap bounds stay put).
    worker* w = engine_worker;
    // Only h is moved. The skipped cells keep whatever they held, which is harmless here as no
    // growth walks over them.
    w->h = w->heap_end - 13 * 4;
    eaddr start = w->heap_start;
    heap_request req = {{10, 0, 0}};
    term t = make_integer(1 << 30, &req);
    EXPECT_EQ(compound_addr(t), w->heap_end - 13 * 4);
    EXPECT_EQ(w->heap_start, start);
    w->h = w->heap_end - 14 * 4;
    make_float(1.0, &req);  // 10 + 4 words
    EXPECT_EQ(w->heap_start, start);
    // The box used its own 4 of the 14 words, leaving exactly the 10 that the request asked to
    // keep free.
    EXPECT_EQ(w->h, w->heap_end - 10 * 4);
}

TEST_F(Boxes, PushesMakeBoxesAtHWithoutARangeTest) {
    eaddr h = engine_worker->h;
    // 5 would fit a small integer, yet this call boxes it all the same. Callers that want the
    // short form have to use make_integer.
    term i = push_boxed_integer(5);
    EXPECT_EQ(compound_addr(i), h);
    EXPECT_EQ(box_words(i), (std::vector<uint32_t>{INTEGER_BOX_HEADER, 5, INTEGER_BOX_HEADER}));
    term f = push_boxed_float(-0.5);
    EXPECT_EQ(compound_addr(f), h + 12);
    EXPECT_EQ(box_words(f), float_words(-0.5));
    EXPECT_EQ(engine_worker->h, h + 28);
}

TEST_F(Boxes, CopyToHeapTakesHeaderPayloadAndTrailer) {
    term sources[] = {
        make_integer(123456789, nullptr),
        make_float(6.02e23, nullptr),
        integer_box({5, 256, 0x80000000u}),
    };
    // The sources lie in the scratch area and are 3, 4 and 5 words long, so h must move by 12, 16
    // and 20 bytes. The three-digit box shows that the copy goes by the header and not by a fixed
    // size.
    for (term s : sources) {
        eaddr h = engine_worker->h;
        term c = copy_box_to_heap(compound_addr(s));
        EXPECT_EQ(compound_addr(c), h);
        EXPECT_EQ(box_words(c), box_words(s));
        EXPECT_EQ(engine_worker->h, h + 4 * box_words(s).size());
        EXPECT_EQ(number_to_double(c), number_to_double(s));
    }
}

// Digits are in two's complement, so the low one read as an int32 is the value modulo 2^32. For
// floats the fraction goes first: -2147483648.9 lies below INT32_MIN but truncates to it.
TEST_F(Boxes, NumberToIntTruncatesFloatsAndTakesTheLowDigit) {
    struct {
        term box;
        int32_t expected;
    } cases[] = {
        {integer_box({5, 256}), 5},                       // 2^40 + 5
        {integer_box({0xfffffffbu, 0xfffffeffu}), -5},    // -(2^40 + 5)
        {integer_box({0x80000000u, 0}), INT32_MIN},       // 2^31, modulo 2^32
        {make_float(2.9, nullptr), 2},
        {make_float(-2.9, nullptr), -2},
        {make_float(-0.5, nullptr), 0},
        {make_float(2147483647.9, nullptr), INT32_MAX},
        {make_float(-2147483648.9, nullptr), INT32_MIN},
        {make_small(-17), -17},
    };
    for (auto& c : cases) EXPECT_EQ(number_to_int(c.box), c.expected) << std::hex << c.box;
}

// A plain C++ cast of these values would be undefined, so the result has to be chosen by explicit
// tests. 2147483648.0 and -2147483649.0 are the nearest whole numbers outside the range; NaN gives
// 0.
TEST_F(Boxes, NumberToIntSaturatesFloatsOutsideTheInt32Range) {
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double value;
        int32_t expected;
    } cases[] = {
        {2147483648.0, INT32_MAX}, {1e300, INT32_MAX},  {inf, INT32_MAX},
        {-2147483649.0, INT32_MIN}, {-1e300, INT32_MIN}, {-inf, INT32_MIN},
        {std::nan(""), 0},          {-std::nan(""), 0},
    };
    for (auto& c : cases) EXPECT_EQ(number_to_int(make_float(c.value, nullptr)), c.expected) << c.value;
}

// The value is the sum of digit i times 2^(32i), with only the top digit signed. Thus {0,
// 0xffffffff} is -1 * 2^32, and {1, 0x200000} is 2^53 + 1, which a double rounds to 2^53.
TEST_F(Boxes, NumberToDoubleCombinesDigitsWithASignedTopDigit) {
    struct {
        term box;
        double expected;
    } cases[] = {
        {integer_box({0, 1}), 4294967296.0},
        {integer_box({5, 256}), 1099511627781.0},
        {integer_box({0xfffffffbu, 0xfffffeffu}), -1099511627781.0},
        {integer_box({0, 0xffffffffu}), -4294967296.0},
        {integer_box({0xffffffffu, 0x7fffffffu}), 9223372036854775807.0},
        {integer_box({0, 0, 1}), 18446744073709551616.0},
        {integer_box({1, 0, 0x80000000u}), -std::ldexp(1.0, 95)},
        {integer_box({1, 0x200000}), 9007199254740992.0},  // 2^53 + 1 rounds
        {integer_box({0xfffffff9u}), -7.0},
        {make_small(SMALL_MIN), double(SMALL_MIN)},
    };
    for (auto& c : cases) EXPECT_EQ(number_to_double(c.box), c.expected) << std::hex << c.box;
}

// Real areas, emptied as an engine reset would, on a saved copy of the
// worker: a box that finds too little room must first have the heap grown,
// keeping the live argument registers.
class BoxesOnGrowingHeap : public ::testing::Test {
protected:
    worker* w = engine_worker;
    // The whole record is kept, because init_stacks and the resets in SetUp change many fields.
    // The worker's own areas stay allocated meanwhile, with their addresses held here.
    worker saved;
    try_node* bottom = nullptr;
    // Address and size of each block taken by block_after_heap, since space_free needs both.
    std::vector<std::pair<void*, size_t>> blockers;
    bool saved_gc = gc_enabled;

    void SetUp() override {
        memcpy(&saved, w, sizeof saved);
        unsetenv("GLOBALSTKSIZE");
        init_proceed_table();
        w->heap_start = w->local_start = w->block_start = 0;
        init_stacks();
        // The bottom choicepoint holds this node's address, so it must live until TearDown.
        bottom = static_cast<try_node*>(block_alloc(sizeof(try_node)));
        memset(bottom, 0, sizeof *bottom);
        bottom->frame_size = BOTTOM_CHOICE_BYTES;
        w->ref_count = 0;
        w->h = w->heap_start;
        w->e = w->local_start;
        // The first environment is two zero cells, which is why local_top starts 8 bytes above
        // local_start.
        cell_at(w->e) = cell_at(w->e + 4) = 0;
        w->local_top = w->local_start + 8;
        w->cp = return_point(0);
        w->tr = w->trail_start;
        w->b = w->b0 = w->choice_end - BOTTOM_CHOICE_BYTES;
        // Filled from the registers set above, so h, tr, e, cp and local_top must have their
        // starting values by now.
        choicepoint* c = choice_ptr(w->b);
        *c = {space_addr(bottom), w->local_top, w->h, w->tr, w->e, w->cp};
        w->hb = w->h;
        w->hb_local = w->local_top;
        w->undo_index = -6;
        gc_enabled = false;
    }
    // Occupy the memory after the heap so that growing moves it.
    void block_after_heap() {
        // A block lying directly after the heap has its address 8 bytes past heap_end.
        eaddr successor = w->heap_end + 8;
        // Tries sizes from 64 bytes to 32 MiB, doubling, until one lands right behind the heap or
        // space runs out. Each block is recorded before that test, so the last one is freed too.
        for (size_t size = 64; size <= (size_t(32) << 20); size *= 2) {
            void* p = space_alloc(size);
            if (!p) break;
            blockers.push_back({p, size});
            if (space_addr(p) == successor) break;
        }
    }
    // Addresses and sizes are read from the worker now, as the heap may have moved and grown. The
    // saved record must be copied back last, since it overwrites those fields.
    void TearDown() override {
        block_free(space_ptr(w->heap_start), w->heap_end - w->heap_start);
        block_free(space_ptr(w->local_start), w->local_end - w->local_start);
        block_free(space_ptr(w->block_start), w->block_end - w->block_start);
        block_free(bottom, sizeof(try_node));
        for (auto& b : blockers) space_free(b.first, b.second);
        gc_enabled = saved_gc;
        memcpy(w, &saved, sizeof saved);
    }
    // Fill the heap with small integers until `words` words are left.
    void fill_leaving(uint32_t words) {
        // Writes a valid term into every cell it passes, so the used part of the heap holds no
        // stray words when it is moved.
        while ((w->heap_end - w->h) / 4 > words) {
            cell_at(w->h) = make_small(0);
            w->h += 4;
        }
    }
};

// The second case runs on the heap the first one left, so the space behind its new place has to be
// blocked again.
TEST_F(BoxesOnGrowingHeap, ShortRoomGrowsTheHeapAndKeepsLiveRegisters) {
    struct {
        bool is_float;
        uint32_t box_words;
    } cases[] = {{false, 3}, {true, 4}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.is_float);
        block_after_heap();
        // A pointer into the heap, which must be adjusted when the heap moves, beside a small
        // integer that must stay as it is. The box is pushed before filling, as it takes 4 words
        // itself.
        w->x[0] = push_boxed_float(2.5);
        w->x[1] = make_small(9);
        // For the integer, 100 + 3 = 103 words are needed and 102 are left.
        fill_leaving(c.box_words + 99);  // one word short of request + box
        eaddr old_start = w->heap_start;
        uint32_t old_bytes = w->heap_end - w->heap_start;
        uint32_t shifts = heap_shifts;
        heap_request req = {{100, 0, 2}};
        term t = c.is_float ? make_float(-1.25, &req) : make_integer(1 << 30, &req);
        EXPECT_EQ(heap_shifts, shifts + 1);
        EXPECT_GT(w->heap_end - w->heap_start, old_bytes);
        EXPECT_NE(w->heap_start, old_start);
        // The box is the newest thing on the grown heap, ending exactly at h.
        EXPECT_EQ(compound_addr(t), w->h - 4 * c.box_words);
        EXPECT_GE((w->heap_end - w->h) / 4, 100u);
        EXPECT_EQ(number_to_double(t), c.is_float ? -1.25 : double(1 << 30));
        ASSERT_TRUE(is_struct(w->x[0]));
        EXPECT_TRUE(compound_addr(w->x[0]) >= w->heap_start && compound_addr(w->x[0]) < w->h);
        EXPECT_EQ(number_to_double(w->x[0]), 2.5);
        EXPECT_EQ(w->x[1], make_small(9));
        EXPECT_EQ(w->local_top, w->local_start + 8);  // the save frame is gone
    }
}

}  // namespace
