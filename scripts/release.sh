#!/usr/bin/env bash
# Builds every program from this Linux machine and packs one archive per
# platform into dist/: vaskor-<version>-linux-x86.tar.gz (the 64-bit, popcnt
# and 32-bit programs), vaskor-<version>-linux-arm64.tar.gz and
# vaskor-<version>-windows-x86-64.zip, and vaskor-<version>-web.tar.gz (the
# WebAssembly programs in engine/, the worker script, the page with chess.js,
# and its server). Each holds a folder of the same name with the programs,
# README.md, the licence when the repository has one, and SHA256SUMS of the
# other files.
#   scripts/release.sh [--no-build]   (--no-build: pack the programs built before;
#                                      the web archive only when they are built)
set -euo pipefail
cd "$(dirname "$0")/.."
version="$(sed -n 's/.*NUMBER = "\(.*\)";/\1/p' src/core/version.h)"
build=1
[ "${1:-}" = --no-build ] && build=0
if [ "$build" -eq 1 ]; then
  scripts/build.sh
  scripts/build-cross.sh
  scripts/build-web.sh
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
rm -rf dist
mkdir -p dist

# pack <platform> <archive format: tar.gz or zip> <program>...
pack() {
  local name="vaskor-$version-$1" format="$2"
  shift 2
  local folder="dist/$name"
  mkdir -p "$folder"
  cp -r "$@" README.md "$folder/"
  for licence in LICENSE LICENSE.md LICENSE.txt COPYING; do
    [ -f "$licence" ] && cp "$licence" "$folder/"
  done
  # The web folder has folders of its own: the sums name every file in them.
  local sums
  sums="$(cd "$folder" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs sha256sum --)"
  printf '%s\n' "$sums" >"$folder/SHA256SUMS"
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

# The page as web/serve.mjs serves it from a release: the engine files in
# engine/, chess.js (with its licence) in node_modules/.
if [ "$build" -eq 0 ] && { [ ! -f build-web/vaskor-17-web.wasm ] || [ ! -d web/node_modules/chess.js ]; }; then
  echo "release.sh: the WebAssembly programs are not built; no web archive" >&2
  exit 0
fi
web_stage="$(mktemp -d)"
mkdir -p "$web_stage/engine" "$web_stage/node_modules/chess.js/dist"
cp build-web/vaskor-17-web.js build-web/vaskor-17-web.wasm build-web/vaskor-17-web-threads.js \
   build-web/vaskor-17-web-threads.wasm build-web/vaskor-17-web-threads.worker.js "$web_stage/engine/"
cp -r web/node_modules/chess.js/dist/esm web/node_modules/chess.js/LICENSE web/node_modules/chess.js/package.json \
   "$web_stage/node_modules/chess.js/"
mv "$web_stage/node_modules/chess.js/esm" "$web_stage/node_modules/chess.js/dist/"
cp web/*.html web/*.css web/*.js web/serve.mjs "$web_stage/"
pack web tar.gz "$web_stage"/*
rm -rf "$web_stage"
