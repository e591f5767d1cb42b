#!/usr/bin/env bash
# Runs "-bench" and compares its node total with the signature kept in
# tests/bench-signature.txt. A commit that changes what the search does
# updates that file and names the new signature in its message.
set -u
program="$1"
expected="$(tr -d '[:space:]' < "$(dirname "$0")/bench-signature.txt")"
workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT
output="$(cd "$workdir" && "$program" -bench)"
echo "$output"
nodes="$(printf '%s\n' "$output" | sed -n 's/^Nodes searched: //p')"
if [ "$nodes" != "$expected" ]; then
    echo "bench signature $nodes, expected $expected"
    exit 1
fi
