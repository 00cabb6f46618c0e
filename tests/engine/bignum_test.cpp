// Bignum arithmetic: differential tests against __int128, identities on
// numbers of thousands of digits, placement of results, errors and texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/bignum.h"
#include "engine/errors.h"
#include "engine/scratch_area.h"
#include "engine/number_text.h"
#include "tests/support/engine_fixture.h"

namespace {

// The compiler's 128-bit integers are the reference for the differential tests, so those tests
// stay within values that fit 128 bits and four digits of 32 bits.
typedef __int128 i128;
typedef unsigned __int128 u128;

const i128 I128_MAX = i128(~u128(0) >> 1);
// Built from the maximum, since negating 2^127 directly would need a positive value that i128
// cannot hold.
const i128 I128_MIN = -I128_MAX - 1;

// The shift is done unsigned, so that no intermediate overflows a signed type. The tests pass at
// most 126, which leaves room to add or subtract 1 and to negate.
i128 pow2(int k) { return i128(u128(1) << k); }

// Decimal text made without the engine, for failure messages and as an independent check of its
// conversions. The magnitude is taken in u128, because -I128_MIN does not exist as i128 while 0 -
// u128(I128_MIN) is 2^127.
std::string i128_text(i128 v) {
    if (v == 0) return "0";
    u128 m = v < 0 ? u128(0) - u128(v) : u128(v);
    std::string s;
    while (m) s.insert(s.begin(), char('0' + int(m % 10))), m /= 10;
    return v < 0 ? "-" + s : s;
}

// Builds integer terms at the heap top w->h and runs the operations with their results either on
// the heap or in the scratch area. Tests that loop save w->h beforehand and put it back
// afterwards, which drops the round's boxes; setting w->eval_context to 0 does the same for the
// scratch area. No term of a round may be used after that.
class BignumTest : public EngineFixture {
protected:
    uint32_t heap_bytes() const override { return 8u << 20; }

    void SetUp() override {
        // The base fixture comes first here and last in TearDown, so the scratch area lives
        // entirely within the engine's lifetime.
        EngineFixture::SetUp();
        scratch_area_init();
    }
    void TearDown() override {
        scratch_area_free();
        EngineFixture::TearDown();
    }

    // A normalized integer term (a box at the heap top when not small).
    term integer(i128 v) {
        if (v >= SMALL_MIN && v <= SMALL_MAX) return make_small(int32_t(v));
        uint32_t d[4];
        // Cuts the two's complement value into four digits, lowest first. -2^31 becomes 0x80000000
        // and three digits of 0xffffffff, and digits_term then drops the redundant ones.
        for (int i = 0; i < 4; i++) d[i] = uint32_t(u128(v) >> (32 * i));
        return digits_term(std::vector<uint32_t>(d, d + 4));
    }

    // Takes two's complement digits, lowest first, so a set top bit in the last digit makes the
    // number negative. The vector must not be empty, and the caller must leave enough heap above
    // w->h, since nothing here checks for room.
    term digits_term(const std::vector<uint32_t>& digits) {
        eaddr a = w->h;
        for (size_t i = 0; i < digits.size(); i++) cell_at(a + 4 + 4 * uint32_t(i)) = digits[i];
        cell_at(a) = bignum_header(uint32_t(digits.size()));
        bignum_normalize(a);
        // Normalizing may have shortened the number, so the count and the header are read again
        // from the cell from here on. When one digit in the small range is left, w->h has not
        // moved and the next box overwrites these cells.
        int32_t low = int32_t(cell_at(a + 4));
        if (bignum_digit_count(a) == 1 && small_fits(low)) return make_small(low);
        // box_bytes is the distance from the header to the trailer, which repeats the header. The
        // heap top goes one cell past the trailer.
        uint32_t bytes = box_bytes(cell_at(a));
        cell_at(a + bytes) = cell_at(a);
        w->h = a + bytes + 4;
        return box_term(a);
    }

    // Hexadecimal cells from header to trailer inclusive, hence the <= in the loop. Comparing two
    // dumps therefore shows a change in any cell of a box.
    std::string dump(term t) {
        if (is_small(t)) return "small " + std::to_string(small_value(t));
        eaddr a = compound_addr(t);
        std::string s;
        char b[16];
        for (uint32_t i = 0; i <= box_bytes(cell_at(a)) / 4; i++) snprintf(b, sizeof b, "%08x ", cell_at(a + 4 * i)), s += b;
        return s;
    }

    // A box for any integer term, one digit for a small integer.
    eaddr as_box(term t) {
        // bignum_compare and bignum_nonnegative take box addresses, so small integers need a box
        // made for them. Such a box breaks the rule that well_formed checks and must not be passed
        // on as a term.
        if (!is_small(t)) return compound_addr(t);
        eaddr a = w->h;
        // Three cells are used: header, one digit and a trailer equal to the header, 12 bytes in
        // all.
        cell_at(a) = cell_at(a + 8) = INTEGER_BOX_HEADER;
        cell_at(a + 4) = uint32_t(small_value(t));
        w->h += 12;
        return a;
    }

    // Every integer the driver gives is small when it can be, else a
    // normalized box with a matching trailer.
    static bool well_formed(term t) {
        if (is_small(t)) return true;
        if (!is_struct(t)) return false;
        eaddr a = compound_addr(t);
        term header = cell_at(a);
        if (!is_bignum_header(header) || !is_box_header(header)) return false;
        if (cell_at(a + box_bytes(header)) != header) return false;
        uint32_t n = bignum_digit_count(a);
        const uint32_t* d = bignum_digits(a);
        // A single digit must lie outside the small range, or the value would have two
        // representations and comparing terms with == would fail.
        if (n == 1) return !small_fits(int32_t(d[0]));
        // A top digit of 0 is justified only when the digit below has its sign bit set: 2^31 is
        // {0x80000000, 0}, while {5, 0} should have been cut to one digit.
        if (d[n - 1] == 0 && int32_t(d[n - 2]) >= 0) return false;
        // The mirror case for negative numbers: -2^32 is {0, 0xffffffff} and needs both digits,
        // while {0x80000000, 0xffffffff} is just -2^31 and needs one.
        if (d[n - 1] == 0xffffffffu && int32_t(d[n - 2]) < 0) return false;
        return true;
    }

    // Reads a term back as i128. Returns false and leaves *v alone when the box has more than four
    // digits.
    static bool value_of(term t, i128* v) {
        if (is_small(t)) {
            *v = small_value(t);
            return true;
        }
        eaddr a = compound_addr(t);
        uint32_t n = bignum_digit_count(a);
        if (n > 4) return false;
        const uint32_t* d = bignum_digits(a);
        u128 u = 0;
        for (uint32_t i = 0; i < 4; i++) {
            // Missing high digits are filled with the sign of the top one, so the one-digit box
            // 0x80000000 reads as -2^31 and not as 2^31.
            uint32_t digit = i < n ? d[i] : (int32_t(d[n - 1]) < 0 ? 0xffffffffu : 0);
            u |= u128(digit) << (32 * i);
        }
        *v = i128(u);
        return true;
    }

    // A null request leaves the result in the scratch area, and a request puts it on the heap. The
    // return value is 0 when the operation fails, with the details in error_state. Unary
    // operations ignore b and are given 0.
    term apply(bignum_op op, term a, term b, bool on_heap) {
        heap_request req = {{0, 0, 0}};
        return bignum_apply(op, a, b, on_heap ? &req : nullptr);
    }

    // Needs a boxed term, because a small integer has no address; callers rule that out first.
    bool in_heap(term t) const {
        eaddr a = compound_addr(t);
        return a >= w->heap_start && a < w->h;
    }

    // A negative radix selects upper case digits: 36 gives "3w5e..." and -36 gives "3W5E...".
    std::string text(term t, int radix = 10) { return number_to_text(t, radix); }

    // a = q * b + r, |r| < |b|, r takes the sign of a.
    void expect_division_identity(term a, term b, bool on_heap) {
        // One operation does both divisions, and this global decides which result it returns, so
        // it has to be set before each call. It is put back to the quotient before any assertion
        // can leave the function.
        bignum_divide_selector = BIGNUM_QUOTIENT;
        term q = apply(bignum_divide, a, b, on_heap);
        bignum_divide_selector = BIGNUM_REMAINDER;
        term r = apply(bignum_divide, a, b, on_heap);
        bignum_divide_selector = BIGNUM_QUOTIENT;
        ASSERT_TRUE(well_formed(q)) << dump(q);
        ASSERT_TRUE(well_formed(r)) << dump(r);
        // Multiplying back and adding the remainder checks numbers far beyond 128 bits without a
        // second division routine. The comparison is by text, since equal boxes at different
        // addresses are different terms.
        term back = apply(bignum_add, apply(bignum_multiply, q, b, on_heap), r, on_heap);
        ASSERT_EQ(text(back), text(a)) << text(a) << " / " << text(b);
        term ar = apply(bignum_abs, r, 0, on_heap), ab = apply(bignum_abs, b, 0, on_heap);
        ASSERT_LT(bignum_compare(as_box(ar), as_box(ab)), 0);
        // A zero remainder has no sign to compare: -6 / 2 leaves 0, which counts as nonnegative
        // although the dividend is negative. For -7 / 2 the remainder is -1 and the signs must
        // agree.
        if (r != make_small(0)) {
            ASSERT_EQ(bignum_nonnegative(as_box(r)), bignum_nonnegative(as_box(a)));
        }
    }

    term from_text(const std::string& s, int radix = 10) {
        // A result of 0 means the text was refused. EXPECT is used because ASSERT returns without
        // a value and does not compile in a function that returns one.
        term t = text_to_number(s.c_str(), radix, 0);
        EXPECT_NE(t, 0u) << s;
        return t;
    }
};

// Values that stress digit boundaries and carries, with random fill.
i128 random_value(std::mt19937_64& rng) {
    // 2^25 is the first value past the small range, 31 to 96 are the places where a digit's sign
    // bit or a new digit begins, and 126 is the last power that stays clear of the i128 limits.
    static const int edges[] = {25, 31, 32, 63, 64, 95, 96, 126};
    uint64_t pick = rng() % 8;
    i128 v;
    if (pick < 3) {
        int k = edges[rng() % 8];
        // Lands on the power itself or one beside it. The cast to a signed type comes before the
        // subtraction, so that 0 - 1 gives -1 rather than a huge unsigned number.
        v = pow2(k) + i128(int64_t(rng() % 3) - 1);
    } else if (pick == 3) {
        // Returns at once, because the random negation at the end would overflow for I128_MIN.
        v = (rng() & 1) ? I128_MIN : I128_MAX;
        return v;
    } else if (pick == 4) {
        v = i128(rng() % 1000);
    } else {
        // Picks the width first, 1 to 126 bits, so short numbers turn up as often as long ones.
        // Uniform 128-bit values would nearly all have four digits.
        int bits = 1 + int(rng() % 126);
        u128 u = (u128(rng()) << 64) | rng();
        v = i128(u >> (128 - bits));
    }
    return (rng() & 1) ? -v : v;
}

// Index of the highest set bit, for positive values: 1 gives 0 and 2^64 - 1 gives 63.
int msb128(i128 v) {
    int k = 0;
    while (v > 1) v >>= 1, k++;
    return k;
}

struct binary_case {
    const char* name;
    bignum_op op;
    bool (*expected)(i128, i128, i128*);  // false: outside 128 bits, skipped
};

// The overflow builtins return true when the exact result does not fit, hence the negation. The
// bitwise entries cannot overflow; their comma expression stores the result and then yields true.
const binary_case BINARY_CASES[] = {
    {"add", bignum_add, [](i128 a, i128 b, i128* r) { return !__builtin_add_overflow(a, b, r); }},
    {"subtract", bignum_subtract, [](i128 a, i128 b, i128* r) { return !__builtin_sub_overflow(a, b, r); }},
    {"multiply", bignum_multiply, [](i128 a, i128 b, i128* r) { return !__builtin_mul_overflow(a, b, r); }},
    {"and", bignum_and, [](i128 a, i128 b, i128* r) { return *r = a & b, true; }},
    {"or", bignum_or, [](i128 a, i128 b, i128* r) { return *r = a | b, true; }},
    {"xor", bignum_xor, [](i128 a, i128 b, i128* r) { return *r = a ^ b, true; }},
};

TEST_F(BignumTest, BinaryOperationsAgreeWithInt128) {
    // A fixed seed repeats the same operands on every run, so a failure can be reproduced.
    std::mt19937_64 rng(12345);
    for (const binary_case& c : BINARY_CASES) {
        int checked = 0;
        for (int i = 0; i < 6000; i++) {
            i128 a = random_value(rng), b = random_value(rng);
            i128 want;
            if (!c.expected(a, b, &want)) continue;
            eaddr h0 = w->h;
            // Alternate rounds ask for the heap and the scratch area, so both placements see the
            // same mix of operands.
            bool on_heap = i & 1;
            term r = apply(c.op, integer(a), integer(b), on_heap);
            i128 got;
            ASSERT_TRUE(well_formed(r)) << c.name;
            ASSERT_TRUE(value_of(r, &got)) << c.name;
            ASSERT_TRUE(got == want) << c.name << " " << i128_text(a) << " " << i128_text(b) << " gave "
                                     << i128_text(got) << " not " << i128_text(want);
            // Small results are immediate values with no place in memory, so only boxes can be
            // checked for where they went.
            if (!is_small(r)) {
                EXPECT_EQ(in_heap(r), on_heap);
            }
            checked++;
            w->h = h0;
            w->eval_context = 0;
        }
        // Guards against a test that passes by skipping: many random products exceed 128 bits and
        // are not compared.
        EXPECT_GT(checked, 1000) << c.name;
    }
}

TEST_F(BignumTest, DivisionAgreesWithInt128) {
    std::mt19937_64 rng(777);
    for (int i = 0; i < 20000; i++) {
        i128 a = random_value(rng), b = random_value(rng);
        // Every fifth divisor is drawn from -3 to 3. The zeros among them are skipped on the next
        // line.
        if (i % 5 == 0) b = i128(int64_t(rng() % 7) - 3);  // small divisors, short division
        // I128_MIN / -1 is 2^127, which overflows in C++ itself, so there is no reference value to
        // compare with.
        if (b == 0 || (a == I128_MIN && b == -1)) continue;
        eaddr h0 = w->h;
        term ta = integer(a), tb = integer(b);
        bignum_divide_selector = BIGNUM_QUOTIENT;
        // Bit 0 of i places the quotient and bit 1 the remainder, so four successive rounds cover
        // all combinations of places.
        term q = apply(bignum_divide, ta, tb, i & 1);
        bignum_divide_selector = BIGNUM_REMAINDER;
        term r = apply(bignum_divide, ta, tb, i & 2);
        i128 gq, gr;
        ASSERT_TRUE(well_formed(q) && well_formed(r));
        ASSERT_TRUE(value_of(q, &gq) && value_of(r, &gr));
        // C++ division truncates toward zero and its remainder takes the sign of the dividend, the
        // same convention the engine is held to: -7 / 2 is -3 with remainder -1.
        ASSERT_TRUE(gq == a / b && gr == a % b) << i128_text(a) << " / " << i128_text(b);
        w->h = h0;
        w->eval_context = 0;
    }
}

TEST_F(BignumTest, UnaryOperationsAndShiftsAgreeWithInt128) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 8000; i++) {
        i128 a = random_value(rng);
        eaddr h0 = w->h;
        term ta = integer(a);
        bool on_heap = i & 1;
        i128 got;
        // An ASSERT inside the lambda returns from the lambda alone, so the remaining checks of
        // the round still run after a failure.
        auto check = [&](term r, i128 want, const char* what) {
            ASSERT_TRUE(well_formed(r)) << what;
            ASSERT_TRUE(value_of(r, &got)) << what;
            ASSERT_TRUE(got == want) << what << " of " << i128_text(a) << " gave " << i128_text(got);
        };
        check(apply(bignum_not, ta, 0, on_heap), ~a, "not");
        if (a != I128_MIN) {
            check(apply(bignum_negate, ta, 0, on_heap), -a, "negate");
            check(apply(bignum_abs, ta, 0, on_heap), a < 0 ? -a : a, "abs");
        }
        if (a > 0) check(apply(bignum_msb, ta, 0, on_heap), msb128(a), "msb");
        int k = int(rng() % 200);
        bignum_shift_count = k;
        // Shifting an i128 by 128 or more is undefined in C++, so the limit is spelled out: only
        // the sign remains, -1 or 0.
        check(apply(bignum_shift_right, ta, 0, on_heap), k >= 128 ? (a < 0 ? -1 : 0) : a >> k, ">>");
        // A negative left count means a right shift, so the same expected value applies.
        bignum_shift_count = -k;
        check(apply(bignum_shift_left, ta, 0, on_heap), k >= 128 ? (a < 0 ? -1 : 0) : a >> k, "<< negative");
        k = int(rng() % 128);
        i128 shifted = i128(u128(a) << k);
        // Shifting back shows whether bits were lost. 2^126 shifted by 1 turns into I128_MIN,
        // which shifts back to -2^126, so that case is skipped.
        if (k < 127 && (shifted >> k) == a) {
            bignum_shift_count = k;
            check(apply(bignum_shift_left, ta, 0, on_heap), shifted, "<<");
        }
        i128 b = random_value(rng);
        int want = a < b ? -1 : a > b ? 1 : 0;
        term tb = integer(b);
        // Address 0 marks a small operand. The functions below read boxes directly and are called
        // only when both values have one.
        eaddr ba = is_small(ta) ? 0 : compound_addr(ta), bb = is_small(tb) ? 0 : compound_addr(tb);
        if (ba && bb) {
            EXPECT_EQ(bignum_compare(ba, bb), want);
            EXPECT_EQ(bignum_nonnegative(ba), a >= 0);
            int64_t v64;
            bool fits = a >= INT64_MIN && a <= INT64_MAX;
            EXPECT_EQ(bignum_to_int64(ba, &v64), fits);
            if (fits) {
                EXPECT_TRUE(i128(v64) == a);
            }
        }
        // The shift count is global, so it is cleared rather than left for later code to pick up.
        bignum_shift_count = 0;
        w->h = h0;
        w->eval_context = 0;
    }
}

TEST_F(BignumTest, EdgeCases) {
    // SMALL_MAX is 2^25 - 1, so adding 1 crosses into a box holding 33554432, and subtracting 1
    // must come back as an immediate value rather than a one-digit box.
    term one_more = apply(bignum_add, make_small(SMALL_MAX), make_small(1), true);
    ASSERT_TRUE(is_struct(one_more));
    EXPECT_EQ(bignum_digits(compound_addr(one_more))[0], 33554432u);
    EXPECT_EQ(apply(bignum_subtract, one_more, make_small(1), true), make_small(SMALL_MAX));

    // Digits are two's complement, so 2^31 needs a second digit of 0 to stay positive, while -2^31
    // fits exactly in one.
    term two31 = integer(pow2(31));
    EXPECT_EQ(bignum_digit_count(compound_addr(two31)), 2u);
    term minus31 = integer(-pow2(31));
    EXPECT_EQ(bignum_digit_count(compound_addr(minus31)), 1u);
    EXPECT_EQ(bignum_digits(compound_addr(minus31))[0], 0x80000000u);

    // Worked by hand. The last row grows: -2^31 has one digit, but its quotient by -1 is 2^31 and
    // needs two. The third has a remainder that keeps the dividend's plus sign under a negative
    // divisor.
    struct { i128 a, b, q, r; } divisions[] = {
        {pow2(64), pow2(32), pow2(32), 0},
        {-(pow2(40) + 1), 2, -pow2(39), -1},
        {pow2(100) + 7, -pow2(50), -pow2(50), 7},
        {-pow2(31), -1, pow2(31), 0},
    };
    for (auto& d : divisions) {
        i128 got;
        bignum_divide_selector = BIGNUM_QUOTIENT;
        ASSERT_TRUE(value_of(apply(bignum_divide, integer(d.a), integer(d.b), true), &got));
        EXPECT_TRUE(got == d.q) << i128_text(d.a);
        bignum_divide_selector = BIGNUM_REMAINDER;
        ASSERT_TRUE(value_of(apply(bignum_divide, integer(d.a), integer(d.b), false), &got));
        EXPECT_TRUE(got == d.r) << i128_text(d.a);
    }
    term x = integer(pow2(90) + 12345);
    bignum_divide_selector = BIGNUM_QUOTIENT;
    // The same box serves as dividend and divisor, and both results must shrink to small integers.
    EXPECT_EQ(apply(bignum_divide, x, x, true), make_small(1));
    bignum_divide_selector = BIGNUM_REMAINDER;
    EXPECT_EQ(apply(bignum_divide, x, x, true), make_small(0));
    bignum_divide_selector = BIGNUM_QUOTIENT;

    i128 got;
    bignum_shift_count = 100;
    EXPECT_EQ(apply(bignum_shift_right, make_small(-1), 0, true), make_small(-1));
    term big100 = apply(bignum_shift_left, make_small(1), 0, true);
    EXPECT_EQ(text(big100), "1267650600228229401496703205376");
    EXPECT_EQ(apply(bignum_shift_right, big100, 0, true), make_small(1));
    // A count far beyond any possible room must still work where the answer is trivial: zero
    // shifted left is 0, and 2^100 shifted right leaves nothing.
    bignum_shift_count = int64_t(1) << 40;
    EXPECT_EQ(apply(bignum_shift_left, make_small(0), 0, true), make_small(0));
    EXPECT_EQ(apply(bignum_shift_right, big100, 0, false), make_small(0));
    // INT64_MIN has no positive counterpart in 64 bits, so a left shift cannot simply negate it to
    // get a right count. The negative operand must end as -1.
    bignum_shift_count = INT64_MIN;
    EXPECT_EQ(apply(bignum_shift_left, integer(-pow2(70)), 0, false), make_small(-1));
    bignum_shift_count = 0;
    EXPECT_EQ(apply(bignum_msb, big100, 0, true), make_small(100));
    EXPECT_EQ(apply(bignum_msb, integer(pow2(64) - 1), 0, true), make_small(63));

    // Bitwise operations treat numbers as sign-extended without end: -2^40 has 40 zero low bits,
    // so masking with 0xffff gives 0, and or-ing anything into -1 leaves -1.
    ASSERT_TRUE(value_of(apply(bignum_and, integer(-pow2(40)), make_small(0xffff), true), &got));
    EXPECT_TRUE(got == 0);
    ASSERT_TRUE(value_of(apply(bignum_or, make_small(-1), integer(pow2(40)), true), &got));
    EXPECT_TRUE(got == -1);

    // Squaring passes one box twice.
    term m = integer(-(pow2(70) + 3));
    EXPECT_EQ(text(apply(bignum_multiply, m, m, true)), "1393796574908163946353065941764827061944329");
    EXPECT_EQ(text(m), "-1180591620717411303427");  // operands are left as they were
}

TEST_F(BignumTest, ErrorsAreRecordedWithTheirCulprit) {
    term dividend = integer(pow2(80));
    EXPECT_EQ(apply(bignum_divide, dividend, make_small(0), true), 0u);
    EXPECT_EQ(error_state.code, ERR_ZERO_DIVISOR);
    EXPECT_EQ(number_to_int(error_state.culprit), 0);

    term negative = integer(-pow2(70));
    EXPECT_EQ(apply(bignum_msb, negative, 0, true), 0u);
    EXPECT_EQ(error_state.code, ERR_MSB_NOT_POSITIVE);
    // The culprit must be the very operand term that was passed in, so plain equality is enough.
    EXPECT_EQ(error_state.culprit, negative);
    // Zero has no highest set bit and fails the same way as a negative number.
    EXPECT_EQ(apply(bignum_msb, make_small(0), 0, false), 0u);
    EXPECT_EQ(error_state.code, ERR_MSB_NOT_POSITIVE);

    for (double d : {1.0 / 0.0, -1.0 / 0.0, std::nan("")}) {
        term f = flt(d);
        EXPECT_EQ(apply(float_to_bignum, f, 0, true), 0u);
        EXPECT_EQ(error_state.code, ERR_NOT_FINITE);
        EXPECT_EQ(error_state.culprit, f);
        // A float operand of another operation is converted first.
        EXPECT_EQ(apply(bignum_add, f, make_small(1), true), 0u);
        EXPECT_EQ(error_state.code, ERR_NOT_FINITE);
    }
}

TEST_F(BignumTest, FloatsConvertExactly) {
    // Conversion truncates toward zero, so -0.5 gives "0" without a sign. The literal
    // 9007199254740993.0 is 2^53 + 1, which a double cannot hold; it is already 2^53 before the
    // engine sees it.
    struct { double d; const char* text; } cases[] = {
        {1.0e20, "100000000000000000000"},
        {-1.0e20, "-100000000000000000000"},
        {2.9, "2"},
        {-2.9, "-2"},
        {-0.5, "0"},
        {9007199254740993.0, "9007199254740992"},
        {4294967296.0, "4294967296"},
        {-2147483648.0, "-2147483648"},
        {1e300, "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160"},
    };
    // Integers, boxed or small, pass through the float conversion with their value unchanged.
    EXPECT_EQ(text(apply(float_to_bignum, integer(-pow2(80)), 0, true)), i128_text(-pow2(80)));
    EXPECT_EQ(apply(float_to_bignum, make_small(7), 0, false), make_small(7));
    for (auto& c : cases) {
        EXPECT_EQ(text(apply(float_to_bignum, flt(c.d), 0, true)), c.text) << c.d;
        // Adding 0 reaches the conversion by the other path, where an arithmetic operation
        // converts its float operand first.
        EXPECT_EQ(text(apply(bignum_add, flt(c.d), make_small(0), false)), c.text) << c.d;
    }
}

// Random numbers of many digits, with runs of 0 and 0xffffffff digits that
// provoke the rare corrections of long division.
std::vector<uint32_t> random_digits(std::mt19937_64& rng, size_t n) {
    static const uint32_t special[] = {0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0xfffffffeu};
    std::vector<uint32_t> d(n);
    // About one digit in three comes from the special list. The top digit is random too, so either
    // sign can result.
    for (auto& x : d) x = rng() % 3 ? uint32_t(rng()) : special[rng() % 6];
    return d;
}

TEST_F(BignumTest, LargeDivisionIdentities) {
    std::mt19937_64 rng(4242);
    for (int i = 0; i < 600; i++) {
        eaddr h0 = w->h;
        term a = digits_term(random_digits(rng, 1 + rng() % 60));
        term b = digits_term(random_digits(rng, 1 + rng() % 30));
        // Random digits can normalize to zero, which always takes the small form, so one
        // comparison finds it.
        if (b == make_small(0)) continue;
        expect_division_identity(a, b, i & 1);
        // An ASSERT in the helper ends only the helper; without this check the loop would go on
        // after a failure.
        if (HasFatalFailure()) return;
        w->h = h0;
        w->eval_context = 0;
    }
}

// Divisors of one digit of magnitude, from 1 to 2^32 - 1 and of both signs,
// by the short division, over dividends of odd and even digit counts.
TEST_F(BignumTest, DivisionByOneDigit) {
    // Values from 0x80000000 up have one digit of magnitude but two digits when stored as positive
    // numbers, since the sign needs a 0 above them. They must still divide correctly.
    static const i128 divisors[] = {1, 3, 10, 1000000000, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
    std::mt19937_64 rng(31337);
    for (i128 d : divisors) {
        for (int sign = 1; sign >= -1; sign -= 2) {
            for (size_t n = 1; n <= 12; n++) {
                eaddr h0 = w->h;
                term a = digits_term(random_digits(rng, n));
                term b = integer(sign * d);
                expect_division_identity(a, b, n & 1);
                if (HasFatalFailure()) return;
                w->h = h0;
                w->eval_context = 0;
            }
        }
    }
}

TEST_F(BignumTest, KnownValuesAndTexts) {
    term f = make_small(1);
    for (int i = 2; i <= 100; i++) f = apply(bignum_multiply, f, make_small(i), true);
    EXPECT_EQ(text(f),
              "93326215443944152681699238856266700490715968264381621468592963895217599993229915608941463976156518286253"
              "697920827223758251185210916864000000000000000000000000");
    bignum_shift_count = 200;
    term p = apply(bignum_shift_left, make_small(1), 0, true);
    bignum_shift_count = 0;
    EXPECT_EQ(text(p), "1606938044258990275541962092341162602522202993782792835301376");
    // 2^200 is 16^50, so its text in radix 16 is a 1 and fifty zeros, which can be written down
    // without a reference conversion.
    EXPECT_EQ(text(p, 16), "1" + std::string(50, '0'));
    EXPECT_EQ(text(p, 2), "1" + std::string(200, '0'));
    bignum_shift_count = 100;
    EXPECT_EQ(text(apply(bignum_shift_left, make_small(1), 0, true), -16), "10000000000000000000000000");
    bignum_shift_count = 64;
    EXPECT_EQ(text(apply(bignum_shift_left, make_small(-1), 0, true)), "-18446744073709551616");
    bignum_shift_count = 0;
    EXPECT_EQ(text(integer(pow2(64) - 1), 36), "3w5e11264sgsf");
    EXPECT_EQ(text(integer(pow2(64) - 1), -36), "3W5E11264SGSF");
    EXPECT_EQ(text(integer(-(pow2(64) - 1)), 7), "-45012021522523134134601");
    // The magnitude of the radix must be 2 to 36. INT32_MIN is tried because negating it
    // overflows, so it must be refused without relying on its absolute value.
    EXPECT_EQ(bignum_to_text(compound_addr(p), 1), nullptr);
    EXPECT_EQ(bignum_to_text(compound_addr(p), 0), nullptr);
    EXPECT_EQ(bignum_to_text(compound_addr(p), 37), nullptr);
    EXPECT_EQ(bignum_to_text(compound_addr(p), INT32_MIN), nullptr);
}

TEST_F(BignumTest, TextRoundTripsInEveryRadix) {
    std::mt19937_64 rng(31337);
    for (int i = 0; i < 400; i++) {
        eaddr h0 = w->h;
        std::vector<uint32_t> d = random_digits(rng, 1 + rng() % 40);
        term a = digits_term(d);
        int radix = 2 + int(rng() % 35);
        // Half of the texts are written in upper case and read back with the positive radix, so
        // the reader has to accept both cases.
        if (rng() & 1) radix = -radix;
        std::string s = text(a, radix);
        term back = from_text(s, radix < 0 ? -radix : radix);
        ASSERT_TRUE(well_formed(back)) << s;
        ASSERT_EQ(text(back), text(a)) << "radix " << radix << ": " << s;
        w->h = h0;
    }
    // Long decimal texts are made by halving: check them against the
    // power-of-two writer, and zero runs in the low halves.
    for (int i = 0; i < 40; i++) {
        eaddr h0 = w->h;
        term a = digits_term(random_digits(rng, 60 + rng() % 2000));
        term back = from_text(text(a), 10);
        // Radix 16 is used for the comparison so that an error in the decimal writer cannot hide
        // itself by appearing on both sides.
        ASSERT_EQ(text(back, 16), text(a, 16));
        w->h = h0;
    }
    for (const std::string& s : {"1" + std::string(5000, '0'), "-1" + std::string(3000, '0') + "1" + std::string(2000, '0'),
                                 "9" + std::string(9000, '0') + "7", std::string(4000, '9')})
        EXPECT_EQ(text(from_text(s)), s);
    // Small values against an independent conversion.
    for (int i = 0; i < 3000; i++) {
        i128 v = random_value(rng);
        eaddr h0 = w->h;
        ASSERT_EQ(text(integer(v)), i128_text(v));
        term back = from_text(i128_text(v));
        i128 got;
        ASSERT_TRUE(value_of(back, &got) && got == v) << i128_text(v);
        w->h = h0;
    }
}

TEST_F(BignumTest, TextToBignumReportsRoomAndRefusesBadInput) {
    eaddr out = w->h;
    std::string digits(1000, '9');
    // 1000 nines need over 3300 bits, so 16 bytes cannot hold them. A positive return is the room
    // required, in cells of 4 bytes, and the next call shows that exactly this much is enough.
    int need = text_to_bignum(digits.c_str(), out, out + 16, 10);
    ASSERT_GT(need, 0);
    EXPECT_EQ(text_to_bignum(digits.c_str(), out, out + 4 * uint32_t(need), 10), 0);
    // The return value separates three outcomes: 0 for success, a positive count for too little
    // room, and -1 for a bad digit or a radix outside 2 to 36.
    EXPECT_EQ(text_to_bignum("12a", out, w->heap_end, 10), -1);
    EXPECT_EQ(text_to_bignum("12", out, w->heap_end, 1), -1);
    EXPECT_EQ(text_to_bignum("12", out, w->heap_end, 37), -1);
    EXPECT_EQ(text_to_bignum("zz", out, w->heap_end, 36), 0);
    EXPECT_EQ(bignum_digits(out)[0], 35u * 36 + 35);
}

// Results that do not fit below heap_end are computed in the scratch area
// and copied up after the stack grew.
TEST_F(BignumTest, HeapShortfallGrowsTheStack) {
    // The first number is positive and the second negative, as 0x9abcdef0 has its top bit set.
    // Their product has about 600 digits, or 2400 bytes.
    term a = digits_term(std::vector<uint32_t>(300, 0x12345678u));
    term b = digits_term(std::vector<uint32_t>(300, 0x9abcdef0u));
    // The expected text is taken first, from a product made in the scratch area while the heap
    // still has plenty of room.
    std::string want = text(apply(bignum_multiply, a, b, false));
    w->x[0] = a;
    w->x[1] = b;
    while (w->heap_end - w->h > 400) cell_at(w->h) = make_small(0), w->h += 4;
    // At most 400 bytes are left below heap_end, too few for the product. The request carries 2
    // here, with the two operands held in w->x[0] and w->x[1].
    heap_request req = {{0, 0, 2}};
    term r = bignum_apply(bignum_multiply, w->x[0], w->x[1], &req);
    ASSERT_TRUE(well_formed(r));
    EXPECT_TRUE(in_heap(r));
    EXPECT_EQ(text(r), want);
}

TEST_F(BignumTest, LargeNumbersAreFast) {
    auto started = std::chrono::steady_clock::now();
    term f = make_small(1);
    for (int i = 2; i <= 5000; i++) {
        f = apply(bignum_multiply, f, make_small(i), false);
        // Keep only the running product in the scratch area.
        if (i % 64 == 0) {
            // The copy must come before the reset, because f still lies in the scratch area that
            // the reset gives up.
            f = copy_box_to_heap(compound_addr(f));
            w->eval_context = 0;
        }
    }
    std::string s = text(f);
    bignum_shift_count = 100000;
    term p = apply(bignum_shift_left, make_small(1), 0, true);
    bignum_shift_count = 0;
    std::string ps = text(p);
    std::string hex = text(p, 16);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The full texts run to tens of thousands of characters, so the test keeps their length, first
    // 40 digits and a hash over every character. A single wrong digit changes the hash.
    auto fnv = [](const std::string& t) {
        uint64_t h = 0xcbf29ce484222325u;
        for (unsigned char c : t) h = (h ^ c) * 0x100000001b3u;
        return h;
    };
    EXPECT_EQ(s.size(), 16326u);
    EXPECT_EQ(s.substr(0, 40), "4228577926605543522201064200233584405390");
    EXPECT_EQ(fnv(s), 0x14a0f91e67e4f319u);
    EXPECT_EQ(ps.size(), 30103u);
    EXPECT_EQ(ps.substr(0, 40), "9990020930143845079440327643300335909804");
    EXPECT_EQ(fnv(ps), 0x484c5c4719ee9c6fu);
    EXPECT_EQ(fnv(hex), 0xc9890428fefdbcfcu);
    EXPECT_LT(seconds, 1.0);
    // Reading the digits back is as fast, and exact.
    started = std::chrono::steady_clock::now();
    term back = from_text(ps);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(bignum_compare(compound_addr(back), compound_addr(p)), 0);
    EXPECT_LT(seconds, 0.5);
}


// Products of long operands go through Karatsuba's halves: they must equal
// the schoolbook product digit for digit, whatever the lengths and signs.
TEST_F(BignumTest, LongProductsMatchTheSchoolbookProduct) {
    std::mt19937_64 rng(11);
    auto magnitude = [&](uint32_t n) {
        std::vector<uint32_t> d(n);
        for (auto& x : d) x = uint32_t(rng());
        // A clear top bit keeps the number positive, and the low bit set on the next line keeps
        // the top digit nonzero, so normalizing leaves exactly n digits.
        d[n - 1] &= 0x7fffffffu;
        d[n - 1] |= 1;
        return d;
    };
    struct lengths { uint32_t a, b; };
    // A second length of 0 stands for squaring, where one box is passed as both operands.
    const lengths cases[] = {{48, 48}, {49, 200}, {100, 100}, {333, 1000}, {1500, 1499}, {2000, 64}, {777, 0}};
    for (const lengths& c : cases) {
        std::vector<uint32_t> x = magnitude(c.a);
        std::vector<uint32_t> y = c.b ? magnitude(c.b) : x;
        // One digit more than the product can fill stays 0, so the array reads as a nonnegative
        // number; digits_term trims what is redundant.
        std::vector<uint32_t> want(x.size() + y.size() + 1, 0);
        for (size_t i = 0; i < y.size(); i++) {
            uint64_t carry = 0;
            for (size_t j = 0; j < x.size(); j++) {
                // The sum cannot overflow: (2^32 - 1)^2 plus two terms of at most 2^32 - 1 is
                // exactly 2^64 - 1.
                uint64_t t = uint64_t(x[j]) * y[i] + want[i + j] + carry;
                want[i + j] = uint32_t(t);
                carry = t >> 32;
            }
            // Plain assignment is enough, because earlier rows ended one digit lower and this cell
            // is still 0.
            want[i + x.size()] = uint32_t(carry);
        }
        term tx = digits_term(x);
        term ty = c.b ? digits_term(y) : tx;
        term expect = digits_term(want);
        // Bit 0 negates the first operand and bit 1 the second. Bit 0 also decides whether the
        // product goes to the heap. When squaring, bit 1 has no effect and the result stays
        // positive.
        for (int signs = 0; signs < 4; signs++) {
            term a = (signs & 1) ? apply(bignum_negate, tx, 0, true) : tx;
            term b = c.b == 0 ? a : (signs & 2) ? apply(bignum_negate, ty, 0, true) : ty;
            bool negative = c.b == 0 ? false : ((signs & 1) != 0) != ((signs & 2) != 0);
            term e = negative ? apply(bignum_negate, expect, 0, true) : expect;
            term r = apply(bignum_multiply, a, b, signs & 1);
            ASSERT_TRUE(well_formed(r)) << c.a << "x" << c.b;
            EXPECT_EQ(bignum_compare(compound_addr(r), compound_addr(e)), 0) << c.a << "x" << c.b << " signs " << signs;
            // Only the scratch area is reset between signs, since tx, ty and expect on the heap
            // are needed again.
            w->eval_context = 0;
        }
    }
}

// Squaring a number of a million bits takes a fraction of a second, and a
// pending Ctrl-C ends a long product early with an error, the operands
// left as they were.
TEST_F(BignumTest, LongProductsAreFastAndInterruptible) {
    bignum_shift_count = 1000000;
    term p = apply(bignum_shift_left, make_small(3), 0, true);
    bignum_shift_count = 0;
    term n = apply(bignum_negate, p, 0, true);
    auto started = std::chrono::steady_clock::now();
    term sq = apply(bignum_multiply, n, n, true);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(well_formed(sq));
    // The square is 9 * 2^2000000. 2000000 / 32 is 62500 with no remainder, so the 9 sits alone
    // above 62500 zero digits, 62501 in all.
    EXPECT_EQ(bignum_digit_count(compound_addr(sq)), 2000002u / 32 + 1);
    EXPECT_LT(seconds, 2.0);
    // sq was placed on the heap and survives this reset; it is the dividend further down.
    w->eval_context = 0;

    std::string before = dump(n);
    // A nonzero counter stands for a pending Ctrl-C. It is cleared straight after the call, so
    // that the checks which follow are not interrupted themselves.
    interrupt_counter = 1;
    term r = apply(bignum_multiply, n, p, false);
    interrupt_counter = 0;
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(error_state.code, 5);
    EXPECT_STREQ(error_state.text, "interrupted");
    EXPECT_EQ(dump(n), before);
    interrupt_counter = 1;
    bignum_divide_selector = BIGNUM_QUOTIENT;
    r = apply(bignum_divide, sq, make_small(7), false);
    EXPECT_NE(r, 0u) << "a short division is not long";
    // The divisor has 31251 digits, so this division is long and must stop with 0, unlike the
    // division by 7 just before under the same pending interrupt.
    r = apply(bignum_divide, sq, n, false);
    interrupt_counter = 0;
    EXPECT_EQ(r, 0u);
}

}  // namespace
