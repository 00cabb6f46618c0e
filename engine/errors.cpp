// Fatal errors, the recorded error state and process exit.
#include "engine/errors.h"
#include "engine/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

error_state_record error_state;
bool aborts_enabled = false;
sigjmp_buf* recovery_point = nullptr;
volatile int32_t interrupt_counter = 0;
void (*history_save_hook)() = nullptr;

void set_error_state(int32_t code, const char* text, term culprit) {
    error_state.code = code;
    snprintf(error_state.text, sizeof error_state.text, "%s", text ? text : "");
    error_state.culprit = culprit;
}

void exit_engine(int status) {
    fflush(stdout);
    fflush(stderr);
    if (history_save_hook) history_save_hook();
    exit(status);
}

void fatal_error(const char* message) {
    // The restart through the recovery point comes with the emulator; until
    // it is set, or while aborts are disabled, the process ends.
    if (recovery_point && aborts_enabled) {
        aborts_enabled = false;
        fprintf(stderr, "{ERROR: %s}\n", message);
        set_error_state(-1, message, 0xa0000000u);
        siglongjmp(*recovery_point, RECOVERY_FATAL);
    }
    term_message(1, "{ERROR: %s}\n", message);
    exit_engine(-1);
}

int bip_enable_abort(worker*) {
    aborts_enabled = true;
    return 1;
}
