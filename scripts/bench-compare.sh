#!/usr/bin/env bash
# Compares the search speed of two programs side by side: runs their -bench
# in turn (old, new, old, new, ...) so that both see the same machine, and
# prints each run's nodes per second, both medians and their ratio. The two
# must search the same nodes (same bench signature) for the ratio to mean
# the same tree searched faster.
# Usage: scripts/bench-compare.sh OLD_PROGRAM NEW_PROGRAM [RUNS]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_PROGRAM NEW_PROGRAM [RUNS]" >&2
  exit 2
fi
old="$1" new="$2" runs="${3:-10}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bench_figure() {  # program, field ("Nodes searched" or "Nodes/second")
  (cd "$work" && "$1" -bench 2>/dev/null || true) | awk -F': *' -v f="$2" '$1 == f { print $2 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

old_nodes="$(bench_figure "$old" "Nodes searched")"
new_nodes="$(bench_figure "$new" "Nodes searched")"
echo "nodes searched: old $old_nodes, new $new_nodes"
[ "$old_nodes" = "$new_nodes" ] || echo "warning: the two programs search different trees"

for ((i = 1; i <= runs; i++)); do
  bench_figure "$old" "Nodes/second" >>"$work/old"
  bench_figure "$new" "Nodes/second" >>"$work/new"
  echo "run $i: old $(tail -1 "$work/old")  new $(tail -1 "$work/new")"
done
old_median="$(median <"$work/old")"
new_median="$(median <"$work/new")"
echo "median nodes/second: old $old_median, new $new_median, new/old $(awk -v a="$new_median" -v b="$old_median" 'BEGIN { printf "%.3f", a / b }')"
