#!/usr/bin/env bash
# Refits the win/draw/loss model the engine shows with UCI_ShowWDL: the
# program plays games against itself (-selfplay) from the positions of
# tests/data/positions.fen at a fixed node count per move, in two processes;
# scripts/fit-wdl.py fits the model to the (score, material, result) samples,
# prints the constants for src/eval/wdl.cpp and draws docs/wdl-model.png.
#
#   scripts/fit-wdl.sh PROGRAM [GAMES] [NODES]     (defaults: 4000 games, 2000 nodes)
set -euo pipefail
program=$(realpath "$1")
games=${2:-4000}
nodes=${3:-2000}
root=$(cd "$(dirname "$0")/.." && pwd)
positions="$root/tests/data/positions.fen"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An empty folder: no vaskor.ini changes the table size or the threads.
half=$((games / 2))
(cd "$work" && nice "$program" -selfplay "$positions" 0 "$half" "$nodes" >first.txt) &
first=$!
(cd "$work" && nice "$program" -selfplay "$positions" "$half" $((games - half)) "$nodes" >second.txt) &
second=$!
# The program's tools end with status 1 after their report: the samples tell.
wait "$first" || true
wait "$second" || true
cat "$work/first.txt" "$work/second.txt" >"$work/samples.txt"
[ -s "$work/first.txt" ] && [ -s "$work/second.txt" ] || { echo "no samples from $program" >&2; exit 1; }
echo "games $games, nodes per move $nodes, positions $(wc -l <"$work/samples.txt")"
python3 "$root/scripts/fit-wdl.py" "$work/samples.txt" "$root/docs/wdl-model.png"
