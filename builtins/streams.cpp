// Stream records, file streams and the standard streams.
#include "builtins/streams.h"
#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/errors.h"
#include "engine/memory.h"
#include "engine/modules.h"
#include "engine/startup.h"
#include "engine/terminal.h"
#include "engine/unify.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Keeps streams as records on a circular list whose head is itself a record but no stream. Each
// record carries handles to its operations, so files, terminals and null streams are driven alike.
// A built-in turns its argument into a record with stream_from_term, which checks it against the
// list, and then works through those handles. Closing unlinks a record and parks it in a
// quarantine, from which new_record later takes it again. The current and user streams are shared
// globals that closing must redirect. init_streams has to run before a stream is created, because
// creation links into the list head.
stream_record* stream_list_head = nullptr;
stream_record* user_input = nullptr;
stream_record* user_output = nullptr;
stream_record* user_error = nullptr;
stream_record* current_input = nullptr;
stream_record* current_output = nullptr;
// Null until bip_persistent_null_stream first needs it; later calls hand out the same record again
// with its counts set back.
stream_record* persistent_null = nullptr;

// The records start-up made for the three standard streams: a standard
// stream that was replaced and then closed falls back to its own.
static stream_record* std_records[3] = {nullptr, nullptr, nullptr};

// Closed records, oldest first, linked through prev; next keeps the record
// that followed in the list when it was closed, so that an enumeration
// parked on it can walk on.
static stream_record* quarantine_first = nullptr;
// Kept so that a closed record can be appended without a walk. It is null exactly when
// quarantine_first is null, which is why new_record clears it after taking the last record.
static stream_record* quarantine_last = nullptr;
static unsigned quarantine_count = 0;

// Stands in for an operation a stream lacks. The -1 equals EOF to a reader, and as a close result
// it makes stream_close_checked leave the stream open.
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

// The list is circular, so an empty one needs no special case: the head is then its own last
// record, and both its next and its prev end up pointing at s. Links are engine space addresses,
// not pointers.
static void link_at_end(stream_record* s) {
    eaddr a = space_addr(s);
    eaddr head = space_addr(stream_list_head);
    stream_record* last = space_ptr<stream_record>(stream_list_head->prev);
    s->prev = stream_list_head->prev;
    s->next = head;
    last->next = a;
    stream_list_head->prev = a;
}

// Reuses the oldest quarantined record only when more than STREAM_QUARANTINE_MAX are waiting, so a
// closed record keeps its contents until at least that many others have been closed after it. An
// enumeration parked on it relies on this. Each field is set again because a reused record still
// holds its old values.
static stream_record* new_record() {
    stream_record* s;
    if (quarantine_count > STREAM_QUARANTINE_MAX) {
        s = quarantine_first;
        quarantine_first = space_ptr_or_null<stream_record>(s->prev);
        if (!quarantine_first) quarantine_last = nullptr;
        quarantine_count--;
    } else {
        s = static_cast<stream_record*>(block_alloc(sizeof(stream_record)));
    }
    s->prev = s->next = 0;
    s->file_name = s->mode = text_addr("");
    s->flags = 0;
    s->fd = -1;
    // -2 means that no character is held back; bip_stream_offset tests for this, and repositioning
    // restores it.
    s->peek = -2;
    s->self = 0;
    s->prev_line_start = s->line_start = s->line_count = s->char_count = 0;
    s->get = s->put = s->flush = s->at_eof = s->close = fn_handle_of(stream_op_refuse);
    s->clear_error = fn_handle_of(stream_op_ignore);
    s->handle = nullptr;
    return s;
}

// The direction flags follow from which of get and put is given, and a null operation gets a
// refusing or ignoring one, so callers can call through a handle without testing it. With neither
// get nor put the stream has no direction, and the caller must set the flag itself, as the null
// streams do.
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

// Output streams get no reader and input streams no writer, so one record never serves both
// directions. The record takes over the FILE: closing the stream closes it through file_close.
stream_record* make_file_stream(const char* name, uint32_t flags, FILE* file) {
    stream_record* s;
    if (flags & STREAM_OUTPUT)
        QV_create_stream(file, nullptr, file_putc, file_flush, nullptr, file_clear_error, file_close, &s);
    else
        QV_create_stream(file, file_getc, nullptr, file_flush, file_at_eof, file_clear_error, file_close, &s);
    s->file_name = text_addr(name);
    // Append is tested first because an append stream carries STREAM_OUTPUT as well and would
    // otherwise be named "write".
    s->mode = text_addr(flags & STREAM_APPEND ? "append" : flags & STREAM_OUTPUT ? "write" : "read");
    s->flags |= flags;
    s->fd = fileno(file);
    // Has to follow the assignment of fd, which the test reads.
    if (QV_stream_interactive(s)) s->flags |= STREAM_INTERACTIVE;
    return s;
}

// The head is made first and linked to itself, since opening the standard streams appends to the
// list.
void init_streams() {
    stream_list_head = new_record();
    eaddr head = space_addr(stream_list_head);
    stream_list_head->prev = stream_list_head->next = head;
    user_input = term_open_std_stream(0, STREAM_STANDARD | STREAM_INPUT);
    user_output = term_open_std_stream(1, STREAM_STANDARD | STREAM_OUTPUT);
    user_error = term_open_std_stream(2, STREAM_STANDARD | STREAM_OUTPUT);
    persistent_null = nullptr;
    eaddr refuse = fn_handle_of(stream_op_refuse);
    // With a refusing close the standard streams survive a close request. It also makes
    // is_file_stream false for them, so they cannot be repositioned and report offset 0.
    user_input->close = user_output->close = user_error->close = refuse;
    std_records[0] = user_input;
    std_records[1] = user_output;
    std_records[2] = user_error;
    reset_current_streams();
}

void reset_current_streams() {
    current_input = user_input;
    current_output = user_output;
    reset_prompt_atom();
}

// Interactive streams share one set of counts, kept in the list head, so that output to one of
// them moves the line and column reported for the others. Other streams count for themselves.
stream_record* stream_counts(stream_record* s) {
    return (s->flags & STREAM_INTERACTIVE) ? stream_list_head : s;
}

// Counts advance even when the put operation fails or refuses, which is how a null stream keeps
// positions. Writing "ab", a newline and "c" from zero gives char_count 4, line_count 1 and
// line_start 3, hence column 4 - 3 = 1.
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

// The cast keeps bytes above 127 positive where char is signed: 0xE9 goes out as 233, not as -23.
void stream_put_text(stream_record* s, const char* text) {
    while (*text) stream_put_char(s, static_cast<unsigned char>(*text++));
}

int stream_flush(stream_record* s) { return fn_from_handle<int(void*)>(s->flush)(s->handle); }

unsigned stream_quarantine_length() { return quarantine_count; }

static bool op_is(eaddr op, void (*fn)()) { return op == fn_handle(fn); }
// The close operation identifies a file stream, and only then may handle be used as a FILE*.
// Giving a file record another close operation therefore also takes it out of seeking and offsets.
static bool is_file_stream(const stream_record* s) {
    return op_is(s->close, reinterpret_cast<void (*)()>(file_close));
}

// --- Closing and flushing ------------------------------------------------------

static void quarantine(stream_record* s) {
    s->prev = 0;
    if (quarantine_last) quarantine_last->prev = space_addr(s);
    else quarantine_first = s;
    quarantine_last = s;
    quarantine_count++;
}

// Returns -1 when the stream refuses to close and stays on the list, else 0. write_failed may be
// null; otherwise it is always set, and becomes 1 only for a file whose fclose failed.
int stream_close_checked(stream_record* s, int* write_failed) {
    if (write_failed) *write_failed = 0;
    // Done before the close operation runs, so even a refused close moves the current streams back
    // to the user ones.
    if (s == current_input) current_input = user_input;
    if (s == current_output) current_output = user_output;
    // Drops an error left by earlier calls, so that a failing close is not reported with a stale
    // cause.
    errno = 0;
    int r = fn_from_handle<int(void*)>(s->close)(s->handle);
    if (r == -1 && !is_file_stream(s)) return -1;
    // fclose gives EOF when the final write failed, but the FILE is gone
    // all the same: the stream is closed and the failure reported.
    if (r != 0 && is_file_stream(s) && write_failed) *write_failed = 1;
    stream_record** stds[3] = {&user_input, &user_output, &user_error};
    for (int i = 0; i < 3; i++)
        if (*stds[i] == s) *stds[i] = std_records[i] != s ? std_records[i] : nullptr;
    // Needed a second time: if s was both the current and the user stream, the first redirection
    // put s back, and only now does user_input name its replacement.
    if (current_input == s) current_input = user_input;
    if (current_output == s) current_output = user_output;
    // A zero self marks the record as closed for first_enumerable, although its flags still say
    // open.
    s->self = 0;
    // Only the neighbours are changed. The record keeps its own next, the way onward for a parked
    // enumeration, while quarantine reuses its prev.
    space_ptr<stream_record>(s->prev)->next = s->next;
    space_ptr<stream_record>(s->next)->prev = s->prev;
    quarantine(s);
    return 0;
}

int QV_stream_close(stream_record* s) { return stream_close_checked(s, nullptr) == -1 ? -1 : 0; }

// Returns 1 on success and 0 on failure. A failed flush is tried again only while an interrupt is
// pending, and the error state is cleared on each failure so that the next attempt starts afresh.
int flush_stream(stream_record* s) {
    for (;;) {
        if (fn_from_handle<int(void*)>(s->flush)(s->handle) == 0) return 1;
        fn_from_handle<void(void*)>(s->clear_error)(s->handle);
        if (!interrupt_pending()) return 0;
    }
}

// --- Stream terms ----------------------------------------------------------------

term stream_term(const stream_record* s) {
    // Room is reserved before the heap top is read, because the two words, functor and address,
    // are written straight at that top.
    reserve_heap_words(2, 0);
    worker* w = engine_worker;
    eaddr at = w->h;
    cell_at(at) = functor_word(atom_const(A_STREAM), 1);
    cell_at(at + 4) = address_word(space_addr(s));
    w->h = at + 8;
    return make_struct(at);
}

// Only records on the list are ever read: an address from a term is
// compared, never followed, until it is found there.
static stream_record* live_record(eaddr a) {
    if (!stream_list_head || a == 0) return nullptr;
    eaddr head = space_addr(stream_list_head);
    for (eaddr p = stream_list_head->next; p != head; p = space_ptr<stream_record>(p)->next)
        if (p == a) return space_ptr<stream_record>(p);
    return nullptr;
}

// Returns null with the error state set when t names no stream or the flags do not match. All bits
// of need must be present and none of forbid. The atom user means the input stream if need asks
// for input, else the output stream.
stream_record* stream_from_term(term t, uint32_t need, uint32_t forbid) {
    t = deref(t);
    stream_record* s = nullptr;
    // A caller that forbids standard or persistent streams gets no alias lookup at all, so
    // user_input is then reported as not being a stream.
    if (is_atom(t) && !(forbid & (STREAM_STANDARD | STREAM_PERSISTENT))) {
        if (t == atom_const(A_USER_INPUT)) s = user_input;
        else if (t == atom_const(A_USER_OUTPUT)) s = user_output;
        else if (t == atom_const(A_USER_ERROR)) s = user_error;
        else if (t == atom_const(A_USER)) s = (need & STREAM_INPUT) ? user_input : user_output;
    } else if (is_struct(t) && struct_functor(t) == functor_word(atom_const(A_STREAM), 1)) {
        term a = deref(struct_arg(t, 1));
        if (is_small(a)) {
            stream_record* r = live_record(address_of_word(a));
            if (r && r->self == space_addr(r)) s = r;
        }
    }
    if (!s) {
        set_error_state(ERR_NOT_A_STREAM, "", t);
        return nullptr;
    }
    if ((s->flags & need) != need || (s->flags & forbid)) {
        set_error_state((need & STREAM_INPUT) ? ERR_NOT_INPUT : ERR_NOT_OUTPUT, "", t);
        return nullptr;
    }
    return s;
}

// --- Integers of any width as terms --------------------------------------------

static term int64_term(int64_t v) {
    // Takes the narrowest form that holds v: a small integer, a box for 32 bits, or a box with two
    // digits, low word first. The four reserved words cover the largest case, header, two digits
    // and trailer, and the header is repeated as trailer.
    if (small_fits(v)) return make_small(int32_t(v));
    reserve_heap_words(4, 0);
    if (v >= INT32_MIN && v <= INT32_MAX) return push_boxed_integer(int32_t(v));
    worker* w = engine_worker;
    eaddr at = w->h;
    const term header = 0xb000000c;
    cell_at(at) = header;
    cell_at(at + 4) = uint32_t(uint64_t(v));
    cell_at(at + 8) = uint32_t(uint64_t(v) >> 32);
    cell_at(at + 12) = header;
    w->h = at + 16;
    return box_term(at);
}

static bool is_integer_term(term t) {
    return is_small(t) || (is_struct(t) && is_bignum_header(struct_functor(t)));
}

// Small integers directly, integer boxes of one or two digits by value.
static bool term_int64(term t, int64_t* out) {
    t = deref(t);
    if (is_small(t)) {
        *out = small_value(t);
        return true;
    }
    if (!is_integer_term(t)) return false;
    eaddr box = compound_addr(t);
    // The size counts the header but not the trailer, so 12 bytes give 12 / 4 - 1 = 2 digits.
    // Wider integers are turned down rather than cut off.
    unsigned digits = box_bytes(cell_at(box)) / 4 - 1;
    if (digits == 1) *out = int32_t(cell_at(box + 4));
    else if (digits == 2) *out = int64_t(uint64_t(cell_at(box + 4)) | uint64_t(cell_at(box + 8)) << 32);
    else return false;
    return true;
}

// --- Built-ins -------------------------------------------------------------------

int bip_close(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    int write_failed;
    // The result is not looked at: closing a stream that refuses, such as a standard one, succeeds
    // and leaves it open.
    stream_close_checked(s, &write_failed);
    if (write_failed) {
        set_error_state(5, os_error_text(0), make_small(0));
        return 0;
    }
    return 1;
}

int bip_flush_output_0(worker*) {
    if (flush_stream(current_output)) return 1;
    set_error_state(5, os_error_text(0), make_small(0));
    return raise_error("flush_output", 0, 0);
}

int bip_flush_output_1(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    if (!s) return raise_error("flush_output", 1, 1);
    if (flush_stream(s)) return 1;
    set_error_state(5, os_error_text(0), make_small(0));
    return raise_error("flush_output", 1, 0);
}

// The old stream is unified first and the new one read afterwards. Passing one unbound variable
// for both therefore just queries: it gets bound to the present stream, which is then installed
// again. If the new stream is unsuitable, the global stays as it was.
static int swap_stream(worker* w, stream_record** global, uint32_t need) {
    if (!unify_terms(w->x[0], stream_term(*global))) return 0;
    stream_record* s = stream_from_term(w->x[1], need, 0);
    if (!s) return 0;
    *global = s;
    return 1;
}

int bip_input(worker* w) { return swap_stream(w, &current_input, STREAM_INPUT); }
int bip_output(worker* w) { return swap_stream(w, &current_output, STREAM_OUTPUT); }
int bip_stdinput(worker* w) { return swap_stream(w, &user_input, STREAM_INPUT); }
int bip_stdoutput(worker* w) { return swap_stream(w, &user_output, STREAM_OUTPUT); }
int bip_stderror(worker* w) { return swap_stream(w, &user_error, STREAM_OUTPUT); }

int bip_stream_code(worker* w) {
    term st = deref(w->x[0]);
    // A bound stream yields its address as an integer; an unbound one is looked up from the code.
    // A bound term that is no stream also goes on to the lookup, where the final unification
    // cannot succeed.
    if (!is_ref(st)) {
        stream_record* s = stream_from_term(st, STREAM_OPEN, 0);
        if (s) return unify_terms(w->x[1], address_word(space_addr(s)));
    }
    term code = deref(w->x[1]);
    int64_t v;
    if (!term_int64(code, &v)) {
        if (is_ref(st)) set_error_state(0, "", st);
        return 0;
    }
    // Only the list is searched, so any integer is safe to look for.
    if (!small_fits(v)) return 0;
    eaddr a = address_of_word(make_small(int32_t(v)));
    for (eaddr p = stream_list_head->prev; p != space_addr(stream_list_head);
         p = space_ptr<stream_record>(p)->prev) {
        stream_record* s = space_ptr<stream_record>(p);
        if (s->self == a && a == p) return unify_terms(w->x[0], stream_term(s));
    }
    return 0;
}

int bip_stream_count(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    stream_record* k = stream_counts(s);
    // The column is not stored but derived: 120 characters with the line starting at 100 give 20.
    return unify_terms(w->x[1], make_small(k->char_count)) && unify_terms(w->x[2], make_small(k->line_count)) &&
           unify_terms(w->x[3], make_small(k->char_count - k->line_start));
}

int bip_stream_offset(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    int64_t off = 0;
    if (is_file_stream(s)) {
        off = ftello(static_cast<FILE*>(s->handle));
        // A character held back has already been taken from the FILE, so its position is one too
        // far: with 10 bytes read and one held back, the offset is 9. A negative result of ftello
        // is passed on unchanged.
        if (off >= 0 && s->peek >= -1) off--;
    }
    return unify_terms(w->x[1], int64_term(off));
}

// The order of use matters: callers cast handle to FILE* only after this has returned true.
static bool seekable(const stream_record* s) {
    return !(s->flags & STREAM_INTERACTIVE) && is_file_stream(s);
}

// All four numbers are converted before the file is touched, so a bad argument leaves the stream
// where it was. The counts are taken on trust from the caller and not compared with the file.
int bip_set_stream_position(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    int64_t chars, lines, linepos, offset;
    if (!term_int64(w->x[1], &chars) || !term_int64(w->x[2], &lines) || !term_int64(w->x[3], &linepos) ||
        !term_int64(w->x[4], &offset))
        return 0;
    if (!seekable(s) || fseeko(static_cast<FILE*>(s->handle), off_t(offset), SEEK_SET) != 0) return 0;
    s->peek = -2;
    s->char_count = int32_t(chars);
    s->line_count = int32_t(lines);
    // The inverse of the column in bip_stream_count: 120 characters at column 20 put the line
    // start at 100.
    s->line_start = int32_t(chars - linepos);
    return 1;
}

// Moves only the file position; the character and line counts keep their values, unlike in
// bip_set_stream_position. The method is handed to fseeko as its whence argument, and the last
// argument receives the resulting offset.
int bip_seek(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    int64_t offset;
    term method = deref(w->x[2]);
    if (!term_int64(w->x[1], &offset) || !is_small(method)) return 0;
    if (!seekable(s)) return 0;
    FILE* f = static_cast<FILE*>(s->handle);
    if (fseeko(f, off_t(offset), small_value(method)) == -1) return 0;
    s->peek = -2;
    return unify_terms(w->x[3], int64_term(ftello(f)));
}

static int open_failed() {
    set_error_state(5, os_error_text(0), make_small(0));
    return 0;
}

int bip_open(worker* w) {
    term file = deref(w->x[0]), mode = deref(w->x[1]), options = deref(w->x[2]);
    if (!is_atom(mode)) return open_failed();
    // Only the first letter of the mode counts, so append and a are the same. The array has room
    // for a 'b' and still ends in a zero.
    char cmode[3] = {atom_text(mode)[0], 0, 0};
    if (cmode[0] != 'r' && cmode[0] != 'w' && cmode[0] != 'a') {
        errno = EINVAL;
        return open_failed();
    }
    if (is_small(options) && (small_value(options) & 1)) cmode[1] = 'b';
    FILE* f = nullptr;
    char name[24];
    const char* stream_name = name;
    if (is_atom(file)) {
        const char* text = atom_text(file);
        size_t n = strlen(text);
        char* path = static_cast<char*>(block_alloc(n + 1));
        // Copies the terminating zero too (i <= n) and turns backslashes into slashes. Only the
        // path given to fopen is changed; the stream keeps the name as written.
        for (size_t i = 0; i <= n; i++) path[i] = text[i] == '\\' ? '/' : text[i];
        f = fopen(path, cmode);
        // Freeing the path could overwrite errno, which open_failed needs for its message.
        int saved = errno;
        block_free(path, n + 1);
        errno = saved;
        stream_name = text;
    } else if (is_small(file)) {
        // A small integer is taken as an open file descriptor, and its decimal digits become the
        // stream's name: 5 gives "5".
        snprintf(name, sizeof name, "%d", small_value(file));
        f = fdopen(small_value(file), cmode);
    } else {
        errno = EINVAL;
    }
    if (!f) return open_failed();
    struct stat st;
    // fopen can succeed on a directory when reading, so the kind of file is checked after opening,
    // before a record is made.
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        int saved = errno;
        fclose(f);
        errno = S_ISDIR(st.st_mode) ? EINVAL : saved;
        if (errno == 0) errno = EINVAL;
        return open_failed();
    }
    uint32_t flags = cmode[0] == 'a' ? (STREAM_OUTPUT | STREAM_APPEND) : cmode[0] == 'w' ? STREAM_OUTPUT : STREAM_INPUT;
    stream_record* s = make_file_stream(stream_name, flags, f);
    return unify_terms(w->x[3], stream_term(s));
}

static int null_stream_close(void*) { return 1; }

int bip_open_null_stream(worker* w) {
    stream_record* s;
    // Without a put operation characters are refused but still counted. The close operation
    // returns 1 and not -1, so the stream can really be closed, and being no file stream it
    // reports no write failure.
    QV_create_stream(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, null_stream_close, &s);
    s->flags |= STREAM_OUTPUT;
    s->mode = text_addr("write");
    return unify_terms(w->x[0], stream_term(s));
}

int bip_persistent_null_stream(worker* w) {
    if (!persistent_null) {
        // With no close operation the record refuses closing, so the pointer stays valid for later
        // calls.
        QV_create_stream(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &persistent_null);
    } else {
        persistent_null->char_count = persistent_null->line_count = persistent_null->line_start = 0;
    }
    persistent_null->flags |= STREAM_OUTPUT | STREAM_PERSISTENT;
    persistent_null->mode = text_addr("write");
    return unify_terms(w->x[0], stream_term(persistent_null));
}

// --- current_stream/3 ------------------------------------------------------------

static bool enumerable(const stream_record* s) { return !(s->flags & (STREAM_STANDARD | STREAM_PERSISTENT)); }

// The first enumerable open stream at or after a record; a closed record
// (one an enumeration was parked on) is passed by its saved successor.
static stream_record* first_enumerable(eaddr from) {
    eaddr head = space_addr(stream_list_head);
    while (from != head) {
        stream_record* s = space_ptr<stream_record>(from);
        // A live record's self equals its own address, while a closed one has 0 there. Several
        // closed records in a row are passed one after the other until a live one or the head is
        // reached.
        if (s->self == from && enumerable(s)) return s;
        from = s->next;
    }
    return nullptr;
}

static int unify_stream_info(worker* w, term name_arg, term mode_arg, const stream_record* s) {
    return unify_terms(name_arg, intern_atom(stream_file_name(s))) && unify_terms(mode_arg, intern_atom(stream_mode(s)));
}

// A bound stream that qualifies is answered at once, without a choice point. Otherwise the list is
// enumerated, leaving out standard and persistent streams.
int bip_current_stream(worker* w) {
    term st = deref(w->x[2]);
    if (!is_ref(st)) {
        stream_record* s = stream_from_term(st, STREAM_OPEN, STREAM_STANDARD | STREAM_PERSISTENT);
        if (s) return unify_stream_info(w, w->x[0], w->x[1], s);
    }
    stream_record* s = first_enumerable(stream_list_head->next);
    if (!s) return 0;
    // The successor is found in advance, so that no choice point is made when this is the last
    // answer.
    stream_record* next = first_enumerable(s->next);
    if (next && push_enum_choicepoint) {
        // The fourth register carries the next record as an address word; that is why four
        // registers are saved for a predicate of three arguments.
        w->x[3] = address_word(space_addr(next));
        push_enum_choicepoint(w, retry_current_stream, 4);
    }
    return unify_terms(w->x[2], stream_term(s)) && unify_stream_info(w, w->x[0], w->x[1], s);
}

// Reads the saved arguments before the choice point can be popped. The record parked in r[3] may
// have been closed meanwhile, so it goes through first_enumerable again and the answer may be a
// later stream or none.
int retry_current_stream(worker* w) {
    term* r = choice_regs(choice_ptr(w->b));
    term name = r[0], mode = r[1], st = r[2];
    stream_record* s = first_enumerable(address_of_word(r[3]));
    if (!s) {
        if (pop_enum_choicepoint) pop_enum_choicepoint(w);
        return 0;
    }
    stream_record* next = first_enumerable(s->next);
    // Stores the following stream for the next retry. On the last answer the choice point is
    // popped before unifying, so a failure there goes back to an older one.
    if (next) r[3] = address_word(space_addr(next));
    else if (pop_enum_choicepoint) pop_enum_choicepoint(w);
    return unify_terms(st, stream_term(s)) && unify_stream_info(w, name, mode, s);
}
