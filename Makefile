# The two commands of the quick start, and the build directories behind them.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30
BENCH_BUILD_DIR ?= build-bench

.PHONY: run test setup build build-asan package screenshots fuzz soak bench clean

run: build
	./$(BUILD_DIR)/stundenring

test: build build-asan
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS)

setup:
	./scripts/setup-debian

build: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: setup
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTUNDENRING_SANITIZE=ON
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

# A Debian package in build/, made with CPack.
package: build
	cd $(BUILD_DIR) && cpack

# The README's pictures under docs/.
screenshots: build
	cmake --build $(BUILD_DIR) --target screenshots
	./scripts/screenshots $(BUILD_DIR)

# Every fuzz target under libFuzzer for FUZZ_SECONDS each, in a clang build of its own.
fuzz: setup
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -C tests/fuzz/fuzz_build.cmake
	cmake --build $(FUZZ_BUILD_DIR) --target fuzzers -j $(JOBS)
	./tests/fuzz/run_fuzzers $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# A million passes of the overview and ten thousand round trips through the screens.
soak: build
	./$(BUILD_DIR)/tests/soak/stundenring_soak

# The benchmark suite in a Release build of its own; one table, also in build/bench/results.md.
bench: setup
	./scripts/setup-bench
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTUNDENRING_BENCH=ON \
	  -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	python3 bench/run_bench.py --build-dir $(BENCH_BUILD_DIR) --out $(BUILD_DIR)/bench/results.md

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
