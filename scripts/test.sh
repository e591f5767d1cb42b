#!/usr/bin/env bash
# Builds everything and runs every test, in four stages: the release build
# (three programs, unit, protocol and per-build tests), the unit and protocol
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, the
# thread tests under ThreadSanitizer, and the fuzz targets. Every stage runs
# even when an earlier one failed; one line per stage sums up at the end, and
# the exit status is non-zero when any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
jobs="$(nproc)"

# Names the skipped tests of the last ctest run in build folder $1 with their
# reasons (ctest's own list has none).
list_skipped() {
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = "" }
       /: Skipped$/ { getline; reason = $0 }
       /^SKIPPED: / { reason = substr($0, 10) }
       /^Skip regular expression found/ { skipped[name] = reason }
       END { for (t in skipped) print "skipped: " t " (" skipped[t] ")" }' \
    "$1/Testing/Temporary/LastTest.log" 2>/dev/null | sort
}

# Runs ctest in build folder $1 with the environment settings that follow:
# every test but those labelled "timing" side by side, then the timing tests
# one at a time with nothing else running (they measure answers on the wall
# clock, which tests beside them would slow down).
run_tests() {
  local dir="$1" status=0
  shift
  (cd "$dir" && env "$@" ctest --output-on-failure -j"$jobs" -LE timing) || status=$?
  list_skipped "$dir"
  (cd "$dir" && env "$@" ctest --output-on-failure -j1 -L timing) || status=$?
  list_skipped "$dir"
  return "$status"
}

stage_release() {
  scripts/build.sh && run_tests build
}

stage_asan() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASKOR_SANITIZE=ON \
        -DVASKOR_BUILD_32=OFF -DVASKOR_BUILD_BENCH=OFF >/dev/null &&
    cmake --build build-asan -j"$jobs" &&
    run_tests build-asan ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
}

# The thread tests under ThreadSanitizer (the shared table, the helper threads
# in the test process, and a sanitized program searching with four threads):
# any data race fails them.
stage_tsan() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASKOR_TSAN=ON \
        -DVASKOR_BUILD_32=OFF -DVASKOR_BUILD_BENCH=OFF >/dev/null &&
    cmake --build build-tsan -j"$jobs" --target vaskor_thread_tests vaskor_timing_tests &&
    run_tests build-tsan TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
}

# Fuzzing (fuzz/, clang with the libFuzzer runtime): every input surface for
# about 20 seconds per target, after replaying the saved inputs of earlier
# findings; fails on any finding.
stage_fuzz() {
  scripts/fuzz.sh 20
}

summary=()
passed=0
failed=0
for stage in release asan tsan fuzz; do
  echo "=== stage $stage"
  if "stage_$stage"; then
    summary+=("stage $stage: passed")
    passed=$((passed + 1))
  else
    summary+=("stage $stage: FAILED")
    failed=$((failed + 1))
  fi
done

echo
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
