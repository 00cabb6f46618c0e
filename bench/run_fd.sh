#!/bin/sh
# Finite-domain benchmarks: library(clpfd) over the fincon resource against
# GNU Prolog's finite-domain solver and SWI-Prolog's library(clpfd), the
# same model and the same search on each system.
#
#   bench/run_fd.sh [NAME...]
#
# The programs of bench/fd (ours and swipl run the same file; bench/fd/gprolog
# holds GNU Prolog's spelling of each model):
#   queens    all solutions of 12-queens, first-fail labeling
#   sendmore  SEND+MORE=MONEY, all solutions
#   magic     magic series of length 100 with reified counts
#   jobshop   the first five jobs of ft06, reified disjunctive pairs,
#             branch and bound on the makespan by restarts
#   ft06      ft06 complete (optimum 55) with cumulative/2, one resource
#             per machine; GNU Prolog has no cumulative constraint
# Each program's bench(Count) repeats its search Count times and checks the
# answer, so a wrong result shows as FAIL.
#
# One run of each system: CPU time (user + system) of the whole process,
# less that of a run with Count 0 (start-up, loading and consulting). Ours
# consults the program (with a main/0 that calls bench(Count)) on the
# release build's tolvanec; GNU Prolog runs it compiled by gplc; SWI-Prolog
# runs `swipl -O`. SWI-Prolog runs the smaller count of the column swi_n
# where one is given and its time is scaled to the full count; a run that
# exceeds SWI_LIMIT seconds (default 1800) shows as >LIMIT.
#
# Needs cmake, ninja, a C++ compiler and swi-prolog-nox; installs Debian's
# gprolog itself when gplc is missing (as root, else through sudo).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build/bench"
swi_limit=${SWI_LIMIT:-1800}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# name count swi_n
programs="
queens 1 1
sendmore 10000 100
magic 10 1
jobshop 100 5
ft06 1 1
"

if ! command -v gplc >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root=sudo; fi
    $as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq gprolog
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvanec boot_file boot_library fincon >/dev/null
ours="$build/tolvanec"

. "$here/timing.sh"

run_ours() {  # name count
    printf '\nmain :- ( bench(%s) -> true ; halt(1) ).\n' "$2" | cat "$here/fd/$1.pl" - >"$work/$1_$2.pl"
    cpu "$ours" -b "$build/qv.ql" -l "$work/$1_$2.pl" </dev/null || echo FAIL
}

build_gprolog() {  # name
    cat "$here/fd/gprolog/$1.pl" - >"$work/$1_gp.pl" <<'EOG'

:- initialization(gp_main).
gp_main :- argument_value(1, A), number_atom(N, A), ( bench(N) -> halt(0) ; halt(1) ).
EOG
    (cd "$work" && gplc -o "$1_gp" "$1_gp.pl" >/dev/null 2>&1)
}

run_swipl() {  # name count
    cpu timeout "$swi_limit" swipl -O -g "bench($2) -> halt(0) ; halt(1)" -t 'halt(1)' "$here/fd/$1.pl" || {
        if grep -q 'non-zero status 124' "$work/time" 2>/dev/null; then echo "LIMIT"; else echo FAIL; fi
    }
}

echo "$programs" | awk 'NF == 3' >"$work/programs"
if [ $# -gt 0 ]; then
    for n in "$@"; do grep "^$n " "$work/programs" || { echo "unknown program: $n" >&2; exit 2; }; done >"$work/chosen"
    mv "$work/chosen" "$work/programs"
fi

uptime
printf '%-9s %6s %5s %9s %9s %9s %12s %10s\n' program count swi_n ours gprolog swipl ours/gprolog swipl/ours
while read -r name count swi_n; do
    o=$(net "$(run_ours "$name" "$count")" "$(run_ours "$name" 0)")
    if [ -f "$here/fd/gprolog/$name.pl" ] && build_gprolog "$name"; then
        g=$(net "$(cpu "$work/${name}_gp" "$count" || echo FAIL)" "$(cpu "$work/${name}_gp" 0 || echo FAIL)")
    else
        g=-
    fi
    s_run=$(run_swipl "$name" "$swi_n")
    if [ "$s_run" = LIMIT ]; then
        s=">$swi_limit"
    else
        s=$(net "$s_run" "$(run_swipl "$name" 0)")
        [ "$s" = FAIL ] || s=$(echo "$s $count $swi_n" | awk '{ printf "%.3f", $1 * $2 / $3 }')
    fi
    echo "$name $count $swi_n $o $g $s"
done <"$work/programs" | awk '
function num(x) { return x !~ /^(FAIL|-|>.*)$/ }
{
    rg = (num($4) && num($5)) ? sprintf("%.2f", $4 / $5) : "-"
    if (num($4) && num($6)) rs = sprintf("%.1f", $6 / $4)
    else if (num($4) && $6 ~ /^>/) rs = sprintf(">%.1f", substr($6, 2) / $4)
    else rs = "-"
    printf "%-9s %6d %5d %9s %9s %9s %12s %10s\n", $1, $2, $3, $4, $5, $6, rg, rs
}'
