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
