// The console program's terminal operations.
#include "engine/terminal.h"

#include <cstdarg>
#include <cstdio>

void term_message(int, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}
