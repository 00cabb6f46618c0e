// The stream built-ins: opening, closing, counts, positions and the
// enumeration.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "builtins/stream_builtins.h"
#include "engine/char_io.h"
#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/modules.h"
#include "engine/unify.h"
#include "tests/support/engine_fixture.h"

namespace {

// Runs the stream built-ins as the engine does: arguments go into the registers w->x, the bip_
// function is called, and the variables put there are dereferenced for the results. The current
// and standard streams are globals that outlast a test, so SetUp saves them and TearDown puts them
// back. The fixture closes no streams, so each test closes those it opens.
class Streams : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        init_atoms();
        // The stream list stays in place between tests in one process, so it is built only when
        // there is none yet.
        if (!stream_list_head) init_streams();
        saved_in = current_input;
        saved_out = current_output;
        saved_user[0] = user_input;
        saved_user[1] = user_output;
        saved_user[2] = user_error;
        // mkdtemp replaces the X characters inside dir itself, so path() gives usable names only
        // after this step.
        snprintf(dir, sizeof dir, "/tmp/tolvane-streams-XXXXXX");
        ASSERT_NE(mkdtemp(dir), nullptr);
    }
    void TearDown() override {
        current_input = saved_in;
        current_output = saved_out;
        user_input = saved_user[0];
        user_output = saved_user[1];
        user_error = saved_user[2];
        std::string cmd = std::string("rm -rf ") + dir;
        (void)!system(cmd.c_str());
        EngineFixture::TearDown();
    }
    std::string path(const char* name) { return std::string(dir) + "/" + name; }
    // $open(File, Mode, 0, S): the stream, or null.
    stream_record* open(const std::string& file, const char* mode) {
        w->x[0] = atom(file.c_str());
        w->x[1] = atom(mode);
        w->x[2] = num(0);
        w->x[3] = var();
        // The variable is kept aside so that the result can be found whatever the register holds
        // after the call.
        term s = w->x[3];
        if (!bip_open(w)) return nullptr;
        return stream_from_term(s, STREAM_OPEN, 0);
    }
    int close(stream_record* s) {
        w->x[0] = stream_term(s);
        return bip_close(w);
    }
    stream_record* saved_in = nullptr;
    stream_record* saved_out = nullptr;
    stream_record* saved_user[3] = {};
    char dir[64];
};

TEST_F(Streams, StreamCountGivesCharactersLinesAndLinePosition) {
    stream_record* out = open(path("f.txt"), "write");
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(stream_mode(out), "write");
    stream_puts(out, "ab\ncd\nxxx", 0);
    EXPECT_EQ(close(out), 1);

    stream_record* in = open(path("f.txt"), "read");
    ASSERT_NE(in, nullptr);
    // Nine characters are written, and this loop also makes the read that returns the end. The
    // expected 10 and 4 are one more than the 9 characters and the 3 on the last line; 2 is the
    // number of newlines.
    while (stream_getc(in, 0, nullptr) >= 0) {}
    w->x[0] = stream_term(in);
    w->x[1] = var(); w->x[2] = var(); w->x[3] = var();
    term c = w->x[1], l = w->x[2], p = w->x[3];
    ASSERT_TRUE(bip_stream_count(w));
    EXPECT_EQ(deref(c), num(10));
    EXPECT_EQ(deref(l), num(2));
    EXPECT_EQ(deref(p), num(4));
    EXPECT_EQ(close(in), 1);
}

TEST_F(Streams, ClosingLeavesNoCurrentOrStandardStreamDangling) {
    stream_record* s = open(path("c.txt"), "write");
    ASSERT_NE(s, nullptr);
    current_output = s;
    user_error = s;  // as $stderror/2 leaves it
    ASSERT_EQ(close(s), 1);
    EXPECT_EQ(current_output, user_output);
    // user_error goes back to the stream it had in SetUp, not to user_output.
    EXPECT_EQ(user_error, saved_user[2]);
    // The standard streams refuse to close and stay open.
    w->x[0] = atom("user_output");
    // Refusing is not a failure: the call still returns 1, so only the lookup below shows that the
    // stream stayed open.
    EXPECT_EQ(bip_close(w), 1);
    EXPECT_NE(stream_from_term(atom("user_output"), STREAM_OUTPUT, 0), nullptr);
}

TEST_F(Streams, FailedFinalFlushIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    stream_record* s = open("/dev/full", "write");
    ASSERT_NE(s, nullptr);
    // /dev/full accepts the open and fails writes with ENOSPC. The short text waits in the buffer,
    // so the error first shows when close flushes it.
    stream_puts(s, "lost", 1);
    // Cleared so that the code checked below can only come from the close.
    error_state.code = 0;
    EXPECT_EQ(close(s), 0);
    EXPECT_EQ(error_state.code, 5);
}

TEST_F(Streams, OpenFailuresRecordTheSystemText) {
    EXPECT_EQ(open(dir, "read"), nullptr);
    EXPECT_EQ(error_state.code, 5);
    EXPECT_STREQ(error_state.text, strerror(EINVAL));
    EXPECT_EQ(open(path("missing/x"), "read"), nullptr);
    EXPECT_STREQ(error_state.text, strerror(ENOENT));
}

TEST_F(Streams, OffsetAndSeekAccountForThePushedBackCharacter) {
    FILE* f = fopen(path("s.txt").c_str(), "w");
    fputs("hello", f);
    fclose(f);
    stream_record* s = open(path("s.txt"), "read");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_getc(s, 0, nullptr), 'h');
    EXPECT_EQ(stream_getc(s, 0, nullptr), 'e');
    unget_char('e', s);
    w->x[0] = stream_term(s);
    w->x[1] = var();
    term off = w->x[1];
    ASSERT_TRUE(bip_stream_offset(w));
    // Two characters were read and one pushed back, so the offset is 2 - 1 = 1.
    EXPECT_EQ(deref(off), num(1));
    w->x[0] = stream_term(s); w->x[1] = num(3); w->x[2] = num(0); w->x[3] = var();
    term now = w->x[3];
    ASSERT_TRUE(bip_seek(w));
    EXPECT_EQ(deref(now), num(3));
    // -2 means no character is pushed back. If the seek kept the old one, the next read would give
    // 'e' instead of the 'l' at offset 3.
    EXPECT_EQ(s->peek, -2);
    EXPECT_EQ(stream_getc(s, 0, nullptr), 'l');
    // Interactive streams do not seek.
    s->flags |= STREAM_INTERACTIVE;
    w->x[0] = stream_term(s); w->x[1] = num(0); w->x[2] = num(0); w->x[3] = var();
    EXPECT_FALSE(bip_seek(w));
    // Taken off again so that the close sees the flags the stream was opened with.
    s->flags &= ~STREAM_INTERACTIVE;
    EXPECT_EQ(close(s), 1);
}

TEST_F(Streams, EnumerationSkipsStandardStreamsAndSurvivesAClose) {
    stream_record* a = open(path("a"), "write");
    stream_record* b = open(path("b"), "write");
    stream_record* c = open(path("c"), "write");
    ASSERT_TRUE(a && b && c);
    // With a standard stream named, nothing is listed.
    w->x[0] = var(); w->x[1] = var(); w->x[2] = atom("user_output");
    EXPECT_FALSE(bip_current_stream(w));

    // The enumeration's own choicepoint holds its state above this one; the
    // retry after the last stream removes it.
    push_choicepoint();
    eaddr frame = w->b;

    std::vector<stream_record*> seen;
    w->x[0] = var(); w->x[1] = var(); w->x[2] = var();
    term st = w->x[2];
    ASSERT_TRUE(bip_current_stream(w));
    ASSERT_NE(w->b, frame);
    seen.push_back(stream_from_term(st, STREAM_OPEN, 0));
    // Close the stream the enumeration would give next.
    stream_record* next = space_ptr<stream_record>(address_of_word(choice_regs(choice_ptr(w->b))[3]));
    ASSERT_EQ(close(next), 1);
    while (w->b != frame) {
        term* r = choice_regs(choice_ptr(w->b));
        // A retry takes its arguments from the choicepoint, and nothing here undoes the previous
        // answer's bindings, so each round needs fresh variables. The third is copied first
        // because the last retry removes the choicepoint.
        r[0] = var(); r[1] = var(); r[2] = var();
        term t = r[2];
        if (!retry_current_stream(w)) break;
        seen.push_back(stream_from_term(t, STREAM_OPEN, 0));
    }
    EXPECT_EQ(w->b, frame);
    pop_choicepoint();

    for (stream_record* s : seen) {
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->flags & STREAM_STANDARD);
        // Only the address is compared, as the record behind next is already closed.
        EXPECT_NE(s, next);
    }
    bool has_c = false;
    for (stream_record* s : seen) has_c |= s == c;
    // c was open throughout, so it must be listed; this relies on the stream closed midway being
    // another one.
    EXPECT_TRUE(has_c);
    for (stream_record* s : {a, b, c})
        if (s != next) close(s);
}

}  // namespace
