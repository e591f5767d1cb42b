#!/usr/bin/env bash
# Measures the parallel search over UCI on the bench positions (the ones of
# src/engine/bench.cpp): for each thread count, every position from a new game
# searched once with "go movetime". From the iteration lines it reports the
# speed (nodes of all threads per second) and, for every depth from 8 up
# that every thread count reached in most positions, the time and the nodes
# the program needed to finish that depth: geometric means over the
# positions that reached it, and each count's speed-up over the first count.
# Not part of CI: a benchmark, whose figures depend on the machine and on
# what else runs on it (check `uptime` first).
#
# Usage: scripts/threads-bench.sh [PROGRAM] [THREAD COUNTS] [MOVETIME MS] [FIRST DEPTH]
#   defaults: build/vaskor-17-linux-64-popcnt "1 2 4" 2000 8
# Environment: HASH=MB (default 64), POSITIONS=N (the first N positions, default all),
#   MIN_SHARE=P (a depth is reported when every count reached it in at least P
#   per cent of the positions; default 80), KEEP=DIR (keep the raw lines there).
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-$root/build/vaskor-17-linux-64-popcnt}")"
counts="${2:-1 2 4}"
movetime="${3:-2000}"
first_depth="${4:-8}"
hash="${HASH:-64}"
min_share="${MIN_SHARE:-80}"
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

# Searches every position for the move time with the given thread count.
# Writes "position depth time nodes" for the first exact line of each depth
# to $workdir/depths.THREADS, and prints the nodes and milliseconds of the
# searches' last lines summed, the processor time and the wall time (ms).
run_searches() {
    local threads="$1" fen line index=0 nodes=0 ms=0 ticks start
    local out="$workdir/depths.$threads"
    : >"$out"
    coproc ENGINE { cd "$workdir" && exec "$program"; }
    echo "uci" >&"${ENGINE[1]}"
    echo "setoption name Hash value $hash" >&"${ENGINE[1]}"
    echo "setoption name Threads value $threads" >&"${ENGINE[1]}"
    echo "isready" >&"${ENGINE[1]}"
    while IFS= read -r line <&"${ENGINE[0]}" && [ "$line" != readyok ]; do :; done
    ticks="$(cpu_ticks "$ENGINE_PID")"
    start="$(date +%s%N)"
    for fen in "${fens[@]}"; do
        index=$((index + 1))
        echo "ucinewgame" >&"${ENGINE[1]}"
        echo "position fen $fen" >&"${ENGINE[1]}"
        echo "isready" >&"${ENGINE[1]}"
        while IFS= read -r line <&"${ENGINE[0]}" && [ "$line" != readyok ]; do :; done
        echo "go movetime $movetime" >&"${ENGINE[1]}"
        local seen=" " last="" d t n
        while IFS= read -r line <&"${ENGINE[0]}"; do
            case "$line" in
                *bound*) ;;
                "info depth "*" pv "*)
                    last="$line"
                    read -r -a w <<<"$line"
                    d="" t="" n=""
                    for ((i = 0; i + 1 < ${#w[@]}; i++)); do
                        case "${w[$i]}" in
                            depth) d="${w[i + 1]}" ;;
                            time) t="${w[i + 1]}" ;;
                            nodes) n="${w[i + 1]}" ;;
                        esac
                    done
                    if [[ "$seen" != *" $d "* ]]; then
                        seen+="$d "
                        echo "$index $d $t $n" >>"$out"
                    fi
                    ;;
                bestmove*) break ;;
            esac
        done
        read -r -a w <<<"$last"
        for ((i = 0; i + 1 < ${#w[@]}; i++)); do
            case "${w[$i]}" in
                time) ms=$((ms + w[i + 1])) ;;
                nodes) nodes=$((nodes + w[i + 1])) ;;
            esac
        done
    done
    ticks=$(($(cpu_ticks "$ENGINE_PID") - ticks))
    echo "quit" >&"${ENGINE[1]}"
    wait "$ENGINE_PID" 2>/dev/null
    echo "$nodes $ms $((ticks * 1000 / $(getconf CLK_TCK))) $((($(date +%s%N) - start) / 1000000))"
}

echo "$(basename "$program"), ${#fens[@]} positions, go movetime $movetime, hash $hash MB;" \
     "$(uptime | sed 's/.*load/load/')"
# "cpu/wall": the processors the program had on average during the searches
# (2.00 for two threads on an idle two-core machine).
printf '%8s %14s %9s %9s\n' threads "nodes/s" "speed-up" "cpu/wall"
base_nps=0
for threads in $counts; do
    read -r nodes ms cpu wall < <(run_searches "$threads")
    nps=$((nodes * 1000 / (ms > 0 ? ms : 1)))
    [ "$base_nps" -eq 0 ] && base_nps=$nps
    awk -v t="$threads" -v nps="$nps" -v base="$base_nps" -v cpu="$cpu" -v wall="$wall" \
        'BEGIN { printf "%8s %14d %9.2f %9.2f\n", t, nps, nps / base, cpu / (wall > 0 ? wall : 1) }'
done
[ -n "${KEEP:-}" ] && mkdir -p "$KEEP" && cp "$workdir"/depths.* "$KEEP"/

# Per depth: the positions every count reached it in, then for each count the
# geometric mean of the time (ms) and of the nodes to finish it, and the
# speed-up in time (first count's time / this count's, geometric mean of the
# per-position ratios). Odd and even depths in turn, as they can differ.
echo
echo "to finish each depth (geometric means over the positions every count reached it in):"
files=()
for threads in $counts; do files+=("$workdir/depths.$threads"); done
awk -v counts="$counts" -v first="$first_depth" -v positions="${#fens[@]}" -v share="$min_share" '
    BEGIN { n = split(counts, c, " ") }
    FNR == 1 { f++ }
    { t[f, $1, $2] = ($3 > 0 ? $3 : 1); nd[f, $1, $2] = ($4 > 0 ? $4 : 1); if ($2 > maxd) maxd = $2 }
    END {
        printf "%5s %5s", "depth", "pos"
        for (k = 1; k <= n; k++) printf " %10s %12s", c[k] "T ms", c[k] "T nodes"
        for (k = 2; k <= n; k++) printf " %10s", c[k] "T/" c[1] "T"
        printf "\n"
        for (parity = 1; parity >= 0; parity--) {
            for (d = first; d <= maxd; d++) {
                if (d % 2 != parity) continue
                m = 0
                for (k = 1; k <= n; k++) { lt[k] = 0; ln[k] = 0; lr[k] = 0 }
                for (p = 1; p <= positions; p++) {
                    ok = 1
                    for (k = 1; k <= n; k++) if (!((k, p, d) in t)) ok = 0
                    if (!ok) continue
                    m++
                    for (k = 1; k <= n; k++) {
                        lt[k] += log(t[k, p, d]); ln[k] += log(nd[k, p, d])
                        lr[k] += log(t[1, p, d] / t[k, p, d])
                    }
                }
                if (m * 100 < share * positions) continue
                printf "%5d %5d", d, m
                for (k = 1; k <= n; k++) printf " %10.0f %12.0f", exp(lt[k] / m), exp(ln[k] / m)
                for (k = 2; k <= n; k++) { printf " %10.2f", exp(lr[k] / m); all[k] += lr[k] / m; rows[k]++ }
                printf "\n"
            }
        }
        printf "%5s %5s", "mean", ""
        for (k = 1; k <= n; k++) printf " %10s %12s", "", ""
        for (k = 2; k <= n; k++) printf " %10.2f", rows[k] ? exp(all[k] / rows[k]) : 0
        printf "\n"
    }' "${files[@]}"
