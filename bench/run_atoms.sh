#!/bin/sh
# Making atoms from text against SWI-Prolog: sub_atom/5 enumerating the
# short sub-atoms of a text (6000 times the 666 sub-atoms of a 36-character
# text) and format/3 to an atom (900000 texts of 1000 different ones), by
# the same program on both systems (bench/prolog/atom_text.pl). A time is
# the best of three runs of CPU time (user + system) of the whole process,
# less the best of three runs with a count of 0 (start-up and loading).
#   bench/run_atoms.sh [BUILD-DIR]
# BUILD-DIR (a build with tolvanec and its qv.ql) is used as it is; without
# it the release build of build/bench is made first.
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

. "$here/timing.sh"
. "$here/compile.sh"

ratio() { case "$1$2" in *-*|*FAIL*) echo - ;; *) echo "$1 $2" | awk '{ printf "%.2f\n", $1 / $2 }' ;; esac; }
printf '%-10s %8s %8s %9s\n' case ours swipl ours/swi
for row in "sub_atom 6000" "format 900000"; do
    set -- $row
    for n in "$2" 0; do
        { printf "main :- atom_text(%s, %s).\n" "$1" "$n"; cat "$here/prolog/atom_text.pl"; } >"$work/ours_$n.pl"
        compile "$root"/boot/runtime/*.pl "$work/ours_$n.pl" "$work/ours_$n.ql"
    done
    o=$(net "$(best "$build/tolvanec" -b "$work/ours_$2.ql")" "$(best "$build/tolvanec" -b "$work/ours_0.ql")")
    s=-
    if command -v swipl >/dev/null 2>&1; then
        s=$(net "$(best swipl -O -g "atom_text($1, $2)" -t halt "$here/prolog/atom_text.pl")" \
                "$(best swipl -O -g "atom_text($1, 0)" -t halt "$here/prolog/atom_text.pl")")
    fi
    printf '%-10s %8s %8s %9s\n' "$1" "$o" "$s" "$(ratio "$o" "$s")"
done
