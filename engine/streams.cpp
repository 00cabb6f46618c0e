// Stream records, file streams and the standard streams.
#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/char_io.h"
#include "engine/errors.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/modules.h"
#include "engine/options.h"
#include "engine/terminal.h"
#include "engine/unify.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Streams are records in the engine space, each holding a handle plus function handles for its
// operations, so character output, flushing and closing go through the record without knowing what
// lies behind it. A new record is filled by create_stream_in, linked into a circular list whose
// head is a dummy record, and found again from a term by address or by alias. Closing unlinks it
// and parks it in a queue, from whose old end later records are reused. Write failures are kept as
// a flag on the record and taken or reported later. init_streams has to run before records are
// linked, since it makes the list head.
stream_record* stream_list_head = nullptr;
stream_record* user_input = nullptr;
stream_record* user_output = nullptr;
stream_record* user_error = nullptr;
stream_record* current_input = nullptr;
stream_record* current_output = nullptr;
stream_record* persistent_null = nullptr;

// The records start-up made for the three standard streams: a standard
// stream that was replaced and then closed falls back to its own.
static stream_record* std_records[3] = {nullptr, nullptr, nullptr};

// Closed records, oldest first, linked through prev; next keeps the record
// that followed in the list when it was closed, so that an enumeration
// parked on it can walk on.
static stream_record* quarantine_first = nullptr;
// Null exactly when quarantine_first is null; quarantine() tests it to decide whether the queue is
// empty.
static stream_record* quarantine_last = nullptr;
static unsigned quarantine_count = 0;

static void drop_stream_alias(const stream_record* s);
static void drop_all_aliases();

// The result -1 matters to stream_close_checked: from a stream that is not a file stream it means
// the close was refused and the stream stays open.
int stream_op_refuse(void*) { return -1; }
int stream_op_refuse_put(int, void*) { return -1; }
void stream_op_ignore(void*) {}

// The engine runs on one thread: its FILE streams need no locks.
int file_getc(void* handle) { return getc_unlocked(static_cast<FILE*>(handle)); }
int file_putc(int c, void* handle) { return putc_unlocked(c, static_cast<FILE*>(handle)); }
int file_flush(void* handle) { return fflush(static_cast<FILE*>(handle)); }
int file_at_eof(void* handle) { return feof(static_cast<FILE*>(handle)); }
void file_clear_error(void* handle) { clearerr(static_cast<FILE*>(handle)); }
int file_close(void* handle) { return fclose(static_cast<FILE*>(handle)); }

// Texts of records live in the engine space: atoms keep them there.
eaddr stream_text(const char* text) { return space_addr(atom_text(intern_atom(text))); }

// The head's prev is the last record, so no walk is needed. In an empty list that last record is
// the head itself, and the same four assignments then make a ring of two.
static void link_at_end(stream_record* s) {
    eaddr a = space_addr(s);
    eaddr head = space_addr(stream_list_head);
    stream_record* last = space_ptr<stream_record>(stream_list_head->prev);
    s->prev = stream_list_head->prev;
    s->next = head;
    last->next = a;
    stream_list_head->prev = a;
}

// A blank record: the oldest closed one once enough wait, else a new
// block; null when `fallible` and the space has no room for one.
static stream_record* new_record(bool fallible = false) {
    stream_record* s;
    // Reuse starts above STREAM_QUARANTINE_MAX, not at it, so at least that many closed records
    // stay parked and a record keeps its old contents for a while after its close.
    if (quarantine_count > STREAM_QUARANTINE_MAX) {
        s = quarantine_first;
        quarantine_first = space_ptr_or_null<stream_record>(s->prev);
        // Without this, the next quarantine() would chain onto a record that is in use again.
        if (!quarantine_first) quarantine_last = nullptr;
        quarantine_count--;
    } else {
        void* block = fallible ? block_try_alloc(sizeof(stream_record)) : block_alloc(sizeof(stream_record));
        if (!block) return nullptr;
        s = static_cast<stream_record*>(block);
    }
    s->prev = s->next = 0;
    s->file_name = s->mode = stream_text("");
    s->flags = 0;
    s->fd = -1;
    s->peek = -2;
    // A zero self keeps stream_from_term from accepting the record; create_stream_in sets it to
    // the record's own address.
    s->self = 0;
    s->prev_line_start = s->line_start = s->line_count = s->char_count = 0;
    s->get = s->put = s->flush = s->at_eof = s->close = fn_handle_of(stream_op_refuse);
    s->clear_error = fn_handle_of(stream_op_ignore);
    s->handle = nullptr;
    return s;
}

// For callers that want the record in hand first: it can be passed to make_file_stream, or given
// back through release_stream_record while it is still unlinked. On null the memory error is
// already queued.
stream_record* reserve_stream_record() {
    stream_record* s = new_record(true);
    if (!s) give_up_with_error(ERR_NO_MEMORY);
    return s;
}

// Never linked nor named by a term: its block can go at once.
void release_stream_record(stream_record* s) { block_free(s, sizeof(stream_record)); }

int QV_create_stream(void* handle, stream_get_fn get, stream_put_fn put, stream_flush_fn flush,
                     stream_at_eof_fn at_eof, stream_clear_error_fn clear_error,
                     stream_close_fn close, stream_record** out) {
    *out = create_stream_in(new_record(), handle, get, put, flush, at_eof, clear_error, close);
    return 1;
}

stream_record* create_stream_in(stream_record* s, void* handle, stream_get_fn get, stream_put_fn put,
                                stream_flush_fn flush, stream_at_eof_fn at_eof, stream_clear_error_fn clear_error,
                                stream_close_fn close) {
    s->mode = stream_text("user");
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
    return s;
}

void QV_mark_interactive(stream_record* s) { s->flags |= STREAM_INTERACTIVE; }

int QV_stream_interactive(const stream_record* s) {
    // A real terminal counts whatever the options say; with opt_interactive set, descriptors 0 to
    // 2 count even when redirected to a file or pipe.
    if (s->fd >= 0 && isatty(s->fd)) return 1;
    return opt_interactive && s->fd < 3 ? 1 : 0;
}

// Uses the given reserved record, or makes one. STREAM_OUTPUT decides the direction, so a stream
// is opened for writing or reading, not both. An output stream gets no end-of-file test and
// answers -1 to it.
stream_record* make_file_stream(const char* name, uint32_t flags, FILE* file, stream_record* record) {
    stream_record* s = record ? record : new_record();
    if (flags & STREAM_OUTPUT)
        create_stream_in(s, file, nullptr, file_putc, file_flush, nullptr, file_clear_error, file_close);
    else
        create_stream_in(s, file, file_getc, nullptr, file_flush, file_at_eof, file_clear_error, file_close);
    s->file_name = stream_text(name);
    // Append is tested first because a stream may carry both flags; with STREAM_APPEND and
    // STREAM_OUTPUT set the mode is "append", not "write".
    s->mode = stream_text(flags & STREAM_APPEND ? "append" : flags & STREAM_OUTPUT ? "write" : "read");
    s->flags |= flags;
    // The descriptor has to be stored before the next line, which reads it to decide whether the
    // stream is interactive.
    s->fd = fileno(file);
    if (QV_stream_interactive(s)) s->flags |= STREAM_INTERACTIVE;
    return s;
}

void init_streams() {
    drop_all_aliases();
    stream_list_head = new_record();
    eaddr head = space_addr(stream_list_head);
    // The head points at itself both ways, which is the empty list. It must be so before a stream
    // is created, because link_at_end goes through it.
    stream_list_head->prev = stream_list_head->next = head;
    user_input = term_open_std_stream(0, STREAM_STANDARD | STREAM_INPUT);
    user_output = term_open_std_stream(1, STREAM_STANDARD | STREAM_OUTPUT);
    user_error = term_open_std_stream(2, STREAM_STANDARD | STREAM_OUTPUT);
    persistent_null = nullptr;
    eaddr refuse = fn_handle_of(stream_op_refuse);
    // With a refusing close, stream_close_checked returns -1 for these three and leaves them on
    // the list, so std_records keeps pointing at live records.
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

// Interactive streams share one set of counters, kept in the list head, so that what is typed and
// what is printed on a terminal move the same position.
stream_record* stream_counts(stream_record* s) {
    return (s->flags & STREAM_INTERACTIVE) ? stream_list_head : s;
}

namespace {
int write_errno = 0;  // of the last failure recorded
// The standard output streams (bit 0 user_output, bit 1 user_error) that
// lost output, whether or not the failure was raised since: the process
// must not end with status 0 after it.
int standard_output_lost = 0;
int standard_lost_errno = 0;
}

void note_write_failure(stream_record* s) {
    // While the flag is set, the errno of the first failure stands; later ones, often mere
    // consequences, do not replace it. EIO fills in when errno is 0.
    if (!(s->flags & STREAM_WRITE_FAILED)) write_errno = errno ? errno : EIO;
    s->flags |= STREAM_WRITE_FAILED;
    // A stream counts as standard output both when it is the start-up record and when it is the
    // current replacement, so losses on either are remembered.
    int bit = s == std_records[1] || s == user_output ? 1 : s == std_records[2] || s == user_error ? 2 : 0;
    if (bit && !standard_output_lost) standard_lost_errno = write_errno;
    // These bits are not cleared by take_write_error: even a failure already raised as an error
    // still changes the exit status in finish_standard_output.
    standard_output_lost |= bit;
}

// Output file streams (the standard ones included, whose close refuses)
// write through putc into their FILE.
static bool puts_to_file(const stream_record* s) {
    static const eaddr file_put = fn_handle_of(file_putc);
    return s->put == file_put;
}

static bool file_error_set(const stream_record* s) {
    return puts_to_file(s) && s->handle && ferror_unlocked(static_cast<FILE*>(s->handle));
}

bool write_error_pending(stream_record* s) { return (s->flags & STREAM_WRITE_FAILED) || file_error_set(s); }

// Turns a pending failure into the error state and clears it from both the flag and the handle, so
// it is raised once. A failure seen through ferror alone has no saved errno and is reported as
// EIO.
bool take_write_error(stream_record* s) {
    if (!(s->flags & STREAM_WRITE_FAILED) && !file_error_set(s)) return false;
    int e = (s->flags & STREAM_WRITE_FAILED) ? write_errno : EIO;
    s->flags &= ~STREAM_WRITE_FAILED;
    fn_from_handle<void(void*)>(s->clear_error)(s->handle);
    set_error_state(5, strerror(e), make_small(0));
    return true;
}

int stream_put_char(stream_record* s, int c) {
    int r = fn_from_handle<int(int, void*)>(s->put)(c, s->handle);
    // For streams that do not write to a FILE, the negative result is the sole sign of failure.
    if (r < 0 && puts_to_file(s)) note_write_failure(s);
    stream_record* k = stream_counts(s);
    // Counters advance even when the put failed. Writing "ab" and a newline from zero gives
    // char_count 3, line_count 1, line_start 3 and prev_line_start 0.
    k->char_count++;
    if (c == '\n') {
        k->prev_line_start = k->line_start;
        k->line_count++;
        k->line_start = k->char_count;
    }
    return r;
}

// Bytes are passed as 0 to 255, so one above 127 is not mistaken for a negative code. Results are
// dropped; a failure on a FILE stays noted on the stream.
void stream_put_text(stream_record* s, const char* text) {
    while (*text) stream_put_char(s, static_cast<unsigned char>(*text++));
}

int stream_flush(stream_record* s) { return fn_from_handle<int(void*)>(s->flush)(s->handle); }

unsigned stream_quarantine_length() { return quarantine_count; }

static bool op_is(eaddr op, void (*fn)()) { return op == fn_handle(fn); }
// Recognised by its close operation, so the standard streams are not file streams here once
// init_streams has replaced theirs.
bool is_file_stream(const stream_record* s) {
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

// Returns -1 if the stream refused and is still open, else 0 with the record unlinked and parked.
// The current streams are moved back to the user streams before the close is tried, so that
// happens even when it is refused.
int stream_close_checked(stream_record* s, int* write_failed) {
    if (write_failed) *write_failed = 0;
    if (s == current_input) current_input = user_input;
    if (s == current_output) current_output = user_output;
    errno = 0;
    int r = fn_from_handle<int(void*)>(s->close)(s->handle);
    if (r == -1 && !is_file_stream(s)) return -1;
    // fclose gives EOF when the final write failed, but the FILE is gone
    // all the same: the stream is closed and the failure reported.
    if (r != 0 && is_file_stream(s) && write_failed) *write_failed = 1;
    // If user_output was replaced by this stream, it returns to std_records[1]. A start-up record
    // has nothing to fall back to, so its variable becomes null.
    stream_record** stds[3] = {&user_input, &user_output, &user_error};
    for (int i = 0; i < 3; i++)
        if (*stds[i] == s) *stds[i] = std_records[i] != s ? std_records[i] : nullptr;
    // Needed a second time: when the stream was itself user_input or user_output, the first test
    // changed nothing, and only now does the variable name another record.
    if (current_input == s) current_input = user_input;
    if (current_output == s) current_output = user_output;
    s->self = 0;
    drop_stream_alias(s);
    space_ptr<stream_record>(s->prev)->next = s->next;
    space_ptr<stream_record>(s->next)->prev = s->prev;
    quarantine(s);
    return 0;
}

int QV_stream_close(stream_record* s) { return stream_close_checked(s, nullptr) == -1 ? -1 : 0; }

// Flushes both output streams at the end of the run and gives the exit status. Bit 0 of lost
// stands for user_output and bit 1 for user_error, so 3 names both. A loss turns status 0 into 1,
// while a status of 2 stays 2.
int finish_standard_output(int status) {
    int lost = 0;
    int err = 0;
    stream_record* streams[2] = {user_output, user_error};
    for (int i = 0; i < 2; i++) {
        stream_record* s = streams[i];
        if (!s) continue;
        errno = 0;
        bool failed = fn_from_handle<int(void*)>(s->flush)(s->handle) != 0;
        if (failed && !err) err = errno ? errno : EIO;
        if (!failed && (s->flags & STREAM_WRITE_FAILED) && !err) err = write_errno;
        if (!failed && file_error_set(s) && !err) err = EIO;
        if (failed || (s->flags & STREAM_WRITE_FAILED) || file_error_set(s)) lost |= 1 << i;
    }
    // The C library's own stdout may hold text written past the stream records; its failure counts
    // as a loss of user_output.
    fflush(stdout);
    if (ferror(stdout) && !(lost & 1)) lost |= 1, err = err ? err : EIO;
    // Losses recorded earlier but no longer visible on the streams supply their saved errno if
    // nothing failed just now.
    if (standard_output_lost & ~lost) err = err ? err : standard_lost_errno;
    lost |= standard_output_lost;
    if (!lost) return status;
    const char* which = lost == 1 ? "user_output" : lost == 2 ? "user_error" : "user_output and user_error";
    fprintf(stderr, "{ERROR: output to %s was lost: %s}\n", which, strerror(err ? err : EIO));
    fflush(stderr);
    return status == 0 ? 1 : status;
}

int flush_stream(stream_record* s) {
    for (;;) {
        if (fn_from_handle<int(void*)>(s->flush)(s->handle) == 0) return 1;
        // The failure is noted on the record before the handle's error is cleared, so it stays
        // pending for take_write_error. The flush is retried only while interrupt_pending() gives
        // nonzero.
        note_write_failure(s);
        fn_from_handle<void(void*)>(s->clear_error)(s->handle);
        if (!interrupt_pending()) return 0;
    }
}

// --- Aliases ---------------------------------------------------------------------

struct stream_alias {
    term alias;
    stream_record* stream;
};
// Slots 0 to alias_count - 1 are in use, in no lasting order.
static stream_alias aliases[STREAM_ALIAS_MAX];
static unsigned alias_count = 0;

static void drop_stream_alias(const stream_record* s) {
    for (unsigned i = 0; i < alias_count; i++)
        if (aliases[i].stream == s) {
            // The last entry fills the gap: removing slot 0 of three moves slot 2 there and leaves
            // two. Stopping at the first match is enough because set_stream_alias keeps at most
            // one alias per stream.
            aliases[i] = aliases[--alias_count];
            return;
        }
}

static void drop_all_aliases() { alias_count = 0; }

// The old alias is dropped first, which also frees a slot, so a stream that had an alias can be
// renamed even when the table was full. ATOM_NIL just removes it. False means no free slot, and
// the stream is left without an alias.
bool set_stream_alias(stream_record* s, term alias) {
    drop_stream_alias(s);
    if (alias == ATOM_NIL) return true;
    if (alias_count == STREAM_ALIAS_MAX) return false;
    aliases[alias_count++] = stream_alias{alias, s};
    return true;
}

stream_record* stream_of_alias(term alias) {
    for (unsigned i = 0; i < alias_count; i++)
        if (aliases[i].alias == alias) return aliases[i].stream;
    return nullptr;
}

// --- Stream terms ----------------------------------------------------------------

term stream_term(const stream_record* s) {
    // Room is made before the heap top is read, as making room may change it. The term takes two
    // words: the functor and the record's address.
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
    // The walk starts after the head and stops on reaching it, so the head's own address is not
    // accepted as a stream.
    if (!stream_list_head || a == 0) return nullptr;
    eaddr head = space_addr(stream_list_head);
    for (eaddr p = stream_list_head->next; p != head; p = space_ptr<stream_record>(p)->next)
        if (p == a) return space_ptr<stream_record>(p);
    return nullptr;
}

// Accepts an atom or a one-argument stream structure, then requires all the need bits and none of
// the forbid bits. On null the error state is set, with the dereferenced term as culprit.
stream_record* stream_from_term(term t, uint32_t need, uint32_t forbid) {
    t = deref(t);
    stream_record* s = nullptr;
    if (is_atom(t)) {
        // When standard or persistent streams are forbidden, the built-in names are passed over
        // and the atom can match only through the alias table.
        if (forbid & (STREAM_STANDARD | STREAM_PERSISTENT)) s = nullptr;
        else if (t == atom_const(A_USER_INPUT)) s = user_input;
        else if (t == atom_const(A_USER_OUTPUT)) s = user_output;
        else if (t == atom_const(A_USER_ERROR)) s = user_error;
        else if (t == atom_const(A_USER)) s = (need & STREAM_INPUT) ? user_input : user_output;
        if (!s) s = stream_of_alias(t);
    } else if (is_struct(t) && struct_functor(t) == functor_word(atom_const(A_STREAM), 1)) {
        term a = deref(struct_arg(t, 1));
        if (is_small(a)) {
            stream_record* r = live_record(address_of_word(a));
            // The address is stored in the form of a small integer, so a program could build one
            // itself; besides being on the list, the record must name itself, which a closed or
            // unfilled one does not.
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
