// Streams over text in memory: an output stream that collects what is
// written to it, and an input stream that reads a given text. They carry
// with_output_to/2, format/3 to an atom or a code list, and reading a term
// from an atom.
#ifndef TOLVANE_BUILTINS_MEMORY_STREAMS_H
#define TOLVANE_BUILTINS_MEMORY_STREAMS_H

#include "engine/records.h"

int bip_memory_output_open(worker* w);   // $memory_output_open(-Stream)
int bip_memory_output_text(worker* w);   // $memory_output_text(+Stream, +Sink, -Left)
int bip_memory_input_open(worker* w);    // $memory_input_open(+Atoms, -Stream)

#endif
