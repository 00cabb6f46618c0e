// The stream core's character reads and writes: the atomic writer, long
// messages and the interactive prompt.
#include <gtest/gtest.h>

#include <string>

#include "engine/char_io.h"
#include "tests/support/char_streams.h"

namespace {

class CharIoCore : public CharStreams {};

TEST_F(CharIoCore, AtomicWriterTable) {
    term v = var();
    struct Case {
        term t;
        std::string expected;
    } cases[] = {
        {num(-42), "-42"},
        {flt(1.5), "1.5"},
        {s("foo bar", {num(1)}), "'foo bar'"},
        {list({num(1)}), "."},
        {v, "_" + std::to_string((ref_addr(v) - w->heap_start) / 4)},
    };
    for (const Case& c : cases) {
        write_atomic(deref(c.t), 1, current_output);
        EXPECT_EQ(written(), c.expected);
    }
}

TEST_F(CharIoCore, LongMessagesAreWrittenWhole) {
    std::string big(5000, 'x');
    stream_record* saved = user_error;
    user_error = out;
    EXPECT_EQ(message_printf("%s!", big.c_str()), 5001);
    user_error = saved;
    EXPECT_EQ(written(), big + "!");
}

TEST_F(CharIoCore, PromptOnlyAtColumnZeroOfTheSharedCounts) {
    // An interactive stream over a file: the prompt goes to user_error.
    input("x\ny\n");
    in->flags |= STREAM_INTERACTIVE;
    stream_record* saved_err = user_error;
    user_error = out;
    out->flags |= STREAM_INTERACTIVE;
    stream_record saved_head = *stream_list_head;
    stream_list_head->char_count = stream_list_head->line_start = 0;
    EXPECT_EQ(stream_getc(in, 0, nullptr), 'x');
    EXPECT_EQ(written(), "|: ");
    EXPECT_EQ(stream_getc(in, 0, nullptr), '\n');
    EXPECT_EQ(written(), "");
    stream_putc_n('a', 1, out);  // output moves the shared column
    written();
    EXPECT_EQ(stream_getc(in, 0, nullptr), 'y');
    EXPECT_EQ(written(), "");
    EXPECT_EQ(stream_getc(in, 0, nullptr), '\n');
    EXPECT_EQ(stream_getc(in, 0, nullptr), -1);
    written();
    // The terminal can be read after an end of file.
    EXPECT_FALSE(feof(static_cast<FILE*>(in->handle)));
    out->flags &= ~STREAM_INTERACTIVE;
    in->flags &= ~STREAM_INTERACTIVE;
    user_error = saved_err;
    stream_list_head->char_count = saved_head.char_count;
    stream_list_head->line_start = saved_head.line_start;
    stream_list_head->line_count = saved_head.line_count;
    stream_list_head->prev_line_start = saved_head.prev_line_start;
}

}  // namespace
