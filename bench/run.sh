#!/bin/sh
# Benchmarks against SWI-Prolog and GNU Prolog.
#
#   bench/run.sh [NAME...]
#
# Builds the release build of tolvanec (build/bench), compiles each program
# of bench/programs and bench/io (all, or the ones named) with the boot
# compiler running inside the system, and runs it on the three systems: ours with a boot/0 that calls bench(Count),
# SWI-Prolog as `swipl -O` with bench(Count) as its goal, GNU Prolog as a
# native executable made by gplc (its optimised setting; consulting runs
# byte code and is several times slower). Each program's bench(Count)
# repeats its work Count times in a failure-driven loop and then checks one
# answer, so a wrong result shows as a failed run. The programs of bench/io
# (writing terms and formatting, to a file in a scratch directory) and the
# db_* programs of bench/programs (the dynamic database, findall and setof)
# and the lib_* and meta_* ones (the library's list predicates, call/N and
# maplist/N) and catch_throw (catch/3 and throw/1) and text_calls and
# text_sinks (the text built-ins and output captured as text; their
# report(Count) gives a time per loop) and chat_parser and simple_analyzer
# (findall/3 and the list predicates) are compiled with the boot runtime,
# and their main/0 calls bench(Count).
# The column "consulted" runs each program on ours as a user would: the
# source file unchanged, consulted at run time by consulted_driver.pl
# (with the boot runtime and the compiler), then bench(Count).
# The gc_* programs (a long term-building loop, a large sort, a tree
# rebuilt many times) loop deterministically, so that their garbage must
# be collected; they too are compiled with the boot runtime. For them a
# second table gives, from one more run of each system, the number of
# collections and the total collection time in milliseconds, and the
# total time of the three against swi-prolog's.
#
# A time is the best of three runs of CPU time (user + system) of the whole
# process, less the best of three runs with Count 0 (start-up and loading).
# Counts are chosen so that a run takes about a second on SWI-Prolog. The
# table gives the times in seconds, the ratios ours/swipl, ours/gprolog and
# consulted/swipl (below 1 means ours is faster), and their geometric means.
#
# Needs swi-prolog-nox, gprolog, cmake, ninja and a C++ compiler.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build/bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# name count
counts="
bignum_fact 10
browse 48
catch_throw 2000000
chat_parser 15000
crypt 2500
deriv 250000
eval_built 20000
fib 390
hanoi 670
lib_calls 1100000
meta_calls 180000
text_calls 250000
text_sinks 250000
mu 22000
nrev 80000
poly 780
db_assert 4
db_call 18
db_findall 1
db_setof 3
gc_terms 30
gc_sort 20
gc_tree 30
primes 2400
qsort 50000
queens 480
query 12000
simple_analyzer 550
tak 310
zebra 640
write_facts 200000
format_lines 1000000
"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvanec boot_file >/dev/null
ours="$build/tolvanec"
. "$here/compile.sh"

. "$here/timing.sh"

# source NAME: the program's file.
source() {
    if [ -f "$here/programs/$1.pl" ]; then echo "$here/programs/$1.pl"; else echo "$here/io/$1.pl"; fi
}

compile_ours() {  # name count
    case "$(source "$1")" in
    "$here/io/"* | "$here/programs/db_"* | "$here/programs/gc_"* | "$here/programs/lib_"* | \
    "$here/programs/meta_"* | "$here/programs/text_"* | "$here/programs/catch_"* | \
    "$here/programs/chat_parser.pl" | "$here/programs/simple_analyzer.pl")
        # These call the boot runtime's predicates (the db_* ones the dynamic
        # database and findall, gc_sort msort/2, the lib_* ones the list
        # predicates, the meta_* ones maplist/N, text_calls the text
        # built-ins, catch_throw catch/3, chat_parser and simple_analyzer
        # findall/3): compiled with it, their
        # main/0 is what the runtime's boot/0 runs.
        printf '\nmain :- bench(%s).\n' "$2" | cat "$(source "$1")" - >"$work/$1_$2.pl"
        compile "$root"/boot/runtime/*.pl "$work/$1_$2.pl" "$work/$1_$2.ql" ;;
    *)
        printf '\nboot :- bench(%s).\n' "$2" | cat "$(source "$1")" - >"$work/$1_$2.pl"
        compile "$work/$1_$2.pl" "$work/$1_$2.ql" ;;
    esac
}

compile_gprolog() {  # name
    cat "$(source "$1")" - >"$work/$1_gp.pl" <<'EOG'

:- initialization(gp_main).
gp_main :- argument_value(1, A), number_atom(N, A), ( bench(N) -> halt(0) ; halt(1) ).
EOG
    (cd "$work" && gplc -o "$1_gp" "$1_gp.pl" >/dev/null 2>&1)
}

swipl "$root/boot/tools/compile_file.pl" -- "$root"/boot/runtime/*.pl "$root"/boot/compiler/*.pl \
    "$here/consulted_driver.pl" "$work/consulted_driver.ql"

echo "$counts" | awk 'NF == 2' >"$work/counts"
if [ $# -gt 0 ]; then
    for n in "$@"; do grep "^$n " "$work/counts" || { echo "unknown program: $n" >&2; exit 2; }; done >"$work/chosen"
    mv "$work/chosen" "$work/counts"
fi

printf '%-12s %7s %8s %9s %8s %8s %9s %11s %9s\n' program count ours consulted swipl gprolog ours/swi ours/gprolog cons/swi
cd "$work"
while read -r name count; do
    compile_ours "$name" "$count"
    compile_ours "$name" 0
    # A program gprolog cannot build (text_calls uses built-ins it lacks)
    # gets FAIL in its column rather than ending the run.
    compile_gprolog "$name" || rm -f "$work/${name}_gp"
    o=$(net "$(best "$ours" -b "$work/${name}_$count.ql")" "$(best "$ours" -b "$work/${name}_0.ql")")
    c=$(net "$(best "$ours" -b "$work/consulted_driver.ql" -a "$(source "$name")" "$count")" \
            "$(best "$ours" -b "$work/consulted_driver.ql" -a "$(source "$name")" 0)")
    s=$(net "$(best swipl -O -g "bench($count) -> halt(0) ; halt(1)" -t 'halt(1)' "$(source "$name")")" \
            "$(best swipl -O -g "bench(0) -> halt(0) ; halt(1)" -t 'halt(1)' "$(source "$name")")")
    g=$(net "$(best "$work/${name}_gp" "$count")" "$(best "$work/${name}_gp" 0)")
    echo "$name $count $o $c $s $g"
done <"$work/counts" >"$work/results"

awk '
function ratio(a, b) { return (a == "FAIL" || b == "FAIL") ? "-" : sprintf("%.2f", a / b) }
{
    rs = ratio($3, $5); rg = ratio($3, $6); rc = ratio($4, $5)
    printf "%-12s %7d %8s %9s %8s %8s %9s %11s %9s\n", $1, $2, $3, $4, $5, $6, rs, rg, rc
    if (rs != "-") { ls += log(rs); ns++ }
    if (rg != "-") { lg += log(rg); ng++ }
    if (rc != "-") { lc += log(rc); nc++ }
}
END {
    printf "%-12s %7s %8s %9s %8s %8s %9s %11s %9s\n", "geomean", "", "", "", "", "",
        ns ? sprintf("%.2f", exp(ls / ns)) : "-", ng ? sprintf("%.2f", exp(lg / ng)) : "-",
        nc ? sprintf("%.2f", exp(lc / nc)) : "-"
}' "$work/results"

# Collections of the gc_* programs: one more run of each system, which
# writes [Count, Milliseconds] to standard error after bench(Count).
gc_programs=$(awk '/^gc_/ { print $1 }' "$work/counts")
[ -n "$gc_programs" ] || exit 0
gc_stats_ours() {  # name count
    printf '\nmain :- bench(%s), ( catch(%s([N, _, T]), _, fail) -> true ; N = -, T = - ), write(user_error, [N, T]).\n' \
        "$2" "'\$gc_usage'" | cat "$(source "$1")" - >"$work/$1_gc.pl"
    swipl "$root/boot/tools/compile_file.pl" -- "$root"/boot/runtime/*.pl "$work/$1_gc.pl" "$work/$1_gc.ql"
    "$ours" -b "$work/$1_gc.ql" 2>&1 >/dev/null | grep -o '\[.*\]' | tail -1
}
gc_stats_swipl() {  # name count
    swipl -O -g "bench($2), statistics(garbage_collection, [N, _, T|_]), write(user_error, [N, T]), halt(0)" \
        -t 'halt(1)' "$(source "$1")" 2>&1 >/dev/null | grep -o '\[.*\]' | tail -1
}
# [N,T] as two fields; a run that wrote none (it failed) gives "- -".
fields() { case "$1" in "") echo "- -" ;; *) echo "$1" | tr -d '[]' | tr ',' ' ' ;; esac; }
echo
printf '%-12s %9s %10s %9s %10s\n' program ours_gcs ours_gc_ms swipl_gcs swipl_gc_ms
for name in $gc_programs; do
    count=$(awk -v n="$name" '$1 == n { print $2 }' "$work/counts")
    o=$(fields "$(gc_stats_ours "$name" "$count")")
    s=$(fields "$(gc_stats_swipl "$name" "$count")")
    printf '%-12s %9s %10s %9s %10s\n' "$name" $o $s
done
awk '/^gc_/ { if ($3 == "FAIL" || $5 == "FAIL") bad = 1; o += $3; s += $5 }
END { printf "gc_* total: ours %.3f s, swipl %.3f s, ratio %s\n", o, s, bad ? "-" : sprintf("%.2f", o / s) }' "$work/results"
