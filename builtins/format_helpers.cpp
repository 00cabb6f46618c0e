// The two helpers of format/2 that print numbers: a float by a C conversion
// and a precision, an integer in a radix or with a decimal point and
// grouping.
#include "builtins/format_helpers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "builtins/arith.h"
#include "engine/char_io.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/number_text.h"

namespace {

// Longer requests are refused: the text would not be worth printing.
constexpr int32_t MAX_PRECISION = 1 << 16;

bool small_arg(term t, int32_t* out) {
    t = deref(t);
    if (!is_small(t)) return false;
    *out = small_value(t);
    return true;
}

bool is_integer_value(term t) { return is_small(t) || is_bignum_term(t); }

// No room in the space for a number's text: nothing is printed, and the
// heap's resource error is noted for the caller's failure.
int gave_up() {
    give_up_with_error(ERR_NO_MEMORY);
    return 0;
}

// ".0" before an exponent that no point precedes: 1e+10 becomes 1.0e+10.
// The buffer has room for two more bytes.
void point_before_exponent(char* text) {
    for (char* p = text; *p; p++) {
        if (*p == '.') return;
        if (*p == 'e' || *p == 'E') {
            memmove(p + 2, p, strlen(p) + 1);
            p[0] = '.';
            p[1] = '0';
            return;
        }
    }
}

}  // namespace

int bip_format_print_float(worker* w) {
    int32_t letter, precision;
    term number = deref(w->x[1]);
    if (!small_arg(w->x[0], &letter) || !small_arg(w->x[2], &precision)) return 0;
    return format_print_float(current_output, letter, number, precision);
}

int format_print_float(stream_record* s, int letter, term number, int32_t precision) {
    if (!is_number_term(number)) return 0;
    if (letter != 'e' && letter != 'E' && letter != 'f' && letter != 'g' && letter != 'G') return 0;
    if (precision > MAX_PRECISION) return 0;
    double value = number_to_double(number);
    // A finite value fits a small buffer for every precision to_chars is
    // given here; it writes what printf would.
    if (std::isfinite(value) && precision <= 60 && (letter != 'f' || std::fabs(value) < 1e60)) {
        char text[256];
        std::chars_format how = letter == 'f' ? std::chars_format::fixed
                                : letter == 'e' || letter == 'E' ? std::chars_format::scientific
                                                                 : std::chars_format::general;
        auto r = std::to_chars(text, text + sizeof text - 3, value, how, precision < 0 ? 6 : precision);
        if (r.ec == std::errc()) {
            *r.ptr = 0;
            if (letter == 'E' || letter == 'G')
                for (char* p = text; *p; p++)
                    if (*p == 'e') *p = 'E';
            if (letter != 'f') point_before_exponent(text);
            stream_puts(s, text, 1);
            return 1;
        }
    }
    char format[16];
    if (precision < 0) snprintf(format, sizeof format, "%%%c", char(letter));
    else snprintf(format, sizeof format, "%%.%d%c", precision, char(letter));
    int n = snprintf(nullptr, 0, format, value);
    if (n < 0) return 0;
    size_t size = size_t(n) + 3;
    char* text = static_cast<char*>(block_try_alloc(size));
    if (!text) return gave_up();
    snprintf(text, size, format, value);
    if (letter != 'f') point_before_exponent(text);
    stream_puts(s, text, 1);
    block_free(text, size);
    return 1;
}

int bip_format_print_integer(worker* w) {
    int32_t letter, arg;
    term number = deref(w->x[1]);
    if (!small_arg(w->x[0], &letter) || !small_arg(w->x[2], &arg)) return 0;
    return format_print_integer(current_output, letter, number, arg);
}

int format_print_integer(stream_record* s, int letter, term number, int32_t arg) {
    if (!is_integer_value(number)) return 0;
    int radix;
    switch (letter) {
    case 'r': radix = arg >= 2 && arg <= 36 ? arg : 8; break;
    case 'R': radix = -(arg >= 2 && arg <= 36 ? arg : 8); break;
    case 'd': case 'D': radix = 10; break;
    default: return 0;
    }
    int32_t point = (letter == 'd' || letter == 'D') && arg > 0 ? arg : 0;
    if (point > MAX_PRECISION) return 0;
    const char* digits = number_to_text(number, radix);
    if (!digits) return 0;
    bool negative = digits[0] == '-';
    const char* mag = digits + negative;
    size_t len = strlen(mag);
    // Sign, leading zeros, the point, the digits, a comma per three.
    size_t size = 1 + size_t(point) + 2 + len + (len + size_t(point)) / 3 + 2;
    char* text = static_cast<char*>(block_try_alloc(size));
    if (!text) return gave_up();
    char* p = text;
    if (negative) *p++ = '-';
    size_t int_len = len > size_t(point) ? len - size_t(point) : 0;
    if (int_len == 0) {
        *p++ = '0';
    } else {
        for (size_t i = 0; i < int_len; i++) {
            if (letter == 'D' && i > 0 && (int_len - i) % 3 == 0) *p++ = ',';
            *p++ = mag[i];
        }
    }
    if (point > 0) {
        *p++ = '.';
        for (size_t i = len; i < size_t(point); i++) *p++ = '0';
        memcpy(p, mag + int_len, len - int_len);
        p += len - int_len;
    }
    *p = 0;
    stream_puts(s, text, 1);
    block_free(text, size);
    return 1;
}
