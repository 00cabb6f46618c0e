// The engine's data, built once, and the engine reset that runs at
// start-up, after every fatal error and on $reboot/1.
#ifndef TOLVANE_ENGINE_ENGINE_DATA_H
#define TOLVANE_ENGINE_ENGINE_DATA_H

#include <tolvane/tolvane.h>


void init_engine_data();
int reset_engine();

typedef QV_ResetHookFun reset_hook_fn;
reset_hook_fn QV_hook_after_reset(reset_hook_fn hook);

#endif
