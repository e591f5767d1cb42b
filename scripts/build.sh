#!/usr/bin/env bash
# Builds the three programs (release) into build/: the 64-bit programs with
# link-time and profile-guided optimisation (the profile comes from their
# bench, see pgo-train.sh), the 32-bit program with link-time optimisation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
profile="$(scripts/pgo-train.sh build)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVASKOR_PGO=USE -DVASKOR_PGO_DIR="$profile" >/dev/null
cmake --build build -j"$(nproc)"
