// The clocks of the statistics.
#include "builtins/time_builtins.h"

#include <ctime>

#include "builtins/integer_result.h"
#include "engine/atoms.h"
#include "engine/run_clocks.h"
#include "engine/stacks.h"
#include "engine/unify.h"

namespace {

// [Total, SinceLast] for a clock and its two reference points. The points
// only move forward, and a period never reads below 0.
int report_clock(worker* w, int64_t now, int64_t start, int64_t* last) {
    int64_t total = now > start ? now - start : 0;
    int64_t since = now > *last ? now - *last : 0;
    if (now > *last) *last = now;
    return unify_integer_pair(w, total, since);
}

}  // namespace

int bip_runtime(worker* w) { return report_clock(w, engine_cpu_ms(), runtime_start, &runtime_last); }

int bip_walltime(worker* w) { return report_clock(w, engine_wall_ms(), walltime_start, &walltime_last); }

int bip_time(worker* w) {
    reserve_heap_words(4, 1);
    return unify_terms(w->x[0], integer_result(int64_t(::time(nullptr)), 1));
}

int bip_cpu_times(worker* w) {
    int64_t now = engine_cpu_ms();
    return unify_integer_pair(w, now > runtime_start ? now - runtime_start : 0, now);
}
