// The simple term printer of the C interface's debugging print: no
// operators, no spaces, atoms quoted where they need it.
#include "builtins/streams.h"
#include "engine/atoms.h"
#include "engine/records.h"
#include "engine/startup.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

static void put_text(const char* text) { stream_put_text(user_output, text); }

static void write_var_name(term ref) {
    const worker* w = engine_worker;
    eaddr a = ref_addr(ref);
    uint32_t n = is_local_ref(ref) ? (w->heap_end - w->heap_start) / 4 + (a - w->local_start) / 4
                                   : (a - w->heap_start) / 4;
    char text[16];
    snprintf(text, sizeof text, "_%" PRIu32, n);
    put_text(text);
}

static void write_quoted(const char* text) {
    stream_put_char(user_output, '\'');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        const char* esc = nullptr;
        switch (*p) {
        case '\'': esc = "''"; break;
        case '\\': esc = "\\\\"; break;
        case '\n': esc = "\\n"; break;
        case '\t': esc = "\\t"; break;
        case '\r': esc = "\\r"; break;
        default: break;
        }
        if (esc) {
            put_text(esc);
        } else if (*p < 32 || *p == 127) {
            char oct[8];
            snprintf(oct, sizeof oct, "\\%03o\\", *p);
            put_text(oct);
        } else {
            stream_put_char(user_output, *p);
        }
    }
    stream_put_char(user_output, '\'');
}

static void write_atom_maybe_quoted(term atom) {
    atom_record* rec = atom_rec(atom);
    if (rec->info & ATOM_NEEDS_QUOTES) write_quoted(rec->text);
    else put_text(rec->text);
}

// Float text that reads back as a float: "%.15g" with ".0" where it would
// otherwise look like an integer.
static void write_float(double v) {
    char text[40];
    snprintf(text, sizeof text, "%.15g", v);
    if (strpbrk(text, ".en")) {  // a fraction, an exponent, inf or nan
        char* e = strchr(text, 'e');
        if (e && !memchr(text, '.', size_t(e - text))) {
            char tail[16];
            snprintf(tail, sizeof tail, "%s", e);
            snprintf(e, sizeof text - size_t(e - text), ".0%s", tail);
        }
    } else {
        strcat(text, ".0");
    }
    put_text(text);
}

// An integer box of any length: base 10^9 by repeated division of the
// magnitude.
static void write_bignum(eaddr box, unsigned digits) {
    enum { MAX_DIGITS = 1024 };
    if (digits > MAX_DIGITS) {
        put_text("<integer>");
        return;
    }
    uint32_t mag[MAX_DIGITS];
    const uint32_t* src = space_ptr<uint32_t>(box + 4);
    bool negative = int32_t(src[digits - 1]) < 0;
    uint64_t carry = 1;
    for (unsigned i = 0; i < digits; i++) {
        if (negative) {
            uint64_t v = uint64_t(uint32_t(~src[i])) + carry;
            mag[i] = uint32_t(v);
            carry = v >> 32;
        } else {
            mag[i] = src[i];
        }
    }
    // Each base-10^9 group holds at least 29 bits: 2 groups per digit word.
    static uint32_t groups[2 * MAX_DIGITS + 1];
    unsigned ng = 0, len = digits;
    while (len > 0 && mag[len - 1] == 0) len--;
    while (len > 0) {
        uint64_t rem = 0;
        for (unsigned i = len; i-- > 0;) {
            uint64_t cur = (rem << 32) | mag[i];
            mag[i] = uint32_t(cur / 1000000000u);
            rem = cur % 1000000000u;
        }
        groups[ng++] = uint32_t(rem);
        while (len > 0 && mag[len - 1] == 0) len--;
    }
    char text[16];
    if (negative) put_text("-");
    if (ng == 0) put_text("0");
    for (unsigned i = ng; i-- > 0;) {
        snprintf(text, sizeof text, i == ng - 1 ? "%" PRIu32 : "%09" PRIu32, groups[i]);
        put_text(text);
    }
}

static void write_number(term t) {
    if (is_small(t)) {
        char text[16];
        snprintf(text, sizeof text, "%" PRId32, small_value(t));
        put_text(text);
        return;
    }
    eaddr box = compound_addr(t);
    term header = term_cell(box);
    if (is_float_header(header)) {
        double v;
        memcpy(&v, space_ptr(box + 4), sizeof v);
        write_float(v);
    } else {
        write_bignum(box, box_bytes(header) / 4 - 1);
    }
}

void print_term_simple(term t) {
    t = deref(t);
    if (is_ref(t)) {
        write_var_name(t);
    } else if (is_small(t)) {
        write_number(t);
    } else if (is_atom(t)) {
        write_atom_maybe_quoted(t);
    } else if (is_list(t)) {
        stream_put_char(user_output, '[');
        for (;;) {
            print_term_simple(list_head(t));
            t = deref(list_tail(t));
            if (!is_list(t)) break;
            stream_put_char(user_output, ',');
        }
        if (t != ATOM_NIL) {
            stream_put_char(user_output, '|');
            print_term_simple(t);
        }
        stream_put_char(user_output, ']');
    } else if (is_struct(t)) {
        term f = struct_functor(t);
        if (is_box_header(f)) {
            write_number(t);
            return;
        }
        write_atom_maybe_quoted(functor_name(f));
        stream_put_char(user_output, '(');
        for (unsigned i = 1, n = functor_arity(f); i <= n; i++) {
            if (i > 1) stream_put_char(user_output, ',');
            print_term_simple(struct_arg(t, i));
        }
        stream_put_char(user_output, ')');
    }
}

void print_term_line(term t) {
    print_term_simple(t);
    stream_put_char(user_output, '\n');
}
