// A whole collection: its phases in order, the trace the collection trace
// setting asks for, the counters, and $gc_usage/1.
#include "engine/gc.h"
#include "engine/bdd.h"
#include "engine/gc_region.h"

#include "engine/atoms.h"
#include "engine/char_io.h"
#include "engine/flags.h"
#include "engine/heap_verifier.h"
#include "engine/hooks.h"
#include "engine/run_clocks.h"
#include "engine/stacks.h"
#include "engine/streams.h"

#include <cstdio>

void (*bdd_tables_rescan_hook)(eaddr bound_top, eaddr new_top, uint32_t nodes) = bdd_tables_rescan;

bool gc_enabled = true;
int32_t gc_margin_kb = 500;
bool gc_explicit_request = false;

namespace {

inline double seconds(int64_t ms) { return double(ms) * 0.001; }

void trace_start(const worker* w) {
    if (flag_gc_trace == atom_const(A_TERSE)) {
        message_printf("{GC}");
        flush_stream(user_error);
        fflush(stderr);
        return;
    }
    if (flag_gc_trace != atom_const(A_VERBOSE)) return;
    const choicepoint* bound = choice_ptr(w->gc_choicepoint);
    message_printf("\n{GC}  GC start: Heap (%x[%x] - %x) size= %ld bytes\n", unsigned(w->heap_start),
                   unsigned(bound->h), unsigned(w->h), long(w->h - w->heap_start));
    message_printf("{GC}        Stack (%x[%x] - %x)\n", unsigned(w->local_start), unsigned(bound->local_top),
                   unsigned(w->local_top));
    message_printf("{GC}     Choice (%x[%x] - %x)\n", unsigned(w->choice_end), unsigned(w->gc_choicepoint),
                   unsigned(w->b));
    message_printf("{GC}           Trail (%x[%x] - %x)\n", unsigned(w->trail_start), unsigned(bound->tr & ~3u),
                   unsigned(w->tr));
}

inline bool verbose() { return flag_gc_trace == atom_const(A_VERBOSE); }

}  // namespace

uint32_t gc_collect() {
    worker* w = engine_worker;
    trace_start(w);
    int64_t started = engine_cpu_ms();
    gc_stats.marked = 0;
    gc_stats.garbage_left = 0;
    gc_stats.bdd_nodes = 0;
    if (w->gc_choicepoint == w->choice_end - BOTTOM_CHOICE_BYTES) gc_stats.garbage_left_sum = 0;
    eaddr used_before = w->h - w->heap_start;

    gc_tidy_trail();
    gc_sweep_environments();
    gc_shunt();
    gc_mark_trail();
    gc_mark_roots();
    gc_compact_trail(true);

    gc_stats.garbage_left_sum += gc_stats.garbage_left;
    int64_t marked_at = engine_cpu_ms();
    if (verbose()) {
        message_printf("{GC}  mark: %ld cells marked in %.3f sec\n", long(gc_stats.marked),
                       seconds(marked_at - started));
        message_printf("{GC}        no more than %ld garbage cells left\n", long(gc_stats.garbage_left));
    }

    gc_find_moving();
    gc_thread_roots();
    gc_slide();

    w->hb = choice_ptr(w->b)->h;
    w->hb_local = choice_ptr(w->b)->local_top;
    if (bdd_tables_rescan_hook) bdd_tables_rescan_hook(gc_area.heap, w->h, gc_stats.bdd_nodes);

    int64_t done = engine_cpu_ms();
    int64_t ms = done - started;
    gc_stats.total_ms += uint64_t(ms);
    runtime_start += ms;
    runtime_last += ms;
    gc_stats.collections++;
    uint64_t reclaimed = (used_before - (w->h - w->heap_start)) / 4;
    gc_stats.cells_reclaimed += reclaimed;
    if (verbose()) {
        message_printf("{GC}  Compress: %ld cells reclaimed in %.3f sec\n", long(reclaimed), seconds(done - marked_at));
        message_printf("{GC}           Heap size= %ld bytes\n", long(w->h - w->heap_start));
        message_printf("{GC}           Free heap= %ld bytes\n", long(w->heap_end - w->h));
        message_printf("{GC}  %ld cells reclaimed in %ld gc's\n", long(gc_stats.cells_reclaimed),
                       long(gc_stats.collections));
        message_printf("{GC}  GC time= %.3f  Total GC time= %.3f\n\n", seconds(ms), seconds(int64_t(gc_stats.total_ms)));
    }
    verify_heap_if_enabled("after a collection");
    return gc_stats.garbage_left_sum;
}

int bip_gc_usage(worker* w) {
    int64_t v[3] = {gc_stats.collections, int64_t(4 * gc_stats.cells_reclaimed), int64_t(gc_stats.total_ms)};
    return unify_integer_list(w, v, 3);
}
