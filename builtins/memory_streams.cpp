// Streams over text in memory. The text lives in one block of the
// engine's allocator that grows by doubling, owned by the stream's handle
// (itself a small block) and freed by its close operation; the bytes are
// the stream's bytes, UTF-8 as the atoms hold them. A growth the space
// refuses loses the text: the heap's resource error is noted at once, what
// is written after it goes nowhere, and taking the text gives up with the
// error again, so that no part of a text stands for the whole.
#include "builtins/memory_streams.h"

#include <cstring>

#include "builtins/text_builtins.h"
#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/space.h"
#include "engine/streams.h"
#include "engine/unify.h"

namespace {

struct memory_text {
    char* data;         // null while nothing is held
    uint32_t length;
    uint32_t capacity;
    uint32_t read_at;   // input streams: the next byte to read
    uint32_t lost;      // output streams: a growth was refused
};
static_assert(sizeof(memory_text) <= SMALL_CELL_BYTES, "a text's handle is a small cell");

constexpr uint32_t FIRST_TEXT_BYTES = 256;

memory_text* new_text() {
    auto* t = static_cast<memory_text*>(block_try_alloc(sizeof(memory_text)));
    if (t) *t = {nullptr, 0, 0, 0, 0};
    return t;
}

// Room for one more byte, out of line (the common put finds room). A
// refusal loses the text for good.
[[gnu::noinline]] bool text_grow(memory_text* t) {
    if (t->lost) return false;
    uint64_t need = uint64_t(t->length) + 1;
    uint64_t cap = t->capacity ? 2 * uint64_t(t->capacity) : FIRST_TEXT_BYTES;
    // Near the end of the space, an eighth more than needed.
    const uint64_t tries[2] = {cap, need + need / 8};
    for (uint64_t c : tries) {
        if (c > UINT32_MAX || c < need) continue;
        void* p = t->data ? block_try_realloc(t->data, t->capacity, size_t(c)) : block_try_alloc(size_t(c));
        if (!p) continue;
        t->data = static_cast<char*>(p);
        t->capacity = uint32_t(c);
        return true;
    }
    t->lost = 1;
    give_up_with_error(ERR_NO_MEMORY);
    return false;
}

int text_put(int c, void* handle) {
    auto* t = static_cast<memory_text*>(handle);
    if (t->length == t->capacity && !text_grow(t)) return -1;
    t->data[t->length++] = char(c);
    return c;
}

int text_get(void* handle) {
    auto* t = static_cast<memory_text*>(handle);
    if (t->read_at >= t->length) return -1;
    return static_cast<unsigned char>(t->data[t->read_at++]);
}

int text_at_eof(void* handle) {
    auto* t = static_cast<memory_text*>(handle);
    return t->read_at >= t->length;
}

int text_flush(void*) { return 0; }

void free_text(memory_text* t) {
    if (t->data) block_free(t->data, t->capacity);
    block_free(t, sizeof *t);
}

int text_close(void* handle) {
    free_text(static_cast<memory_text*>(handle));
    return 0;
}

bool is_memory_stream(const stream_record* s) { return s->close == fn_handle_of(text_close); }

// A mode's text, looked up once: atoms live as long as the process.
eaddr mode_text(bool output) {
    static const eaddr write_mode = stream_text("write"), read_mode = stream_text("read");
    return output ? write_mode : read_mode;
}

// The handle's failure after the record was reserved: the record goes
// back, and the built-in gives up as for the record.
int no_room_for_text(stream_record* s) {
    release_stream_record(s);
    give_up_with_error(ERR_NO_MEMORY);
    return 0;
}

}  // namespace

stream_record* open_memory_output() {
    stream_record* s = reserve_stream_record();
    if (!s) return nullptr;
    memory_text* t = new_text();
    if (!t) {
        no_room_for_text(s);
        return nullptr;
    }
    create_stream_in(s, t, nullptr, text_put, text_flush, nullptr, nullptr, text_close);
    s->flags |= STREAM_OUTPUT;
    s->mode = mode_text(true);
    return s;
}

namespace {

term atom_name, codes_name, chars_name;

// The name of a text sink, or 0.
term sink_name(term sink) {
    term f = is_struct(sink) ? struct_functor(sink) : 0;
    if (!is_functor(f) || functor_arity(f) != 1) return 0;
    if (!atom_name) {
        atom_name = intern_atom("atom");
        codes_name = intern_atom("codes");
        chars_name = intern_atom("chars");
    }
    term name = functor_name(f);
    return name == atom_name || name == codes_name || name == chars_name ? name : 0;
}

}  // namespace

bool is_text_sink(term t) { return sink_name(deref(t)) != 0; }

int take_memory_output(worker* w, stream_record* s, unsigned sink_register, term* left) {
    term name = sink_name(deref(w->x[sink_register]));
    if (!s || !is_memory_stream(s) || !name) return 0;
    auto* t = static_cast<memory_text*>(s->handle);
    if (t->lost) {
        QV_stream_close(s);
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    term text = 0;
    *left = atom_const(A_TRUE);
    // An atom that the space has no room for fails as a list would, the
    // error noted; only one that no atom can hold gives the codes.
    bool no_room = false;
    if (name == atom_name) {
        text = try_intern_atom_n(t->data, t->length);
        no_room = !text && atom_text_fits(t->data, t->length);
    }
    if (!text && !no_room) {
        text = text_bytes_list(t->data, t->length, name == chars_name, 3);
        if (name == atom_name) *left = text;
    }
    QV_stream_close(s);
    if (!text) return 0;
    if (*left != atom_const(A_TRUE)) return 1;
    // The sink may have moved while room was made: it is read again.
    return unify_terms(struct_arg(deref(w->x[sink_register]), 1), text);
}

int bip_memory_output_open(worker* w) {
    stream_record* s = open_memory_output();
    return s && unify_terms(w->x[0], stream_term(s));
}

// '$memory_output_text'(+Stream, +Sink, -Left): closes an output stream
// in memory and unifies its text with the argument of the sink atom(A),
// codes(Cs) or chars(Cs); Left is true, or the text's codes when no atom
// can hold it (too long, or a NUL byte), for the caller to report. Fails
// for any other sink or stream, and when the text does not unify.
int bip_memory_output_text(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN | STREAM_OUTPUT, 0);
    term left;
    return take_memory_output(w, s, 1, &left) && unify_terms(w->x[2], left);
}

// The text is the texts of a list of atoms one after the other, taken in
// one block of its exact size before anything is copied.
int bip_memory_input_open(worker* w) {
    uint64_t length = 0;
    for (term l = deref(w->x[0]); is_list(l); l = deref(list_tail(l))) {
        term a = deref(list_head(l));
        if (is_atom(a)) length += atom_rec(a)->length;
    }
    stream_record* s = reserve_stream_record();
    if (!s) return 0;
    memory_text* t = new_text();
    if (!t) return no_room_for_text(s);
    if (length) {
        void* data = length <= UINT32_MAX ? block_try_alloc(size_t(length)) : nullptr;
        if (!data) {
            free_text(t);
            return no_room_for_text(s);
        }
        t->data = static_cast<char*>(data);
        t->capacity = uint32_t(length);
    }
    for (term l = deref(w->x[0]); is_list(l); l = deref(list_tail(l))) {
        term a = deref(list_head(l));
        if (!is_atom(a)) continue;
        const atom_record* rec = atom_rec(a);
        memcpy(t->data + t->length, rec->text, rec->length);
        t->length += rec->length;
    }
    create_stream_in(s, t, text_get, nullptr, nullptr, text_at_eof, nullptr, text_close);
    s->flags |= STREAM_INPUT;
    s->mode = mode_text(false);
    return unify_terms(w->x[1], stream_term(s));
}
