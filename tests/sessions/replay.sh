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
    if [ "$record" = 1 ]; then
        cp "$scratch/actual" "$expected"
        echo "recorded $name -> $(basename "$expected")"
    elif ! diff -u --label "$name (expected)" --label "$name (actual)" "$expected" "$scratch/actual"; then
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
