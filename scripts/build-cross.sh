#!/usr/bin/env bash
# Cross-builds the Windows x86-64 programs into build-windows/ and the Linux
# ARM64 program into build-arm64/ (release, programs only), installing the
# compilers first when they are missing (scripts/install-cross.sh).
#   scripts/build-cross.sh [windows] [arm64]      (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-cross.sh
for target in ${*:-windows arm64}; do
  case "$target" in
    windows) toolchain=cmake/toolchain-mingw64.cmake ;;
    arm64) toolchain=cmake/toolchain-aarch64.cmake ;;
    *) echo "no cross target $target (windows, arm64)" >&2; exit 2 ;;
  esac
  cmake -S . -B "build-$target" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
  cmake --build "build-$target" -j"$(nproc)"
done
