#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
#
#   scripts/fuzz.sh [seconds-per-target]      (default 20)
#   FUZZ_TARGETS="fen uci" scripts/fuzz.sh 60   (a subset)
#
# First every saved input under fuzz/regressions/<target>/ is replayed, then
# each target fuzzes from its seeds (fuzz/corpus/<target>/ and samples of the
# test data in tests/data, or in $VASKOR_DATA_DIR when set). Exits non-zero
# on any finding; the input that caused it is kept under build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
seconds="${1:-20}"
build="$root/build-fuzz"
data="${VASKOR_DATA_DIR:-$root/tests/data}"
all_targets="fen movetext uci xboard config book pgn perftsuite fensuite testsuite evalsuite"
targets="${FUZZ_TARGETS:-$all_targets}"

# clang with the libFuzzer runtime (Debian: clang, libclang-rt-14-dev).
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
  echo "Installing: clang libclang-rt-14-dev"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang libclang-rt-14-dev >/dev/null
fi

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"

# Seeds: the committed ones plus samples of the test data, one small file each.
seeds="$build/seeds"
rm -rf "$seeds"
for t in $all_targets; do
  mkdir -p "$seeds/$t"
  [ -d "fuzz/corpus/$t" ] && cp fuzz/corpus/$t/* "$seeds/$t/" 2>/dev/null || true
done
if [ -d "$data" ]; then
  # $1 file, $2 target, $3 lines per seed, $4 number of seeds
  chunks() {
    [ -f "$1" ] || return 0
    head -n $(($3 * $4)) "$1" | split -l "$3" - "$seeds/$2/$(basename "$1")."
  }
  chunks "$data/positions.fen" fen 1 40
  chunks "$data/perftsuite.epd" fen 1 20
  chunks "$data/perft-extra.epd" fen 1 36
  chunks "$data/perftsuite.epd" perftsuite 4 10
  chunks "$data/perft-extra.epd" perftsuite 4 9
  chunks "$data/perft-doublecheck.epd" perftsuite 4 5
  chunks "$data/perftsuite.epd" fensuite 10 5
  chunks "$data/positions.fen" fensuite 10 5
  chunks "$data/positions.fen" evalsuite 10 5
  chunks "$data/wac.epd" testsuite 2 10
  chunks "$data/bratko-kopec.epd" testsuite 2 5
  chunks "$data/sbd.epd" testsuite 2 5
  chunks "$data/games.pgn" pgn 60 10
fi

max_len() {
  case "$1" in
    fen) echo 512 ;;
    config | fensuite | perftsuite | testsuite | evalsuite) echo 4096 ;;
    book) echo 8192 ;;
    *) echo 16384 ;;
  esac
}

findings="$build/findings"
mkdir -p "$findings"
failed=0
total=0
for t in $targets; do
  binary="$build/fuzz_$t"
  log="$build/fuzz_$t.log"

  # Saved inputs of earlier findings must stay fixed.
  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    if ! "$binary" "$root"/fuzz/regressions/$t/* >"$log" 2>&1; then
      echo "fuzz_$t: a saved regression input fails again:"
      tail -n 40 "$log"
      failed=$((failed + 1))
      continue
    fi
  fi

  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  status=0
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
    -print_final_stats=1 -artifact_prefix="$findings/$t-" "$corpus" "$seeds/$t" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  runs="${runs:-0}"
  total=$((total + runs))
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$t: FINDING after $runs executions (input kept in $findings/):"
    grep -E "ERROR|fuzz check failed|runtime error|Test unit written" "$log" | head -n 10 || true
    tail -n 40 "$log"
    failed=$((failed + 1))
  else
    echo "fuzz_$t: $runs executions in ${seconds}s, no finding"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz: $failed target(s) with findings"
  exit 1
fi
echo "fuzz: every target ran clean ($total executions)"
