#!/usr/bin/env bash
# Builds every program from this Linux machine and packs one archive per
# platform into dist/: vaskor-<version>-linux-x86.tar.gz (the 64-bit, popcnt
# and 32-bit programs), vaskor-<version>-linux-arm64.tar.gz and
# vaskor-<version>-windows-x86-64.zip. Each holds a folder of the same name
# with the programs, README.md, the licence when the repository has one, and
# SHA256SUMS of the other files.
#   scripts/release.sh [--no-build]   (--no-build: pack the programs built before)
set -euo pipefail
cd "$(dirname "$0")/.."
version="$(sed -n 's/.*NUMBER = "\(.*\)";/\1/p' src/core/version.h)"
if [ "${1:-}" != --no-build ]; then
  scripts/build.sh
  scripts/build-cross.sh
fi
rm -rf dist
mkdir -p dist

# pack <platform> <archive format: tar.gz or zip> <program>...
pack() {
  local name="vaskor-$version-$1" format="$2"
  shift 2
  local folder="dist/$name"
  mkdir -p "$folder"
  cp "$@" README.md "$folder/"
  for licence in LICENSE LICENSE.md LICENSE.txt COPYING; do
    [ -f "$licence" ] && cp "$licence" "$folder/"
  done
  (cd "$folder" && sha256sum -- * >SHA256SUMS)
  if [ "$format" = zip ]; then
    (cd dist && cmake -E tar cf "$name.zip" --format=zip "$name")
  else
    tar -C dist -czf "dist/$name.tar.gz" "$name"
  fi
  rm -rf "$folder"
  echo "dist/$name.$format"
}

linux_x86=(build/vaskor-17-linux-64 build/vaskor-17-linux-64-popcnt)
if [ -x build/vaskor-17-linux-32 ]; then
  linux_x86+=(build/vaskor-17-linux-32)
else
  echo "release.sh: build/vaskor-17-linux-32 is not built; the Linux x86 archive is without it" >&2
fi
pack linux-x86 tar.gz "${linux_x86[@]}"
pack linux-arm64 tar.gz build-arm64/vaskor-17-linux-arm64
pack windows-x86-64 zip build-windows/vaskor-17-windows-64.exe build-windows/vaskor-17-windows-64-popcnt.exe
