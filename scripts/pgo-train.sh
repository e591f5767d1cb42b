#!/usr/bin/env bash
# Profile run of the 64-bit programs for the release build in folder $1
# (default build): builds them instrumented in $1/pgo-train, runs their bench
# and a perft there, and keeps the profile in $1/pgo-profiles/<checksum>,
# whose absolute path it prints. The folder is named after the profile's
# checksum so that a release build configured with it compiles again exactly
# when the profile changed. A program that cannot run on this processor
# leaves no profile and is built without one.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath -m "${1:-build}")"
train="$build/pgo-train"
raw="$train/profile"

cmake -S . -B "$train" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVASKOR_PGO=GENERATE \
      -DVASKOR_PGO_DIR="$raw" -DVASKOR_BUILD_32=OFF -DVASKOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$train" -j"$(nproc)" --target vaskor-17-linux-64 vaskor-17-linux-64-popcnt >&2

rm -rf "$raw"
for program in vaskor-17-linux-64 vaskor-17-linux-64-popcnt; do
  # Run inside the training folder so that no vaskor.ini changes the run.
  # (The tools end with status 1, like the program after end of input.)
  if (cd "$train" && "./$program" -bench | grep -q '^Nodes searched'); then
    (cd "$train" && "./$program" -perft 5 >/dev/null) || true
  else
    echo "pgo-train.sh: $program did not run here; it is built without a profile" >&2
  fi
done
mkdir -p "$raw"

checksum="$(cd "$raw" && find . -name '*.gcda' -print0 | sort -z | xargs -0 -r cat | sha1sum | cut -c1-16)"
profile="$build/pgo-profiles/$checksum"
if [ ! -d "$profile" ]; then
  rm -rf "$build/pgo-profiles"
  mkdir -p "$profile"
  find "$raw" -name '*.gcda' -exec cp {} "$profile/" \;
fi
echo "$profile"
