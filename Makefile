# Entry points for a fresh machine: `make demo` and `make test`.
JOBS ?= 2
BUILD ?= build
ASAN_BUILD ?= build-asan
# WERROR=ON turns warnings into errors (CI does); a newer compiler's new
# warning should not stop someone building from source.
WERROR ?= OFF
CONFIGURE = cmake -S . -G Ninja -DLORVANT_WERROR=$(WERROR)
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
# The tests run under ThreadSanitizer, by ctest label: the files marked
# `// Labels: threads` (the engine's threads, whole splits, the caches and
# logs the threads share) and the windows', but for the runs under cron.
TSAN_LABELS ?= threads|^ui$$

.PHONY: setup configure build build-asan build-tsan check check-threads test test-fast demo \
	demo-schedule bench format clean run screenshots package package-test

setup:
	@./scripts/setup

configure: setup
	@$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: setup
	@$(CONFIGURE) -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLORVANT_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# The tree's own rules: each room includes only what it links, and every
# source is formatted as .clang-format says.
check: setup
	@./scripts/check-layers
	@clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# The test binaries under ThreadSanitizer (TSAN_LABELS picks what runs);
# GCC warns of what it cannot instrument there, so warnings stay warnings.
build-tsan: setup
	@cmake -S . -G Ninja -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANT_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target lorvant_tests lorvant_ui_tests

# The libraries, the windows' among them, built by Clang, whose
# -Wthread-safety checks that data is touched only under the mutex said to
# guard it.
check-threads: setup
	@cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLORVANT_TESTS=OFF \
		-DLORVANT_WERROR=ON >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS) --target lorvant_app lorvant_taskscheduler lorvant_ui

# Every test twice: an optimised build, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer so that memory errors fail the run; then the
# threaded ones under ThreadSanitizer (Qt's own reports are suppressed in
# tests/tsan.supp), and Clang's lock check.
test: check build build-asan build-tsan check-threads
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		LORVANT_SANITIZED=1 ctest --output-on-failure -j $(JOBS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
		LORVANT_SANITIZED=1 ctest --output-on-failure -j $(JOBS) -L '$(TSAN_LABELS)' -LE cron
	@$(MAKE) --no-print-directory package-test

# The quick tests only (label unit), in the optimised build.
test-fast: configure
	@cmake --build $(BUILD) -j $(JOBS) --target lorvant_tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# Builds only what the demo runs: the program and the sample generator.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target Lorvant gen_data
	@./scripts/demo $(BUILD)

# A split scheduled for the next minute, run by the system's cron.
demo-schedule: build
	@./scripts/demo-schedule $(BUILD)

# Opens the program's start page.
run: build
	@./$(BUILD)/Lorvant

# A PNG of every window and dialog, drawn under Xvfb, into docs/screenshots.
screenshots: build
	@xvfb-run -a -s "-screen 0 1280x1024x24" ./$(BUILD)/lorvant-screenshots docs/screenshots
	@QT_SCALE_FACTOR=1.5 xvfb-run -a -s "-screen 0 1600x1200x24" ./$(BUILD)/lorvant-screenshots \
		/tmp/lorvant-shots-150 >/dev/null && cp /tmp/lorvant-shots-150/split-window.png \
		docs/screenshots/split-window-150.png && echo docs/screenshots/split-window-150.png

# The Debian package of the release build: build/lorvant_*.deb; and its
# checks (lintian, the metadata validators, then, as root, installed,
# used, upgraded and removed with dpkg).
package: build
	@rm -f $(BUILD)/lorvant_*.deb
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls -1 $(CURDIR)/$(BUILD)/lorvant_*.deb

package-test: package
	@./scripts/package-test $(BUILD)/lorvant_*.deb

bench:
	@./bench/run

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD)
