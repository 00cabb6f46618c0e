// The character built-ins: layout skipping, pushing back, the end of file,
// the quoting of write/1 and the stream checks of put, tab and nl.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "builtins/char_builtins.h"
#include "engine/char_io.h"
#include "engine/flags.h"
#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "tests/support/char_streams.h"

namespace {

class CharIo : public CharStreams {
protected:
    int call1(int (*bip)(worker*), term a) {
        w->x[0] = a;
        return bip(w);
    }
};

TEST_F(CharIo, GetSkipsLayoutAndGet0DoesNot) {
    input(" \t\n\001a b");
    term v = var();
    ASSERT_TRUE(call1(bip_get_1, v));
    EXPECT_EQ(deref(v), num('a'));
    v = var();
    ASSERT_TRUE(call1(bip_get0_1, v));
    EXPECT_EQ(deref(v), num(' '));
    v = var();
    ASSERT_TRUE(call1(bip_get_1, v));
    EXPECT_EQ(deref(v), num('b'));
    v = var();
    ASSERT_TRUE(call1(bip_get0_1, v));
    EXPECT_EQ(deref(v), num(-1));
    // The read after the end raises 260.
    v = var();
    EXPECT_FALSE(call1(bip_get0_1, v));
    EXPECT_EQ(error_state.code, ERR_PAST_END);
}

TEST_F(CharIo, SkipLeavesTheCharacterUnreadAndUngetUndoesCounts) {
    input("abcx\nyz");
    ASSERT_TRUE(call1(bip_skip_1, num('x')));
    term v = var();
    ASSERT_TRUE(call1(bip_get0_1, v));
    EXPECT_EQ(deref(v), num('x'));
    v = var();
    ASSERT_TRUE(call1(bip_get0_1, v));
    EXPECT_EQ(deref(v), num('\n'));
    EXPECT_EQ(in->line_count, 1);
    ASSERT_TRUE(call1(bip_unget_1, num('\n')));
    EXPECT_EQ(in->line_count, 0);
    EXPECT_EQ(in->line_start, 0);
    EXPECT_EQ(in->char_count, 4);
    // Bad codes are refused before anything is pushed back.
    for (term bad : {num(256), num(-2), atom("a"), var()}) {
        in->peek = -2;
        EXPECT_FALSE(call1(bip_unget_1, bad));
        EXPECT_EQ(in->peek, -2);
    }
    EXPECT_FALSE(call1(bip_skip_1, num(300)));
    EXPECT_EQ(error_state.code, ERR_CHAR_RANGE);
}

TEST_F(CharIo, QuotedAtomsFollowTheEscapeFlag) {
    struct Case {
        const char* text;
        const char* escapes_on;
        const char* escapes_off;
    } cases[] = {
        {"abc", "abc", "abc"},
        {"Abc", "'Abc'", "'Abc'"},
        {"it's", "'it\\'s'", "'it''s'"},
        {"a\\b", "'a\\\\b'", "'a\\b'"},
        {"two\nlines", "'two\\nlines'", "'two\nlines'"},
        {"bell\a", "'bell\\a'", "'bell\a'"},
        {"\x01", "'\\^A'", "'\x01'"},
        {"\x7f", "'\\d'", "'\x7f'"},
        {"", "''", "''"},
    };
    for (const Case& c : cases) {
        term a = atom(c.text);
        flag_escape = atom_const(A_ON);
        ASSERT_TRUE(call1(bip_write_1, a));
        EXPECT_EQ(written(), c.escapes_on) << c.text;
        flag_escape = atom_const(A_OFF);
        ASSERT_TRUE(call1(bip_write_1, a));
        EXPECT_EQ(written(), c.escapes_off) << c.text;
        ASSERT_TRUE(call1(bip_display_1, a));
        EXPECT_EQ(written(), c.text);
    }
    // A real newline written with the flag off moves the line count.
    flag_escape = atom_const(A_OFF);
    int32_t lines = out->line_count;
    call1(bip_write_1, atom("two\nlines"));
    EXPECT_EQ(out->line_count, lines + 1);
    written();
}

TEST_F(CharIo, PutTabNlAndTheirStreamChecks) {
    // A code outside the character range is refused, not taken modulo 256.
    for (term bad : {num('a' + 256), num(-1)}) {
        EXPECT_FALSE(call1(bip_put_1, bad));
        EXPECT_EQ(error_state.code, ERR_CHAR_RANGE);
    }
    ASSERT_TRUE(call1(bip_put_1, num('a')));
    ASSERT_TRUE(call1(bip_tab_1, num(3)));
    ASSERT_TRUE(call1(bip_tab_1, num(-3)));
    ASSERT_TRUE(bip_nl_0(w));
    EXPECT_EQ(written(), "a   \n");
    w->x[0] = atom("user_input");
    w->x[1] = num('a');
    EXPECT_FALSE(bip_put_2(w));
    EXPECT_EQ(error_state.code, ERR_NOT_OUTPUT);
}

}  // namespace
