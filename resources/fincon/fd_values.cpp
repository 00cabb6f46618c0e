// Value arithmetic in 64 bits: no product or sum of two bounds overflows
// there, so saturation is a range test of the exact result.
#include "fd_values.h"

namespace {

bool is_infinite(fd_word v) { return v == FD_INF || v == FD_SUP; }

int64_t floor_div(int64_t x, int64_t y) {
    int64_t q = x / y;
    return (x % y != 0 && ((x < 0) != (y < 0))) ? q - 1 : q;
}
int64_t ceil_div(int64_t x, int64_t y) {
    int64_t q = x / y;
    return (x % y != 0 && ((x < 0) == (y < 0))) ? q + 1 : q;
}

// Division with at least one infinity, or by 0; the same for both
// roundings but for a finite dividend over an infinity.
fd_word div_special(fd_word x, fd_word y, bool ceiling) {
    bool xi = is_infinite(x), yi = is_infinite(y);
    if (xi && yi) return FD_NO_VALUE;
    if (xi) {
        bool negative = (x == FD_INF) != (fd_value(y) < 0);
        return negative ? FD_INF : FD_SUP;
    }
    int32_t a = fd_value(x);
    if (!yi) return a > 0 ? FD_SUP : a < 0 ? FD_INF : FD_NO_VALUE;  // y is 0
    if (a == 0) return fd_small(0);
    // |x| / infinity lies strictly between -1 and 1, on the side of the
    // quotient's sign.
    bool positive = (a > 0) == (y == FD_SUP);
    if (ceiling) return fd_small(positive ? 1 : 0);
    return fd_small(positive ? 0 : -1);
}

}  // namespace

fd_word fd_mul(fd_word x, fd_word y) { return fd_saturate(int64_t(fd_value(x)) * fd_value(y)); }

fd_word fd_value_mul(fd_word x, fd_word y) {
    bool xi = is_infinite(x), yi = is_infinite(y);
    if (!xi && !yi) return fd_mul(x, y);
    if (xi && yi) return x == y ? FD_SUP : FD_INF;
    fd_word finite = xi ? y : x, infinity = xi ? x : y;
    int32_t f = fd_value(finite);
    if (f == 0) return fd_small(0);
    return ((f < 0) != (infinity == FD_INF)) ? FD_INF : FD_SUP;
}

fd_word fd_value_div_ceil(fd_word x, fd_word y) {
    if (is_infinite(x) || is_infinite(y) || fd_value(y) == 0) return div_special(x, y, true);
    return fd_saturate(ceil_div(fd_value(x), fd_value(y)));
}

fd_word fd_value_div_floor(fd_word x, fd_word y) {
    if (is_infinite(x) || is_infinite(y) || fd_value(y) == 0) return div_special(x, y, false);
    return fd_saturate(floor_div(fd_value(x), fd_value(y)));
}


