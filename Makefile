# The two commands a fresh Debian 12 or 13 machine needs: `make run` and
# `make test`. Each installs only the packages its task needs
# (scripts/install-deps.sh names the sets).
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DVELPA_WERROR=ON
PREFIX ?= /usr/local
# The package sets the next `configure` installs first; `test`, `bench` and
# `package` add theirs.
DEPS ?= run

.PHONY: deps configure build run test bench install package package-check clean

deps:
	@bash scripts/install-deps.sh $(DEPS)

# The tests and benchmarks are built where their packages are installed
# (CMakeLists.txt); `make test` and `make bench` ask for them.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@ninja -C $(BUILD_DIR) -j$(JOBS)

run: build
	./$(BUILD_DIR)/velpa-player

# The whole suite, then every fuzz target for TEST_FUZZ_SECONDS, then the
# whole suite again under the sanitizers.
test: DEPS = test
test: CMAKE_FLAGS += -DVELPA_BUILD_TESTS=ON -DVELPA_BUILD_BENCH=ON
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS) --timeout 300
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)
	@$(MAKE) --no-print-directory test-sanitize

# The sanitizer build: clang with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer, which also holds the libFuzzer targets. Only
# leaks of third-party libraries are suppressed (tests/sanitize/lsan.supp).
# clang's warnings fail this build as gcc's fail the one above.
SANITIZE_DIR ?= build-sanitize
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 30
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Some tests run the real video and sound outputs under Xvfb: the video
# view, the long run of starts, the installed package's player, and the real
# player under a window manager and under weston. Mesa, SDL and ALSA plug-ins
# leak there, partly from modules already unloaded at exit, which no
# suppression can name. Those run with every check but the leak check (the long run measures
# what the player keeps on its own).
SANITIZE_NO_LEAK_CHECK = MpvView.ShowsVideo|LongRuns.StartsOnAnXServer|Desktop.PackageInstallsAndStarts|RealX\..*|Wayland\..*
# The window-manager test's leaks are read with full stacks: Qt 6.8's xcb
# platform leaks a D-Bus call watcher it starts for the desktop portal's
# settings, and only a full stack names it for its suppression (Qt's
# libraries have no frame pointers). Full stacks are slow; the test is small.
SANITIZE_FULL_STACKS = FullScreen.WithWindowManager

.PHONY: sanitize-build test-sanitize fuzz

sanitize-build: DEPS = test
sanitize-build: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVELPA_WERROR=ON -DVELPA_BUILD_TESTS=ON \
		-DVELPA_SANITIZE=ON -DVELPA_FUZZ=ON -DVELPA_BUILD_BENCH=OFF >/dev/null
	@ninja -C $(SANITIZE_DIR) -j$(JOBS)

test-sanitize: sanitize-build
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j$(JOBS) --timeout 900 \
		-E '^($(SANITIZE_NO_LEAK_CHECK)|$(SANITIZE_FULL_STACKS))$$'
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure \
		--timeout 900 -R '^($(SANITIZE_NO_LEAK_CHECK))$$'
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) \
		ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:fast_unwind_on_malloc=0 \
		ctest --output-on-failure --timeout 900 -R '^($(SANITIZE_FULL_STACKS))$$'

# Each fuzz target for FUZZ_SECONDS; what they find stays in
# $(SANITIZE_DIR)/fuzz-work/.
fuzz: sanitize-build
	@bash fuzz/run.sh $(SANITIZE_DIR) $(FUZZ_SECONDS)

# Micro-benchmarks and the side-by-side comparison with mpv under Xvfb, as one
# table (README, "Performance"). RUNS sets the runs per end-to-end figure;
# PEERS=1 installs VLC, Celluloid and SMPlayer too and compares with them all.
RUNS ?= 5
PEERS ?=
bench: DEPS = bench $(if $(PEERS),peers)
bench: CMAKE_FLAGS += -DVELPA_BUILD_BENCH=ON
bench: build
	python3 bench/run.py --build $(BUILD_DIR) --runs $(RUNS) $(if $(PEERS),--peers)

# DESTDIR, when set, is put in front of PREFIX (staged installs).
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# $(BUILD_DIR)/velpa-player_<version>_<arch>.deb
package: DEPS = package
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Installs the package with apt into a fresh debootstrap root and starts it
# there (root, network, several minutes).
package-check: package
	bash scripts/check-package-clean-root.sh $(BUILD_DIR)/velpa-player_*.deb $(BUILD_DIR)/clean-root

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
