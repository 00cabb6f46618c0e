#!/usr/bin/env bash
# A long run of the external database's model-based random test: STEPS
# random operations (200000 by default) from SEED, the whole file checked
# every CHECK_EVERY steps (100 by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="$top/build/release"
cmake --preset release -S "$top" >/dev/null
cmake --build "$build" --target hx_tests >/dev/null
HX_MODEL_STEPS="${STEPS:-200000}" HX_MODEL_SEED="${SEED:-$RANDOM}" HX_MODEL_CHECK_EVERY="${CHECK_EVERY:-100}" \
  "$build/tests/resources/hx/hx_tests" --gtest_filter='Model.RandomOperationsAgainstAMultimap'
