// Streams over text in memory: the text lives in the engine space, and a
// growth the space refuses loses the text with the heap's resource error,
// so that no part of it is taken for the whole; an input text the space
// cannot hold opens nothing, though the stream itself would fit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builtins/memory_streams.h"
#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/char_io.h"
#include "engine/events.h"
#include "engine/memory_error.h"
#include "engine/space_alloc.h"
#include "engine/streams.h"
#include "engine/unify.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/space_ballast.h"

namespace {

class MemoryStreams : public EngineFixture {
protected:
    uint32_t heap_bytes() const override { return 8u << 20; }
    void SetUp() override {
        EngineFixture::SetUp();
        init_atoms();
        if (!stream_list_head) init_streams();
        reset_event_ring();
    }
    void TearDown() override {
        ballast.release();
        take_given_up_error();
        EngineFixture::TearDown();
    }

    stream_record* open_output() {
        w->x[0] = var();
        term s = w->x[0];
        if (!bip_memory_output_open(w)) return nullptr;
        return stream_from_term(s, STREAM_OPEN | STREAM_OUTPUT, 0);
    }
    // '$memory_output_text'(S, atom(A), Left): A, or 0 when it fails.
    term take_atom(stream_record* s) {
        term a = var();
        w->x[0] = stream_term(s);
        w->x[1] = this->s("atom", {a});
        w->x[2] = var();
        return bip_memory_output_text(w) ? deref(a) : 0;
    }
    // The list of atoms of a text, made while the space has room.
    term atoms_of(std::initializer_list<const char*> texts) {
        term l = ATOM_NIL;
        std::vector<term> atoms;
        for (const char* t : texts) atoms.push_back(atom(t));
        for (auto i = atoms.rbegin(); i != atoms.rend(); ++i) l = list({*i}, l);
        return l;
    }
    stream_record* open_input(term atoms) {
        w->x[0] = atoms;
        w->x[1] = var();
        term s = w->x[1];
        if (!bip_memory_input_open(w)) return nullptr;
        return stream_from_term(s, STREAM_OPEN | STREAM_INPUT, 0);
    }
    static unsigned open_streams() {
        unsigned n = 0;
        for (stream_record* s = space_ptr<stream_record>(stream_list_head->next); s != stream_list_head;
             s = space_ptr<stream_record>(s->next))
            n++;
        return n;
    }

    space_ballast ballast;
};

TEST_F(MemoryStreams, TheTextLivesInTheSpace) {
    stream_record* s = open_output();
    ASSERT_NE(s, nullptr);
    size_t before = space_bytes_in_use();
    stream_putc_n('a', 60000, s);
    EXPECT_GE(space_bytes_in_use() - before, size_t(60000));
    QV_stream_close(s);
    EXPECT_LE(space_bytes_in_use(), before);
    EXPECT_EQ(take_given_up_error(), 0);
}

TEST_F(MemoryStreams, ARefusedGrowthLosesTheText) {
    stream_record* s = open_output();
    ASSERT_NE(s, nullptr);
    unsigned streams = open_streams();
    stream_putc_n('a', 200, s);
    ballast.fill();
    stream_putc_n('b', 1000, s);
    EXPECT_EQ(take_given_up_error(), ERR_NO_MEMORY);
    ballast.release();
    // Room again: what is written now does not make the text whole.
    stream_putc_n('c', 10, s);
    EXPECT_EQ(take_atom(s), term(0));
    EXPECT_EQ(take_given_up_error(), ERR_NO_MEMORY);
    EXPECT_EQ(open_streams(), streams - 1);
    // A new stream works.
    s = open_output();
    ASSERT_NE(s, nullptr);
    stream_puts(s, "whole", 0);
    term a = take_atom(s);
    ASSERT_NE(a, term(0));
    EXPECT_EQ(std::string(atom_rec(a)->text, atom_rec(a)->length), "whole");
    EXPECT_EQ(take_given_up_error(), 0);
}

TEST_F(MemoryStreams, AnInputTextTheSpaceCannotHoldOpensNothing) {
    std::string big(60000, 'x');
    term text = atoms_of({"f(", big.c_str(), big.c_str(), ")."});
    unsigned streams = open_streams();
    // Room for the stream and its handle, not for the text.
    ballast.fill(32 << 10);
    EXPECT_EQ(open_input(text), nullptr);
    EXPECT_EQ(take_given_up_error(), ERR_NO_MEMORY);
    EXPECT_EQ(open_streams(), streams);
    ballast.release();
    stream_record* s = open_input(text);
    ASSERT_NE(s, nullptr);
    std::string read;
    for (int c; (c = stream_getc(s, 0, nullptr)) >= 0;) read += char(c);
    EXPECT_EQ(read, "f(" + big + big + ").");
    QV_stream_close(s);
    EXPECT_EQ(take_given_up_error(), 0);
}

}  // namespace
