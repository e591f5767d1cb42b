#!/usr/bin/env bash
# Builds the web programs (cmake/web.cmake) into build-web/ with Debian's
# Emscripten, installing it first when it is missing:
# vaskor-17-web-threads.{js,wasm,worker.js} (threads on shared memory) and
# vaskor-17-web.{js,wasm} (one thread). Both run in a browser's Web Worker
# (web/vaskor-worker.js) and under Node.js: node build-web/vaskor-17-web.js -bench
# Arguments go on to cmake --build: scripts/build-web.sh --target vaskor-17-web
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v emcmake >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  echo "Installing: emscripten"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends emscripten >/dev/null
fi
# Emscripten's JavaScript optimiser takes acorn from Debian's Node.js module
# folder, which a Node.js from elsewhere does not search.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"$(nproc)" "$@"
