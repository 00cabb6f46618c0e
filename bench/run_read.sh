#!/bin/sh
# Reading speed against SWI-Prolog and GNU Prolog: a 10 MB file of facts
# (numbers, atoms, quoted atoms, strings, lists, variables, operators and
# curly terms) is read with read/2 by the same program on each system
# (bench/prolog/read_facts.pl). A time is the best of three runs of CPU
# time (user + system) of the whole process, less the best of three runs
# on an empty file (start-up and loading). A system that is not installed
# shows "-".
#   bench/run_read.sh [MEGABYTES] [BUILD-DIR]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
megabytes=${1:-10}
build=${2:-$root/build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvanec boot_file >/dev/null

# About 88 bytes a fact.
awk -v n=$((megabytes * 1024 * 1024 / 88)) 'BEGIN {
    for (i = 0; i < n; i++)
        printf "fact(%d, name_%d, '"'"'Quoted %d'"'"', \"text\", [%d, %d.5, -%d], f(X, Y, X), a + b * -c, {x}).\n", i, i, i, i, i, i
}' >"$work/facts.pl"
: >"$work/empty.pl"

. "$here/timing.sh"
. "$here/compile.sh"

# Ours: the boot runtime and the program compiled ahead of time, one file
# name each.
ours_program() {  # input name
    { printf "main :- read_facts('%s').\nopen_input(F, S) :- '\$open'(F, read, 0, S).\n" "$1"
      cat "$here/prolog/read_facts.pl"; } >"$work/ours_$2.pl"
    compile "$root"/boot/runtime/*.pl "$work/ours_$2.pl" "$work/ours_$2.ql"
}
ours_program "$work/facts.pl" facts
ours_program "$work/empty.pl" empty
o=$(net "$(best "$build/tolvanec" -b "$work/ours_facts.ql")" "$(best "$build/tolvanec" -b "$work/ours_empty.ql")")

s=-
if command -v swipl >/dev/null 2>&1; then
    { echo ":- set_prolog_flag(double_quotes, codes)."
      echo "open_input(F, S) :- open(F, read, S)."
      cat "$here/prolog/read_facts.pl"; } >"$work/swi.pl"
    s=$(net "$(best swipl -O -g "read_facts('$work/facts.pl')" -t halt "$work/swi.pl")" \
            "$(best swipl -O -g "read_facts('$work/empty.pl')" -t halt "$work/swi.pl")")
fi

g=-
if command -v gplc >/dev/null 2>&1; then
    { echo "open_input(F, S) :- open(F, read, S)."
      cat "$here/prolog/read_facts.pl"
      echo ":- initialization((argument_value(1, F), read_facts(F), halt))."; } >"$work/gp.pl"
    (cd "$work" && gplc -o gp gp.pl >/dev/null 2>&1)
    # Every fact has two new atoms: more than GNU Prolog's default table.
    g=$(net "$(best env MAX_ATOM=1048576 "$work/gp" "$work/facts.pl")" \
            "$(best env MAX_ATOM=1048576 "$work/gp" "$work/empty.pl")")
fi

ratio() { case "$1$2" in *-*|*FAIL*) echo - ;; *) echo "$1 $2" | awk '{ printf "%.2f\n", $1 / $2 }' ;; esac; }
printf '%-14s %8s %8s %8s %9s %11s\n' case ours swipl gprolog ours/swi ours/gprolog
printf '%-14s %8s %8s %8s %9s %11s\n' "read ${megabytes} MB" "$o" "$s" "$g" "$(ratio "$o" "$s")" "$(ratio "$o" "$g")"
