// The two helpers of format/2 that print numbers.
#ifndef TOLVANE_BUILTINS_FORMAT_HELPERS_H
#define TOLVANE_BUILTINS_FORMAT_HELPERS_H

#include "engine/records.h"

struct stream_record;

int bip_format_print_float(worker* w);    // $format_print_float/3
int bip_format_print_integer(worker* w);  // $format_print_integer/3

// The same to stream s, number dereferenced: 0 for a request they refuse.
int format_print_float(stream_record* s, int letter, term number, int32_t precision);
int format_print_integer(stream_record* s, int letter, term number, int32_t arg);

#endif
