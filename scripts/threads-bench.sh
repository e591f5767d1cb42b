#!/usr/bin/env bash
# Measures the parallel search over UCI on the bench positions (the ones of
# src/engine/bench.cpp): one program per thread count, and every position
# searched once by each of them in turn, from a new game, with "go movetime".
# From the iteration lines it reports the speed (nodes of all threads per
# second) and, for every depth from 8 up that every thread count reached in
# most positions, the time and the nodes the program needed to finish that
# depth: geometric means over the positions that reached it, and each count's
# speed-up over the first count.
# Not part of CI: a benchmark, whose figures depend on the machine and on
# what else runs on it (check `uptime` first).
#
# Usage: scripts/threads-bench.sh [PROGRAM] [THREAD COUNTS] [MOVETIME MS] [FIRST DEPTH]
#   defaults: build/vaskor-17-linux-64-popcnt "1 2 4" 2000 8
# Environment: HASH=MB (default 64), POSITIONS=N (the first N positions, default all),
#   MIN_SHARE=P (a depth is reported when every count reached it in at least P
#   per cent of the positions; default 80), KEEP=DIR (keep the raw lines there),
#   REPEAT=N (search the positions N times over, default 1: every round's
#   searches enter the means as positions of their own, which narrows the
#   spread between runs).
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-$root/build/vaskor-17-linux-64-popcnt}")"
counts="${2:-1 2 4}"
movetime="${3:-2000}"
first_depth="${4:-8}"
hash="${HASH:-64}"
min_share="${MIN_SHARE:-80}"
repeat="${REPEAT:-1}"
if ! [[ "$repeat" =~ ^[1-9][0-9]*$ ]]; then
    echo "REPEAT must be a whole number from 1 up, not '$repeat'" >&2
    exit 2
fi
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

# One program per thread count, each started once; its input and output go
# through named pipes opened on the file descriptors ENGINE_IN[T], ENGINE_OUT[T].
declare -A ENGINE_IN ENGINE_OUT ENGINE_PID
start_engine() {
    local threads="$1" line
    mkfifo "$workdir/in.$threads" "$workdir/out.$threads"
    (cd "$workdir" && exec "$program" <"in.$threads" >"out.$threads") &
    ENGINE_PID[$threads]=$!
    exec {ENGINE_IN[$threads]}>"$workdir/in.$threads"
    exec {ENGINE_OUT[$threads]}<"$workdir/out.$threads"
    send "$threads" "uci"
    send "$threads" "setoption name Hash value $hash"
    send "$threads" "setoption name Threads value $threads"
    send "$threads" "isready"
    while IFS= read -r line <&"${ENGINE_OUT[$threads]}" && [ "$line" != readyok ]; do :; done
}
send() { echo "$2" >&"${ENGINE_IN[$1]}"; }

# Searches one position for the move time with the given thread count.
# Appends "position depth time nodes" for the first exact line of each depth
# to $workdir/depths.THREADS, and adds the nodes and milliseconds of the
# search's last line, its processor time (ticks) and its wall time (ms) to
# the count's totals in $workdir/totals.THREADS.
search_position() {
    local threads="$1" index="$2" fen="$3" line ticks start
    local out="$workdir/depths.$threads"
    send "$threads" "ucinewgame"
    send "$threads" "position fen $fen"
    send "$threads" "isready"
    while IFS= read -r line <&"${ENGINE_OUT[$threads]}" && [ "$line" != readyok ]; do :; done
    ticks="$(cpu_ticks "${ENGINE_PID[$threads]}")"
    start="$(date +%s%N)"
    send "$threads" "go movetime $movetime"
    local seen=" " last="" d t n nodes=0 ms=0
    while IFS= read -r line <&"${ENGINE_OUT[$threads]}"; do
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
            time) ms="${w[i + 1]}" ;;
            nodes) nodes="${w[i + 1]}" ;;
        esac
    done
    ticks=$(($(cpu_ticks "${ENGINE_PID[$threads]}") - ticks))
    read -r tn tms tticks twall <"$workdir/totals.$threads"
    echo "$((tn + nodes)) $((tms + ms)) $((tticks + ticks)) $((twall + ($(date +%s%N) - start) / 1000000))" \
        >"$workdir/totals.$threads"
}

echo "$(basename "$program"), ${#fens[@]} positions x $repeat, go movetime $movetime, hash $hash MB;" \
     "$(uptime | sed 's/.*load/load/')"
# The counts take turns on each position, so that a change in the machine's
# speed during the run (other work, the processor's clock) weighs on every
# count alike.
for threads in $counts; do
    start_engine "$threads"
    : >"$workdir/depths.$threads"
    echo "0 0 0 0" >"$workdir/totals.$threads"
done
index=0
for ((round = 1; round <= repeat; round++)); do
    for fen in "${fens[@]}"; do
        index=$((index + 1))
        for threads in $counts; do search_position "$threads" "$index" "$fen"; done
    done
done
for threads in $counts; do
    send "$threads" "quit"
    wait "${ENGINE_PID[$threads]}" 2>/dev/null
done

# "cpu/wall": the processors the program had on average during the searches
# (2.00 for two threads on an idle two-core machine).
printf '%8s %14s %9s %9s\n' threads "nodes/s" "speed-up" "cpu/wall"
base_nps=0
for threads in $counts; do
    read -r nodes ms ticks wall <"$workdir/totals.$threads"
    cpu=$((ticks * 1000 / $(getconf CLK_TCK)))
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
awk -v counts="$counts" -v first="$first_depth" -v positions="$((${#fens[@]} * repeat))" -v share="$min_share" '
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
