# make run   installs what is missing, builds, starts the launcher
# make test  same set-up, then every test, and the crash harness's table
PRESET ?= default
JOBS := $(shell nproc)
LAUNCHER := build/launcher/tolva-launcher

.PHONY: deps configure build run test asan-test clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@if [ ! -x $(LAUNCHER) ]; then echo "make run: the launcher is not built yet in this version of Tolva" >&2; exit 1; fi
	@exec $(LAUNCHER)

test: build
	@ctest --preset $(PRESET) -j $(JOBS); status=$$?; scripts/crash-table $(PRESET); exit $$status

asan-test:
	@$(MAKE) --no-print-directory test PRESET=asan

clean:
	rm -rf build build-asan
