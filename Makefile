# The two everyday commands:
#   make demo   builds a self-extractor from a sample folder and runs it,
#               unattended, under Wine, then lists what it extracted
#   make test   runs every test (unit tests and the end-to-end tests)
# and `make` builds everything.  Each installs what is missing first.

JOBS ?= $(shell nproc)

.PHONY: all setup build test demo bench clean

all: build

setup:
	@sh scripts/setup.sh

build: setup
	cmake --preset host >/dev/null
	cmake --build build/host -j $(JOBS)
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS)
	cmake --preset win64 >/dev/null
	cmake --build build/win64 -j $(JOBS)

test: build
	sh scripts/check-stub.sh build/win32/ambrel-stub.exe
	cd build/host && ctest --output-on-failure -j $(JOBS)

demo: build
	sh scripts/demo.sh

bench: build
	build/host/inflate_bench

clean:
	rm -rf build
