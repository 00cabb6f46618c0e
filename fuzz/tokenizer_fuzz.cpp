// libFuzzer target for the tokenizer: each input is read as the current
// input stream, token after token the way the reader asks for them, until
// an end-of-file status. The first byte picks the escape flag, whether a
// name's next character counts as following it, and whether the stream is
// a terminal whose read is interrupted once by a Ctrl-C, the handler then
// either raising an exception or reading a token of its own from the same
// bytes. Every token is checked for the shape its status promises; the heap
// is emptied after each one.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "builtins/builtin_table.h"
#include "engine/char_io.h"
#include "engine/flags.h"
#include "engine/streams.h"
#include "builtins/tokenizer.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/records.h"
#include "engine/startup.h"
#include "frontend/console/console.h"

namespace {

struct memory_source {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool hit_end;
    size_t gap;  // one failed read here
};

int source_get(void* h) {
    auto* m = static_cast<memory_source*>(h);
    if (m->pos == m->gap) {
        m->gap = SIZE_MAX;
        return -1;
    }
    if (m->pos < m->size) return m->data[m->pos++];
    m->hit_end = true;
    return -1;
}
int source_at_eof(void* h) { return static_cast<memory_source*>(h)->hit_end ? 1 : 0; }
void source_clear(void* h) { static_cast<memory_source*>(h)->hit_end = false; }
int source_close(void*) { return 0; }

int interrupt_handler();

bool set_up() {
    if (!engine_start(&console_terminal, &builtin_natives)) abort();
    prompt_atom = intern_atom("");
    read_interrupt_hook = interrupt_handler;
    if (!special_preds[SP_READ_TOKEN_5])
        special_preds[SP_READ_TOKEN_5] = space_addr(new_definition(intern_atom("$read_token"), 5));
    return true;
}

eaddr bottom_heap_top(worker* w) { return choice_ptr(w->choice_end - BOTTOM_CHOICE_BYTES)->h; }

term new_var(worker* w) {
    eaddr a = w->h;
    cell_at(a) = global_ref(a);
    w->h += 4;
    return global_ref(a);
}

void check(bool ok) {
    if (!ok) abort();
}

void check_codes(term l, size_t* length) {
    size_t n = 0;
    for (l = deref(l); is_list(l); l = deref(list_tail(l))) {
        term c = deref(list_head(l));
        check(is_small(c) && small_value(c) >= 0 && small_value(c) <= 255);
        n++;
    }
    check(l == ATOM_NIL);
    *length = n;
}

bool is_punctuation(term t) {
    static const predefined_atom words[] = {A_DOT, A_SPACE_LPAREN, A_LPAREN, A_LBRACKET, A_LBRACE,
                                            A_RPAREN, A_RBRACKET, A_RBRACE, A_COMMA, A_BAR};
    for (predefined_atom a : words)
        if (t == atom_const(a)) return true;
    return false;
}

void check_token(term tok, int32_t next, int32_t status) {
    check(next >= -1 && next <= 255);
    if (status >= TOKEN_EOF_CHAR_CODE) {
        check(status <= TOKEN_EOF && tok == ATOM_NIL);
        return;
    }
    check(status == TOKEN_READ || status == TOKEN_ATOM_OR_CLOSE);
    if (is_atom(tok)) {
        check(is_punctuation(tok));
        bool closing = tok == atom_const(A_RPAREN) || tok == atom_const(A_RBRACKET) || tok == atom_const(A_RBRACE);
        check((status == TOKEN_ATOM_OR_CLOSE) == closing);
        return;
    }
    check(is_struct(tok));
    term f = struct_functor(tok);
    term a = deref(struct_arg(tok, 1));
    if (f == functor_word(atom_const(A_ATOM), 1)) {
        check(status == TOKEN_ATOM_OR_CLOSE && is_atom(a));
        check(atom_rec(a)->length <= ATOM_MAX_LENGTH);
    } else if (f == functor_word(atom_const(A_NUMBER), 1)) {
        check(status == TOKEN_READ);
        check(is_small(a) || is_atom(a) || (is_struct(a) && is_box_header(struct_functor(a))));
    } else if (f == functor_word(atom_const(A_STRING), 1)) {
        size_t n;
        check(status == TOKEN_READ);
        check_codes(a, &n);
    } else if (f == functor_word(atom_const(A_VAR), 3)) {
        check(status == TOKEN_READ && is_small(a));
        term names = deref(struct_arg(tok, 2));
        size_t n;
        check_codes(names, &n);
        check(n > 0);
        // The hash is the one of the name's codes.
        static char name[1 << 16];
        size_t k = 0;
        uint32_t h = 0;
        for (term l = names; is_list(l); l = deref(list_tail(l))) {
            int c = small_value(deref(list_head(l)));
            h = (h + uint32_t(c)) * 4;
            if (k < sizeof name) name[k++] = char(c);
        }
        check(small_value(a) == int32_t((h >> 2) & 0x3ffffff) - (1 << 25));
        if (n <= sizeof name) check(small_value(a) == variable_name_hash(name, n));
        check(is_unbound_ref(deref(struct_arg(tok, 3))));
    } else if (f == functor_word(intern_atom("syntax_error"), 1)) {
        // Text that stands for no token (a NUL, a bad escape), with the
        // message the reader reports.
        check(is_atom(a));
    } else {
        abort();
    }
}

// One token into X2..X4 from the current input, checked.
void read_checked(worker* w, int ch, int after) {
    w->x[0] = make_small(ch);
    w->x[1] = make_small(after);
    w->x[2] = new_var(w);
    w->x[3] = new_var(w);
    w->x[4] = new_var(w);
    check(bip_read_token(w) == 1);
    term tok = deref(w->x[2]), next = deref(w->x[3]), status = deref(w->x[4]);
    check(is_small(next) && is_small(status));
    check_token(tok, small_value(next), small_value(status));
}

const uint8_t* handler_data;
size_t handler_size;
bool handler_throws;

int interrupt_handler() {
    interrupt_counter = 0;
    if (handler_throws) return -1;
    worker* w = engine_worker;
    term saved[5];
    for (int i = 0; i < 5; i++) saved[i] = w->x[i];
    memory_source src = {handler_data, handler_size, 0, false, SIZE_MAX};
    stream_record* s;
    QV_create_stream(&src, source_get, nullptr, nullptr, source_at_eof, source_clear, source_close, &s);
    stream_record* outer = current_input;
    current_input = s;
    eaddr h = w->h;
    read_checked(w, stream_getc(s, 0, nullptr), 0);
    w->h = h;
    current_input = outer;
    QV_stream_close(s);
    for (int i = 0; i < 5; i++) w->x[i] = saved[i];
    return 0;
}

sigjmp_buf jump;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    if (size == 0) return 0;
    worker* w = engine_worker;
    eaddr e = w->e, cp = w->cp;
    uint32_t local_used = w->local_top - w->local_start;
    w->h = bottom_heap_top(w);

    uint8_t mode = data[0];
    memory_source src = {data + 1, size - 1, 0, false, SIZE_MAX};
    stream_record* in;
    QV_create_stream(&src, source_get, nullptr, nullptr, source_at_eof, source_clear, source_close, &in);
    if (mode & 4) {
        QV_mark_interactive(in);
        src.gap = (size_t(mode >> 4) * 37) % size;
        interrupt_counter = 1;
        handler_data = data + 1;
        handler_size = size - 1;
        handler_throws = (mode & 8) != 0;
    }
    stream_record* saved_input = current_input;
    current_input = in;
    term saved_escape = flag_escape;
    flag_escape = atom_const(mode & 1 ? A_OFF : A_ON);
    bool follow_names = (mode & 2) != 0;

    recovery_point = &jump;
    aborts_enabled = true;
    if (sigsetjmp(jump, 1) == 0) {
        int ch = stream_getc(in, 0, nullptr);
        int after = 0;
        // Every call consumes a character or ends the input, give or take
        // one pushed back.
        size_t limit = 2 * size + 8;
        for (size_t calls = 0;; calls++) {
            check(calls < limit);
            w->h = bottom_heap_top(w);
            w->x[0] = make_small(ch);
            w->x[1] = make_small(after);
            w->x[2] = new_var(w);
            w->x[3] = new_var(w);
            w->x[4] = new_var(w);
            if (!bip_read_token(w)) {
                // Only a handler's exception makes a call fail.
                check((mode & 12) == 12);
                break;
            }
            term tok = deref(w->x[2]), next = deref(w->x[3]), status = deref(w->x[4]);
            check(is_small(next) && is_small(status));
            check_token(tok, small_value(next), small_value(status));
            if (small_value(status) >= TOKEN_EOF_CHAR_CODE) break;
            after = follow_names && is_struct(tok) && struct_functor(tok) == functor_word(atom_const(A_ATOM), 1);
            ch = small_value(next);
        }
    }
    recovery_point = nullptr;
    aborts_enabled = false;

    interrupt_counter = 0;
    current_input = saved_input;
    flag_escape = saved_escape;
    QV_stream_close(in);
    // A fatal error inside heap growth may leave its frame pushed.
    w->e = e;
    w->cp = cp;
    w->local_top = w->local_start + local_used;
    w->h = bottom_heap_top(w);
    return 0;
}
