// The native format step: a cursor walks the format text, plain text and
// the directives that need no Prolog are written at once, and the rest go
// back to the Prolog side of format/2,3 one at a time. Every write is the
// one the Prolog side would make (put/2 for a character, the atomic
// writer for ~a, the number helpers for ~d ~e and their kin), and a
// pending write error sends the item back, so that the error is raised
// by the built-in that would raise it there.
#include "builtins/format_step.h"

#include <cstdint>

#include "builtins/arith.h"
#include "builtins/format_helpers.h"
#include "builtins/memory_streams.h"
#include "builtins/term_writer.h"
#include "engine/atoms.h"
#include "engine/char_io.h"
#include "engine/hooks.h"
#include "engine/memory_error.h"
#include "engine/streams.h"
#include "engine/unify.h"

namespace {

// The format text: the bytes of an atom from an offset, or a code list
// whose elements were checked to be codes 0..255.
struct cursor {
    bool atom_mode;
    const unsigned char* bytes;
    uint32_t length;
    uint32_t at;
    term list;

    int peek() const {
        if (atom_mode) return at < length ? bytes[at] : -1;
        if (!is_list(list)) return -1;
        term c = deref(list_head(list));
        return is_small(c) ? small_value(c) : -1;
    }
    void advance() {
        if (atom_mode) at++;
        else list = deref(list_tail(list));
    }
    term position() const { return atom_mode ? make_small(int32_t(at)) : list; }
};

constexpr int32_t NUMERIC_DEFAULT = -1;
constexpr int32_t NUMERIC_STAR = -2;

struct directive {
    int letter;
    int32_t numeric;  // NUMERIC_DEFAULT, NUMERIC_STAR or a value >= 0
};

bool known_letter(int c) {
    switch (c) {
    case 'w': case 'p': case 'q': case 'a': case 'd': case 'D': case 'f': case 'e':
    case 'g': case 's': case 'c': case 'r': case 'R': case 'i': case 'n':
        return true;
    default:
        return false;
    }
}

// The directive after a "~"; false where the Prolog side reports an error
// (a truncated directive, an unknown letter) or this step does not go
// (column stops, a numeric argument beyond the small integers).
bool read_directive(cursor* c, directive* d) {
    int ch = c->peek();
    d->numeric = NUMERIC_DEFAULT;
    if (ch == '*') {
        d->numeric = NUMERIC_STAR;
        c->advance();
    } else if (ch == '`') {
        c->advance();
        ch = c->peek();
        if (ch < 0) return false;
        d->numeric = ch;
        c->advance();
    } else if (ch >= '0' && ch <= '9') {
        int64_t n = 0;
        while ((ch = c->peek()) >= '0' && ch <= '9') {
            n = 10 * n + (ch - '0');
            if (n > SMALL_MAX) return false;
            c->advance();
        }
        d->numeric = int32_t(n);
    }
    d->letter = c->peek();
    if (d->letter < 0 || d->letter == '|' || d->letter == '+') return false;
    c->advance();
    if (d->letter == 't' || d->letter == '~') return true;
    return known_letter(d->letter);
}

// The whole text is one this step can run: a proper list of codes (or an
// atom) whose directives all read.
bool text_runs(cursor c) {
    if (!c.atom_mode) {
        // Brent's cycle check keeps a cyclic list from running forever.
        term slow = c.list;
        uint32_t power = 1, steps = 0;
        for (term l = c.list; !(l == ATOM_NIL); l = deref(list_tail(l))) {
            if (!is_list(l)) return false;
            term h = deref(list_head(l));
            if (!is_small(h) || small_value(h) < 0 || small_value(h) > 255) return false;
            if (++steps == power) {
                slow = l;
                power *= 2;
                steps = 0;
            } else if (deref(list_tail(l)) == slow) {
                return false;
            }
        }
    }
    for (int ch; (ch = c.peek()) >= 0;) {
        c.advance();
        directive d;
        if (ch == '~' && !read_directive(&c, &d)) return false;
    }
    return true;
}

// text_runs, remembered for the last atom it passed: a program formats
// with the same few atoms over and over, and an atom's text never changes.
bool text_checked(const cursor& c, term f) {
    static term passed = 0;
    static const unsigned char* passed_text = nullptr;
    if (c.atom_mode && f == passed && c.bytes == passed_text) return true;
    if (!text_runs(c)) return false;
    if (c.atom_mode) {
        passed = f;
        passed_text = c.bytes;
    }
    return true;
}

bool is_integer_term(term t) { return is_small(t) || is_bignum_term(t); }
bool is_atomic_term(term t) {
    return !is_ref(t) && (!is_compound(t) || (is_struct(t) && is_box_header(struct_functor(t))));
}

// A proper list of codes 0..255 written out; false, writing nothing, for
// anything else.
bool put_code_list(term l, stream_record* s) {
    term start = l;
    for (; is_list(l); l = deref(list_tail(l))) {
        term h = deref(list_head(l));
        if (!is_small(h) || small_value(h) < 0 || small_value(h) > 255) return false;
    }
    if (l != ATOM_NIL) return false;
    for (l = start; is_list(l); l = deref(list_tail(l))) stream_putc_n(small_value(deref(list_head(l))), 1, s);
    return true;
}

// One directive with its argument a: true when it was written.
bool run_value(const directive& d, term a, stream_record* s) {
    int32_t count = d.numeric == NUMERIC_DEFAULT ? -1 : d.numeric;
    switch (d.letter) {
    case 'a':
        return is_atomic_term(a) && write_atomic(a, 0, s);
    case 'd': case 'D': case 'r': case 'R': {
        if (!is_integer_term(a)) return false;
        int32_t arg = count < 0 ? 0 : count;
        if ((d.letter == 'r' || d.letter == 'R') && arg == 0) arg = 8;
        // A request the helper refuses prints nothing, as on the Prolog
        // side; a text that the space has no room for is the step's error.
        return format_print_integer(s, d.letter, a, arg) || !given_up_error;
    }
    case 'e': case 'f': case 'g':
        if (!is_number_term(a)) return false;
        format_print_float(s, d.letter, a, count < 0 ? 6 : count);
        return true;
    case 'c':
        if (!is_small(a) || small_value(a) < 0 || small_value(a) > 255) return false;
        stream_putc_n(small_value(a), count < 0 ? 1 : count, s);
        return true;
    case 's':
        return put_code_list(a, s);
    // As write/1 and writeq/1 write; the writer refuses, writing nothing,
    // what it leaves to the Prolog side.
    case 'w':
        return write_plain_term(s, a, false, false, NUMBER_TRUE);
    case 'q':
        return write_plain_term(s, a, true, false, NUMBER_TRUE);
    default:
        return false;
    }
}

term numeric_term(int32_t n) {
    static term default_atom = 0, star_atom = 0;
    if (!default_atom) {
        default_atom = intern_atom("default");
        star_atom = intern_atom("star");
    }
    return n == NUMERIC_DEFAULT ? default_atom : n == NUMERIC_STAR ? star_atom : make_small(n);
}

// Where a run of the text stopped: at its end, at a directive for the
// Prolog side (letter -1 for a character held back by a write error), or
// on an error already noted (no room for a value's text).
enum run_end { RUN_DONE, RUN_HANDED_BACK, RUN_GAVE_UP };

struct run_state {
    cursor c;
    term args;
    int letter;
    term numeric;
};

// The cursor at Pos of the text F; false when the step does not run it.
bool start_cursor(term f, term pos, cursor* c) {
    *c = cursor{};
    if (is_atom(f) && f != ATOM_NIL) {
        c->atom_mode = true;
        c->bytes = reinterpret_cast<const unsigned char*>(atom_text(f));
        c->length = atom_rec(f)->length;
        if (pos != f && !(is_small(pos) && small_value(pos) >= 0 && uint32_t(small_value(pos)) <= c->length))
            return false;
        c->at = pos == f ? 0 : uint32_t(small_value(pos));
    } else if (is_list(f)) {
        c->list = pos;
    } else {
        return false;
    }
    return pos != f || text_checked(*c, f);
}

run_end run_text(stream_record* s, run_state* r) {
    cursor& c = r->c;
    term& args = r->args;
    for (int ch; (ch = c.peek()) >= 0;) {
        c.advance();
        if (ch != '~') {
            if (write_error_pending(s)) {
                r->letter = -1, r->numeric = make_small(ch);
                return RUN_HANDED_BACK;
            }
            stream_putc_n(ch, 1, s);
            continue;
        }
        directive d;
        read_directive(&c, &d);
        if (d.letter == 't') continue;
        if (d.numeric == NUMERIC_STAR || write_error_pending(s)) {
            r->letter = d.letter, r->numeric = numeric_term(d.numeric);
            return RUN_HANDED_BACK;
        }
        if (d.letter == '~') {
            stream_putc_n('~', 1, s);
            continue;
        }
        if (d.letter == 'n') {
            for (int32_t i = d.numeric == NUMERIC_DEFAULT ? 1 : d.numeric; i > 0; i--) {
                if (output_poll_hook) output_poll_hook();
                stream_putc_n('\n', 1, s);
            }
            continue;
        }
        bool taken = is_list(args);
        if (taken && d.letter != 'i' && !run_value(d, deref(list_head(args)), s)) {
            if (given_up_error) return RUN_GAVE_UP;  // no room for the value's text
            taken = false;
        }
        if (!taken) {
            r->letter = d.letter, r->numeric = numeric_term(d.numeric);
            return RUN_HANDED_BACK;
        }
        args = deref(list_tail(args));
    }
    r->letter = 0, r->numeric = make_small(0);
    return RUN_DONE;
}

}  // namespace

int bip_format_step(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    if (!s) return 0;
    run_state r;
    if (!start_cursor(deref(w->x[1]), deref(w->x[2]), &r.c)) return 0;
    r.args = deref(w->x[3]);
    if (run_text(s, &r) == RUN_GAVE_UP) return 0;
    return unify_terms(w->x[4], make_small(r.letter)) && unify_terms(w->x[5], r.numeric) &&
           unify_terms(w->x[6], r.c.position()) && unify_terms(w->x[7], r.args);
}

int bip_format_sink(worker* w) {
    term f = deref(w->x[1]);
    run_state r;
    r.args = deref(w->x[2]);
    if (!is_text_sink(w->x[0]) || (!is_list(r.args) && r.args != ATOM_NIL)) return 0;
    if (!start_cursor(f, f, &r.c)) return 0;
    stream_record* s = open_memory_output();
    if (!s) return 0;
    term left;
    const run_end end = run_text(s, &r);
    if (end != RUN_DONE || r.args != ATOM_NIL) {
        QV_stream_close(s);
        return 0;
    }
    return take_memory_output(w, s, 0, &left) && left == atom_const(A_TRUE);
}
