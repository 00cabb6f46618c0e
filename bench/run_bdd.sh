#!/bin/sh
# BDD speed against SWI-Prolog's library(clpb): the BDD of the 8-queens
# constraint (exactly one queen in each row, at most one in each column
# and diagonal) with the count of its 92 solutions, and the equivalence of
# a ripple-carry and a carry-lookahead adder of 16 bits, done 20 times.
# "bdd" is this system's library(bdd) (bench/bdd/*_bdd.pl), "clpb" the
# same library(clpb) program (bench/bdd/*_clpb.pl: sat/1, sat_count/2,
# taut/2) on this system and on SWI-Prolog. A time is the least of three
# runs of the CPU milliseconds each program measures itself (loading left
# out); nodes is the size of the BDD built (for the adders, of one
# adder's outputs).
#   bench/run_bdd.sh [BUILD-DIR]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvanec boot_file boot_library >/dev/null

# ms SYSTEM PROGRAM: the least of three runs; the program's last line ends
# with "N ms".
ms() {
    : >"$work/runs"
    for _ in 1 2 3; do
        case $1 in
            ours) "$build/tolvanec" -b "$build/qv.ql" -l "$here/bdd/$2.pl" </dev/null >"$work/out" 2>"$work/err" || true ;;
            swipl) swipl -g main -t halt "$here/bdd/$2.pl" </dev/null >"$work/out" 2>"$work/err" || true ;;
        esac
        line=$(tail -1 "$work/out")
        case $line in
            *" ms") echo "$line" | awk '{ print $(NF-1) }' >>"$work/runs" ;;
            *) echo FAIL; return ;;
        esac
    done
    sort -n "$work/runs" | head -1
}

# The node count and result of our library(bdd) run.
detail() {
    "$build/tolvanec" -b "$build/qv.ql" -l "$here/bdd/$1.pl" </dev/null 2>/dev/null | tail -1
}

ratio() { case "$1$2" in *FAIL*|*-*) echo - ;; *) echo "$1 $2" | awk '{ printf "%.1f\n", $1 / ($2 < 1 ? 1 : $2) }' ;; esac; }

swi=-
command -v swipl >/dev/null 2>&1 && swi=yes
printf '%-12s %10s %10s %12s %14s %14s\n' case "bdd ms" "clpb ms" "swipl ms" "swipl/bdd" "swipl/clpb"
for case in queens adders; do
    b=$(ms ours "${case}_bdd")
    c=$(ms ours "${case}_clpb")
    s=-
    [ "$swi" = yes ] && s=$(ms swipl "${case}_clpb")
    printf '%-12s %10s %10s %12s %14s %14s\n' "$case" "$b" "$c" "$s" "$(ratio "$s" "$b")" "$(ratio "$s" "$c")"
done
echo
for case in queens adders; do detail "${case}_bdd"; done
