#!/usr/bin/env bash
# Builds everything and runs every test: the release build (three programs,
# unit, protocol and per-build tests), then the unit and protocol tests once
# more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASKOR_SANITIZE=ON \
      -DVASKOR_BUILD_32=OFF -DVASKOR_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$jobs")

# ---------------------------------------------------------------------------
# Fuzzing (fuzz/, clang with the libFuzzer runtime): every input surface for
# about 20 seconds per target, after replaying the saved inputs of earlier
# findings; fails on any finding.
scripts/fuzz.sh 20
