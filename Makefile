# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
SAN_BUILD  ?= build-san
REL_BUILD  ?= build-release
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS  ?= 1000000
JOBS       ?= $(shell nproc)

.PHONY: run test deps build build-programs build-san build-release bench build-fuzz fuzz test-fuzz test-fast test-san format format-check lint screenshots install-desktop clean

deps:
	@./scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only the two programs, without the test suite and the benchmarks.
build-programs: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target quillora quillora-services

$(SAN_BUILD)/build.ninja:
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLORA_SANITIZE=ON -DQUILLORA_BUILD_BENCH=OFF

build-san: deps $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS)

# The release build (-O3, no test suite): what `make bench` measures. `make test` builds it too,
# so that a warning only the optimiser finds cannot break it unnoticed.
$(REL_BUILD)/build.ninja:
	cmake -S . -B $(REL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_BUILD_TESTS=OFF

build-release: deps $(REL_BUILD)/build.ninja
	cmake --build $(REL_BUILD) -j $(JOBS)

# Every benchmark of the release build in one run, then one table of the figures and targets.
bench: build-release
	BUILD="$(REL_BUILD)" ./scripts/bench

# The libFuzzer targets of fuzz/, built by clang with AddressSanitizer and UndefinedBehaviorSanitizer.
$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DQUILLORA_SANITIZE=ON -DQUILLORA_FUZZ=ON -DQUILLORA_BUILD_TESTS=OFF \
	  -DQUILLORA_BUILD_BENCH=OFF

build-fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quillora_fuzzers

# Every fuzz target over its seeds and past findings, then FUZZ_RUNS executions of each.
fuzz: build-fuzz
	FUZZ_BUILD="$(FUZZ_BUILD)" RUNS="$(FUZZ_RUNS)" ./scripts/fuzz

# The short pass that `make test` runs: 20 000 executions of each, with a fixed seed.
test-fuzz: build-fuzz
	FUZZ_BUILD="$(FUZZ_BUILD)" RUNS=20000 FUZZ_SEED=1 ./scripts/fuzz

run: build-programs
	LESSON="$(LESSON)" DAILY="$(DAILY)" ./scripts/run-app

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san: build-san
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -LE slow

test: format-check test-fast test-san build-release test-fuzz

# The house style (.clang-format): `make format` rewrites the tree, `make format-check` fails on
# any file that differs from it.
FORMAT_FILES = $(shell git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp' '*.h' 2>/dev/null)

format: deps
	@clang-format -i $(FORMAT_FILES)

format-check: deps
	@clang-format --dry-run -Werror $(FORMAT_FILES)

# clang-tidy with the checks of .clang-tidy over every source of the build, after the layer check
# that the test suite runs too (tests/layers_test.sh).
LINT_DIRS = app|apps|bench|calendar|daily|desktop|fuzz|guide|lesson|platform|playback|runtime|scenes|services|speech|tests
lint: build
	@bash tests/layers_test.sh .
	@run-clang-tidy -p $(BUILD) -quiet -j $(JOBS) -extra-arg=-fno-color-diagnostics '$(CURDIR)/($(LINT_DIRS))/.*\.cpp$$' > $(BUILD)/lint.log 2>&1; \
	  status=$$?; grep -E 'error:|warning:' $(BUILD)/lint.log | sort -u; \
	  if [ $$status -ne 0 ]; then echo "lint: see $(BUILD)/lint.log" >&2; exit 1; fi; echo "lint: clean"

# Screens of the app, drawn by the headless app against a private copy of the backend.
screenshots: build-programs
	BUILD="$(BUILD)" ./scripts/screenshots

# Registers the app as the handler of quillora: links for this user (--remove undoes it).
install-desktop: build-programs
	BUILD="$(BUILD)" ./scripts/install-desktop

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(REL_BUILD) $(FUZZ_BUILD)
