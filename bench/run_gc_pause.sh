#!/bin/sh
# Collection pauses on large live heaps: runs bench/prolog/gc_pause.pl
# (full collections of about 16, 32 and 60 MB of live data of three shapes)
# and prints its table, the machine's load before and after, and, from the
# collection trace, the longest collection of the whole run (those the
# program asks for and those the heap policy starts while it builds) with
# the heap size it began at.
#   bench/run_gc_pause.sh [BUILD-DIR]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

if [ $# -eq 0 ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
    cmake --build "$build" --target tolvanec boot_file >/dev/null
fi
. "$here/compile.sh"

printf '\nmain :- set_prolog_flag(gc_trace, verbose), gc_pause_main.\n' |
    sed 's/^main :-$/gc_pause_main :-/' "$here/prolog/gc_pause.pl" - >"$work/gc_pause.pl"
compile "$root"/boot/runtime/*.pl "$work/gc_pause.pl" "$work/gc_pause.ql"

echo "load before: $(uptime | sed 's/.*load average: //')"
"$build/tolvanec" -b "$work/gc_pause.ql" 2>"$work/trace"
echo "load after:  $(uptime | sed 's/.*load average: //')"
awk '/GC start: Heap/ { match($0, /size= [0-9]+/); size = substr($0, RSTART + 6, RLENGTH - 6) + 0 }
/GC time=/ { t = $4 * 1000; n++; sum += t; if (t > max) { max = t; at = size } }
END { printf "all %d collections: longest %.0f ms (heap of %.1f MB), mean %.1f ms\n", n, max, at / 1048576, n ? sum / n : 0 }' \
    "$work/trace"
