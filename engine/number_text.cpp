// Code lists to and from texts, number texts to numbers, and numbers to
// their canonical texts.
#include "engine/number_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <locale.h>

#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/boxes.h"
#include "engine/errors.h"
#include "engine/memory_error.h"
#include "engine/scratch_area.h"
#include "engine/stacks.h"

namespace {

// Made once and kept for the life of the process.
locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// printf's %g under the "C" locale of this thread only.
void format_g(char* buffer, int precision, double x) {
    locale_t loc = c_locale();
    locale_t old = loc ? uselocale(loc) : locale_t(0);
    snprintf(buffer, NUMBER_TEXT_BYTES, "%.*g", precision, x);
    if (loc) uselocale(old);
}

inline bool is_decimal(char c) { return c >= '0' && c <= '9'; }

// Words kept free below heap_end around the number reader's boxes.
constexpr uint32_t READER_MARGIN_WORDS = 128;

// Free words as the heap checks count them (see heap_words_short).
uint32_t heap_free_words(const worker* w) {
    int64_t free_bytes = int64_t(w->heap_limit) + int64_t(HEAP_MARGIN_BYTES) - int64_t(w->h);
    return free_bytes > 0 ? uint32_t(free_bytes / 4) : 0;
}

term read_short_decimal(const char* digits, size_t n, bool negative, unsigned live) {
    int32_t value = 0;
    for (size_t i = 0; i < n; i++) value = value * 10 + (digits[i] - '0');
    if (negative) value = -value;
    if (small_fits(value)) return make_small(value);
    worker* w = engine_worker;
    if (heap_free_words(w) < READER_MARGIN_WORDS + 3) ensure_heap_space(READER_MARGIN_WORDS + 3, live);
    return push_boxed_integer(value);
}

term read_bignum(const char* text, int radix, unsigned live) {
    worker* w = engine_worker;
    for (int attempt = 0;; attempt++) {
        eaddr out = w->h;
        int64_t limit = int64_t(w->heap_end) - 4 * int64_t(READER_MARGIN_WORDS);
        if (limit < int64_t(out)) limit = out;
        int r = text_to_bignum(text, out, eaddr(limit), radix);
        if (r < 0) return 0;
        if (r == 0) break;
        if (attempt > 0) fatal_error("miscalculated size of bignum");
        if (!try_ensure_heap_space(uint32_t(r) + READER_MARGIN_WORDS, live)) return 0;
    }
    eaddr box = w->h;
    const uint32_t* d = bignum_digits(box);
    if (bignum_digit_count(box) == 1 && small_fits(int32_t(d[0]))) return make_small(int32_t(d[0]));
    term header = cell_at(box);
    cell_at(box + box_bytes(header)) = header;
    w->h = box + box_bytes(header) + 4;
    return box_term(box);
}

term push_float(double value, unsigned live) {
    worker* w = engine_worker;
    if (heap_free_words(w) < READER_MARGIN_WORDS + 4) ensure_heap_space(READER_MARGIN_WORDS + 4, live);
    return push_boxed_float(value);
}

// A checked decimal float text as a double, false when its magnitude is
// beyond the largest double: such a text names no float, where an infinity
// would read back as a different number. from_chars rounds as strtod does
// and needs no locale; a text out of its range (which it refuses) goes to
// strtod, whose infinity means overflow and whose denormal or zero is the
// value of an underflow.
bool decimal_float(const char* text, double* value) {
    const char* end = text + strlen(text);
    auto r = std::from_chars(text, end, *value, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == end) return true;
    *value = c_strtod(text, nullptr);
    return !std::isinf(*value);
}

// After the point: decimal digits, then an optional exponent, then the end.
bool is_fraction_and_exponent(const char* p) {
    if (!is_decimal(*p)) return false;
    while (is_decimal(*p)) p++;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-') p++;
        if (!is_decimal(*p)) return false;
        while (is_decimal(*p)) p++;
    }
    return *p == 0;
}

void remove_chars(char* at, size_t n) { memmove(at, at + n, strlen(at + n) + 1); }

// A point with digits on both sides, and no trailing zeros in the fraction
// beyond its first digit.
void canonical_point(char* text) {
    char* p = text;
    if (*p == '-') p++;
    if (*p == '.') text_insert("0", p);
    char* q = p;
    while (*q && *q != '.' && *q != 'e' && *q != 'E') q++;
    if (*q != '.') {
        text_insert(".0", q);
        return;
    }
    char* fraction = q + 1;
    char* end = fraction;
    while (is_decimal(*end)) end++;
    if (end == fraction) {
        text_insert("0", fraction);
        return;
    }
    char* keep = end;
    while (keep > fraction + 1 && keep[-1] == '0') keep--;
    if (keep < end) remove_chars(keep, size_t(end - keep));
}

bool radix_in_range(int radix) { return radix >= -36 && radix <= 36 && (radix >= 2 || radix <= -2); }

}  // namespace

double c_strtod(const char* text, char** end) {
    locale_t loc = c_locale();
    return loc ? strtod_l(text, end, loc) : strtod(text, end);
}

// --- Code lists -------------------------------------------------------------

term string_to_code_list(size_t n, const char* bytes, term tail, unsigned slot) {
    if (n == 0) return tail;
    worker* w = engine_worker;
    uint64_t need = 2 * uint64_t(n) + 128;
    if (heap_free_words(w) < need) {
        w->x[slot] = tail;
        ensure_heap_space(need > UINT32_MAX ? UINT32_MAX : uint32_t(need), slot + 1);
        tail = w->x[slot];
    }
    eaddr cells = w->h;
    w->h = cells + eaddr(8 * n);
    term next = tail;
    for (size_t i = n; i-- > 0;) {
        eaddr cell = cells + eaddr(8 * i);
        cell_at(cell) = make_small(static_cast<unsigned char>(bytes[i]));
        cell_at(cell + 4) = next;
        next = make_list(cell);
    }
    return next;
}

char* code_list_to_string(term list) {
    char* buffer = scratch_reserve(2);
    size_t capacity = scratch_capacity, length = 0;
    // Brent's cycle test: a cell seen again at the remembered place means
    // the list is cyclic, found within twice its length.
    eaddr remembered = 0;
    uint64_t power = 1, steps = 0;
    term l = deref(list);
    while (is_list(l)) {
        eaddr cell = compound_addr(l);
        if (cell == remembered) return nullptr;
        if (++steps == power) {
            remembered = cell;
            power *= 2;
            steps = 0;
        }
        term code = deref(list_head(l));
        if (!is_small(code)) return nullptr;
        int32_t c = small_value(code);
        if (c < 1 || c > 255) return nullptr;
        if (length + 1 >= capacity) {
            buffer = scratch_try_reserve(2 * capacity);
            if (!buffer) {
                give_up_with_error(ERR_NO_MEMORY);
                return nullptr;
            }
            capacity = scratch_capacity;
        }
        buffer[length++] = char(c);
        l = deref(list_tail(l));
    }
    if (l != ATOM_NIL) return nullptr;
    buffer[length] = 0;
    return buffer;
}

term code_list_to_buffer(term list, size_t n, size_t* count, char* buffer) {
    size_t k = 0;
    term l = deref(list);
    while (k < n && is_list(l)) {
        term code = deref(list_head(l));
        int32_t c = is_small(code) ? small_value(code) : -1;
        if (c < 0 || c > 255) {
            *count = k;
            return 0;
        }
        buffer[k++] = char(c);
        l = deref(list_tail(l));
    }
    *count = k;
    return l;
}

// --- Texts to numbers -------------------------------------------------------

term text_to_number(const char* text, int radix, unsigned live) {
    if (radix < 2 || radix > 36) return 0;
    const char* p = text;
    bool negative = *p == '-';
    if (negative) p++;
    const char* digits = p;
    bool decimal_only = true;
    while (digit_value(static_cast<unsigned char>(*p)) < unsigned(radix)) decimal_only &= is_decimal(*p++);
    size_t n = size_t(p - digits);
    if (n > 0 && *p == 0) {
        if (radix == 10 && n <= 8) return read_short_decimal(digits, n, negative, live);
        return read_bignum(text, radix, live);
    }
    // A float needs decimal digits on both sides of its point; strtod reads
    // it whole, and only such texts reach it.
    if (n > 0 && *p == '.' && decimal_only) {
        double value;
        if (!is_fraction_and_exponent(p + 1) || !decimal_float(text, &value)) return 0;
        return push_float(value, live);
    }
    int ok = 0;
    double special = parse_float_text(text, &ok);
    return ok ? push_float(special, live) : 0;
}

double parse_float_text(const char* text, int* ok) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    *ok = 1;
    if (strcmp(text, "+inf") == 0) return inf;
    if (strcmp(text, "-inf") == 0) return -inf;
    if (strcmp(text, "+nan") == 0) return nan;
    if (strcmp(text, "-nan") == 0) return -nan;
    *ok = 0;
    return c_strtod(text, nullptr);
}

// --- Numbers to texts -------------------------------------------------------

bool int_to_text(int64_t value, int radix, char* buffer) {
    if (!radix_in_range(radix)) {
        buffer[0] = 0;
        return false;
    }
    unsigned base = unsigned(radix < 0 ? -radix : radix);
    const char* letters = radix < 0 ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
    char* p = buffer;
    uint64_t magnitude = uint64_t(value);
    if (value < 0) {
        *p++ = '-';
        magnitude = uint64_t(0) - magnitude;
    }
    char* start = p;
    do {
        *p++ = letters[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    *p = 0;
    for (char *i = start, *j = p - 1; i < j; i++, j--) {
        char t = *i;
        *i = *j;
        *j = t;
    }
    return true;
}

void float_to_text(double x, char* buffer) {
    if (std::isnan(x)) {
        strcpy(buffer, "+nan");  // a NaN never compares below 0
        return;
    }
    if (std::isinf(x)) {
        strcpy(buffer, x < 0 ? "-inf" : "+inf");
        return;
    }
    // The shortest of %.15g, %.16g and %.17g that reads back as x; to_chars
    // writes what printf does, without its locale and its digit loop.
    for (int precision = 15; precision <= 17; precision++) {
        auto r = std::to_chars(buffer, buffer + NUMBER_TEXT_BYTES - 1, x, std::chars_format::general, precision);
        if (r.ec != std::errc()) {
            format_g(buffer, precision, x);
            if (c_strtod(buffer, nullptr) == x) break;
            continue;
        }
        *r.ptr = 0;
        double back;
        auto b = std::from_chars(buffer, r.ptr, back);
        if (b.ec == std::errc() && back == x) break;
    }
    canonical_point(buffer);
}

char* number_to_text(term number, int radix) {
    if (!radix_in_range(radix)) return nullptr;
    term t = deref(number);
    if (is_small(t)) {
        char* buffer = scratch_reserve(NUMBER_TEXT_BYTES);
        int_to_text(small_value(t), radix, buffer);
        return buffer;
    }
    if (!is_struct(t)) return nullptr;
    term header = struct_functor(t);
    if (is_float_header(header)) {
        char* buffer = scratch_reserve(NUMBER_TEXT_BYTES);
        float_to_text(number_to_double(t), buffer);
        return buffer;
    }
    if (is_bignum_header(header) && is_box_header(header)) return bignum_to_text(compound_addr(t), radix);
    return nullptr;
}

void text_insert(const char* insertion, char* text) {
    size_t n = strlen(insertion);
    memmove(text + n, text, strlen(text) + 1);
    memcpy(text, insertion, n);
}
