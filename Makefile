# Entry points for a fresh machine: `make demo` and `make test`.
JOBS ?= 2
BUILD ?= build
ASAN_BUILD ?= build-asan
# WERROR=ON turns warnings into errors (CI does); a newer compiler's new
# warning should not stop someone building from source.
WERROR ?= OFF
CONFIGURE = cmake -S . -G Ninja -DLORVANT_WERROR=$(WERROR)

.PHONY: setup configure build build-asan check test test-fast demo demo-schedule bench format \
	clean run screenshots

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

# Every test twice: an optimised build, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer so that memory errors fail the run.
test: check build build-asan
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		LORVANT_SANITIZED=1 ctest --output-on-failure -j $(JOBS)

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

bench:
	@./bench/run

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
