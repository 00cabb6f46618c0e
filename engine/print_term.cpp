// The simple term printer of the C interface's debugging print: no
// operators, no spaces, atomic terms through the atomic writer, quoted.
#include "engine/print_term.h"

#include "engine/char_io.h"
#include "engine/atoms.h"
#include "engine/records.h"

// Writes a term to user_output, recursing into list heads and structure arguments but following
// list tails in a loop, so a long list does not deepen the C stack.
void print_term_simple(term t) {
    t = deref(t);
    if (is_list(t)) {
        stream_putc_n('[', 1, user_output);
        for (;;) {
            print_term_simple(list_head(t));
            t = deref(list_tail(t));
            if (!is_list(t)) break;
            stream_putc_n(',', 1, user_output);
        }
        // A list ending in ATOM_NIL prints no tail; with any other end, such as c after a and b,
        // the output is [a,b|c].
        if (t != ATOM_NIL) {
            stream_putc_n('|', 1, user_output);
            print_term_simple(t);
        }
        stream_putc_n(']', 1, user_output);
    } else if (is_struct(t) && !is_box_header(struct_functor(t))) {
        term f = struct_functor(t);
        write_atomic(t, 1, user_output);
        stream_putc_n('(', 1, user_output);
        for (unsigned i = 1, n = functor_arity(f); i <= n; i++) {
            if (i > 1) stream_putc_n(',', 1, user_output);
            print_term_simple(struct_arg(t, i));
        }
        stream_putc_n(')', 1, user_output);
    } else {
        // Boxed numbers land here too: they are tagged as structures but hold a box header in
        // place of a functor.
        write_atomic(t, 1, user_output);
    }
}

void print_term_line(term t) {
    print_term_simple(t);
    stream_putc_n('\n', 1, user_output);
}
