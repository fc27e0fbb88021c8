# Velkora: the two commands are `make run` and `make test`.

BUILD_DIR ?= build/main
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WERROR ?= ON
FILE ?=

.PHONY: all setup configure build run test test-cpp test-asan test-tsan test-fuzz bench clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELKORA_WERROR=$(WERROR) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-app $(BUILD_DIR)/apps/desktop/backend/velkora $(FILE)

test: build test-cpp

test-cpp:
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Sanitizer builds in their own folders: AddressSanitizer with UBSan, and ThreadSanitizer.
test-asan:
	@$(MAKE) --no-print-directory test BUILD_DIR=build/asan BUILD_TYPE=Debug CMAKE_FLAGS="-DVELKORA_SANITIZE=address -DVELKORA_BUILD_BENCH=OFF"

test-tsan:
	@TSAN_OPTIONS="suppressions=$(CURDIR)/cmake/tsan.supp $(TSAN_OPTIONS)" $(MAKE) --no-print-directory test BUILD_DIR=build/tsan BUILD_TYPE=Debug CMAKE_FLAGS="-DVELKORA_SANITIZE=thread -DVELKORA_BUILD_BENCH=OFF"

# libFuzzer targets built with clang under AddressSanitizer and UBSan, each run for FUZZ_SECONDS.
# Not part of `make test`. Clang 16 reports an older concepts level than its support, which
# libstdc++ needs to offer std::expected; the flags say what it supports.
FUZZ_SECONDS ?= 60
FUZZ_DIR ?= build/fuzz
test-fuzz:
	@scripts/setup --fuzz
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
		-DVELKORA_FUZZ=ON -DVELKORA_SANITIZE=address -DVELKORA_BUILD_TESTS=OFF -DVELKORA_BUILD_BENCH=OFF \
		"-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined" \
		> /dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target velkora-fuzzers
	@scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: build
	@scripts/bench $(BUILD_DIR)

clean:
	rm -rf build
