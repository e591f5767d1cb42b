#!/usr/bin/env bash
# Builds everything and runs every test, in seven stages: the release build
# (three programs, unit, protocol and per-build tests), the WebAssembly
# programs with their page in a browser, the Windows and ARM64 programs
# cross-built, every program packed into the release archives (checked) and
# the cross-built ones run under wine and qemu, the unit and protocol tests
# once more under AddressSanitizer and UndefinedBehaviorSanitizer, the thread
# tests under ThreadSanitizer, the cluster program under mpirun, and the fuzz
# targets. Every stage runs even when an earlier one failed; one line per
# stage sums up at the end, and the exit status is non-zero when any stage
# failed. Named stages run alone:
# scripts/test.sh cross
#
# A stage that cannot install what it needs fails under CI (CI set), with the
# reason; elsewhere it is skipped, and the summary says it was not checked.
# So is every check left out: "not checked" instead of its success line.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
jobs="$(nproc)"
# Lines a stage adds to the summary (a stage may run in a subshell).
notes="$(mktemp)"
trap 'rm -f "$notes"' EXIT
note() { echo "  $*" >>"$notes"; }

# A stage ($1) that cannot have what it needs ($2, the reason): fails under
# CI, is skipped (status 77) elsewhere.
cannot_install() {
  if [ -n "${CI:-}" ]; then
    echo "stage $1 FAILED: $2 (under CI every stage must run)"
    note "stage $1 not checked under CI: $2"
    return 1
  fi
  echo "stage $1 not checked: $2"
  note "not checked: $2"
  return 77
}

# Names the skipped tests of the last ctest run in build folder $1 with their
# reasons (ctest's own list has none), also in the summary.
list_skipped() {
  local skipped
  skipped="$(awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = "" }
       /: Skipped$/ { getline; reason = $0 }
       /^SKIPPED: / { reason = substr($0, 10) }
       /^Skip regular expression found/ { skipped[name] = reason }
       END { for (t in skipped) print "not checked: " t " (" skipped[t] ")" }' \
    "$1/Testing/Temporary/LastTest.log" 2>/dev/null | sort)"
  [ -z "$skipped" ] && return 0
  echo "$skipped"
  while read -r line; do note "$line"; done <<<"$skipped"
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
# and emulators) and the release archives. The archives are packed from the
# programs built before (scripts/release.sh --no-build; the release stage's
# are built here when this stage runs alone), unpacked in a scratch folder and
# checked (check_release_archives); then the two Windows programs run under
# wine and the ARM64 program under qemu, as unpacked from their archives:
# each through the perft suite, the bench signature, the recorded sessions
# and the pipe check (tests/pipe_check.cpp), as the release build's programs
# are checked.
stage_cross() (
  scripts/install-cross.sh ||
    { cannot_install cross "the packages of scripts/install-cross.sh cannot be installed here"; return; }
  scripts/build-cross.sh || return 1
  if [ ! -f build/build.ninja ]; then scripts/build.sh || return 1; fi
  cmake --build build -j"$jobs" --target vaskor_pipe_check || return 1
  # Wine without a display, in a prefix of its own that the first start
  # creates. One server then runs for the whole stage (instead of one started
  # anew for each program) and is stopped at the end.
  export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all
  unset DISPLAY
  wine build-windows/vaskor-17-windows-64.exe -help >/dev/null 2>&1
  wineserver -k 2>/dev/null
  wineserver -p
  local status=0 unpacked
  unpacked="$(mktemp -d)"
  check_release_archives "$unpacked" || status=1
  check_cross_program wine "$(packed "$unpacked" build-windows/vaskor-17-windows-64.exe)" \
    build-windows/build_check_64.exe || status=1
  check_cross_program wine "$(packed "$unpacked" build-windows/vaskor-17-windows-64-popcnt.exe)" \
    build-windows/build_check_popcnt.exe || status=1
  check_cross_program qemu-aarch64 "$(packed "$unpacked" build-arm64/vaskor-17-linux-arm64)" \
    build-arm64/build_check_arm64 || status=1
  wineserver -k 2>/dev/null
  rm -rf "$unpacked"
  check_popcount_refusal || status=1
  return "$status"
)

# The program $2 as unpacked under folder $1 from a release archive; the built
# one when no archive has it (check_release_archives has failed then).
packed() {
  local found
  found="$(find "$1" -type f -name "$(basename "$2")" | head -1)"
  echo "${found:-$PWD/$2}"
}

# The release archives of scripts/release.sh, unpacked into folder $1: each
# archive's SHA256SUMS checked, every program of the README's table in one of
# them, and each Linux x86 program's bench signature (the cross-built ones are
# checked by check_cross_program). Archives of other kinds are only unpacked
# and checked against their sums.
check_release_archives() {
  local into="$1" root="$PWD" status=0 archive folder name program expected output ran
  if [ -x build/vaskor-17-linux-64 ] && [ -x build-windows/vaskor-17-windows-64.exe ] &&
     [ -x build-arm64/vaskor-17-linux-arm64 ]; then
    scripts/release.sh --no-build || return 1
  else
    scripts/release.sh || return 1
  fi
  for archive in dist/*; do
    [ -f "$archive" ] || continue
    folder="$into/$(basename "$archive")"
    mkdir -p "$folder"
    case "$archive" in
      *.zip | *.tar.gz | *.tgz) ;;
      *) continue ;;
    esac
    if ! (cd "$folder" && cmake -E tar xf "$root/$archive"); then
      echo "release archive $(basename "$archive") cannot be unpacked"
      status=1
      continue
    fi
    local sums=0
    while read -r list; do
      sums=$((sums + 1))
      if ! (cd "$(dirname "$list")" && sha256sum --quiet -c SHA256SUMS); then
        echo "release archive $(basename "$archive"): SHA256SUMS does not match its files"
        status=1
      fi
    done < <(find "$folder" -name SHA256SUMS)
    if [ "$sums" -eq 0 ]; then
      echo "release archive $(basename "$archive") has no SHA256SUMS"
      status=1
    fi
  done
  expected="$(tr -d '[:space:]' <tests/bench-signature.txt)"
  local row
  while read -r row; do
    # A row may name several files: vaskor-17-web.{js,wasm}.
    for name in $(eval "echo $row"); do
      case "$name" in
        *.js | *.wasm)
          if [ ! -f build-web/vaskor-17-web.wasm ]; then
            echo "release archives: $name not checked (the WebAssembly programs are not built: stage web)"
            note "not checked: $name in the release archives (the WebAssembly programs are not built)"
            continue
          fi ;;
      esac
      program="$(find "$into" -type f -name "$name" | head -1)"
      if [ -z "$program" ]; then
        echo "release archives: $name (in the README's table of programs) is missing"
        status=1
        continue
      fi
      case "$name" in *.exe | *arm64 | *.js | *.wasm) continue ;; esac
    output="$(cd "$(dirname "$program")" && "$program" -bench 2>&1)"
    ran=$?
    if [ "$ran" -eq 126 ] || [ "$ran" -eq 127 ]; then
      echo "release archives: $name not checked (this machine cannot run it)"
      note "not checked: the bench of the packed $name (this machine cannot run it)"
    elif ! printf '%s\n' "$output" | grep -qx "Nodes searched: $expected"; then
      printf '%s\n' "$output" | tail -5
      echo "release archives: the packed $name FAILED its bench signature"
      status=1
    fi
    done
  done < <(sed -n 's/^| `\(vaskor-[^`]*\)` |.*/\1/p' README.md)
  [ "$status" -eq 0 ] &&
    echo "release archives: every SHA256SUMS matches, every program of the README packed, bench signatures $expected"
  return "$status"
}

# The popcnt programs' refusal on a processor without the instruction: the
# Linux one run under qemu's x86-64 model without it; the Windows one must
# name the Windows software-count program.
check_popcount_refusal() {
  local status=0 output
  if [ -x build/vaskor-17-linux-64-popcnt ]; then
    output="$(qemu-x86_64 -cpu qemu64 build/vaskor-17-linux-64-popcnt </dev/null)"
    if [ $? -ne 0 ] || [ "$output" != "Hardware popcount not supported : use vaskor-17-linux-64.exe" ]; then
      echo "popcount refusal of the Linux program FAILED: $output"
      status=1
    else
      echo "the Linux popcnt program's refusal names the software-count program"
    fi
  else
    echo "popcount refusal of the Linux program not checked: build/vaskor-17-linux-64-popcnt is not built"
    note "not checked: the Linux popcnt program's refusal (not built)"
  fi
  if ! grep -qa 'vaskor-17-windows-64\.exe' build-windows/vaskor-17-windows-64-popcnt.exe ||
     grep -qa 'vaskor-17-linux-64\.exe' build-windows/vaskor-17-windows-64-popcnt.exe; then
    echo "the Windows popcnt program does not name vaskor-17-windows-64.exe in its refusal"
    status=1
  else
    echo "the Windows popcnt program's refusal names the software-count program"
  fi
  return "$status"
}

# Runs program $2 (a path) under emulator $1: its library's arithmetic check
# $3 (tests/build_check.cpp), every perft suite position to depth 5, the bench
# (its signature), the recorded sessions (the emulator's reruns of a case
# that printed nothing counted in the summary) and the pipe check; a Windows
# program also through a Windows pipe (tests/pipe_relay.cpp).
check_cross_program() {
  local runner="$1" program="$2" name root="$PWD" work status=0 output expected positions reruns
  name="$(basename "$program")"
  echo "--- $name under $runner"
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
  tests/sessions/replay.sh --runner "$runner" "$program" | tee "$work/replay" || status=1
  reruns="$(grep -c ' printed nothing under ' "$work/replay")"
  note "$name: $reruns session(s) run again under $runner (at most one allowed)"
  rm -rf "$work"
  build/tests/vaskor_pipe_check --gtest_brief=1 "$runner" "$program" || status=1
  if [ "$runner" = wine ]; then
    echo "through a Windows pipe:"
    build/tests/vaskor_pipe_check --gtest_brief=1 wine build-windows/pipe_relay.exe "$program" || status=1
  fi
  return "$status"
}

# The web build (scripts/build-web.sh) and its page: both WebAssembly programs'
# bench signature under Node.js, recorded sessions replayed through the worker
# script, the page's engine driver and move text under Node.js, and the page
# in headless Chromium (web/tests/). Installs Debian's
# emscripten, npm and chromium, and the page's npm packages from
# web/package-lock.json. Under CI a package that cannot be installed fails the
# stage; elsewhere the stage is skipped then. The screenshots stay in build-web/.
stage_web() {
  local packages=() missing=() reason=""
  command -v emcmake >/dev/null 2>&1 || packages+=(emscripten)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
  [ -x /usr/bin/chromium ] || packages+=(chromium)
  if [ ${#packages[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${packages[*]}"
    { $sudo apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null; } ||
      reason="the packages ${packages[*]} cannot be installed"
  fi
  if [ -z "$reason" ] && ! (cd web && npm ci --no-audit --no-fund --loglevel=error); then
    reason="the npm packages of web/package-lock.json cannot be installed"
  fi
  [ -z "$reason" ] || { cannot_install web "$reason"; return; }
  scripts/build-web.sh || return 1
  local status=0
  node web/tests/modules.mjs || status=1
  node web/tests/node.mjs build-web || status=1
  node web/tests/browser.mjs build-web build-web || status=1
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
      cannot_install cluster "Open MPI (${missing[*]}) cannot be installed here"
      return
    fi
  fi
  cmake -S . -B build-mpi -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O2 -DNDEBUG" -DVASKOR_MPI=ON \
        -DVASKOR_BUILD_TESTS=OFF -DVASKOR_BUILD_BENCH=OFF -DVASKOR_BUILD_32=OFF >/dev/null &&
    cmake --build build-mpi -j"$jobs" --target vaskor-17-linux-64-mpi || return 1
  local program="$PWD/build-mpi/vaskor-17-linux-64-mpi" status=0 expected output work
  expected="$(tr -d '[:space:]' <tests/bench-signature.txt)"
  # In a folder of its own (no vaskor.ini), everything it prints kept to be
  # shown when the count differs.
  work="$(mktemp -d)"
  output="$(cd "$work" && "$program" -bench 2>&1 </dev/null)"
  rm -rf "$work"
  if printf '%s\n' "$output" | grep -qx "Nodes searched: $expected"; then
    echo "bench signature $expected (one process)"
  else
    printf '%s\n' "$output"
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
for stage in ${*:-release web cross asan tsan cluster fuzz}; do
  if ! declare -F "stage_$stage" >/dev/null; then
    echo "no stage $stage (release, web, cross, asan, tsan, cluster, fuzz)" >&2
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
    summary+=("stage $stage: skipped, not checked (its packages cannot be installed)")
    skipped=$((skipped + 1))
  else
    summary+=("stage $stage: FAILED ($took)")
    failed=$((failed + 1))
  fi
  while IFS= read -r line; do summary+=("$line"); done <"$notes"
  : >"$notes"
done

echo
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
