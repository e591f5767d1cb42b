#!/usr/bin/env bash
# Builds everything and runs every test, in six stages: the release build
# (three programs, unit, protocol and per-build tests), the Windows and ARM64
# programs cross-built and run under wine and qemu, the unit and protocol
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, the
# thread tests under ThreadSanitizer, the cluster program under mpirun, and
# the fuzz targets. Every stage runs
# even when an earlier one failed; one line per stage sums up at the end, and
# the exit status is non-zero when any stage failed. Named stages run alone:
# scripts/test.sh cross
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

# The cross-built programs (scripts/install-cross.sh installs the compilers
# and emulators): the two Windows programs under wine, the ARM64 program under
# qemu, each through the perft suite, the bench signature and the recorded
# sessions, as the release build's programs are checked. Skipped (status 77)
# only where the packages cannot be installed.
stage_cross() (
  if ! scripts/install-cross.sh; then
    echo "stage cross skipped: the packages of scripts/install-cross.sh cannot be installed here"
    return 77
  fi
  scripts/build-cross.sh || return 1
  # Wine without a display, in a prefix of its own that the first start
  # creates. One server then runs for the whole stage (instead of one started
  # anew for each program) and is stopped at the end.
  export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all
  unset DISPLAY
  wine build-windows/vaskor-17-windows-64.exe -help >/dev/null 2>&1
  wineserver -k 2>/dev/null
  wineserver -p
  local status=0
  check_cross_program wine build-windows/vaskor-17-windows-64.exe build-windows/build_check_64.exe || status=1
  check_cross_program wine build-windows/vaskor-17-windows-64-popcnt.exe build-windows/build_check_popcnt.exe ||
    status=1
  check_cross_program qemu-aarch64 build-arm64/vaskor-17-linux-arm64 build-arm64/build_check_arm64 || status=1
  wineserver -k 2>/dev/null
  check_popcount_refusal || status=1
  return "$status"
)

# The popcnt programs' refusal on a processor without the instruction: the
# Linux one run under qemu's x86-64 model without it (when the release stage
# built it); the Windows one must name the Windows software-count program.
check_popcount_refusal() {
  local status=0 output
  if [ -x build/vaskor-17-linux-64-popcnt ]; then
    output="$(qemu-x86_64 -cpu qemu64 build/vaskor-17-linux-64-popcnt </dev/null)"
    if [ $? -ne 0 ] || [ "$output" != "Hardware popcount not supported : use vaskor-17-linux-64.exe" ]; then
      echo "popcount refusal of the Linux program FAILED: $output"
      status=1
    fi
  fi
  if ! grep -qa 'vaskor-17-windows-64\.exe' build-windows/vaskor-17-windows-64-popcnt.exe ||
     grep -qa 'vaskor-17-linux-64\.exe' build-windows/vaskor-17-windows-64-popcnt.exe; then
    echo "the Windows popcnt program does not name vaskor-17-windows-64.exe in its refusal"
    status=1
  fi
  [ "$status" -eq 0 ] && echo "popcount refusals name the software-count programs"
  return "$status"
}

# Runs program $2 under emulator $1: its library's arithmetic check $3
# (tests/build_check.cpp), every perft suite position to depth 5, the bench
# (its signature), and the recorded sessions.
check_cross_program() {
  local runner="$1" program="$PWD/$2" root="$PWD" work status=0 output expected positions
  echo "--- $2 under $runner"
  "$runner" "$3" | tr -d '\r' || status=1
  work="$(mktemp -d)"
  positions="$(grep -c ';D' tests/data/perftsuite.epd)"
  output="$(cd "$work" && "$runner" "$program" -perftsuite "$root/tests/data/perftsuite.epd" 5 | tr -d '\r')"
  if [ "$(printf '%s\n' "$output" | tail -1)" = "score = $positions / $positions" ]; then
    echo "perft suite: $positions / $positions positions"
  else
    printf '%s\n' "$output"
    echo "perft suite FAILED"
    status=1
  fi
  expected="$(tr -d '[:space:]' <tests/bench-signature.txt)"
  output="$(cd "$work" && "$runner" "$program" -bench | tr -d '\r')"
  if printf '%s\n' "$output" | grep -qx "Nodes searched: $expected"; then
    echo "bench signature $expected"
  else
    printf '%s\n' "$output"
    echo "bench signature FAILED (expected $expected)"
    status=1
  fi
  rm -rf "$work"
  tests/sessions/replay.sh --runner "$runner" "$program" || status=1
  return "$status"
}

# The cluster program (Open MPI from Debian; its own folder build-mpi, -O2,
# only the program): tests/cluster/check.sh through mpirun with two processes
# over shared memory and over TCP, then the recorded sessions replayed by the
# program as one process, alone (every case) and under mpirun (a few). Where
# Open MPI cannot be installed the stage is skipped, except under CI, where
# that fails it.
stage_cluster() (
  local packages=(openmpi-bin libopenmpi-dev) missing=() p
  for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    if ! { $sudo apt-get update -qq &&
           DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null; }; then
      if [ "${CI:-}" = true ]; then
        echo "stage cluster FAILED: Open MPI (${missing[*]}) cannot be installed"
        return 1
      fi
      echo "stage cluster not checked: Open MPI (${missing[*]}) cannot be installed here"
      return 77
    fi
  fi
  cmake -S . -B build-mpi -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O2 -DNDEBUG" -DVASKOR_MPI=ON \
        -DVASKOR_BUILD_TESTS=OFF -DVASKOR_BUILD_BENCH=OFF -DVASKOR_BUILD_32=OFF >/dev/null &&
    cmake --build build-mpi -j"$jobs" --target vaskor-17-linux-64-mpi || return 1
  local program=build-mpi/vaskor-17-linux-64-mpi status=0 expected
  expected="$(tr -d '[:space:]' <tests/bench-signature.txt)"
  if printf '%s\n' "$("$program" -bench 2>/dev/null)" | grep -qx "Nodes searched: $expected"; then
    echo "bench signature $expected (one process)"
  else
    echo "bench signature FAILED (expected $expected)"
    status=1
  fi
  echo "--- two processes over shared memory"
  tests/cluster/check.sh "$program" --mca btl self,vader || status=1
  echo "--- two processes over TCP"
  tests/cluster/check.sh "$program" --mca btl self,tcp || status=1
  echo "--- recorded sessions, one process alone"
  tests/sessions/replay.sh --runner "$PWD/tests/cluster/one-process.sh alone" "$program" || status=1
  echo "--- recorded sessions, one process under mpirun"
  tests/sessions/replay.sh --runner "$PWD/tests/cluster/one-process.sh mpirun" "$program" \
    uci-depth-games uci-infinite xboard-game xboard-ponder || status=1
  return "$status"
)

# Fuzzing (fuzz/, clang with the libFuzzer runtime): every input surface for
# about 20 seconds per target, after replaying the saved inputs of earlier
# findings; fails on any finding.
stage_fuzz() {
  scripts/fuzz.sh 20
}

summary=()
passed=0
failed=0
skipped=0
for stage in ${*:-release cross asan tsan cluster fuzz}; do
  if ! declare -F "stage_$stage" >/dev/null; then
    echo "no stage $stage (release, cross, asan, tsan, cluster, fuzz)" >&2
    exit 2
  fi
  echo "=== stage $stage"
  start=$SECONDS
  "stage_$stage"
  result=$?
  took="$((SECONDS - start)) s"
  if [ "$result" -eq 0 ]; then
    summary+=("stage $stage: passed ($took)")
    passed=$((passed + 1))
  elif [ "$result" -eq 77 ]; then
    summary+=("stage $stage: skipped (its packages cannot be installed)")
    skipped=$((skipped + 1))
  else
    summary+=("stage $stage: FAILED ($took)")
    failed=$((failed + 1))
  fi
done

echo
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
