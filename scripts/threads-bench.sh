#!/usr/bin/env bash
# Measures the parallel search over UCI on the bench positions (the ones of
# src/engine/bench.cpp): for each thread count, every position from a new game
# searched once for a fixed time (the speed: nodes of all threads per second)
# and once to a fixed depth (the time the main thread needs to get there).
# Not part of CI: a benchmark, whose figures depend on the machine and on
# what else runs on it (check `uptime` first).
#
# Usage: scripts/threads-bench.sh [PROGRAM] [THREAD COUNTS] [MOVETIME MS] [DEPTH]
#   defaults: build/vaskor-17-linux-64-popcnt "1 2" 1000 10
# Environment: HASH=MB (default 64), POSITIONS=N (the first N positions, default all).
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-$root/build/vaskor-17-linux-64-popcnt}")"
counts="${2:-1 2}"
movetime="${3:-1000}"
depth="${4:-10}"
hash="${HASH:-64}"
# An empty working folder: no configuration file, no book.
workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT

mapfile -t fens < <(sed -n '/BENCH_POSITIONS\[\] = {/,/^};/s/^ *"\(.*\)",$/\1/p' \
                        "$root/src/engine/bench.cpp")
[ -n "${POSITIONS:-}" ] && fens=("${fens[@]:0:$POSITIONS}")
if [ "${#fens[@]}" -eq 0 ]; then
    echo "no bench positions found in src/engine/bench.cpp" >&2
    exit 2
fi

# Processor time the process has used so far, in clock ticks.
cpu_ticks() {
    local stat
    stat="$(cat "/proc/$1/stat")"
    read -r -a f <<<"${stat##*) }"
    echo $((f[11] + f[12]))
}

# Runs one search per position with the go command; prints the summed nodes
# and milliseconds of each search's last iteration line, the summed depths,
# and the processor time the searches took and their wall time (ms).
run_searches() {
    local threads="$1" go="$2" fen line nodes=0 ms=0 depths=0 last ticks start
    coproc ENGINE { cd "$workdir" && exec "$program"; }
    echo "uci" >&"${ENGINE[1]}"
    echo "setoption name Hash value $hash" >&"${ENGINE[1]}"
    echo "setoption name Threads value $threads" >&"${ENGINE[1]}"
    echo "isready" >&"${ENGINE[1]}"
    while IFS= read -r line <&"${ENGINE[0]}" && [ "$line" != readyok ]; do :; done
    ticks="$(cpu_ticks "$ENGINE_PID")"
    start="$(date +%s%N)"
    for fen in "${fens[@]}"; do
        echo "ucinewgame" >&"${ENGINE[1]}"
        echo "position fen $fen" >&"${ENGINE[1]}"
        echo "$go" >&"${ENGINE[1]}"
        last=""
        while IFS= read -r line <&"${ENGINE[0]}"; do
            case "$line" in
                "info depth "*" pv "*) last="$line" ;;
                bestmove*) break ;;
            esac
        done
        read -r -a w <<<"$last"
        for ((i = 0; i + 1 < ${#w[@]}; i++)); do
            case "${w[$i]}" in
                depth) depths=$((depths + w[i + 1])) ;;
                time) ms=$((ms + w[i + 1])) ;;
                nodes) nodes=$((nodes + w[i + 1])) ;;
            esac
        done
    done
    ticks=$(($(cpu_ticks "$ENGINE_PID") - ticks))
    echo "quit" >&"${ENGINE[1]}"
    wait "$ENGINE_PID" 2>/dev/null
    echo "$nodes $ms $depths $((ticks * 1000 / $(getconf CLK_TCK))) $((($(date +%s%N) - start) / 1000000))"
}

echo "$(basename "$program"), ${#fens[@]} positions, hash $hash MB; $(uptime | sed 's/.*load/load/')"
# "cpu/wall": the processors the program had on average during the timed
# searches (2.00 for two threads on an idle two-core machine).
printf '%8s %14s %9s %12s %12s %16s\n' threads "nodes/s (${movetime}ms)" "cpu/wall" "mean depth" \
       "time to d$depth" "nodes to d$depth"
for threads in $counts; do
    read -r nodes ms depths cpu wall < <(run_searches "$threads" "go movetime $movetime")
    read -r dnodes dms _ < <(run_searches "$threads" "go depth $depth")
    printf '%8s %14d %9.2f %12.1f %9d ms %16d\n' "$threads" $((nodes * 1000 / (ms > 0 ? ms : 1))) \
           "$(echo "scale=2; $cpu / $wall" | bc)" "$(echo "scale=1; $depths / ${#fens[@]}" | bc)" \
           "$dms" "$dnodes"
done
