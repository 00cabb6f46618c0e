// The bytes of quick-load records put natively for the compile driver
// inside the system (boot/tools/compile_native.pl): the same bytes as the
// quick-load writer's ql_records//1.
#ifndef TOLVANE_BUILTINS_QL_RECORDS_H
#define TOLVANE_BUILTINS_QL_RECORDS_H

#include "engine/records.h"

int bip_put_ql_records(worker* w);  // $put_ql_records/2

#endif
