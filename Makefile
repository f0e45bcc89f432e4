# The two commands of the quick start, and the build directories behind them. `make help`
# lists the targets; plain `make` builds the program and nothing else.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc)
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30
BENCH_BUILD_DIR ?= build-bench
WEB_BUILD_DIR ?= build-web
# Debian's emscripten finds its JavaScript modules only there.
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs
# Where `make install` puts the program; DESTDIR, when set, goes before it (for staging).
PREFIX ?= /usr/local

.PHONY: build run test help install uninstall build-tests build-asan web serve-web package \
  screenshots fuzz soak bench clean setup-build setup-package setup-test setup-fuzz setup-web \
  setup-bench

# The program alone: no test tools are needed, so none are built. A build directory the tests
# were configured in keeps them: only the program's targets are built, and nothing is
# configured again, so that make run and make test after each other rebuild nothing.
PROGRAM_TARGETS = stundenring stundenring_window_module compressed_documents
build: setup-build
	test -f $(BUILD_DIR)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAM_TARGETS)

run: build
	./$(BUILD_DIR)/stundenring

test: build-tests build-asan web
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS)

# The Debian packages of one layer of scripts/setup-debian; each layer runs apt once.
setup-build:
	./scripts/setup-debian build
setup-package setup-test setup-fuzz setup-web setup-bench: setup-build
	./scripts/setup-debian $(@:setup-%=%)
# The test layer holds the web layer: one after the other, never two at once.
setup-test: setup-web

build-tests: setup-test
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: setup-test
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTUNDENRING_SANITIZE=ON
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

# CMake's install rules put the files; scripts/install-files keeps what they made, so that
# uninstall removes those files and the folders created for them (under the same DESTDIR).
install: build
	DESTDIR="$(DESTDIR)" ./scripts/install-files install $(BUILD_DIR) "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" ./scripts/install-files uninstall $(BUILD_DIR) "$(PREFIX)"

help:
	@echo 'make              build the program in $(BUILD_DIR)/ (installs missing Debian packages)'
	@echo 'make run          build it and start $(BUILD_DIR)/stundenring'
	@echo 'make test         every test, plainly and under ASan/UBSan (installs the test tools)'
	@echo 'make install      install under PREFIX=$(PREFIX) (and DESTDIR, if set)'
	@echo 'make uninstall    remove what make install put there'
	@echo 'make package      a Debian package in $(BUILD_DIR)/'
	@echo 'make web          the page for a web browser in $(WEB_BUILD_DIR)/page/'
	@echo 'make serve-web    serve that page on 127.0.0.1 and print its address'
	@echo 'make screenshots  the README'"'"'s pictures under docs/'
	@echo 'make fuzz         each fuzz target for FUZZ_SECONDS=$(FUZZ_SECONDS) s'
	@echo 'make soak         a million passes and ten thousand round trips'
	@echo 'make bench        the benchmarks, in $(BUILD_DIR)/bench/results.md'
	@echo 'make clean        remove the build directories'

# The page for a web browser, compiled to WebAssembly by emscripten: its files alone in
# $(WEB_BUILD_DIR)/page/, for any static web server (and the test page in test-page/).
web: setup-web
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WEB_BUILD_DIR) -j $(JOBS)

# Serves the page's folder alone on this machine only, on a free port; the address is printed.
serve-web: web
	python3 -u -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD_DIR)/page 0

# A Debian package in build/, made with CPack.
package: build setup-package
	cd $(BUILD_DIR) && cpack

# The README's pictures under docs/; the page's is a screenshot from the browser test.
screenshots: build-tests web
	cmake --build $(BUILD_DIR) --target screenshots
	./scripts/screenshots $(BUILD_DIR)
	STUNDENRING_WEB_SHOT=docs/web.png python3 tests/web/web_e2e.py $(WEB_BUILD_DIR) \
	  $(BUILD_DIR)/tests/web/web_reference look
	STUNDENRING_WEB_SHOT=docs/web-phone.png python3 tests/web/web_e2e.py $(WEB_BUILD_DIR) \
	  $(BUILD_DIR)/tests/web/web_reference look_phone

# Every fuzz target under libFuzzer for FUZZ_SECONDS each, in a clang build of its own.
fuzz: setup-fuzz
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -C tests/fuzz/fuzz_build.cmake
	cmake --build $(FUZZ_BUILD_DIR) --target fuzzers -j $(JOBS)
	./tests/fuzz/run_fuzzers $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# A million passes of the overview and ten thousand round trips through the screens.
soak: build-tests
	./$(BUILD_DIR)/tests/soak/stundenring_soak

# The benchmark suite in a Release build of its own; one table, also in build/bench/results.md.
bench: setup-bench web
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTUNDENRING_BENCH=ON \
	  -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	python3 bench/run_bench.py --build-dir $(BENCH_BUILD_DIR) --out $(BUILD_DIR)/bench/results.md

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR) $(BENCH_BUILD_DIR) $(WEB_BUILD_DIR)
