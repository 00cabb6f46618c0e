#!/usr/bin/env bash
# The long kill loop of the external database: a child storing with sync on
# is killed with SIGKILL at random moments (KILLS times, 1000 by default);
# after each kill the database must open, pass the checker and hold every
# acknowledged store. Prints the number of kills survived.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="$top/build/release"
cmake --preset release -S "$top" >/dev/null
cmake --build "$build" --target hx_tests >/dev/null
HX_CRASH_KILLS="${KILLS:-1000}" "$build/tests/resources/hx/hx_tests" --gtest_filter='Crash.*' | grep -E 'survived|OK|FAILED|Failure|lost'
