# make run   installs what is missing, builds, starts the launcher
# make test  same set-up, then every test, and the crash harness's table
# make release KEY=FILE   the signed launcher release in dist/ (make release-key KEY=FILE makes a key)
# make install [PREFIX=/usr/local] [DESTDIR=...]   the launcher with its desktop entry
# make fuzz  every fuzz target for FUZZ_TIME seconds (default 600), FUZZ_JOBS at once; keeps what is new
PRESET ?= default
JOBS := $(shell nproc)
LAUNCHER := build/launcher/tolva-launcher

.PHONY: deps configure build run test asan-test clean
.PHONY: release release-key install
.PHONY: fuzz
KEY ?= $(TOLVA_RELEASE_KEY)
DIST ?= dist
PREFIX ?= /usr/local
UPDATE_HOST ?=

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
	@$(if $(filter asan,$(PRESET)),build-asan,build)/test-reaper/tolva-test-reaper ctest --preset $(PRESET) -j $(JOBS); status=$$?; scripts/crash-table $(PRESET); exit $$status

fuzz: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target tolva_fuzzers
	@scripts/fuzz --build $(if $(filter asan,$(PRESET)),build-asan,build)

asan-test:
	@$(MAKE) --no-print-directory test PRESET=asan

clean:
	rm -rf build build-asan
	rm -rf build-release

release-key:
	@if [ -z "$(KEY)" ]; then echo "make release-key: give KEY=FILE, where the new private key goes" >&2; exit 1; fi
	@scripts/release.py key "$(KEY)"

# The release build carries the public key of KEY, so it takes the updates KEY signs.
release: deps
	@if [ -z "$(KEY)" ]; then echo "make release: give KEY=FILE (or TOLVA_RELEASE_KEY), the private signing key" >&2; exit 1; fi
	@pub=$$(scripts/release.py pubkey "$(KEY)") && \
	  cmake --preset release -DTOLVA_UPDATE_PUBKEY="$$pub" $(if $(UPDATE_HOST),-DTOLVA_UPDATE_HOST="$(UPDATE_HOST)") >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@scripts/release.py release --build build-release --key "$(KEY)" --out "$(DIST)"

install: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@scripts/release.py install --build build-release --prefix "$(PREFIX)" $(if $(DESTDIR),--destdir "$(DESTDIR)")
