#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own.
# Layers, lowest first; folders on one line sit side by side and may not
# include each other either.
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
[ "$status" -eq 0 ] && echo "layer order kept"
exit "$status"
