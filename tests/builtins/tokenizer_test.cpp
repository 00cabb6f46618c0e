// The tokenizer: input text against the token, the status and the next
// character; token sequences; long tokens; argument checks; the treatment of
// the output variables; reads cut short by an interrupt; $prompt/2 and
// $read_init/0.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/char_io.h"
#include "engine/flags.h"
#include "engine/streams.h"
#include "builtins/tokenizer.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/block_alloc.h"
#include "engine/number_text.h"
#include "engine/startup.h"
#include "tests/support/engine_fixture.h"

namespace {

// A read-only stream over bytes in memory.
struct memory_source {
    std::string bytes;
    size_t pos = 0;
    bool hit_end = false;
    int end_reads = 0;
    size_t gap = std::string::npos;  // one failed read here, as a Ctrl-C gives
    size_t fatal_at = std::string::npos;  // a fatal error reading here
};

int memory_get(void* h) {
    auto* m = static_cast<memory_source*>(h);
    if (m->pos == m->gap) {
        m->gap = std::string::npos;
        return -1;
    }
    if (m->pos == m->fatal_at) {
        m->fatal_at = std::string::npos;
        fatal_error("test: fatal read");
    }
    if (m->pos < m->bytes.size()) return static_cast<unsigned char>(m->bytes[m->pos++]);
    m->hit_end = true;
    m->end_reads++;
    return -1;
}
int memory_at_eof(void* h) { return static_cast<memory_source*>(h)->hit_end ? 1 : 0; }
void memory_clear(void* h) { static_cast<memory_source*>(h)->hit_end = false; }
int memory_close(void*) { return 0; }

struct token_result {
    int ok;
    std::string token;
    int next;
    int status;
    term raw;
};

class Tokenizer : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        if (!stream_list_head) init_streams();
        saved_in = current_input;
        saved_escape = flag_escape;
        saved_prompt = prompt_atom;
    }
    void TearDown() override {
        current_input = saved_in;
        flag_escape = saved_escape;
        prompt_atom = saved_prompt;
        if (in) QV_stream_close(in);
        EngineFixture::TearDown();
    }

    void input(const std::string& text) {
        if (in) QV_stream_close(in);
        src.bytes = text;
        src.pos = 0;
        src.hit_end = false;
        src.end_reads = 0;
        src.gap = std::string::npos;
        src.fatal_at = std::string::npos;
        QV_create_stream(&src, memory_get, nullptr, nullptr, memory_at_eof, memory_clear, memory_close, &in);
        current_input = in;
    }

    int first_char() { return stream_getc(in, 0, nullptr); }

    token_result call(int ch, int after_name) {
        w->x[0] = num(ch);
        w->x[1] = num(after_name);
        w->x[2] = var();
        w->x[3] = var();
        w->x[4] = var();
        token_result r;
        r.ok = bip_read_token(w);
        // The heap may have moved: the registers were relocated with it.
        r.raw = deref(w->x[2]);
        r.token = r.ok ? show(r.raw) : "";
        term n = deref(w->x[3]), s = deref(w->x[4]);
        r.next = r.ok && is_small(n) ? small_value(n) : -99;
        r.status = r.ok && is_small(s) ? small_value(s) : -99;
        return r;
    }

    // The first token of a text.
    token_result first(const std::string& text, int after_name = 0) {
        input(text);
        return call(first_char(), after_name);
    }

    // Every token of a text, as the reader asks for them.
    std::vector<std::string> all(const std::string& text) {
        input(text);
        std::vector<std::string> out;
        int ch = first_char();
        int after = 0;
        for (int guard = 0; guard < 1000; guard++) {
            token_result r = call(ch, after);
            if (!r.ok) {
                out.push_back("<failed>");
                break;
            }
            out.push_back(r.token);
            if (r.status >= 250) break;
            // A name directly followed by its next character.
            after = r.token.rfind("atom(", 0) == 0 && r.status == 1;
            ch = r.next;
        }
        return out;
    }

    static std::string codes(term l) {
        std::string s;
        for (l = deref(l); is_list(l); l = deref(list_tail(l))) s += char(small_value(deref(list_head(l))));
        return s;
    }

    static std::string show_number(term n) {
        if (is_atom(n)) return "'" + std::string(atom_text(n)) + "'";
        const char* text = number_to_text(n, 10);
        return text ? text : "?";
    }

    static std::string show(term t) {
        t = deref(t);
        if (is_atom(t)) return atom_text(t);
        if (!is_struct(t)) return "?";
        std::string name = atom_text(functor_name(struct_functor(t)));
        term a = deref(struct_arg(t, 1));
        if (name == "atom") return "atom(" + std::string(atom_text(a)) + ")";
        if (name == "number") return "number(" + show_number(a) + ")";
        if (name == "string") return "string(" + codes(a) + ")";
        if (name == "var") return "var(" + codes(struct_arg(t, 2)) + ")";
        if (name == "syntax_error") return "syntax_error(" + std::string(atom_text(a)) + ")";
        return "?";
    }

    // One clause through $read_clause_tokens/5 from the start of a text:
    // "tokens | end | lines", the lines as Index-Line pairs; the character
    // the next read starts with is left in *rest.
    std::string clause(const std::string& text, term limit = 0, int* rest = nullptr) {
        input(text);
        return next_clause(limit, rest);
    }

    std::string next_clause(term limit = 0, int* rest = nullptr) {
        int ch = first_char();
        w->x[0] = stream_term(in);
        w->x[1] = num(ch);
        w->x[2] = limit ? limit : atom_const(A_NIL);
        w->x[3] = var();
        w->x[4] = var();
        w->x[5] = var();
        if (!bip_read_clause_tokens(w)) return "<failed>";
        // The outputs were moved down to x2..x4 and kept there through any
        // growth of the heap.
        std::string out;
        for (term l = deref(w->x[2]); is_list(l); l = deref(list_tail(l))) {
            term t = deref(list_head(l));
            bool neg = is_struct(t) && std::string(atom_text(functor_name(struct_functor(t)))) == "neg";
            out += (neg ? "neg(" + show_number(deref(struct_arg(t, 1))) + ")" : show(t)) + " ";
        }
        term end = deref(w->x[3]);
        out += "| ";
        if (is_atom(end)) out += atom_text(end);
        else out += std::string(atom_text(functor_name(struct_functor(end)))) + "(" +
                    show_number(deref(struct_arg(end, 1))) + ")";
        out += " |";
        places.clear();
        for (term l = deref(w->x[4]); is_list(l); l = deref(list_tail(l))) {
            term p = deref(list_head(l));
            if (functor_arity(struct_functor(p)) == 1) {
                for (term q = deref(struct_arg(p, 1)); is_list(q); q = deref(list_tail(q))) {
                    term lc = deref(list_head(q));
                    places += (places.empty() ? "" : " ") + show_number(deref(struct_arg(lc, 1))) + ":" +
                              show_number(deref(struct_arg(lc, 2)));
                }
                continue;
            }
            out += " " + show_number(deref(struct_arg(p, 1))) + "-" + show_number(deref(struct_arg(p, 2)));
        }
        if (rest) *rest = stream_getc(in, 0, nullptr);
        return out;
    }
    // The Line:Column of each token of the last clause and of its end, from
    // the places(Ps) that ends its lines.
    std::string places;

    // The text as a file stream whose FILE has a buffer of `buffer_bytes`,
    // so that its reads take the buffered path with buffer ends anywhere.
    bool file_input(const std::string& text, size_t buffer_bytes) {
        if (in) QV_stream_close(in);
        in = nullptr;
        char name[] = "/tmp/tokenizer_test_XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) return false;
        bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        FILE* f = written ? fopen(name, "rb") : nullptr;
        unlink(name);
        if (!f) return false;
        file_buffer.assign(buffer_bytes, 0);
        setvbuf(f, file_buffer.data(), _IOFBF, buffer_bytes);
        in = make_file_stream("tokenizer_test", STREAM_INPUT, f);
        current_input = in;
        return stream_buffered_file(in) != nullptr;
    }

    // Every clause of the stream as next_clause shows it, with the counts
    // after each.
    std::string every_clause() {
        std::string out;
        for (int guard = 0; guard < 100; guard++) {
            int rest = -2;
            std::string c = next_clause(0, &rest);
            out += c + " @" + std::to_string(in->char_count) + ":" + std::to_string(in->line_count) + ":" +
                   std::to_string(in->line_start) + " rest " + std::to_string(rest) + " places " + places + "\n";
            if (rest >= 0) unget_char(rest, in);
            if (c.find("| eof(") != std::string::npos || c == "<failed>") break;
        }
        return out;
    }

    memory_source src;
    std::vector<char> file_buffer;
    stream_record *in = nullptr, *saved_in = nullptr;
    term saved_escape = 0, saved_prompt = 0;
};

constexpr int EOF_ = -1;

TEST_F(Tokenizer, FirstTokenStatusAndNextCharacter) {
    struct Case {
        const char* text;
        int after_name;
        const char* token;
        int next;
        int status;
    } cases[] = {
        // names, variables, punctuation
        {"foo(X)", 0, "atom(foo)", '(', 1},
        {"(X)", 1, "(", 'X', 0},
        {"( X)", 1, "(", 'X', 0},
        {"(X)", 0, " (", 'X', 0},
        {"  \n\t foo", 0, "atom(foo)", EOF_, 1},
        {"aB_9 ", 0, "atom(aB_9)", ' ', 1},
        {"Xs1,", 0, "var(Xs1)", ',', 0},
        {"_", 0, "var(_)", EOF_, 0},
        {"_Foo", 0, "var(_Foo)", EOF_, 0},
        {"!x", 0, "atom(!)", 'x', 1},
        {";;", 0, "atom(;)", ';', 1},
        {"[  a", 0, "[", 'a', 0},
        {"{ a", 0, "{", 'a', 0},
        {",  a", 0, ",", 'a', 0},
        {"| a", 0, "|", 'a', 0},
        {") a", 0, ")", ' ', 1},
        {"] a", 0, "]", ' ', 1},
        {"}a", 0, "}", 'a', 1},
        // symbol atoms and the end of a clause
        {"=.. x", 0, "atom(=..)", ' ', 1},
        {". ", 0, ".", ' ', 0},
        {".", 0, ".", EOF_, 0},
        {".%c", 0, ".", '%', 0},
        {".(", 0, "atom(.)", '(', 1},
        {"/ 2", 0, "atom(/)", ' ', 1},
        {"//x", 0, "atom(//)", 'x', 1},
        // comments and layout before a token or the end
        {"", 0, "[]", EOF_, 255},
        {"   \n ", 0, "[]", EOF_, 255},
        {"% comment\nfoo", 0, "atom(foo)", EOF_, 1},
        {"% comment\n", 0, "[]", EOF_, 255},
        {"% no newline", 0, "[]", EOF_, 254},
        {"/* c */ bar", 0, "atom(bar)", EOF_, 1},
        {"/* a **/x", 0, "atom(x)", EOF_, 1},
        {"/*/ x */y", 0, "atom(y)", EOF_, 1},
        {"/* open", 0, "[]", EOF_, 253},
        {"/* open *", 0, "[]", EOF_, 253},
        {"/* c */", 0, "[]", EOF_, 255},
        // numbers
        {"42 ", 0, "number(42)", ' ', 0},
        {"007", 0, "number(7)", EOF_, 0},
        {"0'a ", 0, "number(97)", ' ', 0},
        {"0' x", 0, "number(32)", 'x', 0},
        {"0''", 0, "number(39)", EOF_, 0},
        {"0'''.", 0, "number(39)", '.', 0},
        {"00'b", 0, "number(98)", EOF_, 0},
        {"0'", 0, "[]", EOF_, 250},
        {"0'\\n.", 0, "number(10)", '.', 0},
        {"0'\\", 0, "[]", EOF_, 250},
        {"0'\\c  z", 0, "number(122)", EOF_, 0},
        {"16'ff ", 0, "number(255)", ' ', 0},
        {"2'101", 0, "number(5)", EOF_, 0},
        {"36'zz", 0, "number(1295)", EOF_, 0},
        {"8'9", 0, "number('8'9')", EOF_, 0},
        {"16' ", 0, "number('16'')", ' ', 0},
        {"1'2", 0, "number(1)", '\'', 0},
        {"37'2", 0, "number(37)", '\'', 0},
        {"123'x", 0, "number(123)", '\'', 0},
        {"0x1F ", 0, "number(31)", ' ', 0},
        {"0o17)", 0, "number(15)", ')', 0},
        {"0b1012", 0, "number(5)", '2', 0},
        {"0xffffffffffffffffffff", 0, "number(1208925819614629174706175)", EOF_, 0},
        {"0xg", 0, "number(0)", 'x', 0},
        {"0x", 0, "number(0)", 'x', 0},
        {"0b2", 0, "number(0)", 'b', 0},
        {"00x1", 0, "number(0)", 'x', 0},
        {"0X1", 0, "number(0)", 'X', 0},
        {"1.5 ", 0, "number(1.5)", ' ', 0},
        {"1.5e10", 0, "number(15000000000.0)", EOF_, 0},
        {"2.5E-1)", 0, "number(0.25)", ')', 0},
        {"1.0e+2", 0, "number(100.0)", EOF_, 0},
        {"1.e5", 0, "number(1)", '.', 0},
        {"1.", 0, "number(1)", '.', 0},
        {"1.x", 0, "number(1)", '.', 0},
        {"1.5ex", 0, "number(1.5)", 'e', 0},
        {"1.5e", 0, "number(1.5)", 'e', 0},
        {"1.5e+x", 0, "number('1.5e')", '+', 0},
        {"1.5e-", 0, "number('1.5e')", '-', 0},
        {"12345678901234567890 ", 0, "number(12345678901234567890)", ' ', 0},
        // quoted atoms and strings
        {"'it''s' ", 0, "atom(it's)", ' ', 1},
        {"'' x", 0, "atom()", ' ', 1},
        {"'a b'(", 0, "atom(a b)", '(', 1},
        {"\"a\"\"b\"", 0, "string(a\"b)", EOF_, 0},
        {"\"\"x", 0, "string()", 'x', 0},
        {"'open", 0, "[]", EOF_, 252},
        {"'open''", 0, "[]", EOF_, 252},
        {"\"open", 0, "[]", EOF_, 251},
        {"'a\\", 0, "[]", EOF_, 252},
        {"\"a\\", 0, "[]", EOF_, 251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        token_result r = first(c.text, c.after_name);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.token, c.token);
        EXPECT_EQ(r.next, c.next);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(Tokenizer, EscapesInQuotedItems) {
    struct Case {
        const char* text;
        std::string value;
    } cases[] = {
        {"'\\n\\t\\a\\b\\v\\f\\r\\e\\d'", "\n\t\a\b\v\f\r\033\177"},
        {"'\\101\\1012'", "A1012"},    // the backslash closes the escape
        {"'\\101\\\\\\'", "A\\"},
        {"'\\7x'", "\ax"},
        {"'\\0101'", "A"},              // as many digits as there are
        {"'\\377\\'", "\377"},
        {"'\\^a\\^Z\\^?'", "\001\032\177"},
        {"'\\^1'", "^1"},
        {"'\\x41\\x4a'", "Ax4a"},
        {"'\\x41\\\\x4a'", "AJ"},
        {"'\\x0041\\'", "A"},
        {"'\\x41'", "A"},
        {"'\\x01\\\\x1b\\'", "\001\033"},
        {"'\\x4g'", "\004g"},
        {"'\\xg'", "xg"},
        {"'\\\\\\'\\\"'", "\\'\""},
        {"'\\`'", "`"},
        {"'ab\\\ncd'", "abcd"},
        {"'ab\\c  \n  cd'", "abcd"},
        {"'ab\\c  '", "ab"},             // the closing quote still closes
        {"'a\\\n'", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        token_result r = first(c.text);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.status, 1);
        ASSERT_TRUE(is_struct(r.raw));
        term a = deref(struct_arg(r.raw, 1));
        EXPECT_EQ(std::string(atom_text(a)), c.value);
    }
    // A string keeps a NUL code.
    token_result r = first("\"a\\0\\\\b\"");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.token, std::string("string(a\0\b)", 11));
}

// Text that stands for no character: an escape the syntax does not define,
// a code past 255, a NUL in a quoted atom (which no atom can hold) or
// outside quotes. Each is one bad token, read to its end, that the parser
// reports as a syntax error; the next read goes on after it.
TEST_F(Tokenizer, EscapesAndNulsThatStandForNoCharacterAreBadTokens) {
    struct Case {
        std::string text;
        const char* message;
        int next;
    } cases[] = {
        {"'\\q'.", "undefined escape sequence", '.'},
        {"'a\\zb' x", "undefined escape sequence", ' '},
        {"\"\\z\"", "undefined escape sequence", EOF_},
        {"'\\777'", "character code out of range", EOF_},
        {"'\\1011\\b')", "character code out of range", ')'},
        {"'\\x100\\'", "character code out of range", EOF_},
        {"'\\xffffffffffff\\'", "character code out of range", EOF_},
        {"'a\\0\\b'.", "NUL character in quoted atom", '.'},
        {std::string("'a\0b'.", 6), "NUL character in quoted atom", '.'},
        {"0'\\z.", "undefined escape sequence", '.'},
        {"0'\\777777777\\.", "character code out of range", '.'},
        {"0'\\xffffffffff\\.", "character code out of range", '.'},
        {std::string("\0a.", 3), "illegal character", 'a'},
        {std::string("  \0 ", 4), "illegal character", ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        token_result r = first(c.text);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.token, std::string("syntax_error(") + c.message + ")");
        EXPECT_EQ(r.next, c.next);
    }
    // What still reads: a NUL code in a string and after 0', and the
    // escapes of the quotes and the backslash.
    EXPECT_EQ(first("0'\\0\\ ").token, "number(0)");
    EXPECT_EQ(first("\"\\x0\\\"").token, std::string("string(\0)", 9));
}

TEST_F(Tokenizer, EscapeFlagOffKeepsBackslashes) {
    flag_escape = atom_const(A_OFF);
    EXPECT_EQ(first("'a\\n'").token, "atom(a\\n)");
    EXPECT_EQ(first("\"\\\"").token, "string(\\)");
    EXPECT_EQ(first("0'\\").token, "number(92)");
    flag_escape = atom_const(A_ON);
    EXPECT_EQ(first("'a\\n'").token, "atom(a\n)");
}

TEST_F(Tokenizer, ClauseTokensInOneCall) {
    struct Case {
        const char* text;
        const char* want;
        int rest;  // the character the next read starts with
    } cases[] = {
        // A minus directly before a number is one token; the layout after
        // the end token is consumed, anything else is left.
        {"f(X, -1, - 1, a-2).\nz", "atom(f) ( var(X) , neg(1) , atom(-) number(1) , atom(a) neg(2) ) | end | 0-1", 'z'},
        {"a.%c", "atom(a) | end | 0-1", '%'},
        {"-0'a. ", "neg(97) | end | 0-1", EOF_},
        {"- x.", "atom(-) atom(x) | end | 0-1", EOF_},
        // Lines: one pair for each token that starts a later line, the
        // end token included; a token ends on the line it is given.
        {"\n\na\n+\n\nb\n.", "atom(a) atom(+) atom(b) | end | 0-3 1-4 2-6 3-7", EOF_},
        {"'x\ny' z.", "atom(x\ny) atom(z) | end | 0-2", EOF_},
        // The end of the file, after tokens or none, is left for the next read.
        {"f(a", "atom(f) ( atom(a) | eof(255) | 0-1", EOF_},
        {"", "| eof(255) | 0-1", EOF_},
        {"a /* open", "atom(a) | eof(253) | 0-1", EOF_},
        {"x('open", "atom(x) ( | eof(252) | 0-1", EOF_},
    };
    for (const Case& c : cases) {
        int rest = -2;
        EXPECT_EQ(clause(c.text, 0, &rest), c.want) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

// Each token's place is that of its first character, after any layout and
// comments; a negative number's is its minus sign's, and the end's that of
// its full stop (or of the end of the file).
TEST_F(Tokenizer, TokenPlacesAreWhereTheTokensStart) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"f(X, -1).", "1:1 1:2 1:3 1:4 1:6 1:8 1:9"},
        {"  a /* c\n */ b\n\t% d\n  'x\ny' .", "1:3 2:5 4:3 5:4"},
        {"g(\n", "1:1 1:2 2:1"},
    };
    for (const auto& c : cases) {
        clause(c.text);
        EXPECT_EQ(places, c.want) << c.text;
    }
}

// A file stream reads the common tokens straight from its FILE's buffer:
// every clause, count and line must come out as the character-at-a-time
// reads of a memory stream give them, wherever the buffer ends.
TEST_F(Tokenizer, FileBufferReadsAsTheCharacterPathWhereverTheBufferEnds) {
    const std::string text =
        "fact(12, name_34, 'Quoted 5', \"text\", [6, 7.5, -8], f(X, Y, X), a + b * -c, {x}).\n"
        "g( Abc_1 ,\n\t_x , (a) ,[] , {} , 'it''s' , 'a\\nb' , \"q\"\"q\" , 'two\nlines' ).\n"
        "h(0'a, 0x1F, 16'ff, 1.5e10, 2.0, 007, 1.e5, 0.) :- p ; q | r, !.\n"
        "% a comment\n"
        "k(/* inside */ a) /* * / ** */ .\n"
        "x(_, _Y, 'A', []). \t\n   \n"
        "z :- a--b, - 1, -(1), f (a), f(a)\n(b).\n"
        "tail('unended";
    std::string want;
    input(text);
    want = every_clause();
    ASSERT_NE(want.find("| eof(252)"), std::string::npos) << want;
    for (size_t bytes : {1, 2, 3, 5, 7, 8, 13, 64, 4096}) {
        ASSERT_TRUE(file_input(text, bytes));
        EXPECT_EQ(every_clause(), want) << "buffer of " << bytes;
    }
}

// Random texts from fragments that start, end and split tokens: the two
// paths agree on every clause of each.
TEST_F(Tokenizer, FileBufferAgreesWithTheCharacterPathOnRandomTexts) {
    const char* const pieces[] = {
        "a", "Ab", "_", "x1_", "0", "12", "0'", "0x", "1.", "5e", "'", "''", "\"", "\\", "\\n", "(", ")",
        "[", "]", "{", "}", ",", "|", "!", ";", " ", "\t", "\n", ".", ". ", "-", "+*", "/*", "*/", "%", "\xe9",
    };
    unsigned seed = 20261216;
    for (int round = 0; round < 300; round++) {
        std::string text;
        for (int i = 0; i < 40; i++) {
            seed = seed * 1103515245u + 12345u;
            text += pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
        }
        input(text);
        std::string want = every_clause();
        for (size_t bytes : {3, 16}) {
            ASSERT_TRUE(file_input(text, bytes));
            ASSERT_EQ(every_clause(), want) << "buffer of " << bytes << " for: " << text;
        }
    }
}

TEST_F(Tokenizer, ClauseOverTheLimitIsReadToItsEndButNotGiven) {
    // The size counts the characters after the first token.
    EXPECT_EQ(clause("abc(1, 2, 3). ok.", num(5)), "| too_large(10) | 0-1");
    EXPECT_EQ(next_clause(num(5)), "atom(ok) | end | 0-1");
    EXPECT_EQ(clause("abc(1). ", num(5)), "atom(abc) ( number(1) ) | end | 0-1");
    // A quoted atom past the limit is the last token read.
    EXPECT_EQ(clause("f('" + std::string(100, 'x') + "', y). z.", num(10)), "| too_large(108) | 0-1");
    EXPECT_EQ(next_clause(), "atom(z) | end | 0-1");
}

TEST_F(Tokenizer, TokenSequences) {
    using V = std::vector<std::string>;
    EXPECT_EQ(all("foo(X, _Y) :- bar. "),
              (V{"atom(foo)", "(", "var(X)", ",", "var(_Y)", ")", "atom(:-)", "atom(bar)", ".", "[]"}));
    EXPECT_EQ(all("foo (X)."), (V{"atom(foo)", " (", "var(X)", ")", ".", "[]"}));
    EXPECT_EQ(all("X = 1.e5."), (V{"var(X)", "atom(=)", "number(1)", "atom(.)", "atom(e5)", ".", "[]"}));
    EXPECT_EQ(all("[a|T]%c\n."), (V{"[", "atom(a)", "|", "var(T)", "]", ".", "[]"}));
    EXPECT_EQ(all("a/*c*/(b)"), (V{"atom(a)", " (", "atom(b)", ")", "[]"}));
    EXPECT_EQ(all("'x'(1)"), (V{"atom(x)", "(", "number(1)", ")", "[]"}));
    EXPECT_EQ(all("1.5e+x"), (V{"number('1.5e')", "atom(+)", "atom(x)", "[]"}));
    EXPECT_EQ(all("{a}"), (V{"{", "atom(a)", "}", "[]"}));
    // The character after a prefix letter with no digit is put back.
    EXPECT_EQ(all("0xg."), (V{"number(0)", "atom(xg)", ".", "[]"}));
    EXPECT_EQ(all("0o 1"), (V{"number(0)", "atom(o)", "number(1)", "[]"}));
    // The end of the file is not read past: a pushed-back end is given again.
    EXPECT_EQ(all("1."), (V{"number(1)", ".", "[]"}));
    EXPECT_EQ(src.end_reads, 1);
}

TEST_F(Tokenizer, VariableHashesFollowTheNameRule) {
    auto reference = [](const std::string& name) {
        uint32_t h = 0;
        for (unsigned char c : name) h = (h + c) * 4u;
        return int32_t((h >> 2) & 0x3ffffff) - (1 << 25);
    };
    EXPECT_EQ(variable_name_hash("X", 1), 'X' - (1 << 25));
    EXPECT_EQ(variable_name_hash("AB", 2), ('A' * 4 + 'B') - (1 << 25));
    for (std::string name : std::vector<std::string>{"X", "_", "Xyz", "_G123", std::string(40, 'Z'), std::string(3000, 'a')}) {
        SCOPED_TRACE(name.size());
        if (name[0] == 'a') name[0] = 'A';
        token_result r = first(name + " ");
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(is_struct(r.raw));
        EXPECT_EQ(struct_functor(r.raw), functor_word(atom_const(A_VAR), 3));
        term h = deref(struct_arg(r.raw, 1));
        ASSERT_TRUE(is_small(h));
        EXPECT_EQ(small_value(h), reference(name));
        EXPECT_GE(small_value(h), SMALL_MIN);
        EXPECT_LE(small_value(h), SMALL_MAX);
        EXPECT_EQ(codes(struct_arg(r.raw, 2)), name);
        term v = deref(struct_arg(r.raw, 3));
        EXPECT_TRUE(is_unbound_ref(v));
    }
}

TEST_F(Tokenizer, LongTokensGrowTheBufferAndFreeIt) {
    std::string name(600, 'a');
    EXPECT_EQ(first(name + " ").token, "atom(" + name + ")");

    // Past the atom table's limit an atom is cut; strings and names of
    // variables are kept whole.
    std::string big(70000, 'q');
    token_result r = first("'" + big + "'");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.token, "atom(" + big.substr(0, ATOM_MAX_LENGTH) + ")");
    EXPECT_EQ(first("\"" + big + "\"").token, "string(" + big + ")");
    EXPECT_EQ(first("Q" + big).token, "var(Q" + big + ")");
    std::string symbols(70000, '+');
    EXPECT_EQ(first(symbols).token, "atom(" + symbols.substr(0, ATOM_MAX_LENGTH) + ")");

    // Long numbers: a bignum, and a bad text kept as a cut atom.
    std::string digits(700, '7');
    EXPECT_EQ(first(digits + " ").token, "number(" + digits + ")");
    std::string bad = std::string(70000, '1') + ".5e";
    r = first(bad + "+");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.token, "number('" + bad.substr(0, ATOM_MAX_LENGTH) + "')");
    EXPECT_EQ(r.next, '+');

    // Every grown buffer went back: the second read of a long token makes
    // no new atom, so it leaves program space as it found it.
    std::string again = "'" + std::string(5000, 'k') + "'";
    first(again);
    input(again);
    int32_t before = program_space;
    call(first_char(), 0);
    EXPECT_EQ(program_space, before);
}

TEST_F(Tokenizer, ArgumentsAreChecked) {
    input("abc");
    struct Case {
        term ch;
        term after;
        int32_t code;
    } cases[] = {
        {0, num(0), 0},
        {0, num(0), ERR_TOKEN_NOT_INTEGER},
        {num(256), num(0), ERR_CHAR_RANGE},
        {num(-2), num(0), ERR_CHAR_RANGE},
        {num('a'), 0, 0},
        {num('a'), 0, ERR_TOKEN_NOT_INTEGER},
    };
    cases[0].ch = var();
    cases[1].ch = atom("a");
    cases[4].after = var();
    cases[5].after = flt(1.0);
    for (const Case& c : cases) {
        w->x[0] = c.ch;
        w->x[1] = c.after;
        w->x[2] = var();
        w->x[3] = var();
        w->x[4] = var();
        error_state.code = -12345;
        EXPECT_FALSE(bip_read_token(w));
        EXPECT_EQ(error_state.code, c.code);
    }
    // Nothing was read.
    EXPECT_EQ(src.pos, 0u);
}

TEST_F(Tokenizer, OutputsOlderThanTheChoicepointAreUndone) {
    input("foo bar");
    term tok = var(), next = var(), status = var();
    push_choicepoint();
    w->x[0] = num(first_char());
    w->x[1] = num(0);
    w->x[2] = tok;
    w->x[3] = next;
    w->x[4] = status;
    ASSERT_TRUE(bip_read_token(w));
    EXPECT_EQ(show(tok), "atom(foo)");
    EXPECT_EQ(deref(status), num(1));
    pop_choicepoint();
    EXPECT_TRUE(is_unbound_ref(deref(tok)));
    EXPECT_TRUE(is_unbound_ref(deref(next)));
    EXPECT_TRUE(is_unbound_ref(deref(status)));

    // Given values are checked rather than overwritten.
    input("foo");
    w->x[0] = num(first_char());
    w->x[1] = num(0);
    w->x[2] = var();
    w->x[3] = num(-1);
    w->x[4] = num(0);
    EXPECT_FALSE(bip_read_token(w));
    input("foo");
    w->x[0] = num(first_char());
    w->x[2] = var();
    w->x[4] = num(1);
    EXPECT_TRUE(bip_read_token(w));
}

TEST_F(Tokenizer, TokensSurviveHeapGrowth) {
    // A heap with little room: building the token moves it.
    std::string text(20000, 'x');
    input("\"" + text + "\" ");
    w->h = w->heap_end - HEAP_MARGIN_BYTES - 64;
    token_result r = call(first_char(), 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.token, "string(" + text + ")");
    EXPECT_EQ(r.next, ' ');
}

// Interactive reads that a Ctrl-C interrupts run the handler: for these
// tests one that raises an exception, or one that reads a token of its own.
int throwing_handler() { return -1; }

struct nested_read {
    worker* w;
    memory_source src;
    std::string token;
} nested;

int reading_handler() {
    interrupt_counter = 0;
    stream_record* outer = current_input;
    stream_record* s;
    QV_create_stream(&nested.src, memory_get, nullptr, nullptr, memory_at_eof, memory_clear, memory_close, &s);
    current_input = s;
    worker* w = nested.w;
    term saved[5];
    for (int i = 0; i < 5; i++) saved[i] = w->x[i];
    eaddr h = w->h;
    w->x[0] = make_small('\'');
    w->x[1] = make_small(0);
    for (int i = 2; i < 5; i++) {
        cell_at(w->h) = global_ref(w->h);
        w->x[i] = global_ref(w->h);
        w->h += 4;
    }
    if (bip_read_token(w)) nested.token = atom_text(deref(struct_arg(deref(w->x[2]), 1)));
    w->h = h;
    for (int i = 0; i < 5; i++) w->x[i] = saved[i];
    current_input = outer;
    QV_stream_close(s);
    return 0;
}

class TokenizerInterrupts : public Tokenizer {
protected:
    void SetUp() override {
        Tokenizer::SetUp();
        caller = new_definition(intern_atom("$read_token"), 5);
        saved_caller = special_preds[SP_READ_TOKEN_5];
        saved_hook = read_interrupt_hook;
        saved_counter = interrupt_counter;
        special_preds[SP_READ_TOKEN_5] = space_addr(caller);
        prompt_atom = intern_atom("");
        // Interactive streams count in the list head: the terminal's column.
        head_counts = *stream_list_head;
    }
    void TearDown() override {
        stream_list_head->prev_line_start = head_counts.prev_line_start;
        stream_list_head->line_start = head_counts.line_start;
        stream_list_head->line_count = head_counts.line_count;
        stream_list_head->char_count = head_counts.char_count;
        interrupt_counter = saved_counter;
        read_interrupt_hook = saved_hook;
        special_preds[SP_READ_TOKEN_5] = saved_caller;
        block_free(caller, sizeof *caller);
        Tokenizer::TearDown();
    }
    definition* caller = nullptr;
    eaddr saved_caller = 0;
    int (*saved_hook)() = nullptr;
    int32_t saved_counter = 0;
    stream_record head_counts;
};

TEST_F(TokenizerInterrupts, AReadWhoseHandlerThrowsFails) {
    read_interrupt_hook = throwing_handler;

    for (std::string text : {std::string("'") + std::string(3000, 'z'), std::string("foo"), std::string("1.")}) {
        SCOPED_TRACE(text.substr(0, 5));
        input(text);
        QV_mark_interactive(in);
        interrupt_counter = 1;
        int32_t before = program_space;
        term next = var();
        w->x[0] = num(first_char());
        w->x[1] = num(0);
        w->x[2] = var();
        w->x[3] = next;
        w->x[4] = var();
        EXPECT_FALSE(bip_read_token(w));
        EXPECT_EQ(program_space, before);
        EXPECT_TRUE(is_unbound_ref(deref(next)));
        // Nothing was pushed back after the interrupted read.
        EXPECT_EQ(in->peek, -2);
    }
}

TEST_F(TokenizerInterrupts, AHandlerMayReadATokenInTheMiddleOfAnother) {
    // Both tokens are long enough to need grown buffers.
    std::string outer_text = std::string(700, 'o') + std::string(700, 'p');
    std::string inner_text = std::string(900, 'i');
    nested.w = w;
    nested.src.bytes = inner_text + "'";
    nested.src.pos = 0;
    nested.token.clear();
    read_interrupt_hook = reading_handler;
    input("'" + outer_text + "' ");
    QV_mark_interactive(in);
    src.gap = 1 + 700;
    interrupt_counter = 1;
    int first = first_char();
    intern_atom(outer_text.c_str());
    intern_atom(inner_text.c_str());
    int32_t before = program_space;
    token_result r = call(first, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(nested.token, inner_text);
    EXPECT_EQ(r.token, "atom(" + outer_text + ")");
    EXPECT_EQ(r.next, ' ');
    // The nested call's stream record may stay behind; the buffers do not.
    EXPECT_LE(program_space - before, 84);
}

TEST_F(Tokenizer, ACallAbandonedByAFatalErrorHasItsBufferFreedByTheNext) {
    std::string name(2000, 'n');
    first(name);  // the atom exists now
    // The fatal error comes while the call reads, as an abort or a failing
    // stream gives it.
    input(name + "x");
    src.fatal_at = name.size();
    int ch = first_char();
    int32_t before = program_space;
    sigjmp_buf jump;
    sigjmp_buf* saved_point = recovery_point;
    bool saved_aborts = aborts_enabled;
    stream_record* err = stream_counts(user_error);
    stream_record err_counts = *err;
    recovery_point = &jump;
    aborts_enabled = true;
    eaddr e = w->e, cp = w->cp, local_top = w->local_top, h = w->h;
    volatile bool jumped = false;
    if (sigsetjmp(jump, 1) == 0) {
        call(ch, 0);
    } else {
        jumped = true;
    }
    recovery_point = saved_point;
    aborts_enabled = saved_aborts;
    w->e = e;
    w->cp = cp;
    w->local_top = local_top;
    w->h = h;
    err->prev_line_start = err_counts.prev_line_start;
    err->line_start = err_counts.line_start;
    err->line_count = err_counts.line_count;
    err->char_count = err_counts.char_count;
    ASSERT_TRUE(jumped);
    EXPECT_GT(program_space, before);  // the abandoned buffer
    input(name);
    ch = first_char();
    before = program_space;
    EXPECT_EQ(call(ch, 0).token, "atom(" + name + ")");
    EXPECT_LT(program_space, before);
}

TEST_F(Tokenizer, PromptSwapsThePromptAtom) {
    term old = var();
    prompt_atom = intern_atom("|: ");
    w->x[0] = old;
    w->x[1] = atom("?- ");
    ASSERT_TRUE(bip_prompt(w));
    EXPECT_EQ(deref(old), intern_atom("|: "));
    EXPECT_EQ(prompt_atom, intern_atom("?- "));
    // Old must match; New must be an atom.
    w->x[0] = atom("nope");
    w->x[1] = atom("x");
    EXPECT_FALSE(bip_prompt(w));
    EXPECT_EQ(prompt_atom, intern_atom("?- "));
    for (term bad : {var(), num(3), s("f", {atom("a")})}) {
        w->x[0] = var();
        w->x[1] = bad;
        error_state.code = -1;
        EXPECT_FALSE(bip_prompt(w));
        EXPECT_EQ(error_state.code, is_ref(bad) ? 0 : ERR_TOKEN_NOT_ATOM);
        EXPECT_EQ(prompt_atom, intern_atom("?- "));
    }
}

TEST_F(Tokenizer, ReadInitFollowsTheOption) {
    bool saved = opt_f;
    opt_f = false;
    EXPECT_TRUE(bip_read_init(w));
    opt_f = true;
    EXPECT_FALSE(bip_read_init(w));
    opt_f = saved;
}

}  // namespace
