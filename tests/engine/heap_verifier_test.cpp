// The heap verifier finds each kind of broken state, and torture mode moves
// every area at a heap check while keeping the state sound.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/heap_verifier.h"
#include "engine/block_alloc.h"
#include "engine/stacks.h"
#include "engine/torture.h"
#include "tests/support/engine_fixture.h"

namespace {

// A state with one of each kind of root: terms of every shape on the heap,
// a term reference, a choicepoint, a trailed binding and a $mutable value
// entry older than it, and an environment above it.
class HeapVerifier : public EngineFixture {
protected:
    term x = 0, fl = 0, bn = 0, mu = 0, root = 0;
    eaddr frame = 0;
    term* refs = nullptr;

    void SetUp() override {
        EngineFixture::SetUp();
        x = var();
        term a = attr_var();
        fl = flt(2.5);
        bn = big({1, 2});
        mu = mut(num(1), num(0));
        root = s("f", {x, a, fl, bn, mu, list({num(1), atom("a")})});
        refs = static_cast<term*>(block_alloc(16));
        refs[0] = root;
        w->ref_array = space_addr(refs);
        w->ref_count = 1;

        push_choicepoint();
        cell_at(ref_addr(x)) = num(5);
        trail(x);
        trail(mu);
        trail(num(1));
        trail(num(0));

        // An environment of two slots whose continuation's frame-size
        // halfword says 16 bytes.
        eaddr code = place({16, 0});
        frame = w->local_top;
        cell_at(frame) = w->e;
        cell_at(frame + 4) = 0;
        cell_at(frame + 8) = root;
        cell_at(frame + 12) = local_ref(frame + 12);
        w->e = frame;
        w->cp = code + 2;
        w->local_top = frame + 16;
    }
    void TearDown() override {
        block_free(refs, 16);
        EngineFixture::TearDown();
    }
    void trail(term t) {
        cell_at(w->tr) = t;
        w->tr += 4;
    }
    eaddr arg(unsigned i) { return arg_addr(root, i); }
};

TEST_F(HeapVerifier, SoundStatePasses) {
    heap_fault f;
    EXPECT_TRUE(heap_verify(&f)) << f.area << ": " << f.what;
}

// A slot not yet written in its frame's life may name heap cells that
// backtracking or a collection gave away: the collector skips such words,
// and so does the verifier. The same word in a heap cell is a fault.
TEST_F(HeapVerifier, StaleSlotAboveTheHeapTopPasses) {
    cell_at(frame + 12) = make_list(w->h);
    heap_fault f;
    EXPECT_TRUE(heap_verify(&f)) << f.area << ": " << f.what;
    cell_at(arg(1)) = make_list(w->h);
    EXPECT_FALSE(heap_verify(&f));
    EXPECT_STREQ(f.area, "heap");
}

TEST_F(HeapVerifier, FindsEachKindOfFault) {
    struct {
        const char* name;
        std::function<void()> corrupt;
        const char* area;
        const char* what;
    } cases[] = {
        {"mark bit in a heap cell", [this] { cell_at(this->arg(6)) |= 2; }, "heap", "mark bits set"},
        {"reference past the heap top",
         [this] { cell_at(this->arg(1)) = global_ref(this->w->h + 64); }, "heap",
         "reference outside the used heap"},
        {"reference into a float's payload",
         [this] { cell_at(this->arg(1)) = global_ref(compound_addr(this->fl) + 4); }, "heap",
         "reference outside the used heap"},
        {"bignum trailer overwritten",
         [this] { cell_at(compound_addr(this->bn) + 12) = 0xb0000010; }, "heap",
         "box trailer differs from its header"},
        {"structure on a list cell",
         [this] { cell_at(this->arg(6)) = make_struct(compound_addr(cell_at(this->arg(6)))); }, "heap",
         "structure not on a functor word"},
        {"local-stack reference in the heap",
         [this] { cell_at(this->arg(1)) = local_ref(this->frame + 12); }, "heap",
         "local-stack reference in the heap"},
        {"poisoned term reference", [this] { this->refs[0] = TORTURE_POISON_WORD; }, "term reference",
         "invalid tag"},
        {"trail entry past the heap top",
         [this] { cell_at(this->w->tr - 16) = global_ref(this->w->h + 8); }, "trail",
         "trailed cell outside its stack"},
        {"choicepoint heap top above h",
         [this] { this->w->hb = choice_ptr(this->w->b)->h = this->w->h + 4; }, "choicepoint",
         "saved heap top out of order"},
        {"slot naming a newer local cell",
         [this] { cell_at(this->frame + 8) = local_ref(this->frame + 12); }, "environment",
         "local-stack reference outside its frames"},
        {"environment linked to a newer frame",
         [this] { cell_at(this->frame) = this->frame + 64; }, "environment", "link to a newer frame"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.corrupt();
        heap_fault f;
        ASSERT_FALSE(heap_verify(&f));
        EXPECT_STREQ(f.area, c.area);
        EXPECT_STREQ(f.what, c.what);
    }
}

// Under torture a heap check moves the heap, the local stack and the
// trail/choicepoint block to fresh blocks, poisons the old ones, and leaves
// a state the verifier accepts with the same terms in it.
TEST_F(HeapVerifier, TortureHeapCheckMovesEveryArea) {
    eaddr heap = w->heap_start, local = w->local_start, block = w->block_start;
    torture_words = 16;
    heap_overflow(HEAP_MARGIN_WORDS);
    EXPECT_NE(w->heap_start, heap);
    EXPECT_NE(w->local_start, local);
    EXPECT_NE(w->block_start, block);
    heap_fault f;
    EXPECT_TRUE(heap_verify(&f)) << f.area << ": " << f.what;

    term moved = refs[0];
    EXPECT_EQ(struct_functor(moved), functor_word(atom("f"), 6));
    EXPECT_EQ(deref(struct_arg(moved, 1)), num(5));
    EXPECT_EQ(cell_at(w->e + 8), moved);
    EXPECT_EQ(cell_at(w->e + 12), local_ref(w->e + 12));
    EXPECT_EQ(cell_at(w->tr - 12), struct_arg(moved, 5));
    // The next check comes after at most 16 more words.
    EXPECT_GT(w->heap_limit, w->h);
    EXPECT_LE(w->heap_limit, w->h + 4 * 16);
    EXPECT_EQ(w->heap_limit_active, w->heap_limit);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(cell_at(heap), TORTURE_POISON_WORD);
#endif
    torture_words = 0;
    torture_release_quarantine();
    set_heap_limit(w);
}

}  // namespace
