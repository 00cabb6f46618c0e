// The clocks: run time (process CPU time less the pauses that are not run
// time), wall time (monotonic) and the calendar time.
#ifndef TOLVANE_BUILTINS_TIME_BUILTINS_H
#define TOLVANE_BUILTINS_TIME_BUILTINS_H

#include "engine/records.h"

// $runtime([Total, SinceLast]) and $walltime([Total, SinceLast]) in
// milliseconds; each call starts a new SinceLast period.
int bip_runtime(worker* w);
int bip_walltime(worker* w);
// $time(T): seconds since 1970.
int bip_time(worker* w);
// $cpu_times([RunTime, ProcessTime]): total run time and the process's CPU
// time in milliseconds, starting no new period (a system row).
int bip_cpu_times(worker* w);

#endif
