# Velkora: the two commands are `make run` and `make test`.

BUILD_DIR ?= build/main
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WERROR ?= ON
FILE ?=

.PHONY: all setup configure build run test test-cpp test-asan test-tsan bench clean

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
	@$(MAKE) --no-print-directory test BUILD_DIR=build/tsan BUILD_TYPE=Debug CMAKE_FLAGS="-DVELKORA_SANITIZE=thread -DVELKORA_BUILD_BENCH=OFF"

bench: build
	@scripts/bench $(BUILD_DIR)

clean:
	rm -rf build
