# Cross build for 64-bit ARM with Debian's g++-aarch64-linux-gnu, run under
# qemu-user's qemu-aarch64 (Debian's qemu-user):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# CTest runs the unit tests through CMAKE_CROSSCOMPILING_EMULATOR
# (run-aarch64.sh beside this file), and the end-to-end cases with the same
# command as their KELVO_WRAPPER (tests/CMakeLists.txt). `make unit-aarch64`
# does all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KELVO_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KELVO_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KELVO_CROSS_PREFIX}-g++)

# Debian's cross libraries live under /usr/aarch64-linux-gnu (the C library,
# libstdc++), those of arm64 packages (zlib1g-dev:arm64 for kelvo-digest's
# gzip input) under /usr/lib/aarch64-linux-gnu, which the search of / finds
# for this architecture alone.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVO_CROSS_PREFIX} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs are linked statically: qemu then loads no aarch64 library at
# all, so that the C library of the cross toolchain and that of an installed
# arm64 package can never meet in one process, and each start is quicker.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-aarch64.sh)
