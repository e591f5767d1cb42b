#!/bin/sh
# Plays a short match of Vaskor against Fairy-Max under the real XBoard program,
# run on a virtual X display (Xvfb), and reports how every game ended. Not part
# of CI: a check of the xboard protocol against a real front end.
#
# Usage: scripts/xboard-match.sh [ENGINE] [GAMES] [TIME]
#   ENGINE  the program to test (default: build/vaskor-17-linux-64)
#   GAMES   games in the match, colours alternating (default 2)
#   TIME    XBoard time control per game, minutes:seconds (default 0:20)
# Environment:
#   INCREMENT=SECONDS  increment per move (default 0.2)
#   PONDER=1           pondering on ("hard"): both engines think on the opponent's time
#   VIA_POLYGLOT=1     drive Vaskor's UCI side through polyglot, XBoard's UCI adapter
#   OPTIONS="A=1,B=x"  engine settings XBoard sends with "option" commands
#                      (its -firstOptions), e.g. "Limit Strength=1,Elo=1800"
#   MEMORY=MB          table size XBoard sends with "memory" (default: XBoard's 64)
#   NPS=N              node-count clock: XBoard sends "nps N" and charges Vaskor N nodes
#                      a second of its thinking output (its -firstNPS)
#   KEEP=1             keep the work folder (PGN and XBoard's debug log) after the run
#
# Installs xboard, xvfb, xauth, fairymax (and polyglot) with apt-get when they
# are missing. Exit status 0 when every game ended without an illegal move, a
# time forfeit or a lost engine, 1 otherwise.
set -eu

# XBoard starts polyglot (and the engines) by name from the search path.
PATH=/usr/games:$PATH
export PATH

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ENGINE=${1:-$ROOT/build/vaskor-17-linux-64}
GAMES=${2:-2}
TIME=${3:-0:20}
INCREMENT=${INCREMENT:-0.2}
PONDER=${PONDER:-0}
VIA_POLYGLOT=${VIA_POLYGLOT:-0}
KEEP=${KEEP:-0}
OPTIONS=${OPTIONS:-}
MEMORY=${MEMORY:-}
NPS=${NPS:-}

case $ENGINE in /*) ;; *) ENGINE=$(pwd)/$ENGINE ;; esac
if [ ! -x "$ENGINE" ]; then
    echo "no engine program at $ENGINE (build it first)" >&2
    exit 1
fi

need=""
[ -x /usr/games/xboard ] || need="$need xboard"
[ -x /usr/games/fairymax ] || need="$need fairymax"
command -v Xvfb >/dev/null 2>&1 || need="$need xvfb"
command -v xauth >/dev/null 2>&1 || need="$need xauth"
if [ "$VIA_POLYGLOT" = 1 ] && [ ! -x /usr/games/polyglot ]; then need="$need polyglot"; fi
if [ -n "$need" ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    echo "installing:$need"
    $SUDO apt-get update -q >/dev/null
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $need >/dev/null
fi

WORK=$(mktemp -d /tmp/vaskor-xboard-match-XXXXXX)
XVFB_PID=""
cleanup() {
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    if [ "$KEEP" = 1 ]; then echo "work folder kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT INT TERM

# A free display number for the virtual X server.
DISPLAY_NUMBER=""
for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then DISPLAY_NUMBER=$n; break; fi
done
[ -n "$DISPLAY_NUMBER" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
sleep 1

# The engines run in the work folder, so that no configuration file of the
# caller's folder changes the settings.
FIRST="-fcp $ENGINE -fd $WORK"
if [ "$VIA_POLYGLOT" = 1 ]; then FIRST="$FIRST -fUCI"; fi
PONDER_FLAG=-xponder
if [ "$PONDER" = 1 ]; then PONDER_FLAG=-ponder; fi
MEMORY_FLAG=""
if [ -n "$MEMORY" ]; then MEMORY_FLAG="-defaultHashSize $MEMORY"; fi
NPS_FLAG=""
if [ -n "$NPS" ]; then NPS_FLAG="-firstNPS $NPS"; fi

# A match takes about GAMES x 2 x TIME; allow it twice that, plus a minute.
MINUTES=${TIME%%:*}
SECONDS_PART=0
case $TIME in *:*) SECONDS_PART=${TIME#*:} ;; esac
LIMIT=$(( GAMES * 4 * (MINUTES * 60 + SECONDS_PART) + 60 ))

echo "XBoard match: $(basename "$ENGINE") vs Fairy-Max, $GAMES games, $TIME + ${INCREMENT}s," \
     "ponder $PONDER, via polyglot $VIA_POLYGLOT${OPTIONS:+, options $OPTIONS}${NPS:+, nps $NPS}"
status=0
# shellcheck disable=SC2086
( cd "$WORK" && DISPLAY=":$DISPLAY_NUMBER" timeout "$LIMIT" /usr/games/xboard \
    $FIRST -scp /usr/games/fairymax -sd "$WORK" -firstOptions "$OPTIONS" $MEMORY_FLAG $NPS_FLAG \
    -matchMode true -matchGames "$GAMES" -timeControl "$TIME" -timeIncrement "$INCREMENT" \
    $PONDER_FLAG -autoCallFlag true -popupExitMessage false -popupMoveErrors false \
    -saveGameFile "$WORK/games.pgn" -debugMode true -nameOfDebugFile "$WORK/xboard.debug" \
    -soundProgram true >"$WORK/xboard.out" 2>&1 ) || status=$?

if [ "$status" -ne 0 ]; then
    echo "xboard ended with status $status (124: the match ran out of time)"
fi
# The settings XBoard sent to the engine, and any feature it refused.
if [ -n "$OPTIONS" ] || [ -n "$MEMORY" ] || [ -n "$NPS" ]; then
    grep -E ' >first : (option|memory|nps) ' "$WORK/xboard.debug" | sed -E 's/^[0-9]+ >first : /  sent: /' |
        sort | uniq -c || true
fi
if grep -E ' >first : rejected ' "$WORK/xboard.debug"; then
    echo "XBoard rejected some of the engine's features"
    status=1
fi
grep -i "match" "$WORK/xboard.out" || true
if [ ! -s "$WORK/games.pgn" ]; then
    echo "no games were saved"
    exit 1
fi

# One line per game: players, result and XBoard's reason.
awk '
    /^\[White / { white = $0; sub(/^\[White "/, "", white); sub(/"\]$/, "", white) }
    /^\[Black / { black = $0; sub(/^\[Black "/, "", black); sub(/"\]$/, "", black) }
    /^\[Result / { result = $0; sub(/^\[Result "/, "", result); sub(/"\]$/, "", result) }
    /^[^[]/ { last = $0 }
    /^$/ && last != "" { games++; printf "game %d: %s - %s  %s  (%s)\n", games, white, black, result, last; last = "" }
    END { if (last != "") { games++; printf "game %d: %s - %s  %s  (%s)\n", games, white, black, result, last } }
' "$WORK/games.pgn" | tee "$WORK/summary.txt"

games=$(grep -c '^\[Result ' "$WORK/games.pgn" || true)
bad=$(grep -ciE 'illegal|forfeit|flag fell|loses on time|disconnect|crash|exited|terminated' \
      "$WORK/summary.txt" || true)
echo "games played: $games of $GAMES; games with a protocol fault: $bad"
if [ "$games" -ne "$GAMES" ] || [ "$bad" -ne 0 ] || [ "$status" -ne 0 ]; then
    KEEP=1
    exit 1
fi
exit 0
