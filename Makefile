# The two everyday commands: `make run` and `make test`.
BUILD_DIR ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
WERROR := $(if $(CI),ON,OFF)

.PHONY: run test deps build demo bench clean

run: build
	./$(BUILD_DIR)/app/zelk-tool

# The suite, then again under the sanitizers (scripts/sanitize.sh, build-asan and build-tsan),
# each sanitizer tree built while the run before it waits; `make test SANITIZE=0` leaves
# them out. TEST_JOBS tests run at once. Prints each stage's time at the end.
SANITIZE ?= 1
TEST_JOBS ?= 4
test: STARTED := $(shell date +%s)
test: build
	scripts/test-suite.sh $(BUILD_DIR) --started $(STARTED) --test-jobs $(TEST_JOBS) $(if $(filter 0,$(SANITIZE)),--no-sanitize)

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_WERROR=$(WERROR) -DZELK_WINDOWS_TESTS=ON
	cmake --build $(BUILD_DIR) -j$$(nproc)

clean:
	rm -rf $(BUILD_DIR)

# A search and uploads against simulated devices in a private network namespace.
demo: build
	scripts/demo.sh $(BUILD_DIR)

# Benchmarks print their figures.
bench: build
	scripts/bench.sh $(BUILD_DIR)

# The core built for Windows (MinGW-w64) and its tests run under Wine; `make test` runs it too.
.PHONY: test-windows
test-windows: build
	ZELK_WERROR=$(WERROR) scripts/test-windows.sh $(BUILD_DIR)
