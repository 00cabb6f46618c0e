// The stream core's character reads and writes: the atomic writer, long
// messages and the interactive prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_alloc.h"
#include "engine/char_io.h"
#include "tests/support/char_streams.h"
#include "tests/support/space_ballast.h"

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

// A message too long for the writer's buffer goes out a piece at a time,
// each conversion as the C library formats it, with the counts of the
// whole text; in a space without a block free it is written all the same,
// but for a number whose width alone passes the buffer, which is cut
// there.
class LongMessages : public CharIoCore {
protected:
    // What the C library makes of a format.
    static std::string c_format(const char* format, ...) {
        va_list ap, again;
        va_start(ap, format);
        va_copy(again, ap);
        std::string text(size_t(vsnprintf(nullptr, 0, format, ap)) + 1, '\0');
        vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
        va_end(again);
        va_end(ap);
        return text;
    }
    template <typename... A>
    void expect_written(bool full, const char* format, A... args) {
        std::string expected = c_format(format, args...);
        int n = int(expected.size());
        int32_t chars = out->char_count, lines = out->line_count;
        if (full) ballast.fill();
        int r = QV_stream_write_format(out, format, args...);
        ballast.release();
        EXPECT_EQ(r, n) << format;
        EXPECT_EQ(written(), expected) << format;
        EXPECT_EQ(out->char_count - chars, n) << format;
        EXPECT_EQ(out->line_count - lines, std::count(expected.begin(), expected.end(), '\n')) << format;
    }

    space_ballast ballast;
};

TEST_F(LongMessages, GoOutInPiecesWithOrWithoutRoom) {
    std::string big(5000, 'x'), lines;
    for (int i = 0; i < 500; i++) lines += "line\n";
    const char* b = big.c_str();
    for (bool full : {false, true}) {
        expect_written(full, "%s!", b);
        expect_written(full, "<%10s|%.100s|%6000s|%-3000s|%.*s|%-*s>", b, b, "pad", "left", 7, b, 2500, "star");
        expect_written(full, "%s %d %+05d %-6i %u %#o %x %#X %c %% %ld %lld %zu %hhd %hu %jd", b, -42, 7, 3, 4000000000u,
                       8, 255, 255, 'q', -1L, 1LL << 40, size_t(12345), 300, 70000, intmax_t(-5));
        expect_written(full, "%s %f %.3e %10.4g %G %a %Lf %08.2f %s", b, 3.25, 1e300, 0.000123456, -1.5e-10, 1.0,
                       static_cast<long double>(2.5), -3.14159, lines.c_str());
        expect_written(full, "%s %p %s %*d|%.*d", b, static_cast<void*>(&big), static_cast<const char*>(nullptr), -6,
                       12, 5, 42);
        int at = -1;
        if (full) ballast.fill();
        QV_stream_write_format(out, "%s%n|", b, &at);
        ballast.release();
        EXPECT_EQ(at, 5000);
        EXPECT_EQ(written(), big + "|");
    }
    // A width past the buffer: written whole where there is room.
    expect_written(false, "%s%3000d", b, 1);
    ballast.fill();
    int32_t chars = out->char_count;
    QV_stream_write_format(out, "%s%3000d", b, 1);
    ballast.release();
    std::string cut = written();
    EXPECT_EQ(cut, big + std::string(2047, ' '));
    EXPECT_EQ(out->char_count - chars, int32_t(cut.size()));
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
