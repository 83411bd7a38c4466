# The two commands of the README: `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: all deps build build-asan run test test-release test-asan format clean

all: build

deps:
	@scripts/install-deps

build/release/build.ninja: | deps
	cmake --preset release

build/asan/build.ninja: | deps
	cmake --preset asan

build: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

build-asan: deps build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)

run: build
	@scripts/run-shelf build/release/bin

# The sanitized run comes first so that the last lines printed are the plain run's summary.
test: build-asan build
	@status=0; \
	ctest --test-dir build/asan -j $(JOBS) --output-on-failure || status=1; \
	ctest --test-dir build/release -j $(JOBS) --output-on-failure || status=1; \
	exit $$status

test-release: build
	ctest --test-dir build/release -j $(JOBS) --output-on-failure

test-asan: build-asan
	ctest --test-dir build/asan -j $(JOBS) --output-on-failure

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
