// Stream records, file streams and the standard streams.
#include "builtins/streams.h"
#include "engine/atoms.h"
#include "engine/memory.h"
#include "engine/startup.h"
#include "engine/terminal.h"

#include <unistd.h>

stream_record* stream_list_head = nullptr;
stream_record* user_input = nullptr;
stream_record* user_output = nullptr;
stream_record* user_error = nullptr;
stream_record* current_input = nullptr;
stream_record* current_output = nullptr;
stream_record* persistent_null = nullptr;

int stream_op_refuse(void*) { return -1; }
int stream_op_refuse_put(int, void*) { return -1; }
void stream_op_ignore(void*) {}

int file_getc(void* handle) { return getc(static_cast<FILE*>(handle)); }
int file_putc(int c, void* handle) { return putc(c, static_cast<FILE*>(handle)); }
int file_flush(void* handle) { return fflush(static_cast<FILE*>(handle)); }
int file_at_eof(void* handle) { return feof(static_cast<FILE*>(handle)); }
void file_clear_error(void* handle) { clearerr(static_cast<FILE*>(handle)); }
int file_close(void* handle) { return fclose(static_cast<FILE*>(handle)); }

// Texts of records live in the engine space: atoms keep them there.
static eaddr text_addr(const char* text) { return space_addr(atom_text(intern_atom(text))); }

static void link_at_end(stream_record* s) {
    eaddr a = space_addr(s);
    eaddr head = space_addr(stream_list_head);
    stream_record* last = space_ptr<stream_record>(stream_list_head->prev);
    s->prev = stream_list_head->prev;
    s->next = head;
    last->next = a;
    stream_list_head->prev = a;
}

static stream_record* new_record() {
    auto* s = static_cast<stream_record*>(block_alloc(sizeof(stream_record)));
    s->prev = s->next = 0;
    s->file_name = s->mode = text_addr("");
    s->flags = 0;
    s->fd = -1;
    s->peek = -2;
    s->self = 0;
    s->prev_line_start = s->line_start = s->line_count = s->char_count = 0;
    s->get = s->put = s->flush = s->at_eof = s->close = fn_handle_of(stream_op_refuse);
    s->clear_error = fn_handle_of(stream_op_ignore);
    s->handle = nullptr;
    return s;
}

int QV_create_stream(void* handle, stream_get_fn get, stream_put_fn put, stream_flush_fn flush,
                     stream_at_eof_fn at_eof, stream_clear_error_fn clear_error,
                     stream_close_fn close, stream_record** out) {
    stream_record* s = new_record();
    s->mode = text_addr("user");
    s->flags = STREAM_OPEN;
    if (put) s->flags |= STREAM_OUTPUT;
    if (get) s->flags |= STREAM_INPUT;
    s->self = space_addr(s);
    s->get = fn_handle_of(get ? get : stream_op_refuse);
    s->put = fn_handle_of(put ? put : stream_op_refuse_put);
    s->flush = fn_handle_of(flush ? flush : stream_op_refuse);
    s->at_eof = fn_handle_of(at_eof ? at_eof : stream_op_refuse);
    s->clear_error = fn_handle_of(clear_error ? clear_error : stream_op_ignore);
    s->close = fn_handle_of(close ? close : stream_op_refuse);
    s->handle = handle;
    link_at_end(s);
    *out = s;
    return 1;
}

void QV_mark_interactive(stream_record* s) { s->flags |= STREAM_INTERACTIVE; }

int QV_stream_interactive(const stream_record* s) {
    if (s->fd >= 0 && isatty(s->fd)) return 1;
    return opt_interactive && s->fd < 3 ? 1 : 0;
}

stream_record* make_file_stream(const char* name, uint32_t flags, FILE* file) {
    stream_record* s;
    if (flags & STREAM_OUTPUT)
        QV_create_stream(file, nullptr, file_putc, file_flush, nullptr, file_clear_error, file_close, &s);
    else
        QV_create_stream(file, file_getc, nullptr, file_flush, file_at_eof, file_clear_error, file_close, &s);
    s->file_name = text_addr(name);
    s->mode = text_addr(flags & STREAM_APPEND ? "append" : flags & STREAM_OUTPUT ? "write" : "read");
    s->flags |= flags;
    s->fd = fileno(file);
    if (QV_stream_interactive(s)) s->flags |= STREAM_INTERACTIVE;
    return s;
}

void init_streams() {
    stream_list_head = new_record();
    eaddr head = space_addr(stream_list_head);
    stream_list_head->prev = stream_list_head->next = head;
    user_input = term_open_std_stream(0, STREAM_STANDARD | STREAM_INPUT);
    user_output = term_open_std_stream(1, STREAM_STANDARD | STREAM_OUTPUT);
    user_error = term_open_std_stream(2, STREAM_STANDARD | STREAM_OUTPUT);
    persistent_null = nullptr;
    eaddr refuse = fn_handle_of(stream_op_refuse);
    user_input->close = user_output->close = user_error->close = refuse;
    reset_current_streams();
}

void reset_current_streams() {
    current_input = user_input;
    current_output = user_output;
}

stream_record* stream_counts(stream_record* s) {
    return (s->flags & STREAM_INTERACTIVE) ? stream_list_head : s;
}

int stream_put_char(stream_record* s, int c) {
    int r = fn_from_handle<int(int, void*)>(s->put)(c, s->handle);
    stream_record* k = stream_counts(s);
    k->char_count++;
    if (c == '\n') {
        k->prev_line_start = k->line_start;
        k->line_count++;
        k->line_start = k->char_count;
    }
    return r;
}

void stream_put_text(stream_record* s, const char* text) {
    while (*text) stream_put_char(s, static_cast<unsigned char>(*text++));
}

int stream_flush(stream_record* s) { return fn_from_handle<int(void*)>(s->flush)(s->handle); }
