// The stack areas: creation from the settings, the three growth operations
// with their relocation, the room request of C code and the usage built-ins.
#include <gtest/gtest.h>
#include "builtins/statistics_builtins.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/code_cells.h"
#include "engine/gc.h"
#include "engine/hooks.h"
#include "engine/run_clocks.h"
#include "engine/settings.h"
#include "engine/stack_areas.h"
#include "engine/block_alloc.h"
#include "engine/scratch_area.h"
#include "engine/space_alloc.h"
#include "engine/stacks.h"
#include "engine/records.h"
#include "engine/terms.h"

namespace {

// Exercises creation, growth and relocation of the engine's memory areas: the heap, the local
// stack, and one block in which the trail grows up from the start and choicepoints grow down from
// the end. The fixture builds these areas on the global worker; tests place terms, frames,
// choicepoints and trail entries in them by hand, call a growth routine and compare. Sizes come
// from environment settings, so a test sets those before it calls make_areas again. Where a move
// matters, block_after first takes the neighbouring memory, and relocated addresses must then
// equal the old ones plus one distance d.
const char* const SIZE_SETTINGS[] = {"GLOBALSTKSIZE", "LOCALSTKSIZE", "CHOICESTKSIZE", "TRAILSTKSIZE"};

term f2 = functor_word(atom_const(A_ERROR), 2);
term f1 = functor_word(atom_const(A_USER), 1);
term mutable2 = functor_word(atom_const(A_MUTABLE), 2);

// A fresh set of areas emptied as an engine reset would, on a saved copy of
// the worker that is put back afterwards.
class Areas : public ::testing::Test {
protected:
    worker* w = engine_worker;
    worker saved;
    std::vector<std::pair<void*, size_t>> blockers;
    // Also tells make_areas whether to allocate: bottom_node and refs are allocated and freed
    // together, and free_areas sets this one to null.
    try_node* bottom_node = nullptr;
    term* refs = nullptr;
    eaddr query_code = 0;

    void SetUp() override {
        memcpy(&saved, w, sizeof saved);
        for (const char* name : SIZE_SETTINGS) unsetenv(name);
        init_memory_clocks();
        init_proceed_table();
        make_areas();
    }

    void TearDown() override {
        // The areas are found through the worker's own start and end fields, so they must be freed
        // before the saved copy overwrites those.
        free_areas();
        for (auto& b : blockers) space_free(b.first, b.second);
        for (const char* name : SIZE_SETTINGS) unsetenv(name);
        gc_enabled = true;
        gc_margin_kb = 500;
        gc_explicit_request = false;
        memcpy(w, &saved, sizeof saved);
    }

    void make_areas() {
        // Zeroed so that init_stacks cannot see the addresses of areas already freed or of those
        // in the saved copy.
        w->heap_start = w->local_start = w->block_start = 0;
        init_stacks();
        if (!bottom_node) {
            bottom_node = static_cast<try_node*>(block_alloc(sizeof(try_node)));
            memset(bottom_node, 0, sizeof *bottom_node);
            // Code that walks the choicepoints takes a frame's size from the node its alternative
            // names, so the bottom one needs a node with a true size too.
            bottom_node->frame_size = BOTTOM_CHOICE_BYTES;
            refs = static_cast<term*>(block_alloc(64 * 4));
        }
        w->ref_array = space_addr(refs);
        w->ref_capacity = 64;
        w->ref_count = 0;
        reset();
    }

    void free_areas() {
        block_free(space_ptr(w->heap_start), w->heap_end - w->heap_start);
        block_free(space_ptr(w->local_start), w->local_end - w->local_start);
        block_free(space_ptr(w->block_start), w->block_end - w->block_start);
        block_free(bottom_node, sizeof(try_node));
        block_free(refs, 64 * 4);
        bottom_node = nullptr;
    }

    // Lays down the starting state: an empty heap, a bottom environment of two zero words, a trail
    // holding one zero sentinel, and a bottom choicepoint. The order matters, since the
    // choicepoint copies the tops set above it.
    void reset() {
        w->h = w->heap_start;
        cell_at(w->local_start) = 0;
        cell_at(w->local_start + 4) = 0;
        w->e = w->local_start;
        w->local_top = w->local_start + 8;
        w->cp = return_point(0);
        cell_at(w->trail_start) = 0;
        w->tr = w->trail_start + 4;
        eaddr b = w->choice_end - BOTTOM_CHOICE_BYTES;
        choicepoint* c = choice_ptr(b);
        c->alternative = space_addr(bottom_node);
        c->local_top = w->local_top;
        c->h = w->h;
        // The two low bits are free in a word-aligned address and serve as marks. With them set
        // here, find_marked_choicepoint has a place to stop when no newer choicepoint is marked.
        c->tr = w->tr | 3;
        c->e = w->e;
        c->cp = w->cp;
        for (int i = 0; i < 3; i++) choice_regs(c)[i] = ATOM_NIL;
        w->b = w->b0 = b;
        w->hb = w->h;
        w->hb_local = w->local_top;
        // The index counts words from b: -6 is 24 bytes below it and means an undo stack without
        // entries; each entry lowers it by one.
        w->undo_index = -6;
        w->gc_choicepoint = 0;
    }

    // Occupy the memory right after an area's block, so that its next growth
    // cannot extend it in place.
    void block_after(eaddr start, uint32_t bytes) {
        // A block is taken to occupy its size plus 8 bytes, rounded up to a multiple of 8: 20000
        // bytes end at start + 20008, and 20 bytes at start + 32.
        eaddr successor = start + ((bytes + 8 + 7) & ~7u);
        // Doubling sizes from 64 bytes to 32 MiB are tried until one allocation starts right at
        // the successor; those that landed elsewhere are kept until TearDown. If none fits, the
        // helper returns silently, which is why its callers assert afterwards that the block
        // moved.
        for (size_t size = 64; size <= (size_t(32) << 20); size *= 2) {
            void* p = space_alloc(size);
            if (!p) return;
            blockers.push_back({p, size});
            if (space_addr(p) == successor) return;
        }
    }

    // --- terms built by hand at the heap top ---
    eaddr push(term t) {
        eaddr a = w->h;
        cell_at(a) = t;
        w->h += 4;
        return a;
    }
    term fresh_var() {
        eaddr a = w->h;
        push(global_ref(a));
        return global_ref(a);
    }
    term structure(term f, std::initializer_list<term> args) {
        eaddr a = push(f);
        for (term t : args) push(t);
        return make_struct(a);
    }
    term cons(term head, term tail) {
        eaddr a = push(head);
        push(tail);
        return make_list(a);
    }
    // A float box whose payload words look like pointers into the heap.
    term pointer_like_float() {
        // The same header closes the box. The two words between look like a reference and a
        // structure pointer, so a relocation that failed to step over boxes would add the distance
        // to them and change the number.
        eaddr a = push(FLOAT_HEADER);
        push(global_ref(w->heap_start + 8));
        push(make_struct(w->heap_start));
        push(FLOAT_HEADER);
        return make_struct(a);
    }

    // The term as text with variables named by first occurrence, so two
    // copies at different addresses read the same.
    std::string show(term t) {
        std::vector<term> vars;
        std::string out;
        show(t, vars, out);
        return out;
    }
    // There is no cycle check. One variable used twice in a binary structure gives f<n>(_0,_0,)
    // while two distinct ones give f<n>(_0,_1,), so lost sharing shows up as a different text.
    void show(term t, std::vector<term>& vars, std::string& out) {
        t = deref(t);
        if (is_ref(t)) {
            size_t i = 0;
            while (i < vars.size() && vars[i] != t) i++;
            if (i == vars.size()) vars.push_back(t);
            out += "_" + std::to_string(i);
        } else if (is_small(t)) {
            out += std::to_string(small_value(t));
        } else if (is_atomic_word(t)) {
            out += "a" + std::to_string(atom_index(t));
        } else if (is_list(t)) {
            out += "[";
            show(list_head(t), vars, out);
            out += "|";
            show(list_tail(t), vars, out);
            out += "]";
        } else if (is_struct(t) && is_box_header(struct_functor(t))) {
            // Boxes carry the structure tag too, so they are tested for before plain structures,
            // where the header would be read as a functor. The words are printed raw: an altered
            // payload changes the text.
            eaddr a = compound_addr(t);
            out += "box(";
            for (uint32_t k = 0; k <= box_bytes(cell_at(a)); k += 4) out += std::to_string(cell_at(a + k)) + ",";
            out += ")";
        } else if (is_struct(t)) {
            term f = struct_functor(t);
            out += "f" + std::to_string(atom_index(f)) + "(";
            for (unsigned i = 1; i <= functor_arity(f); i++) {
                show(struct_arg(t, i), vars, out);
                out += ",";
            }
            out += ")";
        } else {
            out += "?";
        }
    }

    // error(X, [1, Float | Y], user(X)) with Y bound to [X].
    term sample_term() {
        term x = fresh_var(), y = fresh_var();
        term fl = pointer_like_float();
        term lst = cons(make_small(1), cons(fl, y));
        term s = structure(f2, {x, lst});
        term whole = structure(f2, {s, structure(f1, {x})});
        // Bound last, to a list higher on the heap than the variable's own cell, so the term also
        // holds a reference pointing upwards.
        cell_at(ref_addr(y)) = cons(x, ATOM_NIL);
        return whole;
    }

    // Choicepoints grow downwards: two registers need 24 + 8 = 32 bytes below the current b. Each
    // frame gets its own node, handed back through the last parameter, because the frame size is
    // found there; the caller frees it after the last walk over the frame.
    eaddr push_choicepoint(unsigned nregs, const term* regs, try_node*& node) {
        node = static_cast<try_node*>(block_alloc(sizeof(try_node)));
        memset(node, 0, sizeof *node);
        node->frame_size = int16_t(24 + 4 * nregs);
        eaddr c = w->b - node->frame_size;
        choicepoint* cp = choice_ptr(c);
        cp->alternative = space_addr(node);
        cp->local_top = w->local_top;
        cp->h = w->h;
        cp->tr = w->tr;
        cp->e = w->e;
        cp->cp = w->cp;
        for (unsigned i = 0; i < nregs; i++) choice_regs(cp)[i] = regs[i];
        w->b = c;
        w->hb = w->h;
        w->hb_local = w->local_top;
        return c;
    }

    // An environment at local_top holding the given slots.
    eaddr push_environment(std::initializer_list<term> slots) {
        eaddr f = w->local_top;
        cell_at(f) = w->e;
        cell_at(f + 4) = return_point(unsigned(slots.size()));
        eaddr p = f + 8;
        for (term t : slots) {
            cell_at(p) = t;
            p += 4;
        }
        w->e = f;
        w->local_top = p;
        return f;
    }
};

TEST_F(Areas, DefaultSizesAndGlobalStackSizeSetting) {
    EXPECT_EQ(w->heap_end - w->heap_start, 4u * STACK_DEFAULT_WORDS);
    EXPECT_EQ(w->local_limit, w->local_end - 2112);
    EXPECT_EQ(w->block_end - w->block_start, 8u * STACK_DEFAULT_WORDS);
    // choice_end_tagged keeps a fixed distance from choice_end and has to be set again whenever
    // that end changes.
    EXPECT_EQ(w->choice_end_tagged, w->choice_end - 0x78000000u);

    setenv("GLOBALSTKSIZE", "10000", 1);
    free_areas();
    make_areas();
    // The setting counts words: 10000 words are 40000 bytes, and 40000 less the 4608-byte margin
    // gives the limit of 35392.
    EXPECT_EQ(w->heap_end - w->heap_start, 40000u);
    EXPECT_EQ(w->heap_limit - w->heap_start, 35392u);
    EXPECT_EQ(w->heap_limit_active, w->heap_limit);
    EXPECT_EQ(w->heap_limit_restore, w->heap_limit);
}

TEST_F(Areas, ApplyStackSizesResizesGrownAreasAndKeepsProgramSpace) {
    gc_enabled = false;
    heap_overflow(100);
    ASSERT_EQ(w->heap_end - w->heap_start, 8u * STACK_DEFAULT_WORDS);
    setenv("LOCALSTKSIZE", "5000", 1);
    scratch_init();
    scratch_area_free();
    // Read after the growth and the scratch calls, so their allocations do not enter the
    // comparison. The expected value is 516 below this reading.
    int32_t before = program_space - int32_t(512 + 4);
    apply_stack_sizes();
    EXPECT_EQ(program_space, before) << "the resizing leaves program space alone";
    EXPECT_EQ(w->heap_end - w->heap_start, 4u * STACK_DEFAULT_WORDS);
    EXPECT_EQ(w->heap_limit, w->heap_end - 4608);
    EXPECT_EQ(w->local_end - w->local_start, 20000u);
    EXPECT_EQ(w->local_limit, w->local_end - 2112);
    EXPECT_EQ(scratch_buffer, nullptr);
    reset();
    // as the engine reset that follows would
    scratch_init();
    scratch_area_init();
}

// The same term hangs from a term reference, an environment slot, a choicepoint register and the
// trail. Only the heap block moves, so c, env and w->tr keep their values while the heap addresses
// stored there shift by d.
TEST_F(Areas, HeapGrowthThatMovesTheBlockKeepsEveryRoot) {
    term t = sample_term();
    std::string before = show(t);
    // term reference
    refs[0] = t;
    w->ref_count = 1;
    // environment slot
    eaddr env = push_environment({t, make_small(7)});
    // choicepoint register
    term regs[2] = {t, ATOM_NIL};
    try_node* node;
    eaddr c = push_choicepoint(2, regs, node);
    eaddr saved_h = choice_ptr(c)->h;
    // $mutable value entry on the trail: structure word, old value, old stamp
    term m = structure(mutable2, {make_small(0), make_small(1)});
    cell_at(w->tr) = m;
    cell_at(w->tr + 4) = t;
    cell_at(w->tr + 8) = make_small(3);
    w->tr += 12;
    // The way down: argument 1 of t is the inner structure, its argument 2 the list, whose tail
    // starts with the float box.
    eaddr box = compound_addr(list_head(list_tail(struct_arg(struct_arg(t, 1), 2))));
    uint32_t payload[2] = {cell_at(box + 4), cell_at(box + 8)};

    gc_enabled = false;
    eaddr old_start = w->heap_start, old_h = w->h;
    uint32_t shifts = heap_shifts;
    block_after(w->heap_start, w->heap_end - w->heap_start);
    heap_overflow(10);
    ASSERT_NE(w->heap_start, old_start) << "the heap block did not move";
    // Signed, so a block that moved down gives a negative distance; adding it to a 32-bit address
    // wraps to the right result.
    int32_t d = int32_t(w->heap_start - old_start);

    EXPECT_EQ(heap_shifts, shifts + 1);
    EXPECT_EQ(w->heap_end - w->heap_start, 8u * STACK_DEFAULT_WORDS);
    EXPECT_EQ(w->heap_limit, w->heap_end - 4608);
    EXPECT_EQ(w->h, old_h + d);
    EXPECT_EQ(show(refs[0]), before);
    EXPECT_EQ(show(cell_at(env + 8)), before);
    EXPECT_EQ(cell_at(env + 12), make_small(7));
    EXPECT_EQ(cell_at(env + 4), return_point(2));
    EXPECT_EQ(show(choice_regs(choice_ptr(c))[0]), before);
    EXPECT_EQ(choice_ptr(c)->h, saved_h + d);
    EXPECT_EQ(w->hb, saved_h + d);
    EXPECT_EQ(choice_ptr(w->choice_end - BOTTOM_CHOICE_BYTES)->h, w->heap_start);
    EXPECT_EQ(cell_at(w->tr - 12), m + d);
    EXPECT_EQ(show(cell_at(w->tr - 8)), before);
    EXPECT_EQ(cell_at(w->tr - 4), make_small(3));
    EXPECT_EQ(cell_at(w->trail_start), 0u) << "the trail's sentinel is no pointer";
    eaddr moved_box = compound_addr(list_head(list_tail(struct_arg(struct_arg(refs[0], 1), 2))));
    EXPECT_EQ(moved_box, box + d);
    EXPECT_EQ(cell_at(moved_box + 4), payload[0]);
    EXPECT_EQ(cell_at(moved_box + 8), payload[1]);
    block_free(node, sizeof(try_node));
}

TEST_F(Areas, HeapGrowthSizes) {
    struct {
        uint32_t request, used;
        uint32_t expect_words;  // new size
    } cases[] = {
        {10, 0, 2 * STACK_DEFAULT_WORDS},
        {3000, 8000, 2 * STACK_DEFAULT_WORDS},
        {5000, 8000, STACK_DEFAULT_WORDS + 10000 - (STACK_DEFAULT_WORDS - 2000)},
        {20000, 0, STACK_DEFAULT_WORDS + 40000 - STACK_DEFAULT_WORDS},
    };
    gc_enabled = false;
    // Doubling is the normal step. Where that is not enough, the new size is the used words plus
    // twice the request: 8000 bytes, or 2000 words, used and 5000 requested give 2000 + 10000 =
    // 12000 words. The default size cancels out of the table's expression.
    for (auto& k : cases) {
        free_areas();
        make_areas();
        w->h = w->heap_start + k.used;
        heap_overflow(k.request);
        EXPECT_EQ(w->heap_end - w->heap_start, 4 * k.expect_words) << k.request;
        EXPECT_LE(w->h + 8 * k.request, w->heap_end);
    }
}

// The heap filled up to used_kb: the first live_kb held by a list that a
// term reference keeps, the rest garbage.
void fill_heap(worker* w, term* refs, uint32_t used_kb, uint32_t live_kb) {
    // Nothing here checks that used_kb fits in the heap. One KiB of live data is 128 list cells of
    // 8 bytes.
    eaddr end = w->heap_start + used_kb * 1024, live_end = w->heap_start + live_kb * 1024;
    term list = ATOM_NIL;
    for (eaddr p = w->heap_start; p + 8 <= live_end; p += 8) {
        cell_at(p) = make_small(1);
        cell_at(p + 4) = list;
        // Each cell's tail is the cell below it, so the single reference to the last one keeps the
        // whole live part reachable.
        list = make_list(p);
    }
    for (eaddr p = live_end; p < end; p += 4) cell_at(p) = make_small(0);
    w->h = end;
    refs[0] = list;
    w->ref_count = 1;
}

TEST_F(Areas, CollectOrGrowByMargin) {
    struct {
        const char* what;
        bool gc_on;
        uint32_t used_kb;
        uint32_t live_kb;
        bool explicit_request;
        int collections;
        bool grows;
    } cases[] = {
        {"gc off: grow without collecting", false, 600, 600, false, 0, true},
        {"below the margin: grow", true, 400, 400, false, 0, true},
        {"above the margin, nothing freed: collect then grow", true, 600, 600, false, 1, true},
        {"above the margin, enough freed: collect only", true, 600, 50, false, 1, false},
        {"explicit with room: collect only", true, 100, 100, true, 1, false},
        {"explicit without room: collect and grow", true, 799, 799, true, 1, true},
    };
    setenv("GLOBALSTKSIZE", "204800", 1);  // 800 KiB
    // With a margin of 500 KiB, 600 used qualifies for a collection and 400 does not. Freeing 550
    // of 600 avoids growth; freeing nothing does not. An explicit request collects below the
    // margin too: at 100 KiB without growing, while 799 KiB lies past the limit of 795.5 KiB, so
    // the heap has to grow as well.
    for (auto& k : cases) {
        free_areas();
        make_areas();
        gc_enabled = k.gc_on;
        fill_heap(w, refs, k.used_kb, k.live_kb);
        uint32_t collections = gc_stats.collections;
        uint32_t size = w->heap_end - w->heap_start;
        uint32_t shifts = heap_shifts;
        if (k.explicit_request) bip_garbage_collect(w);
        else heap_overflow(1000);
        EXPECT_EQ(gc_stats.collections - collections, uint32_t(k.collections)) << k.what;
        EXPECT_EQ(w->heap_end - w->heap_start != size, k.grows) << k.what;
        EXPECT_EQ(heap_shifts - shifts, k.grows ? 1u : 0u) << k.what;
        EXPECT_FALSE(gc_explicit_request);
        // The rows that grow without collecting have equal used and live sizes, so one formula
        // covers the heap top in each case.
        EXPECT_EQ(w->h - w->heap_start, k.live_kb * 1024 / 8 * 8) << k.what;
    }
}

TEST_F(Areas, MostlyLiveHeapGrowsAndSkipsOneCollection) {
    setenv("GLOBALSTKSIZE", "1048576", 1);  // 4 MiB
    free_areas();
    make_areas();
    // Enough is freed for the margin, but three quarters stay live.
    fill_heap(w, refs, 4000, 3000);
    uint32_t collections = gc_stats.collections;
    uint32_t size = w->heap_end - w->heap_start;
    // 1000 of 4000 KiB are freed, more than the 500 KiB margin, but 3000 of the heap's 4096 KiB
    // remain live, so it still doubles after collecting.
    heap_overflow(1000);
    EXPECT_EQ(gc_stats.collections, collections + 1);
    EXPECT_EQ(w->heap_end - w->heap_start, 2 * size);
    // The grown heap fills: it grows again without a collection...
    fill_heap(w, refs, 8000, 3000);
    heap_overflow(1000);
    EXPECT_EQ(gc_stats.collections, collections + 1);
    EXPECT_EQ(w->heap_end - w->heap_start, 4 * size);
    EXPECT_EQ(w->h - w->heap_start, 8000u * 1024);
    // ...once: the next overflow collects, and a heap mostly free stays.
    fill_heap(w, refs, 16000, 1000);
    heap_overflow(1000);
    EXPECT_EQ(gc_stats.collections, collections + 2);
    EXPECT_EQ(w->heap_end - w->heap_start, 4 * size);
    EXPECT_EQ(w->h - w->heap_start, 1000u * 1024);
}

// A local reserve spent where no unwinding could hold it again (the catcher
// deep in the stack) is held again by the next heap overflow once the
// stack has room.
TEST_F(Areas, HeapOverflowHoldsASpentLocalReserveAgain) {
    setenv("LOCALSTKSIZE", "1000000", 1);
    free_areas();
    make_areas();
    ASSERT_EQ(stack_reserves.local, STACK_RESERVE_BYTES);
    // Giving the reserve to the stack moves the end and the limit up by its size; this sets up by
    // hand the state after the reserve was spent.
    w->local_end += STACK_RESERVE_BYTES;
    w->local_limit = w->local_end - LOCAL_MARGIN_BYTES;
    stack_reserves.local = 0;
    eaddr end = w->local_end;
    gc_enabled = false;
    heap_overflow(10);
    EXPECT_EQ(stack_reserves.local, STACK_RESERVE_BYTES);
    EXPECT_EQ(w->local_end, end - STACK_RESERVE_BYTES);
    EXPECT_EQ(w->local_limit, w->local_end - LOCAL_MARGIN_BYTES);
}

// A collection gives back the pages of a local stack and a trail/choicepoint
// gap grown far beyond their use (a recursion that returned), and the areas
// keep their sizes and work on.
TEST_F(Areas, CollectionDiscardsTheFreeTailsOfLargeStacks) {
    setenv("LOCALSTKSIZE", "8000000", 1);
    setenv("TRAILSTKSIZE", "4000000", 1);
    free_areas();
    make_areas();
    uint32_t local_size = w->local_end - w->local_start;
    // Writing makes the pages resident: about 32 MB of local stack and at least 16 MB of the gap,
    // so a drop of more than 40 MiB needs both to be discarded.
    memset(space_ptr(w->local_top), 0x55, w->local_end - w->local_top);
    // The fill stops 64 bytes short of b, clear of the 24 bytes below it that belong to the undo
    // stack's room.
    memset(space_ptr(w->tr), 0x55, w->b - 64 - w->tr);
    size_t touched = space_resident_bytes();
    gc_explicit_request = true;
    heap_overflow(HEAP_MARGIN_WORDS);
    size_t after = space_resident_bytes();
    EXPECT_LT(after + 40u * 1024 * 1024, touched) << touched << " -> " << after;
    EXPECT_EQ(w->local_end - w->local_start, local_size);
    cell_at(w->local_end - 4) = make_small(7);
    EXPECT_EQ(cell_at(w->local_end - 4), make_small(7));
    // This word held 0x55 bytes before; reading zero shows that its page was really given back and
    // came in fresh.
    EXPECT_EQ(cell_at(w->local_end - 8), 0u);
    // A stack in use keeps its pages.
    w->local_top = w->local_end - 1024 * 1024;
    for (eaddr p = w->local_start + 8; p < w->local_top; p += 4) cell_at(p) = make_small(1);
    size_t used = space_resident_bytes();
    gc_explicit_request = true;
    heap_overflow(HEAP_MARGIN_WORDS);
    EXPECT_GE(space_resident_bytes() + 1024 * 1024, used);
    w->local_top = w->local_start + 8;
}

TEST_F(Areas, EnsureHeapSpaceKeepsLiveRegistersAndRestoresTheFrame) {
    term t = sample_term();
    std::string before = show(t);
    w->x[0] = t;
    w->x[1] = make_small(5);
    w->x[2] = t;  // not live: left alone
    eaddr e = w->e, cp = w->cp, top = w->local_top;
    gc_enabled = false;
    eaddr old_start = w->heap_start;
    block_after(w->heap_start, w->heap_end - w->heap_start);
    // Two registers are live. They have to be kept where relocation finds them, in a frame on the
    // local stack, and e, cp and local_top must read as before once it is gone.
    ensure_heap_space(100, 2);
    ASSERT_NE(w->heap_start, old_start);
    EXPECT_EQ(show(w->x[0]), before);
    EXPECT_EQ(w->x[1], make_small(5));
    EXPECT_EQ(w->x[2], t);
    EXPECT_EQ(w->e, e);
    EXPECT_EQ(w->cp, cp);
    EXPECT_EQ(w->local_top, top);
}

TEST_F(Areas, EnsureHeapSpaceGrowsALocalStackWithoutRoomForTheFrame) {
    gc_enabled = false;
    // One live frame fills the stack (words no frame holds would be swept).
    push_environment({});
    // Sixteen bytes are left, while 200 saved registers need 800, so the local stack has to grow
    // before the frame can be written.
    w->local_top = w->local_end - 16;
    uint32_t size = w->local_end - w->local_start;
    eaddr top = w->local_top - w->local_start;
    ensure_heap_space(10, 200);
    EXPECT_EQ(w->local_end - w->local_start, 2 * size);
    EXPECT_EQ(w->local_top - w->local_start, top);
}

TEST_F(Areas, LocalGrowthRelocatesLocalReferences) {
    term heap_var = fresh_var();
    // f1 and f2 are frame addresses here and hide the functor words of the same names. Slot 0
    // starts as 0 because its address is not known until the frame is pushed.
    eaddr f1 = push_environment({0, heap_var});
    cell_at(f1 + 8) = local_ref(f1 + 8);  // unbound permanent variable
    eaddr f2 = push_environment({local_ref(f1 + 8), make_small(2)});
    term regs[1] = {local_ref(f2 + 8)};
    try_node* node;
    // Pushed before f3, so it records f2 as its environment and f3's address as its local top.
    eaddr c = push_choicepoint(1, regs, node);
    // a large frame that fills more than half the stack
    eaddr f3 = push_environment({});
    w->local_top = w->local_start + (w->local_end - w->local_start) * 3 / 4;
    for (eaddr p = f3 + 8; p < w->local_top; p += 4) cell_at(p) = make_small(int32_t(p & 0xffff));
    cell_at(w->tr) = local_ref(f1 + 8);
    w->tr += 4;
    refs[0] = local_ref(f2 + 12);
    refs[1] = heap_var;
    w->ref_count = 2;

    eaddr old_start = w->local_start, old_top = w->local_top;
    uint32_t size = w->local_end - w->local_start;
    uint32_t shifts = local_shifts;
    block_after(w->local_start, size);
    grow_local_stack();
    ASSERT_NE(w->local_start, old_start) << "the local stack did not move";
    int32_t d = int32_t(w->local_start - old_start);

    EXPECT_EQ(local_shifts, shifts + 1);
    EXPECT_EQ(w->local_end - w->local_start, 2 * size);
    EXPECT_EQ(w->local_limit, w->local_end - 2112);
    EXPECT_EQ(w->local_top, old_top + d);
    EXPECT_EQ(w->e, f3 + d);
    // The frames form a chain f3, f2, f1, bottom through their first words, and each link has to
    // move by d.
    EXPECT_EQ(cell_at(f3 + d), f2 + d);
    EXPECT_EQ(cell_at(f2 + d), f1 + d);
    EXPECT_EQ(cell_at(f1 + d), w->local_start);
    EXPECT_EQ(cell_at(f1 + d + 4), return_point(2));
    EXPECT_EQ(cell_at(f1 + d + 8), local_ref(f1 + d + 8));
    EXPECT_EQ(cell_at(f1 + d + 12), heap_var);
    EXPECT_EQ(cell_at(f2 + d + 8), local_ref(f1 + d + 8));
    EXPECT_EQ(cell_at(f3 + d + 8), make_small(int32_t((f3 + 8) & 0xffff)));
    EXPECT_EQ(cell_at(w->tr - 4), local_ref(f1 + d + 8));
    EXPECT_EQ(refs[0], local_ref(f2 + d + 12));
    EXPECT_EQ(refs[1], heap_var);
    choicepoint* cp = choice_ptr(c);
    EXPECT_EQ(choice_regs(cp)[0], local_ref(f2 + d + 8));
    EXPECT_EQ(cp->e, f2 + d);
    EXPECT_EQ(cp->local_top, f3 + d);
    EXPECT_EQ(w->hb_local, f3 + d);
    choicepoint* bottom = choice_ptr(w->choice_end - BOTTOM_CHOICE_BYTES);
    EXPECT_EQ(bottom->e, w->local_start);
    EXPECT_EQ(bottom->local_top, w->local_start + 8);
    block_free(node, sizeof(try_node));
}

TEST_F(Areas, LocalStackGrowsOnlyWhenLessThanHalfIsFree) {
    uint32_t size = w->local_end - w->local_start;
    w->local_top = w->local_start + size / 4;
    uint32_t shifts = local_shifts;
    // With a quarter used nothing is resized, yet local_shifts still goes up: it counts the call
    // itself.
    grow_local_stack();
    EXPECT_EQ(w->local_end - w->local_start, size);
    EXPECT_EQ(local_shifts, shifts + 1);
}

TEST_F(Areas, ChoiceAreaGrowthMovesChoicepointsToTheNewEnd) {
    try_node* nodes[3];
    term regs[2] = {make_small(1), make_small(2)};
    eaddr c1 = push_choicepoint(2, regs, nodes[0]);
    w->b0 = c1;
    for (int i = 0; i < 10; i++) {
        cell_at(w->tr) = global_ref(w->heap_start + 4 * i);
        w->tr += 4;
    }
    push_choicepoint(1, regs, nodes[1]);
    push_choicepoint(0, regs, nodes[2]);
    // two undo-stack words below the pseudo-choicepoint room
    w->undo_index = -8;
    cell_at(w->b - 32) = 0x1234;
    cell_at(w->b - 28) = 0x5678;

    // Levels are measured from the choice end and trail tops from the trail start, so both lists
    // must be equal before and after although the addresses change.
    std::vector<term> levels;
    std::vector<eaddr> trail_tops;
    for (eaddr c = w->b; c < w->choice_end; c = previous_choice(c)) {
        levels.push_back(choice_level(w, c));
        trail_tops.push_back(choice_ptr(c)->tr - w->trail_start);
    }
    term b0_level = choice_level(w, w->b0);
    std::vector<term> trail(space_ptr<term>(w->trail_start), space_ptr<term>(w->tr));
    uint32_t size = w->block_end - w->block_start;
    // The gap in units of 8 bytes, plus 100: a gap of 8000 bytes gives 1100 units or 8800 bytes,
    // more than the block can offer.
    int32_t need = int32_t((w->b - 32 - w->tr) / 8) + 100;
    eaddr old_start = w->block_start;
    uint32_t shifts = choice_shifts;
    block_after(w->block_start, size);
    grow_choice_area(-need);
    ASSERT_NE(w->block_start, old_start) << "the block did not move";

    EXPECT_EQ(choice_shifts, shifts + 1);
    EXPECT_EQ(w->block_end - w->block_start, 2 * size);
    // The trail stays at the low end and the choicepoints go to the new high end, so the added
    // room falls between them.
    EXPECT_EQ(w->trail_start, w->block_start);
    EXPECT_EQ(w->choice_end, w->block_end);
    EXPECT_EQ(w->choice_end_tagged, w->choice_end - 0x78000000u);
    EXPECT_GE(int64_t(w->b) - 32 - 8 * need, int64_t(w->tr));
    std::vector<term> levels_after, trail_tops_after;
    for (eaddr c = w->b; c < w->choice_end; c = previous_choice(c)) {
        levels_after.push_back(choice_level(w, c));
        trail_tops_after.push_back(choice_ptr(c)->tr - w->trail_start);
    }
    EXPECT_EQ(levels_after, levels);
    EXPECT_EQ(trail_tops_after, trail_tops);
    EXPECT_EQ(choice_level(w, w->b0), b0_level);
    EXPECT_EQ(cell_at(w->b - 32), 0x1234u);
    EXPECT_EQ(cell_at(w->b - 28), 0x5678u);
    EXPECT_EQ(std::vector<term>(space_ptr<term>(w->trail_start), space_ptr<term>(w->tr)), trail);
    // The walk starts at the newest choicepoint, so index 2 is c1, the one with two registers.
    EXPECT_EQ(choice_regs(choice_ptr(choice_of_level(w, levels[2])))[1], make_small(2));
    for (auto* n : nodes) block_free(n, sizeof(try_node));
}

TEST_F(Areas, ChoiceAreaLeftAloneWhenThereIsRoom) {
    uint32_t size = w->block_end - w->block_start;
    eaddr b = w->b;
    uint32_t shifts = choice_shifts;
    grow_choice_area(512);
    EXPECT_EQ(w->block_end - w->block_start, size);
    EXPECT_EQ(w->b, b);
    EXPECT_EQ(choice_shifts, shifts + 1);
}

TEST_F(Areas, FindMarkedChoicepoint) {
    try_node* nodes[2];
    term regs[1] = {ATOM_NIL};
    eaddr older = push_choicepoint(1, regs, nodes[0]);
    push_choicepoint(1, regs, nodes[1]);
    // Neither new choicepoint is marked, so the search runs down to the bottom one, marked by
    // reset.
    find_marked_choicepoint();
    EXPECT_EQ(w->gc_choicepoint, w->choice_end - BOTTOM_CHOICE_BYTES);
    choice_ptr(older)->tr |= 1;
    find_marked_choicepoint();
    EXPECT_EQ(w->gc_choicepoint, older);
    for (auto* n : nodes) block_free(n, sizeof(try_node));
}

TEST_F(Areas, UsageBuiltinsGiveUsedAndFree) {
    w->local_top += 16;
    w->tr += 8;
    struct {
        int (*fn)(worker*);
        std::function<std::pair<int64_t, int64_t>()> expect;  // read just before the call
    } cases[] = {
        {bip_termheap_usage, [&] { return std::make_pair<int64_t, int64_t>(w->h - w->heap_start, w->heap_end - w->h); }},
        {bip_envstack_usage, [&] { return std::make_pair<int64_t, int64_t>(24, w->local_end - w->local_top); }},
        {bip_choice_usage, [&] { return std::make_pair<int64_t, int64_t>(36, (w->b - w->tr) / 2); }},
        {bip_trail_usage, [&] { return std::make_pair<int64_t, int64_t>(12, (w->b - w->tr) / 2); }},
    };
    // 24 is the bottom environment's 8 bytes plus 16, 36 the bottom choicepoint, and 12 the
    // sentinel's 4 plus 8. Trail and choicepoints each report half of their common gap as free.
    for (auto& k : cases) {
        term v = fresh_var();
        w->x[0] = v;
        // Taken after the variable is pushed and before the result list is built, since both use
        // heap cells.
        auto expect = k.expect();
        ASSERT_EQ(k.fn(w), 1);
        term l = deref(v);
        ASSERT_TRUE(is_list(l));
        EXPECT_EQ(small_value(deref(list_head(l))), expect.first);
        term rest = deref(list_tail(l));
        ASSERT_TRUE(is_list(rest));
        EXPECT_EQ(small_value(deref(list_head(rest))), expect.second);
        EXPECT_EQ(deref(list_tail(rest)), ATOM_NIL);
    }
}

TEST_F(Areas, StackShiftUsageCountsAllShifts) {
    uint32_t heap = heap_shifts, other = local_shifts + choice_shifts;
    // Neither call needs more room, but each adds one, hence other + 2 below.
    grow_choice_area(10);
    grow_local_stack();
    term v = fresh_var();
    w->x[0] = v;
    ASSERT_EQ(bip_stack_shift_usage(w), 1);
    term l = deref(v);
    EXPECT_EQ(small_value(deref(list_head(l))), int32_t(heap));
    EXPECT_EQ(small_value(deref(list_head(deref(list_tail(l))))), int32_t(other + 2));
}

}  // namespace
