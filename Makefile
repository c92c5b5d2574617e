# Quick start on Debian 12 (a fresh one has no make: run tools/install-deps.sh first):
#   make run    installs what is missing, builds and starts the studio
#   make test   installs what is missing, builds and runs every test under Xvfb
#   make bench  builds an optimised tree and runs the benchmarks
#   make fuzz   builds the fuzz targets with clang and runs each for FUZZ_SECONDS (60)
#   make windows       cross-builds the studio, its tools and tests for Windows x86-64
#   make windows-test  runs the Windows tests under Wine

BUILD_DIR   ?= build
BENCH_DIR   ?= build-bench
FUZZ_DIR    ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS   ?= 2
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=

# The compiler cache serves a clone in another folder: paths under the clone count as
# relative to it. The framework's core stamps its build time (Time::getCompilationDate,
# which the studio never reads); without time_macros the cache would never serve it.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := time_macros

.PHONY: all deps configure build run test bench fuzz format format-check clean

all: build

deps:
	@tools/install-deps.sh

# Configured once; afterwards the build re-runs CMake by itself when a CMakeLists.txt
# changes. (Configuring again on every build would make JUCE regenerate the embedded
# resources and relink everything that uses them.)
configure: deps
	@test -f $(BUILD_DIR)/build.ninja || cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/studio

test: build
	cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" $(CURDIR)/tools/with-xsettings.sh ctest --output-on-failure -j $(JOBS) --timeout 300

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_BENCHMARKS=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	tools/run-benchmarks.sh $(BENCH_DIR)

# The fuzz targets in a tree of their own: clang, AddressSanitizer and libFuzzer, JUCE
# included. Each target runs FUZZ_SECONDS from its seed corpus, FUZZ_JOBS at a time.
fuzz: deps
	@test -f $(FUZZ_DIR)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_FUZZERS=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target kalvor_fuzzers
	tools/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

format-check:
	git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(FUZZ_DIR)

# ThreadSanitizer: the audio engine, everything it links (JUCE included) and its tests,
# built with -fsanitize=thread in a tree of their own and run; any report fails. Line
# tables only (-g1) keep reports readable at a fraction of full debug information's
# build time. The allocation-counting program is left out: under the sanitiser, which
# owns the allocator, it counts nothing.
TSAN_DIR   ?= build-tsan
TSAN_TESTS := engine/kalvor_engine_tests engine/kalvor_disk_streamer_tests

.PHONY: tsan
tsan: deps
	@test -f $(TSAN_DIR)/build.ninja || cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
		-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKALVOR_DEBUG_INFO=-g1 \
		-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(notdir $(TSAN_TESTS))
	tools/run-tsan-tests.sh $(addprefix $(TSAN_DIR)/,$(TSAN_TESTS))

.PHONY: tsan-clean
clean: tsan-clean
tsan-clean:
	rm -rf $(TSAN_DIR)

# The Windows x86-64 build: a cross build with Debian's mingw-w64 (posix threads) into a
# tree of its own, its codec libraries and GoogleTest built first from Debian's sources
# (tools/windows/build-deps.sh). The tests run under Wine, in a Wine prefix inside the
# tree, under Xvfb, through ctest as on Linux.
WINDOWS_DIR ?= build-windows

.PHONY: windows-deps windows windows-test windows-clean
windows-deps:
	@tools/install-deps.sh windows
	JOBS=$(JOBS) tools/windows/build-deps.sh $(WINDOWS_DIR)/deps

windows: windows-deps
	@test -f $(WINDOWS_DIR)/build.ninja || cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKALVOR_WINDOWS_DEPS=$(CURDIR)/$(WINDOWS_DIR)/deps/install $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_DIR) -j $(JOBS)

windows-test: windows
	tools/windows/run-tests.sh $(WINDOWS_DIR) $(JOBS)

clean: windows-clean
windows-clean:
	rm -rf $(WINDOWS_DIR)
