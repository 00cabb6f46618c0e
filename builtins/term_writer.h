// The term writer's common case done natively.
#ifndef TOLVANE_BUILTINS_TERM_WRITER_H
#define TOLVANE_BUILTINS_TERM_WRITER_H

#include "engine/records.h"
#include "engine/terms.h"

// $write_plain(+Stream, +Term, +Options): writes Term exactly as the
// Prolog writer (boot/runtime/write.pl) does for Options
// wo(plain, Quoted, IgnoreOps, NumberVars, 0), operators and spacing
// alike. Fails, writing nothing, for other options, a stream with a
// write error waiting, an operator table not set up yet, and terms it
// leaves to the Prolog writer: nested deeper than it recurses, with a
// cyclic list, or numbering a variable with a bignum.
int bip_write_plain(worker* w);

// The same for a C caller: true when t was written, false when nothing
// was. numbervars is one of these:
enum { NUMBER_NONE, NUMBER_TRUE, NUMBER_NAMES };
struct stream_record;
bool write_plain_term(stream_record* s, term t, bool quoted, bool ignore_ops, int numbervars);

#endif
