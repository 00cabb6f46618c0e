// The function variables through which the resource calls the engine,
// filled by the loader in table order.
#include "fd_api.h"

#include <tolvane/qvaux.c>

void fd_function_variables(void**** table0, void**** table1) {
    *table0 = qvfuncvars0;
    *table1 = qvfuncvars1;
}
