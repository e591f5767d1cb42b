#!/usr/bin/env bash
# Runs every line of the Chess960 perft suite at every depth it gives counts
# for (1 to 5; 1.15 billion nodes in all) with the popcnt program. Not
# part of CI, which checks the counts below 2 M. Exit status 1 when a depth
# does not score every line.
# Usage: scripts/perft960-full.sh [suite.epd] [deepest depth]
set -euo pipefail
cd "$(dirname "$0")/.."
suite="${1:-tests/data/perft960.epd}"
deepest="${2:-5}"
[ -x build/vaskor-17-linux-64-popcnt ] || scripts/build.sh
lines=$(grep -c . "$suite")
failed=0
for depth in $(seq 1 "$deepest"); do
    # The tools end with a non-zero status of their own; the score line tells.
    score=$(build/vaskor-17-linux-64-popcnt -perftsuite "$suite" "$depth" || true)
    echo "depth $depth: $score"
    [ "$score" = "score = $lines / $lines" ] || failed=1
done
exit "$failed"
