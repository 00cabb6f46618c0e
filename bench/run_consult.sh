#!/bin/sh
# Consulting speed against SWI-Prolog: generated source files of CLAUSES
# clauses (100,000 by default) are consulted by each system. The first
# has blocks of four predicates: facts of three kinds (atoms and integers
# with a list, atoms with a float, a string and a structure) and rules that
# call two of them. The second is one predicate of CLAUSES facts, where the
# cost of adding a clause to a long predicate shows. A time is the best of three runs of CPU time (user + system)
# of the whole process, less the best of three runs that consult an empty
# file (start-up).
#   bench/run_consult.sh [CLAUSES] [BUILD-DIR]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
clauses=${1:-100000}
build=${2:-$root/build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvanec boot_file >/dev/null

# Blocks of 1000 clauses: 400 fact_B/3, 400 edge_B/3, 150 info_B/3 and 50
# path_B/3 rules.
awk -v n="$clauses" 'BEGIN {
    for (b = 0; b * 1000 < n; b++) {
        for (i = 0; i < 400 && b * 1000 + i < n; i++)
            printf "fact_%d(%d, name_%d, [%d, f(x)]).\n", b, i, i, i
        for (i = 0; i < 400 && b * 1000 + 400 + i < n; i++)
            printf "edge_%d(node_%d, node_%d, %d.5).\n", b, i, i + 1, i
        for (i = 0; i < 150 && b * 1000 + 800 + i < n; i++)
            printf "info_%d(%d, \"text of %d\", point(%d, %d)).\n", b, i, i, i, -i
        for (i = 0; i < 50 && b * 1000 + 950 + i < n; i++)
            printf "path_%d(%d, X, Y) :- edge_%d(X, Z, _), fact_%d(_, Z, Y).\n", b, i, b, b
    }
}' >"$work/clauses.pl"
awk -v n="$clauses" 'BEGIN {
    for (i = 0; i < n; i++) printf "big(%d, name_%d, [%d, f(x)]).\n", i, i, i
}' >"$work/one_predicate.pl"
: >"$work/empty.pl"

. "$here/timing.sh"
. "$here/compile.sh"

# Ours: a program that consults the file, run with the boot file.
for f in clauses one_predicate empty; do
    printf "main :- consult('%s').\n" "$work/$f.pl" >"$work/ours_$f.pl"
    compile "$root"/boot/runtime/*.pl "$root"/boot/compiler/*.pl "$work/ours_$f.pl" "$work/ours_$f.ql"
done
ours_empty=$(best "$build/tolvanec" -b "$work/ours_empty.ql")
swi_empty=-
if command -v swipl >/dev/null 2>&1; then
    swi_empty=$(best swipl -g "consult('$work/empty.pl')" -t halt)
fi

ratio() { case "$1$2" in *-*|*FAIL*) echo - ;; *) echo "$1 $2" | awk '{ printf "%.2f\n", $1 / $2 }' ;; esac; }
printf '%-22s %8s %8s %9s\n' case ours swipl ours/swi

# row LABEL FILE: one line of the table for the consult of FILE.
row() {
    o=$(net "$(best "$build/tolvanec" -b "$work/ours_$2.ql")" "$ours_empty")
    s=-
    if [ "$swi_empty" != - ]; then
        s=$(net "$(best swipl -g "consult('$work/$2.pl')" -t halt)" "$swi_empty")
    fi
    printf '%-22s %8s %8s %9s\n' "$1" "$o" "$s" "$(ratio "$o" "$s")"
}
row "consult $clauses" clauses
row "one predicate $clauses" one_predicate
