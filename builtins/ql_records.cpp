// $put_ql_records/2: the bytes of quick-load records, as ql_records//1 of
// boot/compiler/qlwrite.pl makes them, put on a stream in one step for the
// compile driver inside the system.
#include "builtins/ql_records.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/char_io.h"
#include "engine/errors.h"
#include "engine/number_text.h"
#include "engine/streams.h"

namespace {

// The bytes of one call, made whole before any is put: a record that
// ql_records//1 would not write leaves the stream as it was. The buffer
// is the call's own.
char* bytes;
size_t length, capacity;

bool room(size_t n) {
    if (capacity - length >= n) return true;
    size_t grown = capacity ? capacity : 4096;
    while (grown - length < n) {
        if (grown > (size_t(1) << 30)) return false;
        grown *= 2;
    }
    void* p = block_try_realloc(bytes, capacity, grown);
    if (!p) return false;
    bytes = static_cast<char*>(p);
    capacity = grown;
    return true;
}

bool put_byte(int b) {
    if (!room(1)) return false;
    bytes[length++] = char(b);
    return true;
}

bool put_text(const char* text, size_t n) {
    if (!room(n + 1)) return false;
    memcpy(bytes + length, text, n);
    bytes[length + n] = 0;
    length += n + 1;
    return true;
}

// A number's text and its NUL, as ql_num//1 and ql_float//1 write it
// (number_codes/2).
bool put_number(term t) {
    t = deref(t);
    if (!is_small(t) && !(is_struct(t) && is_box_header(struct_functor(t)))) return false;
    const char* text = number_to_text(t, 10);
    return text && put_text(text, strlen(text));
}

bool put_tagged_number(int tag, term t) { return put_byte(tag) && put_number(t); }

// The functor words of the records and tokens, known by their tables'
// order; made at the first call.
struct record_kind {
    const char* name;
    unsigned arity;
    int tag;  // the record's or token's first byte, 0 for none
};

// Records whose arguments are numbers alone.
const record_kind number_records[] = {
    {"room", 1, '@'}, {"functor", 3, 'B'}, {"small", 2, 'C'},  {"bigint", 2, 'D'},     {"float", 2, 'E'},
    {"var", 1, 'F'},  {"nil", 1, 'G'},     {"list", 1, 'H'},   {"struct", 1, 'I'},     {"push", 1, 'J'},
    {"end", 1, 'L'},  {"patch", 2, 'M'},   {"patch_pred", 2, 'N'},
};
// Tokens of one number; box/1 is a float's 'F' or an integer's 'L'.
const record_kind number_tokens[] = {
    {"op", 1, 'O'},   {"x", 1, 'X'},    {"y", 1, 'Y'},  {"z", 1, 'Z'},    {"raw", 1, 0},
    {"word", 1, '+'}, {"link", 1, '+'}, {"fn", 1, 'C'}, {"code", 1, 'R'},
};
constexpr unsigned RECORD_KINDS = sizeof number_records / sizeof number_records[0];
constexpr unsigned TOKEN_KINDS = sizeof number_tokens / sizeof number_tokens[0];
term record_words[RECORD_KINDS], token_words[TOKEN_KINDS];
term atom_word_2, code_word_3, box_word_1;

void know_words() {
    if (atom_word_2) return;
    for (unsigned i = 0; i < RECORD_KINDS; i++)
        record_words[i] = functor_word(intern_atom(number_records[i].name), number_records[i].arity);
    for (unsigned i = 0; i < TOKEN_KINDS; i++)
        token_words[i] = functor_word(intern_atom(number_tokens[i].name), 1);
    code_word_3 = functor_word(intern_atom("code"), 3);
    box_word_1 = functor_word(intern_atom("box"), 1);
    atom_word_2 = functor_word(intern_atom("atom"), 2);
}

bool put_token(term t) {
    t = deref(t);
    if (!is_struct(t)) return false;
    term f = struct_functor(t);
    term arg = deref(struct_arg(t, 1));
    for (unsigned i = 0; i < TOKEN_KINDS; i++)
        if (f == token_words[i])
            return number_tokens[i].tag ? put_tagged_number(number_tokens[i].tag, arg) : put_number(arg);
    if (f != box_word_1) return false;
    bool is_float = is_struct(arg) && is_float_header(struct_functor(arg));
    return put_tagged_number(is_float ? 'F' : 'L', arg);
}

bool put_tokens(term l) {
    uint64_t steps = 0;
    for (l = deref(l); is_list(l); l = deref(list_tail(l)))
        if (++steps > (1u << 24) || !put_token(list_head(l))) return false;
    return l == ATOM_NIL;
}

bool put_record(term r) {
    r = deref(r);
    if (!is_struct(r)) return false;
    term f = struct_functor(r);
    for (unsigned i = 0; i < RECORD_KINDS; i++) {
        if (f != record_words[i]) continue;
        if (!put_byte(number_records[i].tag)) return false;
        for (unsigned k = 1; k <= number_records[i].arity; k++)
            if (!put_number(struct_arg(r, k))) return false;
        return true;
    }
    if (f == atom_word_2) {
        term a = deref(struct_arg(r, 2));
        if (!is_atom(a) || !put_tagged_number('A', struct_arg(r, 1))) return false;
        const atom_record* rec = atom_rec(a);
        return put_text(rec->text, rec->length);
    }
    if (f == code_word_3) {
        return put_tagged_number('K', struct_arg(r, 1)) && put_number(struct_arg(r, 2)) &&
               put_number(make_small(0)) && put_number(make_small(3)) && put_tokens(struct_arg(r, 3)) &&
               put_byte(0);
    }
    return false;
}

}  // namespace

// $put_ql_records(+Stream, +Records): the bytes of the records on the
// stream. Fails, putting nothing, on a record or token that ql_records//1
// does not write.
int bip_put_ql_records(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    if (!s) return raise_error("$put_ql_records", 2, 1);
    know_words();
    bytes = nullptr;
    length = capacity = 0;
    uint64_t steps = 0;
    bool whole = true;
    term l = deref(w->x[1]);
    for (; whole && is_list(l); l = deref(list_tail(l)))
        whole = ++steps <= (1u << 24) && put_record(list_head(l));
    whole = whole && l == ATOM_NIL;
    bool write_error = whole && take_write_error(s);
    if (whole && !write_error)
        for (size_t i = 0; i < length; i++) stream_putc_n(static_cast<unsigned char>(bytes[i]), 1, s);
    block_free(bytes, capacity);
    bytes = nullptr;
    if (write_error) return raise_error("$put_ql_records", 2, 0);
    return whole;
}
