// The simple term printer of the C interface's debugging print: no
// operators, no spaces, quoted atoms.
#ifndef TOLVANE_ENGINE_PRINT_TERM_H
#define TOLVANE_ENGINE_PRINT_TERM_H

#include "engine/terms.h"

void print_term_simple(term t);
void print_term_line(term t);

#endif
