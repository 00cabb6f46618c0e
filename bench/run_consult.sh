#!/bin/sh
# Consulting speed against SWI-Prolog: generated source files of CLAUSES
# clauses (100,000 by default) are consulted by each system. The first
# has blocks of four predicates: facts of three kinds (atoms and integers
# with a list, atoms with a float, a string and a structure) and rules that
# call two of them. The second is one predicate of CLAUSES facts, where the
# cost of adding a clause to a long predicate shows. A time is the best of three runs of CPU time (user + system)
# of the whole process, less the best of three runs that consult an empty
# file (start-up).
#
# A second table consults files of 1,000 to 64,000 one-clause predicates,
# with the time per predicate in microseconds, which stays flat when the
# loader's lookups do not grow with the number of predicates loaded. A
# third consults 20,000 rules in 5,000 predicates (if-then-else and
# arithmetic in their bodies), once, and twice in one run: the second
# load replaces the first, and "again" is the time of that second load.
# A fourth consults one clause of 2,000 to 16,000 calls (two variables of
# its own in each), whose compile time shows whether the compiler's work
# grows with the square of a clause's calls. A fifth compiles the first
# 2,000 and all 20,000 of those rules ahead of time with the compile
# driver, inside the system and on SWI-Prolog (the driver that bootstraps
# the boot file), each less the time of compiling the library alone.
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
sizes="1000 4000 16000 64000"
for n in $sizes; do
    awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "p_%d(%d, name_%d).\n", i, i, i }' >"$work/preds_$n.pl"
done
awk 'BEGIN {
    for (p = 0; p < 5000; p++) for (k = 0; k < 4; k++) {
        printf "rule_%d(X, [Y|T], Z) :- X > %d, ( Y =:= X * 2 -> Z is X + Y * %d ; Y < 0 -> Z = neg(Y) ; Z = f(X, T) ), ", p, k, p
        printf "rule_%d(Y, T, _).\n", (p + 1) % 5000
    }
}' >"$work/rules.pl"
head -n 2000 "$work/rules.pl" >"$work/rules_2000.pl"
cp "$work/rules.pl" "$work/rules_20000.pl"
call_sizes="2000 4000 16000"
for n in $call_sizes; do
    awk -v n="$n" 'BEGIN {
        printf "big :- "
        for (i = 0; i < n; i++) printf "q(A%d, _B%d, A%d)%s", i, i, i, (i < n - 1 ? ", " : ".\n")
        print "q(_, _, _)."
    }' >"$work/calls_$n.pl"
done

. "$here/timing.sh"
. "$here/compile.sh"

# Ours: a program that consults the file, run with the boot file; the
# "twice" one consults it twice.
for f in clauses one_predicate empty rules $(for n in $sizes; do echo "preds_$n"; done) \
        $(for n in $call_sizes; do echo "calls_$n"; done); do
    printf "main :- consult('%s').\n" "$work/$f.pl" >"$work/ours_$f.pl"
    compile "$root"/boot/runtime/*.pl "$root"/boot/compiler/*.pl "$work/ours_$f.pl" "$work/ours_$f.ql"
done
printf "main :- consult('%s'), consult('%s').\n" "$work/rules.pl" "$work/rules.pl" >"$work/ours_twice.pl"
compile "$root"/boot/runtime/*.pl "$root"/boot/compiler/*.pl "$work/ours_twice.pl" "$work/ours_twice.ql"
ours_empty=$(best "$build/tolvanec" -b "$work/ours_empty.ql")
swi_empty=-
if command -v swipl >/dev/null 2>&1; then
    swi_empty=$(best swipl -g "consult('$work/empty.pl')" -t halt)
fi

ratio() { case "$1$2" in *-*|*FAIL*) echo - ;; *) echo "$1 $2" | awk '{ printf "%.2f\n", $1 / $2 }' ;; esac; }
printf '%-22s %8s %8s %9s\n' case ours swipl ours/swi

# consult_times FILE: "ours swipl", the consult of FILE on each.
consult_times() {
    o=$(net "$(best "$build/tolvanec" -b "$work/ours_$1.ql")" "$ours_empty")
    s=-
    if [ "$swi_empty" != - ]; then
        s=$(net "$(best swipl -g "consult('$work/$1.pl')" -t halt)" "$swi_empty")
    fi
    echo "$o $s"
}

# row LABEL FILE: one line of the table for the consult of FILE.
row() {
    set -- "$1" $(consult_times "$2")
    printf '%-22s %8s %8s %9s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"
}
row "consult $clauses" clauses
row "one predicate $clauses" one_predicate

# Microseconds per predicate.
per() { case "$1" in *-*|*FAIL*) echo - ;; *) echo "$1 $2" | awk '{ printf "%.1f\n", $1 * 1e6 / $2 }' ;; esac; }
echo
printf '%-22s %8s %8s %9s %9s %9s\n' predicates ours swipl ours/swi ours_us swi_us
for n in $sizes; do
    set -- $(consult_times "preds_$n")
    printf '%-22s %8s %8s %9s %9s %9s\n' "$n" "$1" "$2" "$(ratio "$1" "$2")" "$(per "$1" "$n")" "$(per "$2" "$n")"
done

echo
row "20000 rules" rules
once=$(consult_times rules)
o2=$(net "$(best "$build/tolvanec" -b "$work/ours_twice.ql")" "$ours_empty")
s2=-
if [ "$swi_empty" != - ]; then
    s2=$(net "$(best swipl -g "consult('$work/rules.pl'), consult('$work/rules.pl')" -t halt)" "$swi_empty")
fi
again() { case "$1$2" in *-*|*FAIL*) echo - ;; *) echo "$1 $2" | awk '{ printf "%.3f\n", $1 - $2 }' ;; esac; }
set -- $once
oa=$(again "$o2" "$1")
sa=$(again "$s2" "$2")
printf '%-22s %8s %8s %9s\n' "20000 rules again" "$oa" "$sa" "$(ratio "$oa" "$sa")"

echo
printf '%-22s %8s %8s %9s\n' "calls in one clause" ours swipl ours/swi
for n in $call_sizes; do row "$n" "calls_$n"; done

# The drivers as scripts, for /usr/bin/time: the library's files, then the
# program's, to $work/driven.ql.
library="$root/boot/runtime/*.pl $root/boot/compiler/*.pl"
printf '#!/bin/sh\nexec "%s" -b "%s" -l "%s" -a %s "$@" "%s" </dev/null\n' \
    "$build/tolvanec" "$build/qv.ql" "$root/boot/tools/compile_native.pl" "$library" "$work/driven.ql" \
    >"$work/native_driver"
printf '#!/bin/sh\nexec swipl "%s" -- %s "$@" "%s"\n' \
    "$root/boot/tools/compile_file.pl" "$library" "$work/driven.ql" >"$work/host_driver"
chmod +x "$work/native_driver" "$work/host_driver"
echo
printf '%-22s %8s %8s %9s\n' "compile driver" ours swipl ours/swi
ours_lib=$(best "$work/native_driver")
swi_lib=-
if [ "$swi_empty" != - ]; then swi_lib=$(best "$work/host_driver"); fi
for n in 2000 20000; do
    o=$(net "$(best "$work/native_driver" "$work/rules_$n.pl")" "$ours_lib")
    s=-
    if [ "$swi_lib" != - ]; then s=$(net "$(best "$work/host_driver" "$work/rules_$n.pl")" "$swi_lib"); fi
    printf '%-22s %8s %8s %9s\n' "$n rules" "$o" "$s" "$(ratio "$o" "$s")"
done
