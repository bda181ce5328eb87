# Thin driver of the CMake build. `make run` opens the Setup program on the
# default emulated notebook; `make test` builds and runs every test.
#
# Each kind of build has a directory of its own, so that switching between
# them never reconfigures another:
#   build/        Debug, every test                       make build, make test
#   build-run/    RelWithDebInfo, assertions kept         make run
#   build-release/ Release                                make release
#   build-asan/   Debug with ASan and UBSan               make test-asan
#   build-fuzz/   clang-14, libFuzzer, ASan and UBSan     make fuzz
BUILD_DIR ?= build
RUN_DIR ?= build-run
RELEASE_DIR ?= build-release
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Seconds each fuzz target runs for in `make fuzz`.
FUZZ_SECONDS ?= 180
# Extra cmake arguments for every configuration, e.g.
# CMAKE_ARGS=-DCMAKE_CXX_COMPILER=clang++-14
CMAKE_ARGS ?=

# Debian packages the build and the tests need, with a command that tells
# whether each one is there. libclang-rt-14-dev carries libFuzzer and the
# sanitizer runtimes of clang.
BUILD_PACKAGES := cmake ninja-build g++ clang-14 lld-14 libgtest-dev libgmock-dev libbenchmark-dev \
                  pkg-config libsodium-dev libncurses-dev nlohmann-json3-dev tmux
FUZZ_PACKAGES := libclang-rt-14-dev
FIRMWARE_PACKAGES := qemu-system-x86 ovmf mtools uefitool-cli

.PHONY: all build run release test test-asan fuzz fuzz-build deps fuzz-deps firmware-deps clean

all: build

$(BUILD_DIR)/build.ninja:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS)

build: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

$(RUN_DIR)/build.ninja:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSETUP_KEEP_ASSERTIONS=ON $(CMAKE_ARGS)

# The Setup program alone, optimised, its assertions kept.
run: $(RUN_DIR)/build.ninja
	cmake --build $(RUN_DIR) -j $(JOBS) --target setupsim
	$(RUN_DIR)/bin/setupsim $(ARGS)

$(RELEASE_DIR)/build.ninja:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

release: $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

test: firmware-deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

$(ASAN_DIR)/build.ninja:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DSETUP_SANITIZE=ON $(CMAKE_ARGS)

# Every test on host targets built with ASan and UBSan; a finding fails
# the test that made it.
test-asan: firmware-deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

$(FUZZ_DIR)/build.ninja:
	@$(MAKE) --no-print-directory deps fuzz-deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSETUP_KEEP_ASSERTIONS=ON \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DSETUP_FUZZ=ON

fuzz-build: $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target setup_fuzz

# Each fuzz target for FUZZ_SECONDS on its seed corpus; a finding stops
# with the input that made it in $(FUZZ_DIR)/fuzz-findings/.
fuzz: fuzz-build
	./tests/fuzz/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

deps:
	@./.ci/ensure-packages $(BUILD_PACKAGES)

fuzz-deps:
	@./.ci/ensure-packages $(FUZZ_PACKAGES)

# The real-firmware tests need QEMU and OVMF; without them those tests
# report SKIPPED and the rest still run.
firmware-deps:
	@./.ci/ensure-packages --optional $(FIRMWARE_PACKAGES)

clean:
	rm -rf $(BUILD_DIR) $(RUN_DIR) $(RELEASE_DIR) $(ASAN_DIR) $(FUZZ_DIR) $(BENCH_DIR)

# ---------------------------------------------------------------------------
# Benchmarks: an optimised build of its own (with debug information, so
# that callgrind can tell the driver's code from the platform's), then the
# table of figures, ratios and budgets, then the timed Google Benchmark
# cases. Instructions are counted with valgrind where it is installed,
# processor time is measured otherwise; a missed budget is printed, never
# fails. Until the optimised build is free of g++ 12's false warnings in
# the standard library, they stay warnings there.
BENCH_DIR ?= build-bench
BENCH_CXX_FLAGS ?= -Wno-error=array-bounds -Wno-error=stringop-overflow -Wno-error=stringop-overread

.PHONY: bench

bench:
	@$(MAKE) --no-print-directory deps
	@./.ci/ensure-packages --optional valgrind
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$(BENCH_CXX_FLAGS)"
	cmake --build $(BENCH_DIR) -j $(JOBS) --target setup_bench SetupDriverImage
	$(BENCH_DIR)/bin/setup_bench --figures
	$(BENCH_DIR)/bin/setup_bench --benchmark_min_time=0.2

# --- Real firmware -----------------------------------------------------------
# `make firmware` builds the firmware volume and the images of an OVMF boot;
# `make ovmf` opens the real Setup (OVMF's own browser) in this terminal
# through QEMU's serial console. Ctrl-A X ends QEMU. The variable store is
# kept in $(OVMF_VARIABLES) between runs; delete it for a first boot.
OVMF_VARIABLES ?= $(BUILD_DIR)/ovmf/OVMF_VARS_4M.fd

.PHONY: firmware ovmf

firmware: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target SetupFirmware

ovmf: firmware-deps firmware
	python3 firmware/ovmf/open_setup.py --loader $(BUILD_DIR)/bin/BOOTX64.EFI \
	    --volume $(BUILD_DIR)/bin/SetupVolume.fv --opener $(BUILD_DIR)/bin/SetupOpen.efi \
	    --variables $(OVMF_VARIABLES)
