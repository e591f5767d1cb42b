#!/usr/bin/env bash
# Fails when a source outside src/core/ asks which system or processor it is
# built for: that choice belongs to core's platform layer (platform.h, bits.h,
# version.h).
set -u
cd "$(dirname "$0")/../src"
found="$(grep -rnE '^[[:space:]]*#[[:space:]]*(if|elif|ifdef|ifndef)\b.*\b(_WIN32|_WIN64|__MINGW[0-9]*__|_MSC_VER|__x86_64__|__amd64__|__i386__|__aarch64__|__arm__|__linux__|linux|__APPLE__|__unix__|__EMSCRIPTEN__|__EMSCRIPTEN_PTHREADS__|__wasm__|__wasm32__)\b' \
         --include='*.cpp' --include='*.h' . | grep -v '^\./core/')"
if [ -n "$found" ]; then
  echo "system or processor tests outside src/core/:"
  echo "$found"
  exit 1
fi
echo "only src/core/ tests for the platform"
