#!/bin/sh
# The property test of library(bdd) (tests/library/bdd_properties.pl) at
# length: COUNT formulas (5000 by default) from each of the seeds given
# (one from the clock by default), plain and in torture mode.
#   bench/bdd/run_properties.sh [COUNT [SEED...]] (BUILD-DIR in $BUILD,
#   build/release by default)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$(dirname "$here")")
build=${BUILD:-$root/build/release}
count=${1:-5000}
[ $# -gt 0 ] && shift
seeds=${*:-$(date +%s)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
status=0
for seed in $seeds; do
    printf ":- ensure_loaded('%s').\nmain :- run(%s, %s).\n" "$root/tests/library/bdd_properties.pl" "$seed" "$count" >"$work/driver.pl"
    for mode in plain torture; do
        torture=0
        [ $mode = torture ] && torture=64
        GCTORTURE=$torture "$build/tolvanec" -b "$build/qv.ql" -l "$work/driver.pl" </dev/null >"$work/out" 2>&1 || status=1
        if grep -q failed "$work/out"; then status=1; fi
        echo "seed $seed, $count formulas, $mode:"; grep -v '^booting' "$work/out" | sed 's/^/  /'
    done
done
exit $status
