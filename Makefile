# The two everyday commands:
#   make demo   builds a self-extractor from a sample folder, shows its
#               dialog (screenshot in build/demo/dialog.png), runs it
#               unattended under Wine, then lists what it extracted
#   make check  the quick loop: builds the native tools and tests and runs
#               the unit, codec and fuzz-replay tests (no Wine, no stub)
#   make test   runs every test (unit tests and the end-to-end tests)
# and `make` builds everything; `make install PREFIX=... [DESTDIR=...]`
# installs mksfx, the i686 stub, the man page and the docs, `make deb`
# packages the same.  Each first installs what it needs and is missing
# (scripts/setup.sh NEED...): building needs compilers and libraries only.

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all setup build install-parts install deb check test test-large test-i686 demo bench bench-mksfx fuzz clean

all: build

setup:
	@sh scripts/setup.sh build

build: setup
	cmake --preset host >/dev/null
	cmake --build build/host -j $(JOBS)
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS)
	cmake --preset win64 >/dev/null
	cmake --build build/win64 -j $(JOBS)

# What `make install` needs: mksfx with its man page (host preset) and the
# i686 stub (win32 preset), nothing else of either.
install-parts: setup
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS) --target ambrel-stub
	cmake --preset host >/dev/null
	cmake --build build/host -j $(JOBS) --target mksfx manpage

# DESTDIR (for packagers) is read by cmake --install from the environment.
install: install-parts
	DESTDIR="$(DESTDIR)" cmake --install build/host --prefix "$(PREFIX)"

# The Debian package of the same files, in build/host/package/.
deb: install-parts
	@sh scripts/setup.sh deb
	cd build/host && cpack -G DEB

# The quick loop for a change: the host preset only, its native tests and
# the fuzz replays; the end-to-end tests (Wine) and the stub are left to
# make test.
check: setup
	@sh scripts/setup.sh check
	python3 scripts/check-includes.py
	cmake --preset host >/dev/null
	cmake --build build/host -j $(JOBS)
	cd build/host && ctest --output-on-failure -j $(JOBS) -E '^e2e' -LE large

# The end-to-end tests run outside ctest so that each prints its line as it
# runs; `ctest` alone still runs them too, as one entry.
test: build
	@sh scripts/setup.sh test
	python3 scripts/check-includes.py
	sh scripts/check-stub.sh build/win32/ambrel-stub.exe
	cd build/host && ctest --output-on-failure -j $(JOBS) -E '^e2e' -LE large
	@echo "make test: the native tests and fuzz replays again under ASan and UBSan (build/host-asan)"
	cmake --preset host-asan >/dev/null
	cmake --build build/host-asan -j $(JOBS)
	cd build/host-asan && ctest --output-on-failure -j $(JOBS) -LE large
	python3 tests/e2e/run_e2e.py --mksfx build/host/mksfx --build build/win64
	@echo "make test: self-extractors past 2 and 4 GiB (about 5 minutes, 15 GB of disk at the peak)"
	python3 tests/e2e/run_e2e.py --large --mksfx build/host/mksfx --build build/win64
	$(MAKE) test-i686

# The i686 stub itself, under 32-bit Wine in a virtual machine (this host
# cannot run 32-bit code): one boot runs every case of tests/i686/cases.py.
# The first run builds the guest image (15-30 minutes, cached outside the
# tree in /var/cache/ambrel-i686); see docs/testing.md.
test-i686: setup
	@sh scripts/setup.sh vm check
	cmake --preset host >/dev/null
	cmake --build build/host -j $(JOBS) --target mksfx
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS) --target ambrel-stub cmdrecorder nostdlaunch uidriver
	sh scripts/setup-i686.sh
	python3 tests/i686/run_i686.py --mksfx build/host/mksfx --build build/win32

# Every fuzz target for FUZZ_SECONDS (default 60) seconds; see scripts/fuzz.sh.
fuzz: setup
	@sh scripts/setup.sh fuzz
	sh scripts/fuzz.sh

# Only the tests of self-extractors past 2 and 4 GiB under Wine (make test
# runs them last): about 15 GB of disk at the peak.
test-large: build
	@sh scripts/setup.sh wine check
	python3 tests/e2e/run_e2e.py --large --mksfx build/host/mksfx --build build/win64

# The demo needs only the builder and the stub (and the UI driver that the
# Wine fixture uses): no unit tests, no benchmark.
demo: setup
	@sh scripts/setup.sh wine
	cmake --preset host >/dev/null
	cmake --build build/host -j $(JOBS) --target mksfx
	cmake --preset win64 >/dev/null
	cmake --build build/win64 -j $(JOBS) --target ambrel-stub uidriver cmdrecorder stagetool
	sh scripts/demo.sh

# The Inflater and CRC-32 against zlib and libdeflate (with the host flags,
# then with the stub's own), AES entry decryption and key derivation against
# nettle's generic code (both builds) and its fastest, then whole
# extractions under Wine against native unzip and 7z.  Ratios come from runs side by side.
bench: build
	@sh scripts/setup.sh bench
	build/host/inflate_bench
	build/host/inflate_bench_stubflags
	build/host/lzma_bench
	build/host/lzma_bench_stubflags
	NETTLE_FAT_OVERRIDE=none build/host/aes_bench
	NETTLE_FAT_OVERRIDE=none build/host/aes_bench_stubflags
	build/host/aes_bench
	build/host/inflate_bench_narrow
	python3 bench/extract_bench.py --mksfx build/host/mksfx --build build/win64
	python3 bench/compression_bench.py --mksfx build/host/mksfx --stub build/win32/ambrel-stub.exe --build build/win64

# Peak memory of mksfx on a folder of several GB, with Info-ZIP zip beside it.
bench-mksfx: build
	@sh scripts/setup.sh check
	python3 bench/mksfx_memory.py --mksfx build/host/mksfx --stub build/win32/ambrel-stub.exe

clean:
	rm -rf build
