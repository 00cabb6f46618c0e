// Bignum arithmetic on 32-bit two's-complement digit vectors, and the driver
// that places results on the global stack or in the number scratch area.
//
// Digit loops work in unsigned 64-bit arithmetic: a 32 x 32-bit product plus
// two 32-bit carries always fits, so no loop can overflow.
#include "engine/bignum.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/memory_error.h"
#include "engine/scratch_area.h"
#include "engine/stacks.h"

int64_t bignum_shift_count = 0;
int bignum_divide_selector = BIGNUM_QUOTIENT;

namespace {

typedef unsigned __int128 u128;

inline uint32_t sign_digit(uint32_t top) { return int32_t(top) < 0 ? 0xffffffffu : 0; }

// Digit i of a vector of n digits, sign-extended above its top.
inline uint32_t digit_at(const uint32_t* d, uint32_t n, uint64_t i) {
    return i < n ? d[i] : sign_digit(d[n - 1]);
}

inline bool is_zero(eaddr box) {
    return bignum_digit_count(box) == 1 && bignum_digits(box)[0] == 0;
}

// 0 when words fit between out and limit, else the words to report.
inline int shortfall(eaddr out, eaddr limit, uint64_t words) {
    if (words <= BIGNUM_MAX_WORDS && uint64_t(out) + 4 * words <= limit) return 0;
    return int(words > BIGNUM_MAX_WORDS ? BIGNUM_MAX_WORDS : words);
}

inline void set_length(eaddr out, uint32_t digits) { cell_at(out) = bignum_header(digits); }

// Two's-complement negation of an unsigned vector.
void negate_digits(uint32_t* d, uint32_t n) {
    uint64_t carry = 1;
    for (uint32_t i = 0; i < n; i++) {
        uint64_t t = uint64_t(uint32_t(~d[i])) + carry;
        d[i] = uint32_t(t);
        carry = t >> 32;
    }
}

// Digits of an unsigned vector without its leading zeros.
inline uint32_t magnitude_length(const uint32_t* d, uint32_t n) {
    while (n > 0 && d[n - 1] == 0) n--;
    return n;
}

// Turns a negative box into its magnitude (an unsigned vector of the same
// length: n digits of two's complement never hold more than 2^(32n-1)).
// Negating again restores it.
inline bool take_magnitude(eaddr box) {
    if (bignum_nonnegative(box)) return false;
    bignum_negate_in_place(box);
    return true;
}

int add_or_subtract(eaddr a, eaddr b, eaddr out, eaddr limit, bool subtract) {
    uint32_t na = bignum_digit_count(a), nb = bignum_digit_count(b);
    uint32_t n = (na > nb ? na : nb) + 1;
    if (int r = shortfall(out, limit, uint64_t(n) + 2)) return r;
    const uint32_t* da = bignum_digits(a);
    const uint32_t* db = bignum_digits(b);
    uint32_t* r = bignum_digits(out);
    // a - b is a + ~b + 1.
    uint32_t flip = subtract ? 0xffffffffu : 0;
    uint64_t carry = subtract ? 1 : 0;
    for (uint32_t i = 0; i < n; i++) {
        uint64_t t = uint64_t(digit_at(da, na, i)) + (digit_at(db, nb, i) ^ flip) + carry;
        r[i] = uint32_t(t);
        carry = t >> 32;
    }
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

enum bit_operation { BIT_AND, BIT_OR, BIT_XOR };

int bitwise(eaddr a, eaddr b, eaddr out, eaddr limit, bit_operation op) {
    uint32_t na = bignum_digit_count(a), nb = bignum_digit_count(b);
    uint32_t n = na > nb ? na : nb;
    if (int r = shortfall(out, limit, uint64_t(n) + 2)) return r;
    const uint32_t* da = bignum_digits(a);
    const uint32_t* db = bignum_digits(b);
    uint32_t* r = bignum_digits(out);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t x = digit_at(da, na, i), y = digit_at(db, nb, i);
        r[i] = op == BIT_AND ? x & y : op == BIT_OR ? x | y : x ^ y;
    }
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

int shift_left_by(eaddr a, uint64_t k, eaddr out, eaddr limit) {
    uint32_t na = bignum_digit_count(a);
    if (is_zero(a)) k = 0;  // 0 << k needs no room for k bits
    uint64_t q = k / 32;
    unsigned s = unsigned(k % 32);
    uint64_t n64 = na + q + (s ? 1 : 0);
    if (int r = shortfall(out, limit, n64 + 2)) return r;
    uint32_t n = uint32_t(n64);
    const uint32_t* da = bignum_digits(a);
    uint32_t* r = bignum_digits(out);
    for (uint64_t i = 0; i < q; i++) r[i] = 0;
    uint32_t* dst = r + q;
    if (s == 0) {
        memcpy(dst, da, 4 * size_t(na));
    } else {
        for (uint32_t i = 0; i <= na; i++) {
            uint32_t lo = i > 0 ? da[i - 1] : 0;
            uint32_t hi = digit_at(da, na, i);
            dst[i] = (hi << s) | (lo >> (32 - s));
        }
    }
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

int shift_right_by(eaddr a, uint64_t k, eaddr out, eaddr limit) {
    uint32_t na = bignum_digit_count(a);
    const uint32_t* da = bignum_digits(a);
    uint64_t q = k / 32;
    unsigned s = unsigned(k % 32);
    if (q >= na) {
        if (int r = shortfall(out, limit, 3)) return r;
        bignum_digits(out)[0] = sign_digit(da[na - 1]);
        set_length(out, 1);
        return 0;
    }
    uint32_t n = na - uint32_t(q);
    if (int r = shortfall(out, limit, uint64_t(n) + 2)) return r;
    uint32_t* r = bignum_digits(out);
    const uint32_t* src = da + q;
    for (uint32_t i = 0; i < n; i++) {
        if (s == 0) {
            r[i] = src[i];
        } else {
            uint32_t hi = digit_at(da, na, q + i + 1);
            r[i] = (src[i] >> s) | (hi << (32 - s));
        }
    }
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

// --- Multiplication ---------------------------------------------------------
// Schoolbook rows below KARATSUBA_DIGITS digits, Karatsuba's three half-size
// products above. Long operations poll for Ctrl-C: once one is pending the
// rest of the work is skipped and the operation records an error, so the
// request is taken at the next call instead of after the whole product.

constexpr uint32_t KARATSUBA_DIGITS = 48;
bool long_operation_interrupted = false;

// Work space for products whose longer operand has n digits: each level
// takes four halves and a few digits, the levels halve.
inline uint64_t karatsuba_work_digits(uint64_t n) { return 4 * n + 1024; }

int interrupted_error() {
    set_error_state(5, "interrupted", ATOM_NIL);
    return -1;
}

// dst (n digits) += src (m <= n digits); gives the carry out of dst.
uint32_t add_digits(uint32_t* dst, uint32_t n, const uint32_t* src, uint32_t m) {
    uint64_t carry = 0;
    uint32_t i = 0;
    for (; i < m; i++) {
        uint64_t t = uint64_t(dst[i]) + src[i] + carry;
        dst[i] = uint32_t(t);
        carry = t >> 32;
    }
    for (; carry && i < n; i++) {
        uint64_t t = uint64_t(dst[i]) + carry;
        dst[i] = uint32_t(t);
        carry = t >> 32;
    }
    return uint32_t(carry);
}

// dst (n digits) -= src (m <= n digits); dst stays non-negative.
void subtract_digits(uint32_t* dst, uint32_t n, const uint32_t* src, uint32_t m) {
    uint64_t borrow = 0;
    uint32_t i = 0;
    for (; i < m; i++) {
        uint64_t t = uint64_t(dst[i]) - src[i] - borrow;
        dst[i] = uint32_t(t);
        borrow = (t >> 32) != 0;
    }
    for (; borrow && i < n; i++) {
        uint64_t t = uint64_t(dst[i]) - borrow;
        dst[i] = uint32_t(t);
        borrow = (t >> 32) != 0;
    }
}

// Two digits from i on as one 64-bit limb; a digit at or past n reads as 0.
inline uint64_t limb_at(const uint32_t* d, uint32_t n, uint32_t i) {
    return i + 1 < n ? uint64_t(d[i]) | uint64_t(d[i + 1]) << 32 : i < n ? d[i] : 0;
}

inline uint64_t load_limb(const uint32_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

inline void store_limb(uint32_t* p, uint64_t v) { memcpy(p, &v, 8); }

// floor((2^128 - 1) / d) - 2^64 for d with its top bit set.
inline uint64_t reciprocal_word(uint64_t d) { return uint64_t(((u128(~d) << 64) | ~uint64_t(0)) / d); }

// (u1 u0) / d for u1 < d, d with its top bit set and v its reciprocal_word,
// by two multiplications rather than a hardware division (Moeller and
// Granlund, "Improved division by invariant integers"): the quotient, and
// the remainder at *rem. The first correction goes by a mask: its direction
// follows the data, and a branch on it would be mispredicted half the time.
inline uint64_t divide_2by1(uint64_t u1, uint64_t u0, uint64_t d, uint64_t v, uint64_t* rem) {
    const u128 p = u128(v) * u1 + ((u128(u1) << 64) | u0);
    uint64_t q = uint64_t(p >> 64) + 1;
    uint64_t r = u0 - q * d;
    const uint64_t mask = uint64_t(0) - uint64_t(r > uint64_t(p));
    q += mask;
    r += mask & d;
    if (r >= d) [[unlikely]] q++, r -= d;
    *rem = r;
    return q;
}

// u (m digits) divided by one nonzero digit: the quotient, when q is not
// null, at q (m digits rounded up to even, which q must have room for),
// and the remainder as the result. Two digits at a time, with the divisor
// shifted to a top bit of 1 and its reciprocal taken once.
uint32_t divide_by_digit(const uint32_t* u, uint32_t m, uint32_t divisor, uint32_t* q) {
    const unsigned s = unsigned(std::countl_zero(uint64_t(divisor)));  // 32..63
    const uint64_t d = uint64_t(divisor) << s;
    const uint64_t inverse = reciprocal_word(d);
    const uint32_t limbs = (m + 1) / 2;
    uint64_t high = limb_at(u, m, 2 * (limbs - 1));
    uint64_t rem = high >> (64 - s);
    for (uint32_t i = limbs; i-- > 0;) {
        const uint64_t low = i > 0 ? load_limb(u + 2 * (i - 1)) : 0;
        const uint64_t num = (high << s) | (low >> (64 - s));
        high = low;
        const uint64_t quot = divide_2by1(rem, num, d, inverse, &rem);
        if (q) store_limb(q + 2 * i, quot);
    }
    return uint32_t(rem >> s);
}

// r (nx + ny digits, zero on entry) = x * y by rows, two digits at a time:
// a 64 x 64-bit product plus two 64-bit words fits in 128 bits, and each
// step does the work of four digit steps. Every limb the rows read or add
// to lies inside r; only the top word of the last row may pass its end,
// and its digits there are zero.
void multiply_rows(const uint32_t* x, uint32_t nx, const uint32_t* y, uint32_t ny, uint32_t* r) {
    uint32_t n = nx + ny;
    for (uint32_t i = 0; i < ny; i += 2) {
        uint64_t yi = limb_at(y, ny, i);
        if (yi == 0) continue;
        u128 carry = 0;
        uint32_t j = 0;
        for (; j < nx; j += 2) {
            u128 t = u128(limb_at(x, nx, j)) * yi + load_limb(r + i + j) + carry;
            store_limb(r + i + j, uint64_t(t));
            carry = t >> 64;
        }
        uint64_t top = uint64_t(carry);
        if (i + j + 1 < n) store_limb(r + i + j, top);
        else if (i + j < n) r[i + j] = uint32_t(top);
        if ((i & 63) == 62 && interrupt_pending()) {
            long_operation_interrupted = true;
            return;
        }
    }
}

// r (nx + ny digits, zero on entry, apart from the operands and the work
// space) = x * y.
void multiply_magnitudes(const uint32_t* x, uint32_t nx, const uint32_t* y, uint32_t ny, uint32_t* r,
                         uint32_t* work) {
    if (nx < ny) {
        const uint32_t* t = x;
        x = y, y = t;
        uint32_t tn = nx;
        nx = ny, ny = tn;
    }
    if (long_operation_interrupted) return;
    if (ny < KARATSUBA_DIGITS) {
        multiply_rows(x, nx, y, ny, r);
        return;
    }
    if (interrupt_pending()) {
        long_operation_interrupted = true;
        return;
    }
    uint32_t h = (nx + 1) / 2;
    if (ny <= h) {
        // Lopsided: slices of x as long as y.
        uint32_t* t = work;
        for (uint32_t i = 0; i < nx; i += ny) {
            uint32_t len = nx - i < ny ? nx - i : ny;
            memset(t, 0, 4 * (size_t(len) + ny));
            multiply_magnitudes(x + i, len, y, ny, t, work + 2 * ny);
            add_digits(r + i, nx + ny - i, t, len + ny);
        }
        return;
    }
    // x = x1 B^h + x0 and y = y1 B^h + y0; the middle term is
    // (x0 + x1)(y0 + y1) - x0 y0 - x1 y1.
    uint32_t lx = nx - h, ly = ny - h;
    uint32_t* sx = work;
    uint32_t* sy = sx + h + 1;
    uint32_t* mid = sy + h + 1;
    uint32_t* rest = mid + 2 * (h + 1);
    memcpy(sx, x, 4 * size_t(h));
    sx[h] = 0;
    add_digits(sx, h + 1, x + h, lx);
    memcpy(sy, y, 4 * size_t(h));
    sy[h] = 0;
    add_digits(sy, h + 1, y + h, ly);
    multiply_magnitudes(x, h, y, h, r, rest);
    multiply_magnitudes(x + h, lx, y + h, ly, r + 2 * h, rest);
    memset(mid, 0, 8 * (size_t(h) + 1));
    multiply_magnitudes(sx, h + 1, sy, h + 1, mid, rest);
    subtract_digits(mid, 2 * (h + 1), r, 2 * h);
    subtract_digits(mid, 2 * (h + 1), r + 2 * h, lx + ly);
    // The middle term is below B^(nx + ny - h), so its digits above that are 0.
    uint32_t room = nx + ny - h;
    add_digits(r + h, room, mid, 2 * (h + 1) < room ? 2 * (h + 1) : room);
}

// --- Long division ----------------------------------------------------------
// Knuth's algorithm D on 64-bit limbs. Each quotient limb is estimated from
// the remainder's top three limbs and the divisor's top two by a 3-by-2
// division through the divisor's reciprocal (Moeller and Granlund): the
// estimate is never low and at most one too high, which the add-back mends.

struct limb_divisor {
    uint64_t d1, d0;   // the top two limbs of the divisor, shifted to a top bit of 1
    uint64_t inverse;  // floor((2^192 - 1) / (d1 d0)) - 2^64
};

limb_divisor make_limb_divisor(uint64_t d1, uint64_t d0) {
    uint64_t v = reciprocal_word(d1);
    uint64_t p = d1 * v + d0;
    if (p < d0) {
        v--;
        if (p >= d1) v--, p -= d1;
        p -= d1;
    }
    u128 t = u128(v) * d0;
    uint64_t t1 = uint64_t(t >> 64), t0 = uint64_t(t);
    p += t1;
    if (p < t1) {
        v--;
        if (p > d1 || (p == d1 && t0 >= d0)) v--;
    }
    return {d1, d0, v};
}

// floor((u2 u1 u0) / (d1 d0)) for (u2 u1) < (d1 d0), and the remainder at
// (*r1 *r0). In 64-bit halves: the compiler keeps them in registers, where
// 128-bit sums would go through the stack on the loop's critical path.
inline uint64_t divide_3by2(uint64_t u2, uint64_t u1, uint64_t u0, const limb_divisor& d, uint64_t* r1,
                            uint64_t* r0) {
    const u128 q = u128(d.inverse) * u2;
    uint64_t q0 = uint64_t(q) + u1;
    uint64_t q1 = uint64_t(q >> 64) + u2 + (q0 < u1);
    const u128 t = u128(d.d0) * q1;
    const uint64_t t0 = uint64_t(t), t1 = uint64_t(t >> 64);
    // (h l) = (u1 - q1 d1, u0) - q1 d0 - (d1 d0)
    uint64_t l = u0 - t0;
    uint64_t h = u1 - q1 * d.d1 - t1 - (u0 < t0);
    h -= d.d1 + (l < d.d0);
    l -= d.d0;
    // As in divide_2by1, the first correction by a mask.
    const uint64_t mask = uint64_t(0) - uint64_t(h >= q0);
    q1 += 1 + mask;
    l += mask & d.d0;
    h += (mask & d.d1) + (l < (mask & d.d0));
    if (h > d.d1 || (h == d.d1 && l >= d.d0)) [[unlikely]] {
        q1++;
        h -= d.d1 + (l < d.d0);
        l -= d.d0;
    }
    *r1 = h, *r0 = l;
    return q1;
}

// Divisors of at most this many digits (three limbs) go to divide_by_short.
constexpr uint32_t SHORT_DIVISOR_DIGITS = 6;

// Limb i <= (m + 1) / 2 of the digits u (m) shifted left by s < 64 bits.
inline uint64_t shifted_limb(const uint32_t* u, uint32_t m, unsigned s, uint32_t i) {
    const uint64_t below = i ? limb_at(u, m, 2 * i - 2) : 0;
    // Two shifts, so that s = 0 brings in nothing.
    return limb_at(u, m, 2 * i) << s | (below >> 1) >> (63 - s);
}

// u (m digits) by a divisor of NL <= 3 limbs shifted left by s to a top bit
// of 1 (vn), with the quotient and remainder written as long_divide writes
// them. The remainder's limbs and the divisor's stay in registers and u is
// shifted as it is read, so there is no work space and no copy: one step a
// quotient limb, a 2-by-1 or 3-by-2 division through a reciprocal; for three
// limbs, the product of the quotient limb and the divisor's lowest limb
// taken off after, with at most one add-back. Kept out of its caller, so
// that the loop has the registers to itself.
template <unsigned NL>
[[gnu::noinline]] void divide_by_short(const uint32_t* u, uint32_t m, const uint64_t* vn, unsigned s,
                                       uint32_t* q, uint32_t* rem) {
    static_assert(NL >= 1 && NL <= 3);
    const uint32_t ml = (m + 1) / 2;
    uint64_t r[NL];
    for (unsigned i = 0; i < NL; i++) r[i] = shifted_limb(u, m, s, ml - NL + 1 + i);
    const uint64_t d0 = vn[0], d1 = NL > 1 ? vn[1] : 0, d2 = NL > 2 ? vn[2] : 0;
    const uint64_t inverse = NL == 1 ? reciprocal_word(d0) : 0;
    const limb_divisor dv = NL == 2 ? make_limb_divisor(d1, d0) : NL == 3 ? make_limb_divisor(d2, d1) : limb_divisor{};
    // Limb j of u, unshifted: the step for quotient limb j brings in j - 1.
    uint64_t high = limb_at(u, m, 2 * (ml - NL));
    for (uint32_t j = ml - NL + 1; j-- > 0;) {
        // 2 * j - 1 < m - 2 * NL + 1 here, so the load stays inside u.
        const uint64_t low = j ? load_limb(u + 2 * j - 2) : 0;
        const uint64_t in = high << s | (low >> 1) >> (63 - s);
        high = low;
        uint64_t quot;
        if constexpr (NL == 1) {
            quot = divide_2by1(r[0], in, d0, inverse, &r[0]);
        } else if constexpr (NL == 2) {
            quot = divide_3by2(r[1], r[0], in, dv, &r[1], &r[0]);
        } else {
            uint64_t h, l, low_limb;
            if (r[2] == d2 && r[1] == d1) [[unlikely]] {
                // The remainder (d2 d1 r0) < (d2 d1 d0) with r0 < d0: the
                // quotient limb is 2^64 - 1 exactly, and the remainder is
                // the divisor plus (r0 - d0 + 2^64) * 2^64 + in - 2^128.
                quot = ~uint64_t(0);
                low_limb = in + d0;
                const uint64_t mid = r[0] - d0, c = low_limb < d0;
                l = mid + d1 + c;
                h = d2 - 1 + (l < mid || (c && l == mid));
            } else {
                quot = divide_3by2(r[2], r[1], r[0], dv, &h, &l);
                const u128 p = u128(quot) * d0;
                const uint64_t p0 = uint64_t(p), p1 = uint64_t(p >> 64);
                // (h l low_limb) -= quot d0; p1 < 2^64 - 1, so the sum fits.
                const uint64_t taken = p1 + (in < p0);
                low_limb = in - p0;
                const uint64_t borrow = l < taken;
                l -= taken;
                if (h < borrow) {
                    // The quotient limb was one too large: add the divisor back.
                    quot--;
                    low_limb += d0;
                    const uint64_t c = low_limb < d0;
                    const uint64_t sum = l + d1;
                    const uint64_t c2 = (sum < l) + (sum + c < sum);
                    l = sum + c;
                    h = h - borrow + d2 + c2;
                } else {
                    h -= borrow;
                }
            }
            r[2] = h, r[1] = l, r[0] = low_limb;
        }
        if (q) store_limb(q + 2 * j, quot);
    }
    if (rem) {
        for (unsigned i = 0; i < NL; i++) {
            const uint64_t above = i + 1 < NL ? r[i + 1] : 0;
            store_limb(rem + 2 * i, r[i] >> s | (above << 1) << (63 - s));
        }
    }
}

// out (k limbs) = the digits d (m) shifted left by s < 64 bits; k limbs
// must hold the result.
void shifted_limbs(const uint32_t* d, uint32_t m, unsigned s, uint64_t* out, uint32_t k) {
    uint64_t below = 0;
    // Whole limbs first, without the bounds test of limb_at.
    const uint32_t whole = m / 2 < k ? m / 2 : k;
    uint32_t i = 0;
    if (s) {
        for (; i < whole; i++) {
            const uint64_t limb = load_limb(d + 2 * i);
            out[i] = (limb << s) | (below >> (64 - s));
            below = limb;
        }
    } else {
        for (; i < whole; i++) out[i] = load_limb(d + 2 * i);
        if (i) below = out[i - 1];
    }
    for (; i < k; i++) {
        uint64_t limb = limb_at(d, m, 2 * i);
        out[i] = s ? (limb << s) | (below >> (64 - s)) : limb;
        below = limb;
    }
}

// u (m digits) by v (n >= 2 digits, v[n-1] != 0, m >= n) in limbs. un and
// vn are work space of (m + 1) / 2 + 1 and (n + 1) / 2 limbs, untouched
// when v has at most SHORT_DIVISOR_DIGITS digits. The quotient,
// when q is not null, goes at q in ((m + 1) / 2 - (n + 1) / 2 + 1) limbs,
// the remainder, when rem is not null, at rem in (n + 1) / 2 limbs; both
// are written digit by digit, so q and rem need no alignment.
void long_divide(const uint32_t* u, uint32_t m, const uint32_t* v, uint32_t n, uint32_t* q,
                 uint32_t* rem, uint64_t* un, uint64_t* vn) {
    const uint32_t ml = (m + 1) / 2, nl = (n + 1) / 2;
    const unsigned s = unsigned(std::countl_zero(limb_at(v, n, 2 * (nl - 1))));
    if (n <= SHORT_DIVISOR_DIGITS) {
        uint64_t d[3];
        shifted_limbs(v, n, s, d, nl);
        if (nl == 1) divide_by_short<1>(u, m, d, s, q, rem);
        else if (nl == 2) divide_by_short<2>(u, m, d, s, q, rem);
        else divide_by_short<3>(u, m, d, s, q, rem);
        return;
    }
    shifted_limbs(v, n, s, vn, nl);
    shifted_limbs(u, m, s, un, ml + 1);
    // The divisor's top limbs as locals, so they stay in registers.
    const limb_divisor dv = make_limb_divisor(vn[nl - 1], vn[nl - 2]);
    const uint64_t d1 = dv.d1, d0 = dv.d0;
    for (uint32_t j = ml - nl + 1; j-- > 0;) {
        if ((j & 63) == 0 && interrupt_pending()) {
            long_operation_interrupted = true;
            return;
        }
        uint64_t* w = un + j;
        const uint64_t u2 = w[nl], u1 = w[nl - 1];
        uint64_t unused1, unused0;
        uint64_t qhat = u2 == d1 && u1 == d0 ? ~uint64_t(0) : divide_3by2(u2, u1, w[nl - 2], dv, &unused1, &unused0);
        uint64_t carry = 0, borrow = 0;
        for (uint32_t i = 0; i < nl; i++) {
            const u128 p = u128(qhat) * vn[i] + carry;
            carry = uint64_t(p >> 64);
            const uint64_t low = uint64_t(p);
            const uint64_t t = w[i] - low;
            const uint64_t b = (w[i] < low) + (t < borrow);
            w[i] = t - borrow;
            borrow = b;
        }
        const uint64_t top = w[nl];
        // The sum wraps only when it is 2^64, above any top limb.
        const uint64_t taken = carry + borrow;
        w[nl] = top - taken;
        if (top < taken || taken < carry) {
            // qhat was one too large: add the divisor back.
            qhat--;
            uint64_t c = 0;
            for (uint32_t i = 0; i < nl; i++) {
                const u128 sum = u128(w[i]) + vn[i] + c;
                w[i] = uint64_t(sum);
                c = uint64_t(sum >> 64);
            }
            w[nl] += c;
        }
        if (q) store_limb(q + 2 * j, qhat);
    }
    if (rem) {
        for (uint32_t i = 0; i < nl; i++) {
            const uint64_t above = i + 1 < nl ? un[i + 1] : 0;
            store_limb(rem + 2 * i, s ? (un[i] >> s) | (above << (64 - s)) : un[i]);
        }
    }
}

double float_box_value(eaddr box) {
    uint64_t bits = uint64_t(cell_at(box + 4)) | (uint64_t(cell_at(box + 8)) << 32);
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

// ORs a 64-bit value shifted left by a bit count into a digit vector.
void or_shifted(uint32_t* r, uint32_t n, uint64_t value, uint64_t shift) {
    uint64_t q = shift / 32;
    unsigned s = unsigned(shift % 32);
    uint32_t parts[2] = {uint32_t(value), uint32_t(value >> 32)};
    for (uint64_t k = 0; k < 2; k++) {
        uint64_t wide = uint64_t(parts[k]) << s;
        if (q + k < n) r[q + k] |= uint32_t(wide);
        if (q + k + 1 < n) r[q + k + 1] |= uint32_t(wide >> 32);
    }
}

unsigned bits_per_digit(unsigned radix) {
    unsigned b = 1;
    while ((1u << b) < radix) b++;
    return b;
}

// The largest power of the radix that fits in a digit, and its exponent.
uint32_t digit_group(unsigned radix, unsigned* exponent) {
    uint64_t big = radix;
    unsigned h = 1;
    while (big * radix <= 0xffffffffu) big *= radix, h++;
    *exponent = h;
    return uint32_t(big);
}

// Divides an unsigned vector in place by a divisor below 2^32; gives the
// remainder. The decimal case divides by a constant, which compiles to a
// multiplication.
template <bool Decimal>
uint32_t divide_in_place(uint32_t* d, uint32_t m, uint32_t divisor) {
    uint64_t rem = 0;
    for (uint32_t i = m; i-- > 0;) {
        uint64_t num = (rem << 32) | d[i];
        uint64_t q = Decimal ? num / 1000000000u : num / divisor;
        rem = num - q * (Decimal ? 1000000000u : divisor);
        d[i] = uint32_t(q);
    }
    return uint32_t(rem);
}

const char LOWER_DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char UPPER_DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Digits of a magnitude, least significant first, at p; gives the end.
char* write_power_of_two(const uint32_t* d, uint32_t m, unsigned bits, const char* letters, char* p) {
    uint64_t total = uint64_t(m) * 32;
    unsigned mask = (1u << bits) - 1;
    for (uint64_t pos = 0; pos < total; pos += bits) {
        uint64_t i = pos / 32;
        unsigned s = unsigned(pos % 32);
        uint64_t wide = uint64_t(d[i]) | (i + 1 < m ? uint64_t(d[i + 1]) << 32 : 0);
        *p++ = letters[(wide >> s) & mask];
    }
    return p;
}

char* write_by_division(uint32_t* d, uint32_t m, unsigned radix, const char* letters, char* p) {
    unsigned h;
    uint32_t big = digit_group(radix, &h);
    while (m > 0) {
        uint32_t rem = radix == 10 ? divide_in_place<true>(d, m, big) : divide_in_place<false>(d, m, big);
        m = magnitude_length(d, m);
        for (unsigned k = 0; k < h; k++) {
            *p++ = letters[rem % radix];
            rem /= radix;
        }
    }
    return p;
}

// Decimal text of large magnitudes, from the bottom up: with x = hi *
// 2^(64k) + lo, dec(x) = dec(hi) * dec(2^(64k)) + dec(lo), where dec gives
// digits in radix 10^18 and the products are Karatsuba's. Only the small
// leaves divide, so the whole costs a few multiplications of the text's
// length instead of a quadratic chain of divisions.

constexpr uint64_t DEC_RADIX = 1000000000000000000u;  // 10^18
// DEC_RADIX << DEC_SHIFT has its top bit set, as the reciprocal division
// needs; DEC_INVERSE is floor((2^128 - 1) / that) - 2^64.
constexpr unsigned DEC_SHIFT = 4;
constexpr uint64_t DEC_NORMAL = DEC_RADIX << DEC_SHIFT;
constexpr uint64_t DEC_INVERSE = uint64_t(~u128(0) / DEC_NORMAL);

constexpr uint32_t DEC_MIN_WORDS = 16;        // of 32 bits; below, short division wins
constexpr uint32_t DEC_LEAF_LIMBS = 4;        // of 64 bits, converted by division
constexpr uint32_t KARATSUBA_MIN_LIMBS = 40;  // below, columns; their sums stay < 2^126
constexpr unsigned DEC_MAX_LEVELS = 32;

// (hi * 2^64 + lo) / 10^18 for hi < 10^18, by the reciprocal (Moeller and
// Granlund's two-by-one division), with the remainder.
inline uint64_t dec_divide(uint64_t hi, uint64_t lo, uint64_t* rem) {
    uint64_t u1 = (hi << DEC_SHIFT) | (lo >> (64 - DEC_SHIFT));
    uint64_t u0 = lo << DEC_SHIFT;
    uint64_t r;
    uint64_t q = divide_2by1(u1, u0, DEC_NORMAL, DEC_INVERSE, &r);
    *rem = r >> DEC_SHIFT;
    return q;
}

// A column sum below 2^126 split into its digit and the carry above it.
inline uint64_t dec_split(u128 sum, u128* carry) {
    uint64_t hi = uint64_t(sum >> 64);
    uint64_t q_hi = hi / DEC_RADIX;
    uint64_t rem;
    uint64_t q_lo = dec_divide(hi - q_hi * DEC_RADIX, uint64_t(sum), &rem);
    *carry = (u128(q_hi) << 64) | q_lo;
    return rem;
}

// d += c at d[0], the carry running up through n digits.
inline void dec_carry(uint64_t* d, uint32_t n, uint64_t c) {
    for (uint32_t i = 0; c && i < n; i++) {
        uint64_t s = d[i] + c;
        c = s >= DEC_RADIX;
        d[i] = c ? s - DEC_RADIX : s;
    }
}

// dst += src over n digits; gives the carry out.
inline uint64_t dec_add(uint64_t* dst, const uint64_t* src, uint32_t n) {
    uint64_t c = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint64_t s = dst[i] + src[i] + c;
        c = s >= DEC_RADIX;
        dst[i] = c ? s - DEC_RADIX : s;
    }
    return c;
}

// dst -= src over n digits of src, the borrow running up through m >= n.
inline void dec_subtract(uint64_t* dst, uint32_t m, const uint64_t* src, uint32_t n) {
    uint64_t b = 0;
    uint32_t i = 0;
    for (; i < n; i++) {
        uint64_t s = dst[i] - src[i] - b;
        b = s >= DEC_RADIX;  // wrapped below zero
        dst[i] = b ? s + DEC_RADIX : s;
    }
    for (; b && i < m; i++) {
        uint64_t s = dst[i] - 1;
        b = s >= DEC_RADIX;
        dst[i] = b ? s + DEC_RADIX : s;
    }
}

// r (n + 1 digits) = a (n digits) + b (m <= n digits).
inline void dec_sum(uint64_t* r, const uint64_t* a, uint32_t n, const uint64_t* b, uint32_t m) {
    memcpy(r, a, 8 * size_t(n));
    r[n] = 0;
    dec_carry(r + m, n + 1 - m, dec_add(r, b, m));
}

// r (na + nb digits) = a * b by columns; nb < KARATSUBA_MIN_LIMBS.
void dec_multiply_columns(const uint64_t* a, uint32_t na, const uint64_t* b, uint32_t nb, uint64_t* r) {
    u128 carry = 0;
    for (uint32_t c = 0; c + 1 < na + nb; c++) {
        // Two sums, so that each addition waits on the one before the last.
        u128 sum = carry, other = 0;
        uint32_t i = c >= nb ? c - nb + 1 : 0;
        uint32_t last = c < na ? c : na - 1;
        for (; i < last; i += 2) {
            sum += u128(a[i]) * b[c - i];
            other += u128(a[i + 1]) * b[c - i - 1];
        }
        if (i == last) sum += u128(a[i]) * b[c - i];
        r[c] = dec_split(sum + other, &carry);
    }
    r[na + nb - 1] = uint64_t(carry);
}

// Work space dec_multiply needs for operands of at most n digits.
inline uint64_t dec_work_limbs(uint64_t n) { return 4 * n + 8 * DEC_MAX_LEVELS; }

// r (na + nb digits, apart from the operands) = a * b.
void dec_multiply(const uint64_t* a, uint32_t na, const uint64_t* b, uint32_t nb, uint64_t* r, uint64_t* work) {
    if (na < nb) {
        const uint64_t* t = a;
        a = b, b = t;
        uint32_t tn = na;
        na = nb, nb = tn;
    }
    if (nb < KARATSUBA_MIN_LIMBS) {
        dec_multiply_columns(a, na, b, nb, r);
        return;
    }
    uint32_t h = (na + 1) / 2;
    if (nb <= h) {
        // Lopsided: slices of a as long as b.
        memset(r, 0, 8 * (size_t(na) + nb));
        uint64_t* t = work;
        for (uint32_t i = 0; i < na; i += nb) {
            uint32_t len = na - i < nb ? na - i : nb;
            dec_multiply(a + i, len, b, nb, t, work + 2 * nb);
            uint64_t c = dec_add(r + i, t, len + nb);
            dec_carry(r + i + len + nb, na - i - len, c);
        }
        return;
    }
    // a = a1 D^h + a0 and b = b1 D^h + b0; the middle term is
    // (a0 + a1)(b0 + b1) - a0 b0 - a1 b1.
    uint32_t la = na - h, lb = nb - h;
    uint64_t* sa = work;
    uint64_t* sb = sa + h + 1;
    uint64_t* mid = sb + h + 1;
    uint64_t* rest = mid + 2 * (h + 1);
    dec_sum(sa, a, h, a + h, la);
    dec_sum(sb, b, h, b + h, lb);
    uint32_t ma = sa[h] ? h + 1 : h, mb = sb[h] ? h + 1 : h;
    dec_multiply(a, h, b, h, r, rest);
    dec_multiply(a + h, la, b + h, lb, r + 2 * h, rest);
    dec_multiply(sa, ma, sb, mb, mid, rest);
    uint32_t nm = ma + mb;
    dec_subtract(mid, nm, r, 2 * h);
    dec_subtract(mid, nm, r + 2 * h, la + lb);
    // The middle term is below D^(na + nb - h), so its digits above that are 0.
    uint32_t room = na + nb - h;
    uint32_t n = nm < room ? nm : room;
    dec_carry(r + h + n, room - n, dec_add(r + h, mid, n));
}

inline uint32_t dec_length(const uint64_t* d, uint32_t n) {
    while (n > 1 && d[n - 1] == 0) n--;
    return n;
}

// Digits in radix 10^18 a number below 2^(64n) may need, with room for the
// two carries of an assembled product.
inline uint64_t dec_limbs_for(uint64_t n) { return n * 1097 / 1024 + 4; }

struct dec_conversion {
    uint64_t* power[DEC_MAX_LEVELS];  // dec(2^(64 * DEC_LEAF_LIMBS * 2^j))
    uint32_t power_length[DEC_MAX_LEVELS];
    unsigned count;
    uint64_t* free;  // bump allocation in one block
    uint64_t* end;
};

uint64_t* dec_take(dec_conversion* dc, uint64_t limbs) {
    if (limbs > uint64_t(dc->end - dc->free)) fatal_error("miscalculated size of bignum text");
    uint64_t* p = dc->free;
    dc->free += limbs;
    return p;
}

// The digits of x (n <= DEC_LEAF_LIMBS + 1 binary limbs) by short division.
uint32_t dec_leaf(const uint64_t* x, uint32_t n, uint64_t* out) {
    uint64_t t[DEC_LEAF_LIMBS + 1];
    memcpy(t, x, 8 * size_t(n));
    while (n > 0 && t[n - 1] == 0) n--;
    uint32_t k = 0;
    while (n > 0) {
        uint64_t rem = 0;
        for (uint32_t i = n; i-- > 0;) {
            // rem < 10^18, so (rem, t[i]) / 10^18 fits a limb.
            t[i] = dec_divide(rem, t[i], &rem);
        }
        out[k++] = rem;
        while (n > 0 && t[n - 1] == 0) n--;
    }
    if (k == 0) out[k++] = 0;
    return k;
}

// dec(x) for n binary limbs into out (dec_limbs_for(n) digits); gives its
// length.
uint32_t dec_convert(dec_conversion* dc, const uint64_t* x, uint32_t n, uint64_t* out) {
    if (n <= DEC_LEAF_LIMBS) return dec_leaf(x, n, out);
    unsigned j = 0;
    while (j + 1 < dc->count && uint64_t(DEC_LEAF_LIMBS) << (j + 1) < n) j++;
    uint32_t k = DEC_LEAF_LIMBS << j;
    uint64_t* mark = dc->free;
    uint64_t* lo = dec_take(dc, dec_limbs_for(k));
    uint32_t nlo = dec_convert(dc, x, k, lo);
    uint64_t* hi = dec_take(dc, dec_limbs_for(n - k));
    uint32_t nhi = dec_convert(dc, x + k, n - k, hi);
    uint32_t np = dc->power_length[j];
    uint64_t* work = dec_take(dc, dec_work_limbs(nhi > np ? nhi : np));
    uint32_t total = nhi + np;
    dec_multiply(hi, nhi, dc->power[j], np, out, work);
    dec_carry(out + nlo, total - nlo, dec_add(out, lo, nlo));
    dc->free = mark;
    return dec_length(out, total);
}

// The powers of the conversions so far, kept for the next: text is often
// made of many numbers of like sizes, and each would otherwise square its
// way up to the same powers again. Held in one malloc'd block while their
// limbs stay under DEC_KEPT_LIMBS; a conversion that needs more levels, or
// finds no memory for them, makes its own in its work space.
constexpr uint64_t DEC_KEPT_LIMBS = uint64_t(1) << 17;

struct dec_power_table {
    uint64_t* limbs;
    uint64_t offset[DEC_MAX_LEVELS];
    uint32_t length[DEC_MAX_LEVELS];
    unsigned count;
};
dec_power_table dec_powers;

void keep_dec_powers(const dec_conversion& dc) {
    uint64_t total = 0;
    for (unsigned j = 0; j < dc.count; j++) total += dc.power_length[j];
    if (total > DEC_KEPT_LIMBS) return;
    uint64_t* limbs = static_cast<uint64_t*>(malloc(8 * total));
    if (!limbs) return;
    free(dec_powers.limbs);
    dec_powers.limbs = limbs;
    uint64_t at = 0;
    for (unsigned j = 0; j < dc.count; j++) {
        memcpy(limbs + at, dc.power[j], 8 * size_t(dc.power_length[j]));
        dec_powers.offset[j] = at;
        dec_powers.length[j] = dc.power_length[j];
        at += dc.power_length[j];
    }
    dec_powers.count = dc.count;
}

// The work space of write_decimal_by_products for m digits: the limbs, the
// result, the powers (at most three times the longest, itself no longer than
// the result) and the temporaries of the conversion: two halves and a
// product's work space at each level.
inline uint64_t dec_conversion_limbs(uint32_t m) {
    uint64_t n = (uint64_t(m) + 1) / 2;
    return n + 4 * dec_limbs_for(n) + 9 * n + 64 * DEC_MAX_LEVELS;
}

// Digits least significant first at p, possibly with zeros on top, using
// work (dec_conversion_limbs(m) limbs); gives the end.
char* write_decimal_by_products(const uint32_t* d, uint32_t m, char* p, uint64_t* work) {
    uint32_t n = (m + 1) / 2;
    dec_conversion dc;
    dc.free = work;
    dc.end = work + dec_conversion_limbs(m);
    uint64_t* out = dec_take(&dc, dec_limbs_for(n));
    uint64_t* x = dec_take(&dc, n);
    for (uint32_t i = 0; i < n; i++) x[i] = uint64_t(d[2 * i]) | (2 * i + 1 < m ? uint64_t(d[2 * i + 1]) << 32 : 0);

    unsigned levels = 1;
    while (levels < DEC_MAX_LEVELS && uint64_t(DEC_LEAF_LIMBS) << levels < n) levels++;
    if (dec_powers.count >= levels) {
        for (unsigned j = 0; j < levels; j++) {
            dc.power[j] = dec_powers.limbs + dec_powers.offset[j];
            dc.power_length[j] = dec_powers.length[j];
        }
        dc.count = levels;
    } else {
        // 2^(64 * leaf): one limb more than a leaf; each power after it
        // its square.
        uint64_t one[DEC_LEAF_LIMBS + 1] = {};
        one[DEC_LEAF_LIMBS] = 1;
        dc.power[0] = dec_take(&dc, dec_limbs_for(DEC_LEAF_LIMBS + 1));
        dc.power_length[0] = dec_leaf(one, DEC_LEAF_LIMBS + 1, dc.power[0]);
        dc.count = 1;
        while (dc.count < levels) {
            unsigned k = dc.count - 1;
            uint32_t len = dc.power_length[k];
            uint64_t* sq = dec_take(&dc, 2 * uint64_t(len));
            uint64_t* mark = dc.free;
            dec_multiply(dc.power[k], len, dc.power[k], len, sq, dec_take(&dc, dec_work_limbs(len)));
            dc.free = mark;
            dc.power[dc.count] = sq;
            dc.power_length[dc.count] = dec_length(sq, 2 * len);
            dc.count++;
        }
        keep_dec_powers(dc);
    }

    uint32_t len = dec_convert(&dc, x, n, out);
    for (uint32_t i = 0; i < len; i++) {
        uint64_t v = out[i];
        uint32_t low = uint32_t(v % 1000000000u), high = uint32_t(v / 1000000000u);
        for (int k = 0; k < 9; k++) *p++ = char('0' + low % 10), low /= 10;
        for (int k = 0; k < 9; k++) *p++ = char('0' + high % 10), high /= 10;
    }
    return p;
}

term small_result(eaddr out) {
    if (bignum_digit_count(out) != 1) return 0;
    int32_t v = int32_t(bignum_digits(out)[0]);
    return small_fits(v) ? make_small(v) : 0;
}

// Writes the trailer; gives the box's size in bytes with the trailer.
uint32_t seal(eaddr out) {
    term header = cell_at(out);
    cell_at(out + box_bytes(header)) = header;
    return box_bytes(header) + 4;
}

// 0 when the scratch area has no room (the error recorded).
eaddr scratch_box_of(int32_t value) {
    eaddr at = scratch_alloc(3);
    if (!at) return 0;
    cell_at(at) = INTEGER_BOX_HEADER;
    cell_at(at + 4) = uint32_t(value);
    cell_at(at + 8) = INTEGER_BOX_HEADER;
    return at;
}

// The box an operand term stands for; false when converting a float
// failed or the scratch area had no room for it (the error recorded).
bool operand_box(bignum_op op, term t, eaddr* box) {
    *box = 0;
    if (t == 0) return true;
    t = deref(t);
    if (is_small(t)) {
        *box = scratch_box_of(small_value(t));
        return *box != 0;
    }
    if (!is_struct(t)) fatal_error("bignum operand is not a number");
    eaddr a = compound_addr(t);
    term header = cell_at(a);
    if (is_float_header(header) && op != float_to_bignum) {
        term i = bignum_apply(float_to_bignum, t, 0, nullptr);
        if (i == 0) return false;
        *box = is_small(i) ? scratch_box_of(small_value(i)) : compound_addr(i);
        return *box != 0;
    }
    if (!is_box_header(header)) fatal_error("bignum operand is not a number");
    *box = a;
    return true;
}

eaddr heap_result_limit(const worker* w, int32_t still) {
    int64_t limit = int64_t(w->heap_end) - 4 * int64_t(still);
    return limit < int64_t(w->h) ? w->h : eaddr(limit);
}

[[noreturn]] void miscalculated() { fatal_error("miscalculated size of bignum"); }

}  // namespace

// --- Driver -------------------------------------------------------------------

term bignum_apply(bignum_op op, term a, term b, const heap_request* req) {
    eaddr ba, bb;
    if (!operand_box(op, a, &ba) || !operand_box(op, b, &bb)) return 0;
    worker* w = engine_worker;
    if (req) {
        int32_t still = request_words(req);
        if (still < 0) still = 0;
        eaddr out = w->h;
        int r = op(ba, bb, out, heap_result_limit(w, still));
        if (r < 0) return 0;
        if (r > 0) {
            // Computed off the stack first: making room may move the operands.
            eaddr tmp = scratch_alloc(uint32_t(r));
            if (!tmp) return 0;
            int again = op(ba, bb, tmp, tmp + 4 * uint32_t(r));
            if (again < 0) return 0;
            if (again > 0) miscalculated();
            if (term t = small_result(tmp)) return t;
            uint32_t words = box_bytes(cell_at(tmp)) / 4 + 1;
            uint64_t need = uint64_t(words) + uint32_t(still);
            if (!try_make_request_room(need, req)) return 0;
            out = w->h;
            if (bignum_copy(tmp, 0, out, heap_result_limit(w, still)) != 0) miscalculated();
        }
        if (term t = small_result(out)) return t;
        w->h = out + seal(out);
        return box_term(out);
    }
    eaddr out = scratch_alloc(0);
    if (!out) return 0;
    int r = op(ba, bb, out, w->eval_context);
    if (r < 0) return 0;
    if (r > 0) {
        out = scratch_alloc(uint32_t(r));
        if (!out) return 0;
        int again = op(ba, bb, out, out + 4 * uint32_t(r));
        if (again < 0) return 0;
        if (again > 0) miscalculated();
        if (term t = small_result(out)) return t;
        seal(out);
        return box_term(out);
    }
    if (term t = small_result(out)) return t;
    uint32_t bytes = seal(out);
    if (scratch_alloc(bytes / 4) != out) miscalculated();
    return box_term(out);
}

// --- Box helpers ------------------------------------------------------------

bool bignum_nonnegative(eaddr box) {
    return int32_t(bignum_digits(box)[bignum_digit_count(box) - 1]) >= 0;
}

void bignum_normalize(eaddr area) {
    uint32_t n = bignum_digit_count(area);
    const uint32_t* d = bignum_digits(area);
    while (n > 1 && ((d[n - 1] == 0 && int32_t(d[n - 2]) >= 0) ||
                     (d[n - 1] == 0xffffffffu && int32_t(d[n - 2]) < 0)))
        n--;
    set_length(area, n);
}

void bignum_negate_in_place(eaddr box) { negate_digits(bignum_digits(box), bignum_digit_count(box)); }

int bignum_compare(eaddr a, eaddr b) {
    uint32_t na = bignum_digit_count(a), nb = bignum_digit_count(b);
    const uint32_t* da = bignum_digits(a);
    const uint32_t* db = bignum_digits(b);
    uint32_t n = na > nb ? na : nb;
    int32_t ta = int32_t(digit_at(da, na, n - 1)), tb = int32_t(digit_at(db, nb, n - 1));
    if (ta != tb) return ta < tb ? -1 : 1;
    for (uint32_t i = n - 1; i-- > 0;) {
        uint32_t x = digit_at(da, na, i), y = digit_at(db, nb, i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool bignum_to_int64(eaddr box, int64_t* value) {
    uint32_t n = bignum_digit_count(box);
    const uint32_t* d = bignum_digits(box);
    uint32_t lo = d[0];
    uint32_t hi = digit_at(d, n, 1);
    for (uint32_t i = 2; i < n; i++)
        if (d[i] != sign_digit(hi)) return false;
    *value = int64_t((uint64_t(hi) << 32) | lo);
    return true;
}

term bignum_from_int64(int64_t value, const heap_request* req) {
    if (small_fits(value)) return make_small(int32_t(value));
    uint32_t digits = value >= INT32_MIN && value <= INT32_MAX ? 1 : 2;
    eaddr at;
    if (req) {
        worker* w = engine_worker;
        int32_t still = request_words(req);
        uint64_t need = digits + 2 + uint64_t(still > 0 ? still : 0);
        make_request_room(need, req);
        at = w->h;
        w->h += 4 * (digits + 2);
    } else {
        at = scratch_alloc(digits + 2);
        if (!at) return 0;
    }
    cell_at(at) = bignum_header(digits);
    cell_at(at + 4) = uint32_t(uint64_t(value));
    if (digits == 2) cell_at(at + 8) = uint32_t(uint64_t(value) >> 32);
    seal(at);
    return box_term(at);
}

// --- Operations -------------------------------------------------------------

int bignum_copy(eaddr a, eaddr, eaddr out, eaddr limit) {
    uint32_t n = bignum_digit_count(a);
    if (int r = shortfall(out, limit, uint64_t(n) + 2)) return r;
    memmove(bignum_digits(out), bignum_digits(a), 4 * size_t(n));
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

int bignum_add(eaddr a, eaddr b, eaddr out, eaddr limit) { return add_or_subtract(a, b, out, limit, false); }
int bignum_subtract(eaddr a, eaddr b, eaddr out, eaddr limit) { return add_or_subtract(a, b, out, limit, true); }

int bignum_negate(eaddr a, eaddr, eaddr out, eaddr limit) {
    uint32_t na = bignum_digit_count(a);
    // The magnitude of a negative number may need one more digit.
    uint32_t n = na + (bignum_nonnegative(a) ? 0 : 1);
    if (int r = shortfall(out, limit, uint64_t(n) + 2)) return r;
    const uint32_t* da = bignum_digits(a);
    uint32_t* r = bignum_digits(out);
    for (uint32_t i = 0; i < n; i++) r[i] = digit_at(da, na, i);
    negate_digits(r, n);
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

int bignum_abs(eaddr a, eaddr b, eaddr out, eaddr limit) {
    return bignum_nonnegative(a) ? bignum_copy(a, b, out, limit) : bignum_negate(a, b, out, limit);
}

int bignum_multiply(eaddr a, eaddr b, eaddr out, eaddr limit) {
    uint32_t na = bignum_digit_count(a), nb = bignum_digit_count(b);
    uint32_t n = na + nb;
    uint32_t longer = na > nb ? na : nb, shorter = na > nb ? nb : na;
    // Karatsuba's work space lies above the result, as the long division's does.
    uint64_t work = shorter >= KARATSUBA_DIGITS ? karatsuba_work_digits(longer) : 0;
    if (int r = shortfall(out, limit, uint64_t(n) + 2 + work)) return r;
    bool same = a == b;
    bool nega = take_magnitude(a);
    bool negb = same ? nega : take_magnitude(b);
    const uint32_t* x = bignum_digits(a);
    const uint32_t* y = bignum_digits(b);
    uint32_t mx = magnitude_length(x, na), my = magnitude_length(y, nb);
    uint32_t* r = bignum_digits(out);
    memset(r, 0, 4 * size_t(n));
    long_operation_interrupted = false;
    if (mx && my) multiply_magnitudes(x, mx, y, my, r, r + n);
    if (nega) bignum_negate_in_place(a);
    if (negb && !same) bignum_negate_in_place(b);
    if (long_operation_interrupted) return interrupted_error();
    if (nega != negb) negate_digits(r, n);
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

int bignum_divide(eaddr a, eaddr b, eaddr out, eaddr limit) {
    if (is_zero(b)) {
        set_error_state(ERR_ZERO_DIVISOR, "", box_term(b));
        return -1;
    }
    bool quotient = bignum_divide_selector != BIGNUM_REMAINDER;
    uint32_t na = bignum_digit_count(a), nb = bignum_digit_count(b);
    // Room for the result with a sign digit, then the work space of the long
    // division by a divisor longer than a short one.
    uint32_t rlen = quotient ? na + 1 : (na < nb ? na : nb) + 1;
    // Its limbs: (na + 1) / 2 + 1 and (nb + 1) / 2, and a digit to align them.
    uint64_t work = nb > SHORT_DIVISOR_DIGITS ? uint64_t(na) + nb + 6 : 0;
    if (int r = shortfall(out, limit, 2 + uint64_t(rlen) + work)) return r;
    uint32_t* r = bignum_digits(out);
    if (a == b) {
        r[0] = quotient ? 1 : 0;
        set_length(out, 1);
        return 0;
    }
    bool nega = take_magnitude(a);
    bool negb = take_magnitude(b);
    const uint32_t* u = bignum_digits(a);
    const uint32_t* v = bignum_digits(b);
    uint32_t m = magnitude_length(u, na), n = magnitude_length(v, nb);
    long_operation_interrupted = false;
    if (n == 1 && m >= n) {
        // The quotient's m digits rounded up to even fit in rlen = na + 1;
        // only the digits above them need clearing.
        uint32_t written = quotient ? (m + 1) / 2 * 2 : 1;
        uint32_t rem = divide_by_digit(u, m, v[0], quotient ? r : nullptr);
        if (!quotient) r[0] = rem;
        memset(r + written, 0, 4 * size_t(rlen - written));
    } else if (m < n) {
        memset(r, 0, 4 * size_t(rlen));
        if (!quotient) memcpy(r, u, 4 * size_t(m));
    } else {
        // long_divide writes the quotient's or the remainder's limbs; only
        // the digits above them need clearing.
        const uint32_t ml = (m + 1) / 2, nl = (n + 1) / 2;
        const uint32_t written = 2 * (quotient ? ml - nl + 1 : nl);
        memset(r + written, 0, 4 * size_t(rlen - written));
        uint64_t* un = reinterpret_cast<uint64_t*>((reinterpret_cast<uintptr_t>(r + rlen) + 7) & ~uintptr_t(7));
        uint64_t* vn = un + (m + 1) / 2 + 1;
        long_divide(u, m, v, n, quotient ? r : nullptr, quotient ? nullptr : r, un, vn);
    }
    if (nega) bignum_negate_in_place(a);
    if (negb) bignum_negate_in_place(b);
    if (long_operation_interrupted) return interrupted_error();
    if (quotient ? nega != negb : nega) negate_digits(r, rlen);
    set_length(out, rlen);
    bignum_normalize(out);
    return 0;
}

int bignum_and(eaddr a, eaddr b, eaddr out, eaddr limit) { return bitwise(a, b, out, limit, BIT_AND); }
int bignum_or(eaddr a, eaddr b, eaddr out, eaddr limit) { return bitwise(a, b, out, limit, BIT_OR); }
int bignum_xor(eaddr a, eaddr b, eaddr out, eaddr limit) { return bitwise(a, b, out, limit, BIT_XOR); }

int bignum_not(eaddr a, eaddr, eaddr out, eaddr limit) {
    uint32_t n = bignum_digit_count(a);
    if (int r = shortfall(out, limit, uint64_t(n) + 2)) return r;
    const uint32_t* da = bignum_digits(a);
    uint32_t* r = bignum_digits(out);
    for (uint32_t i = 0; i < n; i++) r[i] = ~da[i];
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

int bignum_shift_left(eaddr a, eaddr, eaddr out, eaddr limit) {
    int64_t k = bignum_shift_count;
    if (k >= 0) return shift_left_by(a, uint64_t(k), out, limit);
    return shift_right_by(a, uint64_t(0) - uint64_t(k), out, limit);
}

int bignum_shift_right(eaddr a, eaddr, eaddr out, eaddr limit) {
    int64_t k = bignum_shift_count;
    if (k >= 0) return shift_right_by(a, uint64_t(k), out, limit);
    return shift_left_by(a, uint64_t(0) - uint64_t(k), out, limit);
}

int bignum_msb(eaddr a, eaddr, eaddr out, eaddr limit) {
    if (!bignum_nonnegative(a) || is_zero(a)) {
        set_error_state(ERR_MSB_NOT_POSITIVE, "", box_term(a));
        return -1;
    }
    if (int r = shortfall(out, limit, 3)) return r;
    const uint32_t* d = bignum_digits(a);
    uint32_t top = magnitude_length(d, bignum_digit_count(a)) - 1;
    bignum_digits(out)[0] = 32 * top + uint32_t(31 - std::countl_zero(d[top]));
    set_length(out, 1);
    return 0;
}

int float_to_bignum(eaddr a, eaddr, eaddr out, eaddr limit) {
    if (!is_float_header(cell_at(a))) return bignum_copy(a, 0, out, limit);
    double x = float_box_value(a);
    if (!std::isfinite(x)) {
        set_error_state(ERR_NOT_FINITE, "", box_term(a));
        return -1;
    }
    x = std::trunc(x);
    bool negative = x < 0;
    double m = std::fabs(x);
    int e = 0;
    double fraction = m >= 1 ? std::frexp(m, &e) : 0.0;  // m = fraction * 2^e
    uint32_t n = uint32_t(e) / 32 + 2;
    if (int r = shortfall(out, limit, uint64_t(n) + 2)) return r;
    uint32_t* r = bignum_digits(out);
    memset(r, 0, 4 * size_t(n));
    if (e > 0) {
        uint64_t mantissa = uint64_t(std::ldexp(fraction, 53));
        if (e <= 53)
            or_shifted(r, n, mantissa >> (53 - e), 0);
        else
            or_shifted(r, n, mantissa, uint64_t(e - 53));
    }
    if (negative) negate_digits(r, n);
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

// --- Text -------------------------------------------------------------------

int text_to_bignum(const char* text, eaddr out, eaddr limit, int radix) {
    if (radix < 2 || radix > 36) return -1;
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    size_t length = strlen(p);
    // An upper bound for the whole text, with a sign digit.
    uint64_t n_max = uint64_t(length) * bits_per_digit(unsigned(radix)) / 32 + 2;
    if (int r = shortfall(out, limit, n_max + 2)) return r;
    unsigned h;
    digit_group(unsigned(radix), &h);
    uint32_t* r = bignum_digits(out);
    r[0] = 0;
    uint32_t n = 1;
    while (*p) {
        uint32_t group = 0, scale = 1;
        for (unsigned k = 0; k < h && *p; k++, p++) {
            unsigned v = digit_value(static_cast<unsigned char>(*p));
            if (v >= unsigned(radix)) return -1;
            group = group * uint32_t(radix) + v;
            scale *= uint32_t(radix);
        }
        uint64_t carry = group;
        for (uint32_t i = 0; i < n; i++) {
            uint64_t t = uint64_t(r[i]) * scale + carry;
            r[i] = uint32_t(t);
            carry = t >> 32;
        }
        if (carry) r[n++] = uint32_t(carry);
    }
    r[n++] = 0;
    if (negative) negate_digits(r, n);
    set_length(out, n);
    bignum_normalize(out);
    return 0;
}

namespace {

// The parts of the scratch text buffer that the text of n digits in a
// radix takes: the text, the magnitude, and the work space of the decimal
// conversion by products.
struct text_layout {
    size_t text_bytes, mag_bytes, work_bytes;
    bool by_products;
};

text_layout layout_of_text(uint32_t n, unsigned base) {
    unsigned log2_floor = 31 - unsigned(std::countl_zero(base));
    text_layout l;
    // Digits, a sign, the NUL and the surplus zeros of the last group.
    l.text_bytes = (size_t(32) * n / log2_floor + 40) & ~size_t(7);
    l.by_products = base == 10 && n >= DEC_MIN_WORDS;
    l.work_bytes = 0;
    if (l.by_products) {
        // Eighteen digits for every radix-10^18 limb of the result.
        size_t limb_text = (18 * dec_limbs_for((uint64_t(n) + 1) / 2) + 16) & ~size_t(7);
        if (limb_text > l.text_bytes) l.text_bytes = limb_text;
        l.work_bytes = 8 * dec_conversion_limbs(n);
    }
    l.mag_bytes = (4 * size_t(n) + 7) & ~size_t(7);
    return l;
}

char* reserve_text_buffer(const text_layout& l) {
    char* buffer = scratch_try_reserve(l.text_bytes + l.mag_bytes + l.work_bytes);
    if (!buffer) give_up_with_error(ERR_NO_MEMORY);
    return buffer;
}

}  // namespace

bool bignum_text_room(eaddr box, int radix) {
    unsigned base = unsigned(radix < 0 ? -radix : radix);
    if (base < 2 || base > 36) return true;
    return reserve_text_buffer(layout_of_text(bignum_digit_count(box), base)) != nullptr;
}

char* bignum_to_text(eaddr box, int radix) {
    if (radix < -36 || radix > 36) return nullptr;
    unsigned base = unsigned(radix < 0 ? -radix : radix);
    if (base < 2) return nullptr;
    const char* letters = radix < 0 ? UPPER_DIGITS : LOWER_DIGITS;
    uint32_t n = bignum_digit_count(box);
    unsigned log2_floor = 31 - unsigned(std::countl_zero(base));
    text_layout l = layout_of_text(n, base);
    size_t text_bytes = l.text_bytes, mag_bytes = l.mag_bytes;
    bool by_products = l.by_products;
    char* buffer = reserve_text_buffer(l);
    if (!buffer) return nullptr;
    uint32_t* mag = reinterpret_cast<uint32_t*>(buffer + text_bytes);
    memcpy(mag, bignum_digits(box), 4 * size_t(n));
    char* p = buffer;
    if (int32_t(mag[n - 1]) < 0) {
        negate_digits(mag, n);
        *p++ = '-';
    }
    char* start = p;
    uint32_t m = magnitude_length(mag, n);
    if ((base & (base - 1)) == 0)
        p = write_power_of_two(mag, m, log2_floor, letters, p);
    else
        p = by_products ? write_decimal_by_products(mag, m, p, reinterpret_cast<uint64_t*>(buffer + text_bytes + mag_bytes))
                        : write_by_division(mag, m, base, letters, p);
    while (p > start + 1 && p[-1] == '0') p--;
    if (p == start) *p++ = '0';
    *p = 0;
    for (char *i = start, *j = p - 1; i < j; i++, j--) {
        char t = *i;
        *i = *j;
        *j = t;
    }
    return buffer;
}
