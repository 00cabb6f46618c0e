// Number texts, float texts that read back bit for bit, code lists, and the
// $atom_chars/2 and $number_chars/2 built-ins.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "builtins/atom_chars.h"
#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/boxes.h"
#include "engine/gc.h"
#include "engine/scratch_area.h"
#include "engine/number_text.h"
#include "tests/support/engine_fixture.h"

namespace {

// Comparing bit patterns tells -0.0 from 0.0, which == treats as equal. memcpy reads them without
// breaking the aliasing rules.
uint64_t bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

// Inverse of bits_of. A random pattern can also be an infinity or a NaN, so callers that need a
// number filter the result with isfinite.
double double_of(uint64_t b) {
    double d;
    memcpy(&d, &b, sizeof d);
    return d;
}

// The return builds a std::string from the zero-terminated buffer, so the text outlives the local
// array.
std::string float_text(double d) {
    char buffer[NUMBER_TEXT_BYTES];
    float_to_text(d, buffer);
    return buffer;
}

class NumberTextTest : public EngineFixture {
protected:
    // 4 MiB. A list cell takes eight bytes, the head at +0 and the tail at +4, so the
    // 100000-character list in CodeLists alone needs about 800,000 bytes.
    uint32_t heap_bytes() const override { return 4u << 20; }

    // The scratch area is set up after the base engine and freed before it, so TearDown mirrors
    // this order.
    void SetUp() override {
        EngineFixture::SetUp();
        scratch_area_init();
    }
    void TearDown() override {
        scratch_area_free();
        EngineFixture::TearDown();
    }

    // Floats are boxed behind a header cell. is_struct must come first, because a small integer or
    // an atom has no header for struct_functor to read.
    bool is_float(term t) { return is_struct(t) && is_float_header(struct_functor(t)); }

    std::string text(term t) {
        const char* s = number_to_text(t, 10);
        return s ? s : "<none>";
    }

    term codes(const std::string& s, term tail = ATOM_NIL) {
        return string_to_code_list(s.size(), s.data(), tail, 0);
    }

    // Collects the codes up to the first term that is not a list cell, so an unbound or improper
    // tail is dropped without notice. A cyclic list would keep it looping; pass only lists that
    // end.
    std::string list_codes(term l) {
        std::string out;
        l = deref(l);
        while (is_list(l)) {
            out += char(small_value(deref(list_head(l))));
            l = deref(list_tail(l));
        }
        return out;
    }
};

TEST(FloatText, CanonicalTexts) {
    // The digits are enough to read back, not always the fewest: 5.0e-324 would also give the
    // smallest subnormal, yet 15 digits are expected. One third takes 16 digits and
    // 123456789012345680.0 takes 17. Exponents have a sign and at least two digits, and a NaN
    // prints as +nan whatever its sign bit.
    struct { double d; const char* text; } cases[] = {
        {100.0, "100.0"},
        {1.0e20, "1.0e+20"},
        {0.1, "0.1"},
        {5.0e-7, "5.0e-07"},
        {1.0 / 3.0, "0.3333333333333333"},
        {2.5, "2.5"},
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {-1.5e-300, "-1.5e-300"},
        {1e100, "1.0e+100"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {4.9406564584124654e-324, "4.94065645841247e-324"},
        {1.0 / 0.0, "+inf"},
        {-1.0 / 0.0, "-inf"},
        {std::nan(""), "+nan"},
        {-std::nan(""), "+nan"},
    };
    for (auto& c : cases) EXPECT_EQ(float_text(c.d), c.text);
}

// Every finite double prints with a point between digits and reads back as
// the same bits.
TEST(FloatText, RandomDoublesReadBackBitForBit) {
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 rng(2024);
    // Chosen edges: the largest, smallest normal and smallest subnormal doubles, and the largest
    // subnormal from nextafter. 9007199254740993.0 is 2^53 + 1, which no double holds, so the
    // literal itself becomes 9007199254740992.
    std::vector<double> values = {DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN,
                                  std::nextafter(DBL_MIN, 0.0), 0.1 + 0.2, 1e23, 9007199254740993.0};
    for (int i = 0; i < 200000; i++) {
        uint64_t b = rng();
        // The mask keeps the sign and the 52 fraction bits and clears the 11 exponent bits. Plain
        // random patterns would have a zero exponent only about once in 2048 draws.
        if (i % 10 == 0) b &= 0x800fffffffffffffu;  // subnormals
        double d = double_of(b);
        if (std::isfinite(d)) values.push_back(d);
    }
    for (double d : values) {
        std::string s = float_text(d);
        size_t point = s.find('.');
        ASSERT_NE(point, std::string::npos) << s;
        // point > 0 is tested before s[point - 1] is read. Reading s[point + 1] is valid even if
        // the point comes last, since it then gives the terminating zero, which is no digit.
        ASSERT_TRUE(point > 0 && isdigit(static_cast<unsigned char>(s[point - 1])) &&
                    isdigit(static_cast<unsigned char>(s[point + 1])))
            << s;
        ASSERT_EQ(bits_of(c_strtod(s.c_str(), nullptr)), bits_of(d)) << s;
        size_t e = s.find('e');
        // Takes the digits between the point and the exponent, if there is one. In "1.0e+20" the
        // point is at 1 and the e at 3, so the length is 1 and the fraction is "0". A lone zero is
        // allowed; a longer fraction must not end in one.
        std::string fraction = s.substr(point + 1, e == std::string::npos ? std::string::npos : e - point - 1);
        ASSERT_TRUE(fraction.size() == 1 || fraction.back() != '0') << s;
    }
}

TEST(FloatText, SpecialTexts) {
    int ok = 0;
    EXPECT_EQ(parse_float_text("+inf", &ok), 1.0 / 0.0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(parse_float_text("-inf", &ok), -1.0 / 0.0);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(std::isnan(parse_float_text("+nan", &ok)));
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(std::isnan(parse_float_text("-nan", &ok)));
    EXPECT_EQ(ok, 1);
    // Despite its name, parse_float_text takes only the signed special texts: even "2.5" is
    // refused. ok still holds 1 from the calls above, so a 0 here shows that a refusal writes it.
    for (const char* other : {"inf", "nan", "+Inf", "-infinity", "2.5", ""}) {
        parse_float_text(other, &ok);
        EXPECT_EQ(ok, 0) << other;
    }
}

// Texts follow the "C" conventions whatever the process locale is.
TEST(FloatText, IgnoresTheProcessLocale) {
    const char* previous = setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the string it returned earlier, so the name is copied
    // before the loop changes the locale.
    std::string saved = previous ? previous : "C";
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR", "ru_RU.UTF-8"})
        if ((found = setlocale(LC_ALL, name))) break;
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // EXPECT rather than ASSERT: a failure must not return early, or the comma locale would stay
    // set for the tests that follow.
    EXPECT_EQ(float_text(2.5), "2.5");
    EXPECT_EQ(c_strtod("2.5", nullptr), 2.5);
    setlocale(LC_ALL, saved.c_str());
}

TEST(IntText, Radixes) {
    // A negative radix selects upper case letters. INT64_MIN has no positive counterpart in 64
    // bits, and its binary text is the longest: a minus, a one and 63 zeros, so 66 bytes with the
    // terminator.
    struct { int64_t v; int radix; const char* text; } cases[] = {
        {255, 16, "ff"}, {255, -16, "FF"}, {-5, 2, "-101"}, {0, 10, "0"}, {-33554432, 10, "-33554432"},
        {35, 36, "z"}, {35, -36, "Z"}, {INT64_MIN, 2, "-1000000000000000000000000000000000000000000000000000000000000000"},
        {INT64_MAX, 10, "9223372036854775807"},
    };
    char buffer[NUMBER_TEXT_BYTES];
    for (auto& c : cases) {
        EXPECT_TRUE(int_to_text(c.v, c.radix, buffer));
        EXPECT_STREQ(buffer, c.text);
    }
    // A refused radix also empties the buffer, which still holds the last text of the loop above.
    // INT32_MIN is included because it can't be negated in an int.
    for (int radix : {0, 1, -1, 37, -37, INT32_MIN}) {
        EXPECT_FALSE(int_to_text(5, radix, buffer)) << radix;
        EXPECT_STREQ(buffer, "");
    }
}

TEST_F(NumberTextTest, IntegerTexts) {
    // A small integer runs from -33554432 to 33554431, that is -2^25 to 2^25 - 1; one step beyond
    // either end is boxed. The value decides, not the length: thirty digits with leading zeros
    // still give a small 1. In radix 36 "inf" is plain digits: 18*1296 + 23*36 + 15 = 24171.
    struct { const char* text; int radix; const char* value; bool small; } cases[] = {
        {"12345678", 10, "12345678", true},
        {"33554431", 10, "33554431", true},
        {"33554432", 10, "33554432", false},
        {"-33554432", 10, "-33554432", true},
        {"-33554433", 10, "-33554433", false},
        {"99999999", 10, "99999999", false},
        {"123456789012345678901234567890", 10, "123456789012345678901234567890", false},
        {"-0", 10, "0", true},
        {"007", 10, "7", true},
        {"000000000000000000000000000001", 10, "1", true},
        {"ff", 16, "255", true},
        {"FF", 16, "255", true},
        {"-101", 2, "-5", true},
        {"zz", 36, "1295", true},
        {"ffffffffffffffff", 16, "18446744073709551615", false},
        {"-8000000000000000", 16, "-9223372036854775808", false},
        {"inf", 36, "24171", true},
    };
    for (auto& c : cases) {
        term t = text_to_number(c.text, c.radix, 0);
        ASSERT_NE(t, 0u) << c.text;
        EXPECT_EQ(is_small(t), c.small) << c.text;
        EXPECT_EQ(text(t), c.value) << c.text;
        if (!is_small(t)) {
            // A boxed integer ends in a copy of its header, found box_bytes past the start. The
            // heap top must lie one cell after that trailer, so the conversion leaves no working
            // space behind.
            eaddr box = compound_addr(t);
            EXPECT_EQ(cell_at(box + box_bytes(cell_at(box))), cell_at(box)) << "trailer of " << c.text;
            EXPECT_EQ(w->h, box + box_bytes(cell_at(box)) + 4);
        }
    }
}

TEST_F(NumberTextTest, FloatAndMalformedTexts) {
    struct { const char* text; double value; } floats[] = {
        {"1.5e+3", 1500.0}, {"1.5E3", 1500.0}, {"-2.25", -2.25}, {"0.1", 0.1}, {"1.0e-400", 0.0},
        {"+inf", 1.0 / 0.0}, {"-inf", -1.0 / 0.0}, {"00.5", 0.5},
        // The edges of the double range: the largest double (also from a text
        // that rounds down to it), a denormal and an underflow to -0.0.
        {"1.7976931348623157e308", DBL_MAX}, {"1.7976931348623158e308", DBL_MAX},
        {"4.9e-324", 4.9e-324}, {"-1.0e-400", -0.0},
    };
    for (auto& f : floats) {
        term t = text_to_number(f.text, 10, 0);
        ASSERT_TRUE(is_float(t)) << f.text;
        // Comparing bits makes the sign of an underflow count: "-1.0e-400" must give -0.0, not
        // 0.0.
        EXPECT_EQ(bits_of(number_to_double(t)), bits_of(f.value)) << f.text;
    }
    for (const char* nan : {"+nan", "-nan"}) {
        term t = text_to_number(nan, 10, 0);
        ASSERT_TRUE(is_float(t));
        EXPECT_TRUE(std::isnan(number_to_double(t)));
    }
    const char* malformed[] = {"+5", " 5", "5 ", "1.", ".5", "1e10", "1.5e", "1.5e+", "", "-", "--5",
                               "1.5x", "0x10", "1.5.5", "1,5", "inf", "nan", "1e", "12a", "- 1", "1.e5",
                               // Beyond the largest double: no float, not an infinity.
                               "1.0e400", "-1.0e400", "1.7976931348623159e308", "1.0e+99999999999999999999"};
    // The heap top is noted so that the check after the loop can show that a refused text leaves
    // nothing allocated.
    eaddr h0 = w->h;
    for (const char* m : malformed) EXPECT_EQ(text_to_number(m, 10, 0), 0u) << m;
    EXPECT_EQ(w->h, h0);
    EXPECT_EQ(text_to_number("102", 2, 0), 0u);
    EXPECT_EQ(text_to_number("g", 16, 0), 0u);
    // Reading takes no negative radix, unlike number_to_text, where the sign chooses the letter
    // case.
    for (int radix : {0, 1, 37, -10}) EXPECT_EQ(text_to_number("1", radix, 0), 0u) << radix;
}

// The float reader rounds every decimal text as strtod does: long
// mantissas, halfway cases, subnormals and underflows; a text that strtod
// takes beyond the double range (to an infinity) is no number.
TEST_F(NumberTextTest, FloatTextsRoundAsStrtod) {
    // 9007199254740993.0 lies halfway between two doubles and goes to the even one,
    // 9007199254740992. The last text is exactly 1 + 2^-53, again a tie, and gives 1.0. The two
    // 2.47e-324 texts lie just below and just above half the smallest subnormal, so one becomes
    // zero and the other that subnormal.
    std::vector<std::string> texts = {
        "9007199254740993.0", "9007199254740992.5", "2.2250738585072011e-308", "2.2250738585072012e-308",
        "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1.0e309",
        "-1.0e309", "1.0e-400", "-0.0", "0.0e0", "123456789012345678901234567890.5",
        "0.000000000000000000000000000000000000001", "1.00000000000000011102230246251565404236316680908203125",
    };
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; i++) {
        // Every third text is negative. Up to 20 digits before the point and 25 after it exceed
        // what a double holds, and odd rounds add an exponent from -350 to 349 to reach both ends
        // of the range.
        std::string t = i % 3 ? "" : "-";
        int whole = 1 + int(rng() % 20), fraction = 1 + int(rng() % 25);
        for (int k = 0; k < whole; k++) t += char('0' + rng() % 10);
        t += '.';
        for (int k = 0; k < fraction; k++) t += char('0' + rng() % 10);
        if (i % 2) t += "e" + std::to_string(int(rng() % 700) - 350);
        texts.push_back(t);
    }
    eaddr h0 = w->h;
    for (const std::string& t : texts) {
        term n = text_to_number(t.c_str(), 10, 0);
        double d = c_strtod(t.c_str(), nullptr);
        if (std::isinf(d)) {
            ASSERT_EQ(n, 0u) << t;
            continue;
        }
        ASSERT_TRUE(is_float(n)) << t;
        ASSERT_EQ(bits_of(number_to_double(n)), bits_of(d)) << t;
        w->h = h0;  // nothing refers to the float once it is checked
    }
}

TEST_F(NumberTextTest, NumberTexts) {
    EXPECT_EQ(text(make_small(-42)), "-42");
    EXPECT_EQ(text(flt(100.0)), "100.0");
    EXPECT_STREQ(number_to_text(make_small(255), -16), "FF");
    // A float ignores the radix, so 16 still gives decimal text.
    EXPECT_STREQ(number_to_text(flt(0.5), 16), "0.5");
    EXPECT_EQ(number_to_text(atom("a"), 10), nullptr);
    EXPECT_EQ(number_to_text(make_small(1), 1), nullptr);
    char buffer[32] = "world";
    text_insert("hello ", buffer);
    EXPECT_STREQ(buffer, "hello world");
}

TEST_F(NumberTextTest, CodeLists) {
    // The space after \xff ends the hex escape; the string is five bytes. The two above 127 would
    // turn into negative codes if read as signed char.
    std::string bytes = "a\x80\xff z";
    term tail = var();
    term l = codes(bytes, tail);
    EXPECT_EQ(list_codes(l), bytes);
    EXPECT_EQ(small_value(list_head(l)), 'a');
    EXPECT_EQ(small_value(list_head(list_tail(l))), 0x80);  // bytes are read unsigned
    term last = l;
    while (is_list(deref(list_tail(last)))) last = deref(list_tail(last));
    EXPECT_EQ(list_tail(last), tail);
    // An empty string makes no cell: the result is the tail itself.
    EXPECT_EQ(string_to_code_list(0, "", tail, 0), tail);

    EXPECT_STREQ(code_list_to_string(codes("abc")), "abc");
    EXPECT_STREQ(code_list_to_string(ATOM_NIL), "");
    std::string long_text(100000, 'x');
    EXPECT_EQ(code_list_to_string(codes(long_text)), long_text);

    term v = var();
    // Each row breaks one condition for a C string: a proper list, ended by nil, of bound integers
    // from 1 to 255. Zero is refused because it would cut the string short.
    struct { const char* name; term list; } refused[] = {
        {"partial", codes("ab", v)},
        {"zero code", list({num(97), num(0)})},
        {"code above 255", list({num(256)})},
        {"negative code", list({num(-1)})},
        {"atom element", list({atom("a")})},
        {"unbound element", list({var()})},
        {"improper end", list({num(97)}, atom("x"))},
        {"not a list", atom("abc")},
    };
    for (auto& r : refused) EXPECT_EQ(code_list_to_string(r.list), nullptr) << r.name;

    // Cyclic lists, with and without a prefix before the cycle.
    for (int prefix : {0, 1, 7, 1000}) {
        // The list has prefix + 5 cells. Its last tail is redirected from nil to the cell after
        // the prefix, which leaves a cycle of five cells.
        term first = codes(std::string(size_t(prefix) + 5, 'q'));
        term cell = first;
        term cycle_start = first;
        for (int i = 0; i < prefix; i++) cycle_start = list_tail(cycle_start);
        while (list_tail(cell) != ATOM_NIL) cell = list_tail(cell);
        cell_at(compound_addr(cell) + 4) = cycle_start;
        EXPECT_EQ(code_list_to_string(first), nullptr) << prefix;
    }

    char buffer[8];
    size_t count = 0;
    // At most four codes are taken; count tells how many were stored and the result is the list
    // still to be read. No terminator is relied on, hence the explicit length in the next check.
    term rest = code_list_to_buffer(codes("abcdefghij"), 4, &count, buffer);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(list_codes(rest), "efghij");
    // A zero code is accepted here, unlike in code_list_to_string, since count gives the length.
    rest = code_list_to_buffer(list({num(0), num(1)}), 8, &count, buffer);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(rest, ATOM_NIL);
    // A bad code gives 0 instead of a rest, and count covers just the codes stored before it.
    EXPECT_EQ(code_list_to_buffer(list({num(1), num(300)}), 8, &count, buffer), 0u);
    EXPECT_EQ(count, 1u);
}

// The tail survives the stack growth made to fit the list.
TEST_F(NumberTextTest, CodeListGrowsTheStack) {
    term tail = list({num(1), num(2)});
    while (w->heap_end - w->h > 256) cell_at(w->h) = make_small(0), w->h += 4;
    // At most 256 bytes are free at this point, while 200 codes need 1600, so the call can't
    // succeed without making room. A changed heap_end is the proof that it grew.
    eaddr old_end = w->heap_end;
    // The filler is garbage a collection would reclaim: grow instead.
    bool gc_was = gc_enabled;
    gc_enabled = false;
    term l = string_to_code_list(200, std::string(200, 'k').data(), tail, 3);
    gc_enabled = gc_was;
    EXPECT_NE(w->heap_end, old_end);
    std::string got = list_codes(l);
    EXPECT_EQ(got, std::string(200, 'k') + "\x01\x02");
}

class CharsBuiltinTest : public NumberTextTest {
protected:
    // A built-in reads its arguments from the x registers of the worker and returns 1 for success
    // or 0 for failure.
    int call(int (*bip)(worker*), term a, term b) {
        w->x[0] = a;
        w->x[1] = b;
        return bip(w);
    }
};

TEST_F(CharsBuiltinTest, NumberChars) {
    struct { const char* text; const char* value; } cases[] = {
        {"12345678", "12345678"}, {"33554432", "33554432"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"-0", "0"}, {"007", "7"}, {"1.5e+3", "1500.0"}, {"-inf", "-inf"},
    };
    for (auto& c : cases) {
        // A fresh variable for each row, because a successful call binds it and a bound one would
        // be compared instead.
        term v = var();
        ASSERT_EQ(call(bip_number_chars, v, codes(c.text)), 1) << c.text;
        EXPECT_EQ(text(deref(v)), c.value);
    }
    for (const char* bad : {"+5", "1.", "abc", ""}) EXPECT_EQ(call(bip_number_chars, var(), codes(bad)), 0) << bad;

    term out = var();
    ASSERT_EQ(call(bip_number_chars, flt(0.1), out), 1);
    EXPECT_EQ(list_codes(out), "0.1");
    // The shift distance is passed through a global, so it is set just before bignum_apply and
    // cleared after it. Shifting -1 left by 100 gives -2^100, far outside the small range.
    bignum_shift_count = 100;
    term big = bignum_apply(bignum_shift_left, make_small(-1), 0, nullptr);
    bignum_shift_count = 0;
    out = var();
    ASSERT_EQ(call(bip_number_chars, big, out), 1);
    EXPECT_EQ(list_codes(out), "-1267650600228229401496703205376");
    EXPECT_EQ(call(bip_number_chars, make_small(12), codes("12")), 1);
    EXPECT_EQ(call(bip_number_chars, make_small(12), codes("13")), 0);
    EXPECT_EQ(call(bip_number_chars, atom("abc"), var()), 0);
}

TEST_F(CharsBuiltinTest, AtomChars) {
    term v = var();
    ASSERT_EQ(call(bip_atom_chars, v, list({num(97), num(98), num(99)})), 1);
    EXPECT_EQ(deref(v), atom("abc"));
    term out = var();
    ASSERT_EQ(call(bip_atom_chars, atom("abc"), out), 1);
    EXPECT_EQ(list_codes(out), "abc");
    out = var();
    // Nil plays two roles: as the first argument it is an atom with the text "[]", and as the
    // second, below, it is the empty list, which gives the atom with no characters.
    ASSERT_EQ(call(bip_atom_chars, ATOM_NIL, out), 1);
    EXPECT_EQ(list_codes(out), "[]");
    v = var();
    ASSERT_EQ(call(bip_atom_chars, v, ATOM_NIL), 1);
    EXPECT_STREQ(atom_text(deref(v)), "");

    EXPECT_EQ(call(bip_atom_chars, make_small(5), var()), 0);
    EXPECT_EQ(call(bip_atom_chars, var(), list({num(97), num(0)})), 0);
    term cyclic = list({num(97), num(98)});
    // The tail of the second cell is turned back to the first, so the list a, b repeats without
    // end and the call must fail rather than loop.
    cell_at(compound_addr(list_tail(cyclic)) + 4) = cyclic;
    EXPECT_EQ(call(bip_atom_chars, var(), cyclic), 0);
    // The list itself is well formed, and code_list_to_string takes even longer ones; it is the
    // length of the atom that is refused.
    std::string too_long(70000, 'a');
    EXPECT_EQ(call(bip_atom_chars, var(), codes(too_long)), 0);
}

}  // namespace
