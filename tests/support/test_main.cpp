// Test entry: the engine space and the worker exist before any test runs.
#include <gtest/gtest.h>

#include "engine/records.h"
#include "engine/space.h"

int main(int argc, char** argv) {
    if (!space_reserve()) return 2;
    init_worker();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
