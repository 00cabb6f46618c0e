// The arrays of the resource's function variables, for the main function
// to hand to the loader.
#ifndef TOLVANE_FINCON_FD_API_H
#define TOLVANE_FINCON_FD_API_H

#include <tolvane/tolvane.h>

void fd_function_variables(void**** table0, void**** table1);

#endif
