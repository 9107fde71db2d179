# The two everyday commands: `make run` and `make test`; `make windows` makes the Windows
# zip and installer.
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
	@scripts/test-windows-qt-if-built.sh $(BUILD_DIR) $(WINDOWS_BUILD_DIR)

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
	@if ls $(WINDOWS_BUILD_DIR)/zelk-tool-*-win64.zip >/dev/null 2>&1; then \
		scripts/bench-windows-start.sh $(WINDOWS_BUILD_DIR) && \
		ZELK_NATIVE_BUILD=$(BUILD_DIR) scripts/bench-windows.sh; \
	else \
		echo "Windows figures left out: no zip in $(WINDOWS_BUILD_DIR) (make windows makes it)"; \
	fi

# The core built for Windows (MinGW-w64) and its tests run under Wine; `make test` runs it too.
.PHONY: test-windows
test-windows: build
	ZELK_WERROR=$(WERROR) scripts/test-windows.sh $(BUILD_DIR)

# Everything for Windows from nothing: Qt and avr-objcopy for Windows from Debian's sources
# (once per machine, cached in ~/.cache/zelk-tool), the programs, and in $(WINDOWS_BUILD_DIR)
# zelk-tool-VERSION-win64.zip and the installer zelk-tool-VERSION-win64.exe.
WINDOWS_BUILD_DIR ?= build-windows
.PHONY: windows test-windows-package
windows:
	ZELK_WERROR=$(WERROR) scripts/make-windows.sh $(WINDOWS_BUILD_DIR)

# The installer under Wine: silent install, the program's main window, silent uninstall.
test-windows-package:
	scripts/test-windows-package.sh $(WINDOWS_BUILD_DIR)
