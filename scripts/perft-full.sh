#!/usr/bin/env bash
# Runs every position of the perft suite to depth 6 with the popcnt program
# (long: billions of nodes). Usage: scripts/perft-full.sh [suite.epd] [depth]
set -euo pipefail
cd "$(dirname "$0")/.."
suite="${1:-tests/data/perftsuite.epd}"
depth="${2:-6}"
[ -x build/vaskor-17-linux-64-popcnt ] || scripts/build.sh
build/vaskor-17-linux-64-popcnt -perftsuite "$suite" "$depth"
