#!/usr/bin/env bash
# The external database against its peers, all in one run: stores, fetches
# in key order and fetches in random order of N small records (1,000,000 with
# sync off, SYNC_N = 20,000 with sync on, where every store waits for the
# disk), in records per second, through hx's C functions (hx), through
# library(hx) (hx.pl), and through each peer's C interface. Installs the
# peers' Debian packages itself.
#   bench/hx/run.sh [N] [SYNC_N]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
n=${1:-1000000}
sync_n=${2:-20000}
packages=(libgdbm-dev libdb-dev libsqlite3-dev liblmdb-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
cmake --preset release -S "$top" >/dev/null
cmake --build "$top/build/release" --target hx_store hx tolvanec >/dev/null
out="$top/build/release/bench/hx"
mkdir -p "$out"
g++ -std=c++20 -O2 -I"$top/resources/hx" "$top/bench/hx/store_bench.cpp" "$top/build/release/resources/hx/libhx_store.a" \
  -lgdbm -ldb -lsqlite3 -llmdb -o "$out/store_bench"
work=$(mktemp -d "${TMPDIR:-/tmp}/hx-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "load before: $(uptime)"
printf "%-7s %-4s %8s %12s %12s %12s\n" engine sync records store/s fetch/s random/s
for sync in 0 1; do
  count=$n
  [ "$sync" = 1 ] && count=$sync_n
  for engine in hx gdbm bdb sqlite lmdb; do
    rm -rf "$work/db" && mkdir -p "$work/db"
    # What the runs before wrote reaches the disk first, so that no engine's
    # syncs wait for another's writes.
    sync
    "$out/store_bench" "$engine" "$sync" "$count" "$work/db"
  done
  rm -rf "$work/db"
  sync
  "$top/build/release/tolvanec" -l "$top/bench/hx/library_bench.pl" -a "$work/db" "$count" "$sync" </dev/null 2>/dev/null |
    awk '{ printf "%-7s %-4s %8d %12d %12d %12d\n", $1, $2 ? "on" : "off", $3, $4, $5, $6 }'
done
echo "load after: $(uptime)"
