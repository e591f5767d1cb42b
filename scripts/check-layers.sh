#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own, or
# names a type that a layer above its own declares (a forward declaration
# needs no include). Layers, lowest first; folders on one line sit side by
# side and may not include each other either. Also fails when files of the
# protocol or search folder use each other.
set -u
cd "$(dirname "$0")/../src"
rank() {
    case "$1" in
        core) echo 0 ;;
        board) echo 1 ;;
        eval|book) echo 2 ;;
        search) echo 3 ;;
        engine) echo 4 ;;
        protocol) echo 5 ;;
        tools) echo 6 ;;
        app) echo 7 ;;
        *) echo -1 ;;
    esac
}
status=0
while IFS= read -r -d '' file; do
    from="${file%%/*}"
    from_rank="$(rank "$from")"
    if [ "$from_rank" -lt 0 ]; then
        echo "$file: folder '$from' has no place in the layer order"
        status=1
        continue
    fi
    while IFS= read -r target; do
        to="${target%%/*}"
        to_rank="$(rank "$to")"
        if [ "$to_rank" -lt 0 ] || [ "$to_rank" -gt "$from_rank" ] ||
           { [ "$to_rank" -eq "$from_rank" ] && [ "$to" != "$from" ]; }; then
            echo "$file includes $target: '$from' may not depend on '$to'"
            status=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | tr '\n' '\0')
# The types each folder's headers declare (not their forward declarations):
# "folder name" per line.
declared="$(find . -name '*.h' | sed 's|^\./||' | while IFS= read -r header; do
    grep -vE '^(struct|class|enum( class)?) [A-Za-z0-9_]+;' "$header" |
        sed -n 's/^\(struct\|class\|enum class\|enum\) \([A-Z][A-Za-z0-9_]*\)\b.*/\2/p' |
        sed "s|^|${header%%/*} |"
done | sort -u)"
forbidden="$(mktemp -d)"
trap 'rm -rf "$forbidden"' EXIT
# The names each folder may not use: those of the folders it may not depend on.
for from in $(find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||'); do
    from_rank="$(rank "$from")"
    while read -r folder name; do
        [ -z "$name" ] && continue
        to_rank="$(rank "$folder")"
        if [ "$to_rank" -gt "$from_rank" ] || { [ "$to_rank" -eq "$from_rank" ] && [ "$folder" != "$from" ]; }; then
            echo "$name"
        fi
    done <<<"$declared" >"$forbidden/$from"
done
while IFS= read -r -d '' file; do
    from="${file%%/*}"
    [ -s "$forbidden/$from" ] || continue
    # The words of the code, comments and strings left out.
    while IFS= read -r name; do
        echo "$file names $name, a type of a layer above its own"
        status=1
    done < <(sed -e 's|//.*||' -e 's/"[^"]*"//g' "$file" | grep -o '\b[A-Z][A-Za-z0-9_]*\b' | sort -u |
             grep -xF -f "$forbidden/$from")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | tr '\n' '\0')
# Within the protocol and search folders no two files use each other,
# directly or through a chain: a file and its header are one unit, and the
# units' includes of each other must form no loop.
for folder in protocol search; do
    edges="$(for file in "$folder"/*.cpp "$folder"/*.h; do
        unit="$(basename "${file%.*}")"
        sed -n "s|^#include \"$folder/\([^\"]*\)\.h\".*|\1|p" "$file" | while IFS= read -r used; do
            [ "$used" != "$unit" ] && echo "$unit $used"
        done
        echo "$unit $unit"
    done)"
    if loop="$(printf '%s\n' "$edges" | tsort 2>&1 >/dev/null)" && [ -z "$loop" ]; then
        continue
    fi
    echo "$folder: files that use each other: $(printf '%s\n' "$loop" | grep -v 'input contains a loop' |
        sed 's/^tsort: //' | sort -u | tr '\n' ' ')"
    status=1
done
[ "$status" -eq 0 ] && echo "layer order kept"
exit "$status"
