# The two commands of the README:
#   make demo   builds kelvo and runs it on the bundled example data file
#   make test   builds everything and passes every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build demo test unit-release unit-portable unit-clang unit-aarch64 unit-sanitize valgrind fuzz readme update-goldens clean

all: build

# The programs alone: the demo needs no test framework.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKELVO_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash examples/demo.sh $(BUILD)

ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Empty: each fuzz target runs a fixed number of inputs (tests/fuzz/run.sh).
FUZZ_SECONDS ?=

PORTABLE_BUILD ?= build-portable
CLANG_BUILD ?= build-clang
AARCH64_BUILD ?= build-aarch64

# The cross build for aarch64 and its runs under qemu need an x86-64 host with
# Debian's g++-aarch64-linux-gnu and qemu-user; on any other host make test
# leaves them out.
HOST_ARCH := $(shell uname -m)
ifeq ($(HOST_ARCH),x86_64)
HOST_TESTS := unit-aarch64
endif

# Every test: the optimised build, the unit tests and end-to-end goldens again
# on the portable build (baseline x86-64 kernels only), on a Clang build, and
# on x86-64 on an aarch64 cross build under qemu; the whole suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, a few runs under valgrind's
# memcheck, and each fuzz target for 10^5 inputs (or FUZZ_SECONDS).
# Then the README's make demo and cmake --install (readme).
test: unit-release unit-portable unit-clang $(HOST_TESTS) unit-sanitize valgrind fuzz readme

unit-release:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKELVO_WERROR=ON -DKELVO_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same goldens from the kernels that a processor without AVX2 runs.
unit-portable:
	cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKELVO_WERROR=ON -DKELVO_TESTS=ON -DKELVO_PORTABLE=ON $(CMAKE_FLAGS)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure -j $(JOBS)

# The same goldens from Clang, GCC's warnings and Clang's alike.
unit-clang:
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DKELVO_WERROR=ON -DKELVO_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS)

# The unit tests and end-to-end goldens of a build for aarch64, run under
# qemu-aarch64 (cmake/run-aarch64.sh). Left out there, and run on every other
# build: the death tests whose program aborts (qemu adds its own line to their
# standard error), those that lower the address-space limit (qemu does not
# hold the program to it) and those that start the test program afresh (no
# aarch64 program can start another under qemu without the kernel's binfmt
# registration). A death test of that kind added elsewhere joins this list.
AARCH64_NATIVE_ONLY := ^(MessageDeathTest\.AFalseAssertionPrintsItsFormAndAborts|PrepmmDeathTest\.(SizePartitionMustMatchTheSamples|RefusedTrialAllocationReturns21)|StewgtDeathTest\.SizeDifferentFromNumberIsAnAssertion|PrepreDeathTest\.(RecordSizesDifferentFromTheCounts|WorkingTableRefused)|(Restst|Restfg)DeathTest\.MatrixShapeIsAsserted|PrnutmtxDeathTest\.SizeIsAsserted|RsmplcDeathTest\.SizeDifferentFromKIsAnAssertion|BrncmpDeathTest\.SizesAreAssertions|BuildersDeathTest\.RefusedTrialAllocationReturnsElevenBeforeAnyBlock|CycleCaptureDeathTest\..*|e2e\.kelvo-digest\.gzip-of-a-gigabyte-of-zeros-in-little-memory|Words/Ran1FirstCall\.SeedsWhateverTheSignOfTheWord/.*|OUTFILE\.InterruptUndoesTheFileUnderWayAndEndsByTheSignal)$$
unit-aarch64:
	cmake -S . -B $(AARCH64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release -DKELVO_WERROR=ON -DKELVO_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(AARCH64_BUILD) -j $(JOBS)
	ctest --test-dir $(AARCH64_BUILD) --output-on-failure -j $(JOBS) -E '$(AARCH64_NATIVE_ONLY)'

unit-sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_WERROR=ON -DKELVO_SANITIZE=ON -DKELVO_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

valgrind: unit-release
	bash tests/valgrind/run.sh $(BUILD)/bin

fuzz:
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The README's `make demo` and `cmake --install`, run as a user runs them, in
# a build folder of their own.
DEMO_BUILD ?= build-demo
readme:
	bash tests/readme/run.sh . $(DEMO_BUILD) $(JOBS)

# Rewrites every end-to-end golden from the current build; review the diff.
update-goldens: build
	for c in tests/e2e/cases/*/; do UPDATE=1 bash tests/e2e/run_case.sh $(BUILD)/bin "$$c"; done

clean:
	rm -rf $(BUILD) $(PORTABLE_BUILD) $(CLANG_BUILD) $(AARCH64_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEMO_BUILD)
