// The stream built-ins: closing, flushing, the current and standard
// streams, positions, opening files and null streams, current_stream/3.
#ifndef TOLVANE_BUILTINS_STREAM_BUILTINS_H
#define TOLVANE_BUILTINS_STREAM_BUILTINS_H

#include "engine/records.h"

int bip_close(worker* w);                 // $close/1
int bip_set_stream_alias(worker* w);      // $set_stream_alias(Stream, Alias), [] for none
int bip_flush_output_0(worker* w);        // flush_output/0
int bip_flush_output_1(worker* w);        // flush_output/1
int bip_input(worker* w);                 // $input/2
int bip_output(worker* w);                // $output/2
int bip_stdinput(worker* w);              // $stdinput/2
int bip_stdoutput(worker* w);             // $stdoutput/2
int bip_stderror(worker* w);              // $stderror/2
int bip_stream_code(worker* w);           // $stream_code/2
int bip_stream_count(worker* w);          // $stream_count/4
int bip_stream_offset(worker* w);         // $stream_offset/2
int bip_set_stream_position(worker* w);   // $set_stream_position/5
int bip_seek(worker* w);                  // $seek/4
int bip_open(worker* w);                  // $open/4
int bip_open_null_stream(worker* w);      // open_null_stream/1
int bip_persistent_null_stream(worker* w);  // $persistent_null_stream/1
int bip_current_stream(worker* w);        // current_stream/3 (saves 4 registers)
int retry_current_stream(worker* w);

#endif
