// The clocks of the run-time statistics: process CPU time and monotonic
// wall time, the reference points of $runtime/1 and $walltime/1, and the
// start of dynamic memory seen at start-up.
#ifndef TOLVANE_ENGINE_RUN_CLOCKS_H
#define TOLVANE_ENGINE_RUN_CLOCKS_H

#include <cstdint>

#include "engine/records.h"

// Sets the reference points and dynamic_memory_start (once).
void init_memory_clocks();

// Run-time and wall-time reference points in milliseconds (set by
// init_memory_clocks); pauses that are not run time move both run-time
// points forward, the wall-time points move only at a report.
extern int64_t runtime_start, runtime_last;
extern int64_t walltime_start, walltime_last;

// Process CPU time in milliseconds: the clock of the run-time statistics.
int64_t engine_cpu_ms();
// Monotonic wall time in milliseconds: the clock of the wall-time statistics.
int64_t engine_wall_ms();
// The start of dynamic memory recorded by init_memory_clocks.
extern eaddr dynamic_memory_start;

#endif
