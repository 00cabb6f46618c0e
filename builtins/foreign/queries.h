// Queries from C (the QV_goal_ functions are declared in <tolvane/qvaux.h>).
#ifndef TOLVANE_BUILTINS_FOREIGN_QUERIES_H
#define TOLVANE_BUILTINS_FOREIGN_QUERIES_H

// Queries opened from C and not yet cut or closed.
unsigned open_query_count();

#endif
