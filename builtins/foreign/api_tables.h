// The two tables of interface functions, in slot order, that the loader
// stores into a resource's function variables.
#ifndef TOLVANE_BUILTINS_FOREIGN_API_TABLES_H
#define TOLVANE_BUILTINS_FOREIGN_API_TABLES_H

#include <tolvane/tolvane.h>

extern void* const api_table0[QV_API_TABLE0_SIZE];
extern void* const api_table1[QV_API_TABLE1_SIZE];

// define_foreign_predicate (table 1 slot 16): flag 1 makes Name/Arity of
// the module a foreign predicate calling fn, flag 0 leaves it undefined;
// both reach the importers. Gives 0 for a refused name, arity or module.
int define_foreign_predicate(const char* name, int arity, module_record* module, int flag, QV_GlueFun* fn);

#endif
