// The stream built-ins: closing, flushing, swapping the current and
// standard streams, positions, opening files and null streams, and the
// enumeration of current_stream/3.
#include "builtins/stream_builtins.h"
#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/choicepoints.h"
#include "engine/errors.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/modules.h"
#include "engine/streams.h"
#include "engine/unify.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// --- Integers of any width as terms --------------------------------------------

static term int64_term(int64_t v) {
    if (small_fits(v)) return make_small(int32_t(v));
    reserve_heap_words(4, 0);
    if (v >= INT32_MIN && v <= INT32_MAX) return push_boxed_integer(int32_t(v));
    worker* w = engine_worker;
    eaddr at = w->h;
    // The header stands at both ends with the low digit before the high one, 16 bytes in all: for
    // 2^32 + 5 the digits are 5 and 1.
    const term header = INTEGER_BOX2_HEADER;
    cell_at(at) = header;
    cell_at(at + 4) = uint32_t(uint64_t(v));
    cell_at(at + 8) = uint32_t(uint64_t(v) >> 32);
    cell_at(at + 12) = header;
    w->h = at + 16;
    return box_term(at);
}

// The term must be dereferenced already; a reference to an integer is not followed here.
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
    // One word of the count is the header, so 8 bytes mean one digit and 12 mean two.
    unsigned digits = box_bytes(cell_at(box)) / 4 - 1;
    // A single digit carries its own sign, so 0xFFFFFFFF reads as -1; two digits are joined low
    // word first, the reverse of int64_term. A longer integer is refused with *out untouched.
    if (digits == 1) *out = int32_t(cell_at(box + 4));
    else if (digits == 2) *out = int64_t(uint64_t(cell_at(box + 4)) | uint64_t(cell_at(box + 8)) << 32);
    else return false;
    return true;
}

// --- Built-ins -------------------------------------------------------------------

int bip_close(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    // A write that failed earlier is reported by the close as well.
    bool earlier = (s->flags & STREAM_OUTPUT) && take_write_error(s);
    int write_failed;
    // The close is attempted even after an earlier write error, which had to be taken while the
    // record was still in use.
    stream_close_checked(s, &write_failed);
    // Only a failure new at the close is recorded here, so it cannot replace the error of an
    // earlier write.
    if (write_failed && !earlier) set_error_state(5, os_error_text(0), make_small(0));
    return !(earlier || write_failed);
}

// A failed flush, and a write that failed since the last report, are
// raised.
int bip_flush_output_0(worker*) {
    flush_stream(current_output);
    // Asked after the flush, since buffered output may fail only when it is really written.
    if (take_write_error(current_output)) return raise_error("flush_output", 0, 0);
    return 1;
}

int bip_flush_output_1(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    // The last argument is 1 where the stream argument is to blame and 0 where the write failed.
    if (!s) return raise_error("flush_output", 1, 1);
    flush_stream(s);
    if (take_write_error(s)) return raise_error("flush_output", 1, 0);
    return 1;
}

// Unifies x[0] with the present stream, then makes x[1] the new one. The old stream is unified
// first, so a call with the same variable in both places finds it bound to the present stream and
// changes nothing. The global is set last: a term that is no stream of the needed direction leaves
// it alone.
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

// Works both ways: an open stream gives its code, the record's address as an integer word;
// otherwise the code is looked up among the open streams. A bound first argument that is no open
// stream also goes on to the lookup, where the final unification decides.
int bip_stream_code(worker* w) {
    term st = deref(w->x[0]);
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
    // The list is a ring closed by its head, which is no stream itself, so reaching the head again
    // ends the search.
    for (eaddr p = stream_list_head->prev; p != space_addr(stream_list_head);
         p = space_ptr<stream_record>(p)->prev) {
        stream_record* s = space_ptr<stream_record>(p);
        // A record's self field equals its address only while it is open, so a closed record still
        // in the list does not match.
        if (s->self == a && a == p) return unify_terms(w->x[0], stream_term(s));
    }
    return 0;
}

int bip_set_stream_alias(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    term alias = deref(w->x[1]);
    return is_atom(alias) && set_stream_alias(s, alias);
}

int bip_stream_count(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    stream_record* k = stream_counts(s);
    // Counts past the small integers (a file of more than 32 MB) are
    // boxed: room for the three boxes first, the arguments kept.
    reserve_heap_words(12, 4);
    // The terms are held in C++ locals, which a heap move would not update; with 12 words
    // reserved, none of the three boxes has to make room while an earlier one is held.
    term chars = int64_term(k->char_count), lines = int64_term(k->line_count);
    // line_start is the character count at which the line began: 120 characters with line_start
    // 100 give column 20.
    term column = int64_term(k->char_count - k->line_start);
    return unify_terms(w->x[1], chars) && unify_terms(w->x[2], lines) && unify_terms(w->x[3], column);
}

int bip_stream_offset(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    int64_t off = 0;
    // A stream without a FILE behind it reports offset 0.
    if (is_file_stream(s)) {
        off = ftello(static_cast<FILE*>(s->handle));
        if (off >= 0 && s->peek >= -1) off--;
    }
    return unify_terms(w->x[1], int64_term(off));
}

// Callers must test this before they treat the handle as a FILE, which it is only for file
// streams.
static bool seekable(const stream_record* s) {
    return !(s->flags & STREAM_INTERACTIVE) && is_file_stream(s);
}

int bip_set_stream_position(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    int64_t chars, lines, linepos, offset;
    // All four integers are read before the file is moved, so a bad argument leaves the stream as
    // it was.
    if (!term_int64(w->x[1], &chars) || !term_int64(w->x[2], &lines) || !term_int64(w->x[3], &linepos) ||
        !term_int64(w->x[4], &offset))
        return 0;
    if (!seekable(s) || fseeko(static_cast<FILE*>(s->handle), off_t(offset), SEEK_SET) != 0) return 0;
    // -2 marks that no character is held from a peek; one read at the old place must not be
    // delivered at the new one.
    s->peek = -2;
    s->char_count = int32_t(chars);
    s->line_count = int32_t(lines);
    // The inverse of the column in bip_stream_count: 120 characters at column 20 put the line's
    // start back at 100.
    s->line_start = int32_t(chars - linepos);
    return 1;
}

int bip_seek(worker* w) {
    stream_record* s = stream_from_term(w->x[0], STREAM_OPEN, 0);
    if (!s) return 0;
    int64_t offset;
    term method = deref(w->x[2]);
    if (!term_int64(w->x[1], &offset) || !is_small(method)) return 0;
    if (!seekable(s)) return 0;
    FILE* f = static_cast<FILE*>(s->handle);
    // The method goes to fseeko unchanged as its whence value, and one that the system does not
    // know makes the call fail.
    if (fseeko(f, off_t(offset), small_value(method)) == -1) return 0;
    s->peek = -2;
    // Read back after the move, so a relative seek also reports its place from the start of the
    // file.
    return unify_terms(w->x[3], int64_term(ftello(f)));
}

// The cause is expected in errno, so callers set it, or restore it after any cleanup that could
// change it.
static int open_failed() {
    set_error_state(5, os_error_text(0), make_small(0));
    return 0;
}

int bip_open(worker* w) {
    term file = deref(w->x[0]), mode = deref(w->x[1]), options = deref(w->x[2]);
    if (!is_atom(mode)) return open_failed();
    // Only the first letter of the mode counts; the array leaves room for a 'b' and the ending
    // zero.
    char cmode[3] = {atom_text(mode)[0], 0, 0};
    if (cmode[0] != 'r' && cmode[0] != 'w' && cmode[0] != 'a') {
        errno = EINVAL;
        return open_failed();
    }
    if (is_small(options) && (small_value(options) & 1)) cmode[1] = 'b';
    // The record first: a space with no room for it leaves the file as it
    // was, not opened (and not emptied by a "w").
    stream_record* record = reserve_stream_record();
    // From here until make_file_stream takes the record over, each failing path has to release it.
    if (!record) return 0;
    FILE* f = nullptr;
    char name[24];
    const char* stream_name = name;
    if (is_atom(file)) {
        const char* text = atom_text(file);
        size_t n = strlen(text);
        // A name without a backslash is opened as it is.
        if (!strchr(text, '\\')) {
            f = fopen(text, cmode);
        } else {
            char* path = static_cast<char*>(block_try_alloc(n + 1));
            if (!path) {
                release_stream_record(record);
                give_up_with_error(ERR_NO_MEMORY);
                return 0;
            }
            // Runs to n inclusive to copy the ending zero; a\b is opened as a/b, while the stream
            // keeps the name as it was written.
            for (size_t i = 0; i <= n; i++) path[i] = text[i] == '\\' ? '/' : text[i];
            f = fopen(path, cmode);
            // Freeing the block may change errno, which open_failed still needs if fopen failed.
            int saved = errno;
            block_free(path, n + 1);
            errno = saved;
        }
        stream_name = text;
    } else if (is_small(file)) {
        snprintf(name, sizeof name, "%d", small_value(file));
        f = fdopen(small_value(file), cmode);
    } else {
        // f stays null, so the test below releases the record and reports this error.
        errno = EINVAL;
    }
    if (!f) {
        release_stream_record(record);
        return open_failed();
    }
    struct stat st;
    // The C library can open a directory for reading without complaint, so it has to be turned
    // away here.
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        int saved = errno;
        // This closes the descriptor as well, even one that the caller passed by number.
        fclose(f);
        release_stream_record(record);
        errno = S_ISDIR(st.st_mode) ? EINVAL : saved;
        if (errno == 0) errno = EINVAL;
        return open_failed();
    }
    uint32_t flags = cmode[0] == 'a' ? (STREAM_OUTPUT | STREAM_APPEND) : cmode[0] == 'w' ? STREAM_OUTPUT : STREAM_INPUT;
    stream_record* s = make_file_stream(stream_name, flags, f, record);
    return unify_terms(w->x[3], stream_term(s));
}

static int null_stream_close(void*) { return 1; }

int bip_open_null_stream(worker* w) {
    stream_record* s = reserve_stream_record();
    if (!s) return 0;
    create_stream_in(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, null_stream_close);
    s->flags |= STREAM_OUTPUT;
    s->mode = stream_text("write");
    return unify_terms(w->x[0], stream_term(s));
}

int bip_persistent_null_stream(worker* w) {
    // One record serves every call: the first creates it, later ones only set its counts back to
    // zero, so all holders share the same counts. If no record can be had, the pointer stays null
    // and the next call tries again.
    if (!persistent_null) {
        stream_record* s = reserve_stream_record();
        if (!s) return 0;
        persistent_null = create_stream_in(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else {
        persistent_null->char_count = persistent_null->line_count = persistent_null->line_start = 0;
    }
    // The persistent flag also keeps this stream out of current_stream/3, through enumerable.
    persistent_null->flags |= STREAM_OUTPUT | STREAM_PERSISTENT;
    persistent_null->mode = stream_text("write");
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
        if (s->self == from && enumerable(s)) return s;
        from = s->next;
    }
    return nullptr;
}

static int unify_stream_info(worker* w, term name_arg, term mode_arg, const stream_record* s) {
    return unify_terms(name_arg, intern_atom(stream_file_name(s))) && unify_terms(mode_arg, intern_atom(stream_mode(s)));
}

int bip_current_stream(worker* w) {
    term st = deref(w->x[2]);
    if (!is_ref(st)) {
        // The last argument names the flags to refuse, the same two that enumerable excludes, so a
        // bound stream and the enumeration agree on what is visible.
        stream_record* s = stream_from_term(st, STREAM_OPEN, STREAM_STANDARD | STREAM_PERSISTENT);
        if (s) return unify_stream_info(w, w->x[0], w->x[1], s);
    }
    stream_record* s = first_enumerable(stream_list_head->next);
    if (!s) return 0;
    // Looking ahead for a second stream means that a choicepoint is pushed only when another
    // answer may follow.
    stream_record* next = first_enumerable(s->next);
    if (next) {
        // The next record's address travels as a fourth register beside the three arguments. The
        // choicepoint is pushed before the unifications below, so that backtracking into it undoes
        // their bindings.
        w->x[3] = address_word(space_addr(next));
        push_enum_choicepoint(w, retry_current_stream, 4);
    }
    return unify_terms(w->x[2], stream_term(s)) && unify_stream_info(w, w->x[0], w->x[1], s);
}

int retry_current_stream(worker* w) {
    term* r = choice_regs(choice_ptr(w->b));
    // Copied out now, because r points into the choicepoint, which may be popped before they are
    // used.
    term name = r[0], mode = r[1], st = r[2];
    // The parked stream may have been closed since the last answer, so the search starts again
    // from its record and passes over it if need be.
    stream_record* s = first_enumerable(address_of_word(r[3]));
    if (!s) {
        pop_enum_choicepoint(w);
        return 0;
    }
    stream_record* next = first_enumerable(s->next);
    // The choicepoint is reused with only its saved address moved on; before the last answer it is
    // popped, so nothing is left to retry.
    if (next) r[3] = address_word(space_addr(next));
    else pop_enum_choicepoint(w);
    return unify_terms(st, stream_term(s)) && unify_stream_info(w, name, mode, s);
}
