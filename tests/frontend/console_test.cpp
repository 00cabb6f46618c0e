// The console program's terminal operations and its file streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/streams.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/startup.h"
#include "engine/terminal.h"

namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        init_atoms();
        if (!stream_list_head) init_streams();
        saved_editing_off = line_editing_off;
        saved_interactive = opt_interactive;
        saved_counter = interrupt_counter;
        saved_hook = queue_event_hook;
        queue_event_hook = nullptr;
    }
    void TearDown() override {
        line_editing_off = saved_editing_off;
        opt_interactive = saved_interactive;
        interrupt_counter = saved_counter;
        queue_event_hook = saved_hook;
    }
    bool saved_editing_off = false, saved_interactive = false;
    int32_t saved_counter = 0;
    int (*saved_hook)(event_function, term) = nullptr;
};

TEST_F(Console, FilterCharByLineEditing) {
    struct Case {
        bool editing_off;
        int in, out;
        int interrupts;
    } cases[] = {
        {false, 4, 4, 0}, {false, -1, -1, 0}, {false, 'a', 'a', 0},
        {true, 4, -1, 0}, {true, -1, -1, 1}, {true, 'a', 'a', 0}, {true, 10, 10, 0},
    };
    for (const Case& c : cases) {
        line_editing_off = c.editing_off;
        interrupt_counter = 0;
        EXPECT_EQ(term_filter_char(c.in), c.out) << c.editing_off << " " << c.in;
        EXPECT_EQ(interrupt_counter, c.interrupts) << c.editing_off << " " << c.in;
    }
}

TEST_F(Console, TitleIsTheBanner) {
    term_set_title("something else");
    EXPECT_STREQ(term_get_title(), "Tolvane 3 : #6: 1997 Oct 31");
}

TEST_F(Console, StandardStreamsAreFileStreamsWithTheGivenFlags) {
    struct Case {
        int which, flags;
        const char* mode;
        int fd;
    } cases[] = {{0, 0x12, "read", 0}, {1, 0x14, "write", 1}, {2, 0x14, "write", 2}};
    for (const Case& c : cases) {
        stream_record* s = term_open_std_stream(c.which, c.flags);
        EXPECT_EQ(s->flags & 0x17u, unsigned(c.flags) | STREAM_OPEN) << c.which;
        EXPECT_STREQ(stream_mode(s), c.mode);
        EXPECT_STREQ(stream_file_name(s), "");
        EXPECT_EQ(s->fd, c.fd);
        EXPECT_EQ(s->peek, -2);
        EXPECT_EQ(s->self, space_addr(s));
        EXPECT_EQ((s->flags & STREAM_INTERACTIVE) != 0, isatty(c.fd) != 0) << c.which;
    }
    if (!isatty(0)) {
        EXPECT_TRUE(line_editing_off) << "no line editing without a terminal";
    }
}

TEST_F(Console, InitStreamsMakesTheStandardStreamsUnclosable) {
    for (stream_record* s : {user_input, user_output, user_error}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(fn_from_handle<int(void*)>(s->close)(s->handle), -1);
        EXPECT_TRUE(s->flags & STREAM_STANDARD);
    }
    EXPECT_TRUE(user_input->flags & STREAM_INPUT);
    EXPECT_TRUE(user_output->flags & STREAM_OUTPUT);
}

TEST_F(Console, InteractiveOptionCountsOnlyForTheStandardDescriptors) {
    opt_interactive = true;
    FILE* f = tmpfile();
    stream_record* s = make_file_stream("t", STREAM_OUTPUT, f);
    EXPECT_FALSE(s->flags & STREAM_INTERACTIVE);
    stream_record probe = *s;
    probe.fd = 2;
    EXPECT_EQ(QV_stream_interactive(&probe), 1);
    probe.fd = -1;
    EXPECT_EQ(QV_stream_interactive(&probe), 1) << "the comparison is signed";
    opt_interactive = false;
    EXPECT_EQ(QV_stream_interactive(&probe), 0);
    fclose(f);
}

TEST(FileStreams, OperationSetsModesAndCounts) {
    init_atoms();
    if (!stream_list_head) init_streams();
    FILE* f = tmpfile();
    stream_record* out = make_file_stream("out.txt", STREAM_OUTPUT | STREAM_APPEND, f);
    EXPECT_STREQ(stream_mode(out), "append");
    EXPECT_STREQ(stream_file_name(out), "out.txt");
    EXPECT_EQ(fn_from_handle<int(void*)>(out->get)(out->handle), -1) << "output streams refuse get";
    stream_put_text(out, "ab\ncd");
    EXPECT_EQ(out->char_count, 5);
    EXPECT_EQ(out->line_count, 1);
    EXPECT_EQ(out->line_start, 3);
    EXPECT_EQ(out->prev_line_start, 0);
    EXPECT_EQ(stream_flush(out), 0);

    rewind(f);
    stream_record* in = make_file_stream("out.txt", STREAM_INPUT, f);
    EXPECT_STREQ(stream_mode(in), "read");
    auto get = fn_from_handle<int(void*)>(in->get);
    std::string read;
    for (int c; (c = get(in->handle)) != -1;) read += char(c);
    EXPECT_EQ(read, "ab\ncd");
    EXPECT_NE(fn_from_handle<int(void*)>(in->at_eof)(in->handle), 0);
    fn_from_handle<void(void*)>(in->clear_error)(in->handle);
    EXPECT_EQ(fn_from_handle<int(void*)>(in->at_eof)(in->handle), 0);
    EXPECT_EQ(fn_from_handle<int(int, void*)>(in->put)('x', in->handle), -1) << "input streams refuse put";

    // Both are linked at the end of the list, the newer one last.
    EXPECT_EQ(stream_list_head->prev, space_addr(in));
    EXPECT_EQ(in->prev, space_addr(out));
    EXPECT_EQ(fn_from_handle<int(void*)>(in->close)(in->handle), 0);
}

TEST(FileStreams, InteractiveStreamsShareTheHeadsCounts) {
    init_atoms();
    if (!stream_list_head) init_streams();
    FILE* f = tmpfile();
    stream_record* s = make_file_stream("", STREAM_OUTPUT, f);
    QV_mark_interactive(s);
    int32_t chars = stream_list_head->char_count, lines = stream_list_head->line_count;
    stream_put_text(s, "x\n");
    EXPECT_EQ(stream_list_head->char_count, chars + 2);
    EXPECT_EQ(stream_list_head->line_count, lines + 1);
    EXPECT_EQ(s->char_count, 0);
    fclose(f);
}

}  // namespace
