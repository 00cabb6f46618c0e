// Test entry: the engine space and the worker exist before any test runs,
// with the console's terminal and the built-ins' natives as the program
// would hand them over.
#include <gtest/gtest.h>

#include "builtins/builtin_table.h"
#include "engine/heap_verifier.h"
#include "engine/records.h"
#include "engine/space.h"
#include "engine/startup.h"
#include "engine/terminal.h"
#include "frontend/console/console.h"

int main(int argc, char** argv) {
    terminal = &console_terminal;
    linked_natives = &builtin_natives;
    if (!space_reserve()) return 2;
    init_worker();
    // Unit tests grow areas over states built by hand (no atoms, partial
    // frames); the verifier's own tests switch it on.
    verify_after_growth = false;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
