// Streams over text in memory: an output stream that collects what is
// written to it, and an input stream that reads a given text. They carry
// with_output_to/2, format/3 to an atom or a code list, and reading a term
// from an atom.
#ifndef TOLVANE_BUILTINS_MEMORY_STREAMS_H
#define TOLVANE_BUILTINS_MEMORY_STREAMS_H

#include "engine/records.h"

struct stream_record;

// A new output stream in memory; null, the error given up, when there is
// no room for it.
stream_record* open_memory_output();
// Whether t is atom(_), codes(_) or chars(_).
bool is_text_sink(term t);
// Closes s, an output stream in memory, and unifies its text with the
// argument of the sink (atom(A), codes(Cs) or chars(Cs)) in register
// x[sink_register], which may move while room is made. *left is true, or
// the text's codes when no atom can hold it; those are not unified. 0 for
// any other sink or stream, and when the text does not unify.
int take_memory_output(worker* w, stream_record* s, unsigned sink_register, term* left);

int bip_memory_output_open(worker* w);   // $memory_output_open(-Stream)
int bip_memory_output_text(worker* w);   // $memory_output_text(+Stream, +Sink, -Left)
int bip_memory_input_open(worker* w);    // $memory_input_open(+Atoms, -Stream)

#endif
