# The two commands of the README:
#   make demo   builds kelvo and runs it on the bundled example data file
#   make test   builds everything and passes every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build demo test unit-release unit-sanitize update-goldens clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash examples/demo.sh $(BUILD)

ASAN_BUILD ?= build-asan

# Every test: the optimised build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: unit-release unit-sanitize

unit-release:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKELVO_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

unit-sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_WERROR=ON -DKELVO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Rewrites every end-to-end golden from the current build; review the diff.
update-goldens: build
	for c in tests/e2e/cases/*/; do UPDATE=1 bash tests/e2e/run_case.sh $(BUILD)/bin "$$c"; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
