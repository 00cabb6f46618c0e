// The character built-ins: get, get0, $unget, $eof, $skip, nl, put, tab,
// $display and $write, over the counted reads and writes of char_io.cpp.
#include "builtins/char_builtins.h"

#include "builtins/arith.h"
#include "engine/atoms.h"
#include "engine/char_io.h"
#include "engine/errors.h"
#include "engine/hooks.h"
#include "engine/unify.h"

// The evaluator comes with arithmetic; until it is linked in, a character
// argument must be a number.
extern term eval_arith(term t) __attribute__((weak));

// A character argument: a small integer as it is, anything else evaluated.
// False after an error was recorded.
static bool eval_char_code(term t, int32_t* out) {
    t = deref(t);
    if (is_small(t)) {
        *out = small_value(t);
        return true;
    }
    term v = t;
    if (!is_number_term(t)) {
        if (!eval_arith) {
            set_error_state(is_ref(t) ? 0 : ERR_NOT_A_NUMBER, "", t);
            return false;
        }
        v = eval_arith(t);
        if (v == 0) return false;
        v = deref(v);
        if (!is_number_term(v)) {
            set_error_state(is_ref(t) ? 0 : ERR_NOT_A_NUMBER, "", t);
            return false;
        }
    }
    *out = number_to_int(v);
    return true;
}

// A character code for put and $skip: small integers directly, anything
// else evaluated, then checked against 0..255, so that a code outside the
// character range is an error rather than taken modulo 256.
static bool char_code_in_range(term t, int32_t* out) {
    if (!eval_char_code(t, out)) return false;
    if (*out < 0 || *out > 255) {
        set_error_state(ERR_CHAR_RANGE, "", deref(t));
        return false;
    }
    return true;
}

// An output built-in first raises a write error recorded on its stream.
#define CHECK_OUTPUT(s, name, arity) \
    do { if (take_write_error(s)) return raise_error(name, arity, 0); } while (0)

static int do_get(worker* w, stream_record* s, int skip, special_pred who, const char* name, unsigned arity,
                  unsigned out_reg) {
    int ch = stream_getc(s, skip, special_caller(who));
    if (ch == READ_ERROR) return raise_error(name, arity, 0);
    if (ch == READ_THROWN) return 0;
    return unify_terms(w->x[out_reg], make_small(ch));
}

int bip_get_1(worker* w) { return do_get(w, current_input, 1, SP_GET_1, "get", 1, 0); }
int bip_get0_1(worker* w) { return do_get(w, current_input, 0, SP_GET0_1, "get0", 1, 0); }

int bip_get_2(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_INPUT, 0);
    if (!s) return raise_error("get", 2, 1);
    return do_get(w, s, 1, SP_GET_2, "get", 2, 1);
}

int bip_get0_2(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_INPUT, 0);
    if (!s) return raise_error("get0", 2, 1);
    return do_get(w, s, 0, SP_GET0_2, "get0", 2, 1);
}

// A code for $unget and $skip: a small integer in lo..255.
static bool char_code_arg(term t, int lo, int32_t* out) {
    t = deref(t);
    if (is_ref(t)) {
        set_error_state(0, "", t);
        return false;
    }
    if (!is_small(t)) {
        set_error_state(ERR_NOT_INTEGER, "", t);
        return false;
    }
    if (small_value(t) < lo || small_value(t) > 255) {
        set_error_state(ERR_CHAR_RANGE, "", t);
        return false;
    }
    *out = small_value(t);
    return true;
}

int bip_unget_1(worker* w) {
    int32_t c;
    if (!char_code_arg(w->x[0], -1, &c)) return raise_error("$unget", 1, 1);
    unget_char(c, current_input);
    return 1;
}

int bip_unget_2(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_INPUT, 0);
    if (!s) return raise_error("$unget", 2, 1);
    int32_t c;
    if (!char_code_arg(w->x[1], -1, &c)) return raise_error("$unget", 2, 2);
    unget_char(c, s);
    return 1;
}

int bip_eof_0(worker*) { return stream_at_end(current_input); }

int bip_eof_1(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_INPUT, 0);
    if (!s) return raise_error("eof", 1, 1);
    return stream_at_end(s);
}

static int do_skip(stream_record* s, int32_t code, special_pred who, unsigned arity) {
    int ch;
    do ch = stream_getc(s, 0, special_caller(who));
    while (ch != code && ch >= 0);
    if (ch == READ_ERROR) return raise_error("skip", arity, 0);
    if (ch == READ_THROWN) return 0;
    unget_char(ch, s);
    return 1;
}


int bip_skip_1(worker* w) {
    int32_t c;
    if (!char_code_in_range(w->x[0], &c)) return raise_error("skip", 1, 1);
    return do_skip(current_input, c, SP_SKIP_1, 1);
}

int bip_skip_2(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_INPUT, 0);
    if (!s) return raise_error("skip", 2, 1);
    int32_t c;
    if (!char_code_in_range(w->x[1], &c)) return raise_error("skip", 2, 2);
    return do_skip(s, c, SP_SKIP_2, 2);
}

int bip_nl_0(worker*) {
    if (output_poll_hook) output_poll_hook();
    CHECK_OUTPUT(current_output, "nl", 0);
    stream_putc_n('\n', 1, current_output);
    return 1;
}

int bip_nl_1(worker* w) {
    if (output_poll_hook) output_poll_hook();
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    if (!s) return raise_error("nl", 1, 1);
    CHECK_OUTPUT(s, "nl", 1);
    stream_putc_n('\n', 1, s);
    return 1;
}

int bip_put_1(worker* w) {
    int32_t c;
    if (!char_code_in_range(w->x[0], &c)) return raise_error("put", 1, 1);
    CHECK_OUTPUT(current_output, "put", 1);
    stream_putc_n(c, 1, current_output);
    return 1;
}

int bip_put_2(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    if (!s) return raise_error("put", 2, 1);
    int32_t c;
    if (!char_code_in_range(w->x[1], &c)) return raise_error("put", 2, 2);
    CHECK_OUTPUT(s, "put", 2);
    stream_putc_n(c, 1, s);
    return 1;
}

// A count of blanks: the value must be a small integer, not one taken
// modulo 2^32 from a larger one; a count of at most 0 writes none.
constexpr int32_t ERR_COUNT_NOT_SMALL = 0x503;

static bool tab_count(term t, int32_t* out) {
    t = deref(t);
    term v = t;
    if (!is_small(t) && !is_number_term(t)) {
        if (!eval_arith) return eval_char_code(t, out);
        v = eval_arith(t);
        if (v == 0) return false;
        v = deref(v);
    }
    if (is_struct(v) && is_bignum_header(struct_functor(v))) {
        set_error_state(ERR_COUNT_NOT_SMALL, "", v);
        return false;
    }
    return eval_char_code(v, out);
}

int bip_tab_1(worker* w) {
    int32_t n;
    if (!tab_count(w->x[0], &n)) return raise_error("tab", 1, 1);
    CHECK_OUTPUT(current_output, "tab", 1);
    stream_putc_n(' ', n, current_output);
    return 1;
}

int bip_tab_2(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    if (!s) return raise_error("tab", 2, 1);
    int32_t n;
    if (!tab_count(w->x[1], &n)) return raise_error("tab", 2, 2);
    CHECK_OUTPUT(s, "tab", 2);
    stream_putc_n(' ', n, s);
    return 1;
}

int bip_display_1(worker* w) {
    CHECK_OUTPUT(current_output, "display", 1);
    return write_atomic(deref(w->x[0]), 0, current_output);
}

int bip_display_2(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    if (!s) return raise_error("write", 2, 1);
    CHECK_OUTPUT(s, "write", 2);
    return write_atomic(deref(w->x[1]), 0, s);
}

int bip_write_1(worker* w) {
    CHECK_OUTPUT(current_output, "write", 1);
    return write_atomic(deref(w->x[0]), 1, current_output);
}

int bip_write_2(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    if (!s) return raise_error("writeq", 2, 1);
    CHECK_OUTPUT(s, "writeq", 2);
    return write_atomic(deref(w->x[1]), 1, s);
}
