#!/usr/bin/env bash
# Drives the cluster program as two processes under mpirun, as a front end
# would: the UCI and xboard handshakes, searches to a depth, a timed search
# whose node limit must count the second process's nodes (measured in
# processor time against one process's, so that other work on the machine
# does not decide it), answers to "stop" and "quit", and
# the end of the program when a process is killed; then the EPD test suite
# spread over three processes.
#
#   tests/cluster/check.sh PROGRAM [MPIRUN OPTIONS...]
#
# e.g. "--mca btl self,vader" (shared memory) or "--mca btl self,tcp" (the
# network path on one machine).
set -u
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "$1")"
shift
mpi_options=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

now_ms() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }

# The program as N processes, its output read line by line with a time limit.
start() {
  if [ "$1" = alone ]; then
    coproc ENGINE { exec "$program" 2>"$work/stderr"; }
  else
    coproc ENGINE { exec mpirun --allow-run-as-root --oversubscribe -np "$1" "${mpi_options[@]}" "$program" \
                      2>"$work/stderr"; }
  fi
  engine_pid=$ENGINE_PID
  exec {to_engine}>&"${ENGINE[1]}" {from_engine}<&"${ENGINE[0]}"
  : >"$work/output"
}
send() { printf '%s\n' "$1" >&"$to_engine"; }
# Reads lines until one matches the regular expression $1, for at most $2
# seconds; the line is left in $line.
expect() {
  local pattern="$1" deadline=$(( $(now_ms) + $2 * 1000 )) left
  while :; do
    left=$(( deadline - $(now_ms) ))
    [ "$left" -gt 0 ] || return 1
    IFS= read -r -t "$((left / 1000)).$(printf '%03d' $((left % 1000)))" line <&"$from_engine" || return 1
    printf '%s\n' "$line" >>"$work/output"
    [[ "$line" =~ $pattern ]] && return 0
  done
}
# Waits up to $1 seconds for the program to end; its exit status in $ended.
finish() {
  local deadline=$(( $(now_ms) + $1 * 1000 ))
  while kill -0 "$engine_pid" 2>/dev/null; do
    if [ "$(now_ms)" -gt "$deadline" ]; then
      kill -9 "$engine_pid" 2>/dev/null
      wait "$engine_pid" 2>/dev/null
      return 1
    fi
    sleep 0.05
  done
  wait "$engine_pid" 2>/dev/null
  ended=$?
  exec {to_engine}>&- {from_engine}<&-
  return 0
}
# Processor time (clock ticks, user and system) used so far by every running
# process of the program: the nodes per tick do not depend on how much of the
# machine other work leaves the program.
cpu_ticks() {
  local total=0 exe stat fields
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$program" ] || continue
    stat="$(cat "${exe%/exe}/stat" 2>/dev/null)" || continue
    read -r -a fields <<<"${stat##*) }"
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}
# Whether the depths of the lines printed after line $1 of the output never
# go down (the first process shows another's deeper iteration as soon as it
# comes in, and none of its own shallower ones after it).
depths_never_fall() {
  tail -n +"$(($1 + 1))" "$work/output" |
    awk '/^info depth [0-9]+ .* pv / { if ($3 + 0 < last) bad = 1; last = $3 + 0 } END { exit bad }'
}
show() {
  echo "--- output:"; tail -20 "$work/output"; echo "--- standard error:"; tail -20 "$work/stderr"
}

# The processor time (all processes, user and system) one process takes to
# search a fixed count of nodes: two processes, whose node limit counts both
# processes' nodes, take about the same time between them; were the second
# one's nodes not counted, the first would search them all alone while the
# second searched too, twice the time. Processor time, not the wall clock, so
# that other work on the machine does not decide it.
NODE_LIMIT=4000000
start alone
send uci
send "position startpos"
send isready
expect '^readyok$' 30 || fail "one process alone did not answer isready"
ticks_before="$(cpu_ticks)"
send "go nodes $NODE_LIMIT"
expect '^bestmove ' 60 || fail "one process alone gave no bestmove"
single_ticks=$(( $(cpu_ticks) - ticks_before ))
send quit
finish 10 || fail "one process alone did not quit"

# UCI: handshake, a search to a depth counting both processes' nodes, an
# infinite search stopped, quit.
start 2
send uci
expect '^info string cluster: 2 processes$' 30 || fail "no word of two processes"
if ! expect '^uciok$' 30; then fail "UCI handshake"; show; fi
send isready
expect '^readyok$' 10 || fail "isready"
send "position startpos"
send "go depth 9"
expect '^bestmove [a-h][1-8][a-h][1-8]' 60 || { fail "go depth 9 gave no bestmove"; show; }
# The least of two runs: one run alone now and then takes half as long
# again (the processes' threads share two cores with the exchange threads),
# while uncounted nodes take twice the time every time.
ticks=""
for attempt in 1 2; do
  ticks_before="$(cpu_ticks)"
  send "go nodes $NODE_LIMIT"
  if ! expect '^bestmove [a-h][1-8][a-h][1-8]' 60; then
    fail "go nodes $NODE_LIMIT gave no bestmove"; show
    break
  fi
  sleep 0.2  # the second process stops a few milliseconds after the first
  run_ticks=$(( $(cpu_ticks) - ticks_before ))
  if [ -z "$ticks" ] || [ "$run_ticks" -lt "$ticks" ]; then ticks="$run_ticks"; fi
done
if [ -n "$ticks" ]; then
  if [ "$single_ticks" -gt 0 ] && [ $((ticks * 10)) -le $((single_ticks * 15)) ]; then
    echo "go nodes $NODE_LIMIT: $ticks ticks of processor time over two processes (the least of two runs), $single_ticks in one"
  else
    fail "go nodes $NODE_LIMIT took $ticks ticks over two processes, over 1.5 times one process's $single_ticks: the second one's nodes are not counted"
  fi
fi
send "position startpos moves e2e4"
mark=$(wc -l <"$work/output")
send "go infinite"
expect '^info depth 10 ' 60 || fail "go infinite reached no depth 10"
sent=$(now_ms)
send stop
if expect '^bestmove ' 5; then
  echo "stop answered in $(( $(now_ms) - sent )) ms"
  [ $(( $(now_ms) - sent )) -lt 1000 ] || fail "stop answered after a second or more"
else
  fail "no bestmove after stop"; show
fi
depths_never_fall "$mark" || { fail "a shallower line followed a deeper one"; show; }
send "go infinite"
expect '^info depth 8 ' 60 || fail "second go infinite reached no depth 8"
sent=$(now_ms)
send quit
if finish 10; then
  echo "quit during a search: every process ended in $(( $(now_ms) - sent )) ms (status $ended)"
  [ "$ended" -eq 0 ] || fail "quit ended with status $ended"
  [ $(( $(now_ms) - sent )) -lt 3000 ] || fail "quit took 3 s or more"
else
  fail "the processes did not end within 10 s of quit"; show
fi

# Xboard: handshake, a game move, a search to a depth, quit.
start 2
send xboard
send "protover 2"
if ! expect '^feature .*done=1' 30; then fail "xboard handshake"; show; fi
send new
send "sd 9"
send "e2e4"
if expect '^move [a-h][1-8][a-h][1-8]' 60; then
  echo "xboard: answered e2e4 with ${line#move }"
else
  fail "xboard gave no move"; show
fi
send "ping 7"
expect '^pong 7$' 10 || fail "xboard ping"
send quit
finish 10 || fail "xboard quit"

# A process killed during a search ends the program within seconds.
start 2
send uci
expect '^uciok$' 30 || fail "UCI handshake before the kill"
send "go infinite"
expect '^info depth 8 ' 60 || fail "go infinite before the kill"
victim=""
# Process 1: a child of mpirun (read from /proc: procps may be missing).
for stat in /proc/[0-9]*/stat; do
  pid="${stat#/proc/}"
  pid="${pid%/stat}"
  read -r stat_line 2>/dev/null <"$stat" || continue
  read -r -a fields <<<"${stat_line##*) }"
  [ "${fields[1]:-}" = "$engine_pid" ] || continue
  if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx 'OMPI_COMM_WORLD_RANK=1'; then victim=$pid; fi
done
if [ -z "$victim" ]; then
  fail "no second process found to kill"
  kill -9 "$engine_pid"
else
  killed=$(now_ms)
  kill -9 "$victim"
  if finish 15; then
    echo "process 1 killed: the program ended in $(( $(now_ms) - killed )) ms (status $ended)"
    [ "$ended" -ne 0 ] || fail "a killed process ended the program with status 0"
    grep -m1 -i 'signal 9\|killed' "$work/stderr" || fail "no message on standard error naming the kill"
  else
    fail "the program went on for 15 s after a process was killed"; show
  fi
fi

# The EPD test suite spread over three processes prints the report of one
# (the recorded session's, searches of a move time of 0, masked alike).
sessions="$here/../sessions"
cp "$sessions"/fixtures/* "$work"/
mpirun --allow-run-as-root --oversubscribe -np 3 "${mpi_options[@]}" "$program" -testsuite suite.epd 0 \
  2>"$work/stderr" | sed -E -f "$sessions/mask.sed" >"$work/report"
if head -n -1 "$sessions/cases/tool-testsuite.out" | diff -u - "$work/report" >"$work/report.diff"; then
  echo "test suite over three processes: the report of one process"
else
  fail "the test suite over three processes printed another report"
  head -40 "$work/report.diff"
fi

[ "$failures" -eq 0 ] && echo "cluster checks passed (${mpi_options[*]:-default transport})"
[ "$failures" -eq 0 ]
