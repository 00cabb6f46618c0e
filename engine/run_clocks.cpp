// The clocks of the run-time statistics.
#include "engine/run_clocks.h"

#include <ctime>

#include "engine/space_alloc.h"

// Reads CPU and wall time in whole milliseconds and, on the first init_memory_clocks call, records
// the starting points.
int64_t runtime_start = 0, runtime_last = 0;
int64_t walltime_start = 0, walltime_last = 0;
eaddr dynamic_memory_start = 0;

int64_t engine_cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // 2 s and 345678901 ns give 2345; the fraction is cut off.
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t engine_wall_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void init_memory_clocks() {
    static bool done = false;
    if (done) return;
    done = true;
    // Allocated only for its address and freed at once; on failure dynamic_memory_start stays 0.
    void* probe = space_alloc(1);
    if (probe) {
        dynamic_memory_start = space_addr(probe);
        space_free(probe, 1);
    }
    runtime_start = runtime_last = engine_cpu_ms();
    walltime_start = walltime_last = engine_wall_ms();
}
