// Memory and time statistics: program space, total dynamic memory, and the
// one term of every figure that statistics/0,2 report from.
#ifndef TOLVANE_BUILTINS_STATISTICS_BUILTINS_H
#define TOLVANE_BUILTINS_STATISTICS_BUILTINS_H

#include "engine/records.h"

// $program_usage([Bytes, 0]) and $total_usage([Bytes, 0]).
int bip_program_usage(worker* w);
int bip_total_usage(worker* w);
// $space_usage([InUse, Free]): bytes of the engine space held and left (a
// system row).
int bip_space_usage(worker* w);
// $termheap_usage/1, $envstack_usage/1, $choice_usage/1, $trail_usage/1:
// [Used, Free] in bytes; $stack_shift_usage/1: [HeapShifts, OtherShifts,
// Milliseconds].
int bip_termheap_usage(worker* w);
int bip_envstack_usage(worker* w);
int bip_choice_usage(worker* w);
int bip_trail_usage(worker* w);
int bip_stack_shift_usage(worker* w);
// $statistics(V): V = '.'(E1, ..., E19), sizes in bytes and times in
// milliseconds: total memory, program space, then in use and free for the
// global stack, the local stack, the trail and the choicepoints, the shift
// time and the three shift counts, the collection time, count and bytes
// reclaimed, total run time and total wall time (which start new periods
// of $runtime/1 and $walltime/1).
int bip_statistics(worker* w);

constexpr unsigned STATISTICS_ELEMENTS = 19;

// $inference_count(N): the calls of predicates made so far (a system row).
int bip_inference_count(worker* w);

#endif
