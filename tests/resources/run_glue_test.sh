#!/bin/sh
# The glue of a table of declarations against golden files, compiled with
# gcc and clang as C17 with warnings as errors (as resource code and as
# code linked into a program); refused declarations write nothing; names
# with blanks, ';' and '$(...)' go through the link tool as plain names.
#   run_glue_test.sh TOLVANEC QVLFR SOURCE_DIR INCLUDE_DIR
set -eu
tolvanec=$1
qvlfr=$2
source_dir=$3
include=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$tolvanec" -l "$source_dir/glue_test.pl" < /dev/null 2>&1 | sed '/^booting/d' > out.txt
diff -u "$source_dir/glue_test.out" out.txt
diff -u "$source_dir/golden/golden_glue.c" golden_glue.c
diff -u "$source_dir/golden/golden_table.c" golden_table.c
for cc in gcc clang; do
    for kind in "-DPtrQVFuncs -DQVDLL" "-DLINKED"; do
        # shellcheck disable=SC2086
        $cc -std=c17 -Wall -Wextra -Werror -fvisibility=hidden $kind -I"$include" -c golden_glue.c -o glue.o
    done
    $cc -std=c17 -Wall -Wextra -Werror -I"$include" -c golden_table.c -o table.o
done

# The link tool: odd file names are plain names, never shell text.
odd='a b;$(touch pwned).c'
printf 'int odd_function(void) { return 1; }\n' > "$odd"
printf 'int dash_function(void) { return 2; }\n' > -dash.c
"$qvlfr" odd - +odd +c "$odd" -dash.c +o +l
test -f odd.so
test ! -e pwned
nm -D --defined-only odd.so > symbols.txt
! grep -q odd_function symbols.txt
# A source that does not compile: the tool reports it.
printf 'this is not C\n' > broken.c
if "$qvlfr" broken - +broken +c broken.c +o +l 2> /dev/null; then exit 1; fi
test ! -e broken.so
