#!/bin/sh
# Bignum speed against swipl: builds a release build, runs each case a
# number of times in one process (best CPU time), checks that both systems
# print the same digits, and prints the times and their ratio. The cases:
# multiplication (a factorial), conversion to decimal text (a power of two
# and a factorial), division by small integers (a factorial undone down to
# its half) and by divisors of five digits.
#   bench/run_bignum.sh [REPS] [BUILD-DIR]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
reps=${1:-20}
build=${2:-$root/build/bench-release}

if ! command -v swipl >/dev/null 2>&1; then
    echo "swipl is missing: apt-get install swi-prolog-nox" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target bignum_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { sed -n 's/^best //p'; }

run_case() {  # name, our arguments, Prolog program and its case
    ours=$("$build/bench/bignum_bench" $2 "$reps" "$work/ours.txt" | seconds)
    theirs=$(swipl -O "$here/prolog/$3" ${4:-} "$reps" "$work/theirs.txt" | seconds)
    if ! cmp -s "$work/ours.txt" "$work/theirs.txt"; then
        echo "$1: the two systems disagree on the digits" >&2
        exit 1
    fi
    awk -v n="$1" -v a="$ours" -v b="$theirs" \
        'BEGIN { printf "%-18s %10.3f %10.3f %8.2f\n", n, a * 1000, b * 1000, a / b }'
}

printf "%-18s %10s %10s %8s\n" "case (best of $reps)" "ours ms" "swipl ms" "ratio"
run_case "factorial 5000" "fact 5000" fact5000_uses.pl fact
run_case "2^100000 printed" "pow 100000" pow100000.pl
run_case "5000! printed" "text 5000" fact5000_uses.pl text
run_case "5000! divided down" "div 5000" fact5000_uses.pl down
run_case "5000! by 2^150+I" "mdiv 5000" fact5000_uses.pl mdiv
