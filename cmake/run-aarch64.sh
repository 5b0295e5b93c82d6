#!/bin/sh
# Runs an aarch64 program of the cross build under qemu-user on the build
# machine:  cmake/run-aarch64.sh PROGRAM [ARGUMENTS...]
# The programs are static (aarch64-linux-gnu.cmake); -L is where qemu finds
# the aarch64 files that a program might still open by an absolute path.
# No core file of a program that aborts lands in a test's folder.
ulimit -c 0
exec qemu-aarch64 -L /usr/aarch64-linux-gnu "$@"
