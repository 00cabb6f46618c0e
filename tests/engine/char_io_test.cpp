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

// A quoted atom goes out in chunks: escapes that straddle a chunk's end
// stay whole, and the counts are those of the whole text. With escapes
// off, the atom's newlines are written and counted as lines.
TEST_F(CharIoCore, LongQuotedAtomsAreWrittenWhole) {
    std::string text, escaped, doubled;
    for (int i = 0; i < 3000; i++) {
        text += "a\n'b\x01";
        escaped += "a\\n\\'b\\^A";
        doubled += "a\n''b\x01";
    }
    for (bool on : {true, false}) {
        flag_escape = on ? atom_const(A_ON) : atom_const(A_OFF);
        int32_t chars = out->char_count, lines = out->line_count;
        write_quoted_atom(out, text.data(), text.size(), 1);
        std::string expected = "'" + (on ? escaped : doubled) + "'";
        EXPECT_EQ(written(), expected) << (on ? "escapes on" : "escapes off");
        EXPECT_EQ(out->char_count - chars, int32_t(expected.size()));
        EXPECT_EQ(out->line_count - lines, on ? 0 : 3000);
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
