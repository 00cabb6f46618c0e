#!/bin/sh
# The C interface against SWI-Prolog's foreign interface: N (2,000,000 by
# default) calls of a foreign predicate with two integer inputs and an
# integer result, and N solutions of a nested query opened from C with a
# Prolog call per solution. A time is the best of three runs of CPU time
# of the whole process, less the best of three runs with N = 0.
#   bench/run_foreign.sh [N] [BUILD-DIR]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
n=${1:-2000000}
build=${2:-$root/build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvanec boot_file qvlfr >/dev/null
. "$here/timing.sh"

mkdir "$work/library"
cat "$here/foreign/bench_common.pl" "$here/foreign/ours.pl" > "$work/ours.pl"
cat "$here/foreign/bench_common.pl" "$here/foreign/swi.pl" > "$work/swi.pl"
export QV_PATH="$work"
# Build the resource once, outside the timed runs.
(cd "$work" && BENCH_CASE=calls BENCH_N=0 BENCH_BUILD="$here/foreign/benchres.c" \
    "$build/tolvanec" -l "$work/ours.pl" </dev/null >/dev/null)
have_swi=no
if command -v swipl >/dev/null 2>&1; then
    cc -O2 -fPIC -shared -I"$(swipl --dump-runtime-variables | sed -n 's/^PLBASE="\(.*\)";/\1/p')/include" \
        "$here/foreign/swibench.c" -o "$work/swibench.so" && have_swi=yes
fi
export BENCH_SWILIB="$work/swibench.so"

ours() { BENCH_CASE=$1 BENCH_N=$2 best "$build/tolvanec" -l "$work/ours.pl"; }
swi() { BENCH_CASE=$1 BENCH_N=$2 best swipl "$work/swi.pl"; }
ratio() { case "$1$2" in *-*|*FAIL*) echo - ;; *) echo "$1 $2" | awk '{ printf "%.2f\n", $1 / $2 }' ;; esac; }

printf '%-26s %8s %8s %9s\n' case ours swipl ours/swi
for c in calls solutions; do
    o=$(net "$(ours $c "$n")" "$(ours $c 0)")
    s=-
    [ $have_swi = no ] || s=$(net "$(swi $c "$n")" "$(swi $c 0)")
    printf '%-26s %8s %8s %9s\n' "$c $n" "$o" "$s" "$(ratio "$o" "$s")"
done
