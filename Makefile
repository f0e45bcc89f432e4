# The two commands of the quick start, and the build directories behind them.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: run test setup build build-asan package screenshots clean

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

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)
