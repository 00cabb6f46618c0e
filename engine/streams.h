// Stream records: the handle, its six operations and the character and line
// counts; the list of all streams, the standard streams and the current
// input and output. File streams over the C library's FILEs live here too.
#ifndef TOLVANE_ENGINE_STREAMS_H
#define TOLVANE_ENGINE_STREAMS_H

#include <cstdint>
#include <cstdio>

#include "engine/records.h"
#include "engine/space.h"
#include "engine/terms.h"

typedef int (*stream_get_fn)(void* handle);
typedef int (*stream_put_fn)(int c, void* handle);
typedef int (*stream_flush_fn)(void* handle);
typedef int (*stream_at_eof_fn)(void* handle);
typedef void (*stream_clear_error_fn)(void* handle);
typedef int (*stream_close_fn)(void* handle);

// One 80-byte block from block_alloc. Links and texts are engine addresses,
// the six operations function handles; the handle is whatever the
// operations take, usually a native FILE, so it keeps its full width.
struct stream_record {
    eaddr prev;
    eaddr next;
    eaddr file_name;  // text of the file-name atom; the empty text otherwise
    eaddr mode;       // "read", "write", "append" or "user"
    uint32_t flags;
    int32_t fd;
    int32_t peek;     // -2 none, -1 end of file, 0..255 a byte
    eaddr self;       // the record's own address while open, 0 once closed
    int32_t prev_line_start;
    int32_t line_start;
    int32_t line_count;
    int32_t char_count;
    eaddr get;
    eaddr put;
    eaddr flush;
    eaddr at_eof;
    eaddr clear_error;
    eaddr close;
    void* handle;
};
static_assert(sizeof(stream_record) == 80, "a stream record is one 80-byte block");

constexpr uint32_t STREAM_OPEN = 0x01;
constexpr uint32_t STREAM_INPUT = 0x02;
constexpr uint32_t STREAM_OUTPUT = 0x04;
constexpr uint32_t STREAM_INTERACTIVE = 0x08;
constexpr uint32_t STREAM_STANDARD = 0x10;
constexpr uint32_t STREAM_APPEND = 0x20;
constexpr uint32_t STREAM_PERSISTENT = 0x40;
// A write or flush on the stream failed and no output call has reported it
// yet (file streams also keep their FILE's error indicator).
constexpr uint32_t STREAM_WRITE_FAILED = 0x80;

extern stream_record* stream_list_head;
extern stream_record* user_input;
extern stream_record* user_output;
extern stream_record* user_error;
extern stream_record* current_input;
extern stream_record* current_output;
extern stream_record* persistent_null;

inline const char* stream_file_name(const stream_record* s) { return space_ptr<char>(s->file_name); }
inline const char* stream_mode(const stream_record* s) { return space_ptr<char>(s->mode); }

// Operations shared by several stream kinds. A refusing operation does
// nothing and gives -1; put has its own form because it takes the byte.
int stream_op_refuse(void* handle);
int stream_op_refuse_put(int c, void* handle);
void stream_op_ignore(void* handle);

// The operations of file streams over a C FILE.
int file_getc(void* handle);
int file_putc(int c, void* handle);
int file_flush(void* handle);
int file_at_eof(void* handle);
void file_clear_error(void* handle);
int file_close(void* handle);

// Makes the list head and the three standard streams through the front
// end; run once while the engine data are built.
void init_streams();
// user_input and user_output become current again.
void reset_current_streams();

// A record with the given operations (null ones refuse, a null clear_error
// is ignored), linked at the end of the list; stored through out. Gives 1.
int QV_create_stream(void* handle, stream_get_fn get, stream_put_fn put, stream_flush_fn flush,
                     stream_at_eof_fn at_eof, stream_clear_error_fn clear_error,
                     stream_close_fn close, stream_record** out);
// The record of a stream that a program opens, taken before anything of
// the stream is made: null, with the heap's resource error noted
// (engine/memory_error.h), when the space has no room for it, so that
// the open gives up with nothing done. create_stream_in or
// make_file_stream makes it the stream; one left unused goes back through
// release_stream_record.
stream_record* reserve_stream_record();
void release_stream_record(stream_record* s);
// QV_create_stream on a reserved record; gives the stream.
stream_record* create_stream_in(stream_record* s, void* handle, stream_get_fn get, stream_put_fn put,
                                stream_flush_fn flush, stream_at_eof_fn at_eof, stream_clear_error_fn clear_error,
                                stream_close_fn close);
void QV_mark_interactive(stream_record* s);
int QV_stream_interactive(const stream_record* s);
// A file stream over an open FILE: output operations when flags has
// STREAM_OUTPUT, else input ones; on the reserved record when one is given.
stream_record* make_file_stream(const char* name, uint32_t flags, FILE* file, stream_record* record = nullptr);
// Whether a record is a file stream (its close operation is file_close).
bool is_file_stream(const stream_record* s);
// The engine address of a text for a record's file_name or mode field: the
// text of the atom, which keeps it alive.
eaddr stream_text(const char* text);

// The counts that a stream's characters advance: an interactive stream
// shares those of the list head.
stream_record* stream_counts(stream_record* s);

// Write through the stream's put operation, keeping the counts.
int stream_put_char(stream_record* s, int c);
void stream_put_text(stream_record* s, const char* text);
int stream_flush(stream_record* s);

// Close a stream: the current streams fall back to the standard ones, a
// closed standard stream to the record start-up made. Gives -1 when the
// close operation refused (the stream stays open), else 0; *write_failed
// (when given) tells whether the close reported a failed final write.
int stream_close_checked(stream_record* s, int* write_failed);
int QV_stream_close(stream_record* s);
// Write errors. A file stream's putc or fputs that gives EOF, and a failed
// flush of any stream, is recorded on the stream; the next output built-in
// on it takes the record: error 5 with the system's text of the failure is
// recorded, the record cleared, and the built-in raises it.
void note_write_failure(stream_record* s);
bool take_write_error(stream_record* s);
// Whether take_write_error would find an error, leaving it in place.
bool write_error_pending(stream_record* s);
// At exit: flush user_output and user_error. When output to either was
// lost (a failed flush, or a write error nothing reported), say so on
// standard error while that still works; gives the exit status to use,
// status itself or 1 in place of 0.
int finish_standard_output(int status);

// Flush; a failed flush is cleared and retried while an interrupt is
// pending. Gives 1, or 0 when the flush failed in the end.
int flush_stream(stream_record* s);
// Closed records wait here before their blocks are reused, so that a stale
// '$stream'(A) keeps being refused instead of naming a new stream.
constexpr unsigned STREAM_QUARANTINE_MAX = 65536;
unsigned stream_quarantine_length();

// --- Conversion of stream terms --------------------------------------------
// The stream a term names: the atoms user_input, user_output, user_error
// and user (unless forbid has STREAM_STANDARD or STREAM_PERSISTENT), an
// alias, or '$stream'(A) naming a live, open record. Anything else records 2306 and
// gives null; a stream lacking a bit of need or carrying one of forbid
// records 262 (need has STREAM_INPUT) or 518 and gives null.
stream_record* stream_from_term(term t, uint32_t need, uint32_t forbid);
// Aliases: an atom that names an open stream in every native that takes
// a stream (open/4's alias option). set_stream_alias gives the stream
// that alias, or none for [], and fails when the table is full; closing
// the stream drops its alias.
constexpr unsigned STREAM_ALIAS_MAX = 256;
bool set_stream_alias(stream_record* s, term alias);
stream_record* stream_of_alias(term alias);
// '$stream'(A) for a record, built on the global stack.
term stream_term(const stream_record* s);

// Error codes of the stream layer.
constexpr int32_t ERR_NOT_A_STREAM = 2306;
constexpr int32_t ERR_NOT_INPUT = 262;
constexpr int32_t ERR_NOT_OUTPUT = 518;
constexpr int32_t ERR_PAST_END = 260;

#endif
