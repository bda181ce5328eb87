# Thin driver of the CMake build. `make run` opens the Setup program on the
# default emulated notebook; `make test` builds and runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build and the tests need, with a command that tells
# whether each one is there.
BUILD_PACKAGES := cmake ninja-build g++ clang-14 lld-14 libgtest-dev libgmock-dev libbenchmark-dev \
                  pkg-config libsodium-dev libncurses-dev nlohmann-json3-dev tmux
FIRMWARE_PACKAGES := qemu-system-x86 ovmf mtools uefitool-cli

.PHONY: all build run test deps firmware-deps clean

all: build

$(BUILD_DIR)/build.ninja:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/setupsim $(ARGS)

test: firmware-deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

deps:
	@./.ci/ensure-packages $(BUILD_PACKAGES)

# The real-firmware tests need QEMU and OVMF; without them those tests
# report SKIPPED and the rest still run.
firmware-deps:
	@./.ci/ensure-packages --optional $(FIRMWARE_PACKAGES)

clean:
	rm -rf $(BUILD_DIR)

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
