// The stream core: file streams, their counts, and the stream terms that
// name them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/atoms.h"
#include "engine/char_io.h"
#include "engine/errors.h"
#include "engine/streams.h"
#include "tests/support/engine_fixture.h"

namespace {

class StreamCore : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        init_atoms();
        if (!stream_list_head) init_streams();
    }
    // A file stream over a temporary file holding text (read) or empty.
    stream_record* temp_stream(uint32_t direction, const char* text = "") {
        FILE* f = tmpfile();
        fputs(text, f);
        rewind(f);
        return make_file_stream("", direction, f);
    }
};

TEST_F(StreamCore, FileRoundTripKeepsLineAndCharacterCounts) {
    FILE* f = tmpfile();
    stream_record* out = make_file_stream("", STREAM_OUTPUT, f);
    stream_puts(out, "ab\ncd\n", 0);
    stream_putc_n('x', 3, out);
    EXPECT_EQ(out->char_count, 9);
    EXPECT_EQ(out->line_count, 2);
    EXPECT_EQ(out->line_start, 6);
    flush_stream(out);
    std::string text;
    rewind(f);
    for (int c; (c = getc(f)) != EOF;) text += char(c);
    EXPECT_EQ(text, "ab\ncd\nxxx");
    QV_stream_close(out);

    stream_record* in = temp_stream(STREAM_INPUT, text.c_str());
    std::string read;
    for (int c; (c = stream_getc(in, 0, nullptr)) >= 0;) read += char(c);
    EXPECT_EQ(read, text);
    // The end of file counts as a character; the read after it is an error.
    EXPECT_EQ(in->char_count, 10);
    EXPECT_EQ(in->line_count, 2);
    EXPECT_EQ(stream_getc(in, 0, nullptr), READ_ERROR);
    EXPECT_EQ(error_state.code, ERR_PAST_END);
    QV_stream_close(in);
}

TEST_F(StreamCore, StaleAndForgedStreamTermsAreRefused) {
    stream_record* s = temp_stream(STREAM_OUTPUT);
    term stale = stream_term(s);
    QV_stream_close(s);
    // New streams do not take the closed record's place.
    stream_record* again = temp_stream(STREAM_OUTPUT);
    EXPECT_NE(again, s);
    term forged[] = {stale, this->s("$stream", {num(12345)}), this->s("$stream", {atom("x")}), atom("nonsense"),
                     this->s("$stream", {address_word(space_addr(w))})};
    for (term t : forged) {
        error_state.code = 0;
        EXPECT_EQ(stream_from_term(t, STREAM_OPEN, 0), nullptr);
        EXPECT_EQ(error_state.code, ERR_NOT_A_STREAM);
    }
    // Direction checks name the missing direction.
    EXPECT_EQ(stream_from_term(stream_term(again), STREAM_INPUT, 0), nullptr);
    EXPECT_EQ(error_state.code, ERR_NOT_INPUT);
    EXPECT_EQ(stream_from_term(atom("user_input"), STREAM_OUTPUT, 0), nullptr);
    EXPECT_EQ(error_state.code, ERR_NOT_OUTPUT);
    EXPECT_EQ(stream_from_term(atom("user"), STREAM_INPUT, 0), user_input);
    EXPECT_EQ(stream_from_term(atom("user"), STREAM_OUTPUT, 0), user_output);
    QV_stream_close(again);
}

}  // namespace
