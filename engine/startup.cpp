// Start-up.
#include "engine/startup.h"
#include "engine/errors.h"

void engine_main(int, char**) { exit_engine(1); }
