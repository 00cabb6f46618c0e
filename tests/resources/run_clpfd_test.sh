#!/bin/sh
# Runs the library(clpfd) program NAME.pl in a fresh directory and compares
# its output with NAME.out (variable names made equal).
#   run_clpfd_test.sh TOLVANEC SOURCE_DIR NAME [ENV=VALUE...]
set -eu
tolvanec=$1
source_dir=$2
name=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
env "$@" "$tolvanec" -l "$source_dir/$name.pl" < /dev/null > out.txt 2>&1 || true
sed -e 's/_[0-9][0-9]*/_/g' -e '/^booting/d' out.txt > got.txt
diff -u "$source_dir/$name.out" got.txt
