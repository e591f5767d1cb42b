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
# A count PxT runs the cluster program (vaskor-17-linux-64*-mpi) as P processes
# under mpirun with T threads each, e.g. "1x1 2x1 1x2"; MPIRUN_OPTIONS adds
# options to mpirun (e.g. "--mca btl self,tcp").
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
# The readers of the programs' output (see start_engine) are mawk programs;
# without it the script would wait for them for ever.
if ! command -v mawk >/dev/null; then
    echo "threads-bench.sh needs mawk (Debian package mawk)" >&2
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

# Processor time the process and the processes it started have used so far,
# in clock ticks.
cpu_ticks() {
    local stat child total
    stat="$(cat "/proc/$1/stat")"
    read -r -a f <<<"${stat##*) }"
    total=$((f[11] + f[12]))
    for child in $(children_of "$1"); do total=$((total + $(cpu_ticks "$child"))); done
    echo "$total"
}
# The processes whose parent is $1 (from /proc, without forking a process
# per look: procps may be missing).
children_of() {
    local stat line
    local -a f
    for stat in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null <"$stat" || continue
        read -r -a f <<<"${line##*) }"
        if [ "${f[1]}" = "$1" ]; then
            stat="${stat#/proc/}"
            echo "${stat%/stat}"
        fi
    done
}

# One program per thread count, each started once. Its output goes to a
# reader started with it (mawk, which takes what the program writes in one
# read each time): the reader appends "search depth time nodes" for the first
# exact line at least as deep as each depth to $workdir/depths.THREADS,
# counting the searches itself, and passes on only "readyok" and, at the end of a search,
# "bestmove NODES MS" (its last line's nodes and milliseconds) to a pipe the
# script reads on ENGINE_OUT[T]. Nothing is started, and no shell loop reads
# or splits lines, while the program searches: the iterations come fast in
# the first tens of milliseconds, the moments the early depths are timed, and
# a shell reading them byte by byte, or a process started then, would take
# part of a processor from two threads (which need both of a two-core
# machine) but not from one. A depth's time is taken from its nodes and nodes
# per second, which the program measures in microseconds (the "time" field
# counts whole milliseconds, coarse for the 10-30 ms of depth 8).
declare -A ENGINE_IN ENGINE_OUT ENGINE_PID
start_engine() {
    local threads="$1" line
    mkfifo "$workdir/in.$threads" "$workdir/out.$threads" "$workdir/ctl.$threads"
    if [[ "$threads" == *x* ]]; then
        local root_option=()
        [ "$(id -u)" -eq 0 ] && root_option=(--allow-run-as-root)
        # shellcheck disable=SC2086
        (cd "$workdir" && exec mpirun "${root_option[@]}" --oversubscribe -np "${threads%x*}" ${MPIRUN_OPTIONS:-} \
            "$program" <"in.$threads" >"out.$threads" 2>/dev/null) &
    else
        (cd "$workdir" && exec "$program" <"in.$threads" >"out.$threads") &
    fi
    ENGINE_PID[$threads]=$!
    mawk -W interactive -v out="$workdir/depths.$threads" '
        $1 == "readyok" { print "readyok" }
        $1 == "bestmove" {
            fflush(out)
            print "bestmove", nodes + 0, ms + 0
            search++; split("", seen); nodes = ms = 0
        }
        $1 == "info" && $2 == "depth" && / pv / && !/bound/ {
            d = t = n = rate = ""
            for (i = 1; i < NF; i++) {
                if ($i == "depth") d = $(i + 1)
                else if ($i == "time") t = $(i + 1)
                else if ($i == "nodes") n = $(i + 1)
                else if ($i == "nps") rate = $(i + 1)
            }
            # A depth is finished by the first line at least that deep: the
            # first process of a cluster may take a deeper iteration of
            # another process and skip the depths between.
            for (k = d; k >= 1 && !(k in seen); k--) {
                seen[k] = 1
                printf "%d %d %.3f %d\n", search + 1, k, (rate > 0 ? n * 1000 / rate : t), n >> out
            }
            nodes = n; ms = t
        }' <"$workdir/out.$threads" >"$workdir/ctl.$threads" &
    exec {ENGINE_IN[$threads]}>"$workdir/in.$threads"
    exec {ENGINE_OUT[$threads]}<"$workdir/ctl.$threads"
    send "$threads" "uci"
    send "$threads" "setoption name Hash value $hash"
    send "$threads" "setoption name Threads value ${threads#*x}"
    send "$threads" "isready"
    while IFS= read -r line <&"${ENGINE_OUT[$threads]}" && [ "$line" != readyok ]; do :; done
}
send() { echo "$2" >&"${ENGINE_IN[$1]}"; }

# Searches one position for the move time with the given thread count (its
# depths go to $workdir/depths.THREADS through the reader), and adds the
# nodes and milliseconds of the search's last line, its processor time
# (ticks) and its wall time (ms) to the count's totals in
# $workdir/totals.THREADS.
search_position() {
    local threads="$1" fen="$2" line ticks start nodes ms
    send "$threads" "ucinewgame"
    send "$threads" "position fen $fen"
    send "$threads" "isready"
    while IFS= read -r line <&"${ENGINE_OUT[$threads]}" && [ "$line" != readyok ]; do :; done
    ticks="$(cpu_ticks "${ENGINE_PID[$threads]}")"
    start="$(date +%s%N)"
    send "$threads" "go movetime $movetime"
    if ! read -r _ nodes ms <&"${ENGINE_OUT[$threads]}"; then
        echo "the $threads-thread program ended during a search" >&2
        exit 1
    fi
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
    : >"$workdir/depths.$threads"
    echo "0 0 0 0" >"$workdir/totals.$threads"
    start_engine "$threads"
done
for ((round = 1; round <= repeat; round++)); do
    for fen in "${fens[@]}"; do
        for threads in $counts; do search_position "$threads" "$fen"; done
    done
done
# The programs end, and with them their readers.
for threads in $counts; do send "$threads" "quit"; done
wait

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
    { t[f, $1, $2] = ($3 > 0 ? $3 : 0.001); nd[f, $1, $2] = ($4 > 0 ? $4 : 1); if ($2 > maxd) maxd = $2 }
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
                for (k = 1; k <= n; k++) printf " %10.1f %12.0f", exp(lt[k] / m), exp(ln[k] / m)
                for (k = 2; k <= n; k++) { printf " %10.2f", exp(lr[k] / m); all[k] += lr[k] / m; rows[k]++ }
                printf "\n"
            }
        }
        printf "%5s %5s", "mean", ""
        for (k = 1; k <= n; k++) printf " %10s %12s", "", ""
        for (k = 2; k <= n; k++) printf " %10.2f", rows[k] ? exp(all[k] / rows[k]) : 0
        printf "\n"
    }' "${files[@]}"
