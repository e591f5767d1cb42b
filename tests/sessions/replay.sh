#!/usr/bin/env bash
# Replays the recorded sessions against a program and compares its output,
# byte for byte after masking times and speeds (mask.sed), with the recording.
#
#   replay.sh <program> [case ...]            compare; exit status 1 on any difference
#   replay.sh --record <program> [case ...]   write the expected outputs anew
#   replay.sh --runner "qemu-aarch64" <program> [case ...]
#                                             the program run by another program
#                                             (an emulator: wine, qemu-aarch64)
#
# A Windows program's (.exe) output lines end in a return and a newline; the
# return is taken off before comparing.
#
# A case is cases/NAME.in (standard input, read from the file all at once),
# NAME.cmd (command-line arguments, one line in shell quoting; absent: none),
# NAME.ini (optional vaskor.ini) and NAME.out (expected output). NAME.popcnt.out,
# when present, holds what the popcnt program alone prints differently.
# Each case runs in a fresh temporary folder holding the fixtures/ files.
#
# Under an emulator, a case that printed nothing at all, on either output, is
# run once more, and passes only if that second run matches: wine has been seen
# to end without running the program now and then (no output, nothing on
# standard error), which says nothing about the program. Both runs are shown.
# More than one such rerun in a replay fails it: the emulator's slip is rare,
# and a program that now and then prints nothing must not hide behind it.
#
# After two seconds a UCI search prints more: the depth as each iteration
# starts, the move it searches, and the lines of windows that failed. No
# recorded search comes near that (the longest, in fuzz-uci-garbage, takes
# about 0.6 s under qemu), but an emulator on a busy machine may: when the
# program's own times show a search past two seconds, those lines are taken
# out of both outputs before comparing, so that the result does not depend
# on the machine's speed.
set -u

here="$(cd "$(dirname "$0")" && pwd)"
record=0
runner=()
while [ $# -gt 0 ]; do
    case "$1" in
        --record) record=1; shift ;;
        --runner) read -r -a runner <<<"${2:-}"; shift 2 || shift ;;
        *) break ;;
    esac
done
if [ $# -lt 1 ]; then
    echo "usage: $0 [--record] [--runner COMMAND] <program> [case ...]" >&2
    exit 2
fi
program="$(realpath "$1")"
shift
line_end='s/\r$//'
case "$program" in *.exe) ;; *) line_end='' ;; esac
if [ ! -x "$program" ]; then
    echo "not an executable program: $program" >&2
    exit 2
fi
variant=64
case "$(basename "$program")" in *popcnt*) variant=popcnt ;; esac

if [ $# -gt 0 ]; then
    names=("$@")
else
    names=()
    for file in "$here"/cases/*.in "$here"/cases/*.cmd; do
        [ -e "$file" ] || continue
        name="$(basename "${file%.*}")"
        case " ${names[*]} " in *" $name "*) ;; *) names+=("$name") ;; esac
    done
    mapfile -t names < <(printf '%s\n' "${names[@]}" | sort)
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Checksums of the files a case starts with, to tell afterwards which files
# the program wrote.
declare -A given
while read -r sum file; do given["$file"]="$sum"; done < <(cd "$here/fixtures" && sha256sum -- *)

# Runs one case in a fresh folder and prints its masked output, then every
# file the program wrote or changed there (a book, say) with its size and
# checksum, then the exit status.
run_case() {
    local name="$1" base="$here/cases/$1" work="$scratch/$1" sum file
    rm -rf "$work"
    cp -r "$here/fixtures" "$work"
    local -A start
    for file in "${!given[@]}"; do start["$file"]="${given[$file]}"; done
    if [ -f "$base.ini" ]; then
        cp "$base.ini" "$work/vaskor.ini"
        read -r sum _ < <(sha256sum "$work/vaskor.ini")
        start[vaskor.ini]="$sum"
    fi
    local args=()
    if [ -f "$base.cmd" ]; then
        eval "args=($(<"$base.cmd"))"
    fi
    local input=/dev/null
    [ -f "$base.in" ] && input="$base.in"
    (cd "$work" && exec timeout 300 "${runner[@]}" "$program" "${args[@]}" <"$input" >"$scratch/stdout" \
        2>"$scratch/stderr")
    local status=$?
    sed -E -e "$line_end" -f "$here/mask.sed" "$scratch/stdout"
    while read -r sum file; do
        if [ "${start[$file]:-}" != "$sum" ]; then
            echo "# wrote $file $(stat -c %s "$work/$file") bytes sha256 $sum"
        fi
    done < <(cd "$work" && sha256sum -- *)
    echo "# exit status $status"
}

# Whether a UCI search in the raw output $1 reported a time of 2 s or more.
past_two_seconds() {
    grep -qE '^info .* time ([2-9][0-9]{3}|[0-9]{5,}) ' "$1"
}
# The lines a UCI search prints only after 2 s.
after_two_seconds='/^info depth [0-9]+$/d; /^info currmove /d; /^info .* (lowerbound|upperbound) /d'

failed=0
reruns=0
for name in "${names[@]}"; do
    if [ ! -f "$here/cases/$name.in" ] && [ ! -f "$here/cases/$name.cmd" ]; then
        echo "no such case: $name" >&2
        failed=1
        continue
    fi
    expected="$here/cases/$name.out"
    [ -f "$here/cases/$name.$variant.out" ] && expected="$here/cases/$name.$variant.out"
    run_case "$name" >"$scratch/actual"
    if [ "$record" = 0 ] && [ ${#runner[@]} -gt 0 ] && [ ! -s "$scratch/stdout" ] &&
       [ ! -s "$scratch/stderr" ] && ! cmp -s "$expected" "$scratch/actual"; then
        echo "$name printed nothing under ${runner[*]} ($(tail -1 "$scratch/actual")); run again:"
        reruns=$((reruns + 1))
        run_case "$name" >"$scratch/actual"
    fi
    compared="$expected"
    if [ "$record" = 0 ] && past_two_seconds "$scratch/stdout"; then
        echo "$name: a search ran past 2 s here; compared without the lines the program adds then"
        sed -E "$after_two_seconds" "$expected" >"$scratch/expected"
        sed -i -E "$after_two_seconds" "$scratch/actual"
        compared="$scratch/expected"
    fi
    if [ "$record" = 1 ]; then
        if past_two_seconds "$scratch/stdout"; then
            echo "not recorded: a search of $name ran past 2 s; keep recorded searches well under it" >&2
            failed=1
            continue
        fi
        cp "$scratch/actual" "$expected"
        echo "recorded $name -> $(basename "$expected")"
    elif ! diff -u --label "$name (expected)" --label "$name (actual)" "$compared" "$scratch/actual"; then
        if [ -s "$scratch/stderr" ]; then
            echo "--- standard error of $name:"
            head -50 "$scratch/stderr"
        fi
        echo "FAILED $name"
        failed=1
    fi
done

if [ "$reruns" -gt 1 ]; then
    echo "FAILED: $reruns cases printed nothing under ${runner[*]} and were run again (at most one may be)"
    failed=1
fi
if [ "$failed" = 0 ] && [ "$record" = 0 ]; then
    echo "${#names[@]} sessions replayed, no difference ($(basename "$program")${runner[*]:+; $reruns run again})"
fi
exit "$failed"
