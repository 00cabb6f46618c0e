// Nested runs of the emulator from native code.
#ifndef TOLVANE_ENGINE_NESTED_RUN_H
#define TOLVANE_ENGINE_NESTED_RUN_H

// Take a pending interrupt now, in a run of its own under a query frame:
// the event check of a call of true/0 runs $user_event/0 and with it the
// Ctrl-C handler. Gives 0, or -1 when an exception reached the frame (the
// ball is in ball_cell).
int run_pending_interrupt();

#endif
