#!/usr/bin/env bash
# Installs the Debian packages that cross-build and run the Windows and ARM64
# programs, when missing: MinGW-w64's g++ with POSIX threads, wine to run the
# Windows programs, qemu-user to run the ARM64 one, and for ARM64 clang with
# Debian's ARM64 cross libraries and binutils. Debian's ARM64 cross g++
# (g++-aarch64-linux-gnu) is not installed: it conflicts with g++-multilib,
# which the 32-bit program needs (cmake/toolchain-aarch64.cmake uses that g++
# where it is installed, clang otherwise). Exit status 1 when the packages
# cannot be installed.
set -euo pipefail
packages=(g++-mingw-w64-x86-64-posix wine wine64 qemu-user clang libstdc++-12-dev-arm64-cross
          binutils-aarch64-linux-gnu)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f '${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
