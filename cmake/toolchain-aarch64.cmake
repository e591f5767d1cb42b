# Linux AArch64 programs from a Debian x86-64 machine; they run there under
# qemu-aarch64. The compiler is Debian's cross g++ (g++-aarch64-linux-gnu)
# when it is installed. It cannot be installed beside g++-multilib, which the
# 32-bit program needs (Debian's packages conflict), so without it clang
# compiles for the same target against Debian's ARM64 cross libraries
# (libstdc++-12-dev-arm64-cross, binutils-aarch64-linux-gnu).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
find_program(VASKOR_AARCH64_GXX aarch64-linux-gnu-g++)
if(VASKOR_AARCH64_GXX)
  set(CMAKE_CXX_COMPILER ${VASKOR_AARCH64_GXX})
else()
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
