#!/bin/sh
# Runs hx_library_test.pl in a fresh directory and compares its output with
# hx_library_test.out (variable names made equal).
#   run_hx_library_test.sh TOLVANEC SOURCE_DIR [ENV=VALUE...]
set -eu
tolvanec=$1
source_dir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
env "$@" "$tolvanec" -l "$source_dir/hx_library_test.pl" < /dev/null > out.txt 2>&1 || true
sed -e 's/_[0-9][0-9]*/_/g' -e '/^booting/d' out.txt > got.txt
diff -u "$source_dir/hx_library_test.out" got.txt
