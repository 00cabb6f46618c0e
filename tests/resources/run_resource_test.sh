#!/bin/sh
# Builds the test resource from C with the link tool, runs
# resource_test.pl against it and compares its output with
# resource_test.out (variable names made equal).
#   run_resource_test.sh TOLVANEC SOURCE_DIR [ENV=VALUE...]
set -eu
tolvanec=$1
source_dir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/library"
cd "$work"
env QV_PATH="$work" TESTRES_SOURCE="$source_dir/testres.c" "$@" \
    "$tolvanec" -l "$source_dir/resource_test.pl" < /dev/null > out.txt 2>&1 || true
sed -e 's/_[0-9][0-9]*/_/g' -e '/^booting/d' out.txt > got.txt
diff -u "$source_dir/resource_test.out" got.txt
# The library was built where the loader looks, and nowhere else.
test -f library/testres.so
test ! -e testres.so
