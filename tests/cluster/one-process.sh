#!/usr/bin/env bash
# Runs the cluster program as one process, for tests/sessions/replay.sh's
# --runner: alone ("one-process.sh alone PROGRAM ARGS...") or through mpirun
# ("one-process.sh mpirun PROGRAM ARGS..."), and takes away the one line it
# prints beyond the plain program (that it runs as one process), so that the
# recorded sessions compare as they are.
set -u
how="$1"
shift
if [ "$how" = mpirun ]; then
  set -- mpirun --allow-run-as-root -np 1 "$@"
fi
"$@" | grep -vx 'info string cluster: one process, searching as the plain program'
status="${PIPESTATUS[0]}"
exit "$status"
