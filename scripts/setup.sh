#!/bin/sh
# Installs what a fresh Debian 12 machine lacks for one or more needs:
#
#   sh scripts/setup.sh build [NEED...]
#
#   build   compilers and libraries: mksfx, the stubs, the native tests
#           (make, make install); liblzma-dev is mksfx's LZMA encoder,
#           libdeflate-dev its deflate encoder for files held in memory,
#           nettle-dev its cryptography (AES entries); python3 runs the
#           stub's link-time scripts
#   deb     make deb: dpkg-shlibdeps finds the package's dependencies
#   check   make check: the reference tools the native tests compare with
#           (python3-pefile: the PE checksum)
#   wine    Wine, a virtual X display and a font with Chinese, Japanese and
#           Korean characters, which run and show the x86_64 stub
#           (make demo, the end-to-end tests, the extraction benchmark)
#   vm      make test-i686: the virtual machine that runs the i686 stub
#   fuzz    make fuzz: clang with libFuzzer
#   bench   make bench: the tools measured beside the stub
#   test    make test: everything the tests need (pev and python3-pefile:
#           scripts/check-stub.sh reads the images as analysis tools do)
#
# Without a need it installs what `build` needs.  Idempotent: packages
# already present are not installed again.
set -e
[ $# -gt 0 ] || set -- build
need=""
add() {
  for pkg in "$@"; do
    case " $need " in *" $pkg "*) ;; *) dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg" ;; esac
  done
}
for group in "$@"; do
  case "$group" in
    build) add cmake g++ make libgtest-dev zlib1g-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64 python3 \
               liblzma-dev libdeflate-dev nettle-dev ;;
    deb) add dpkg-dev ;;
    check) add zip p7zip-full unzip python3-pefile ;;
    wine) add wine64 xvfb imagemagick x11-utils ;;
    vm) add qemu-system-x86 mmdebstrap e2fsprogs zstd ;;
    fuzz) add clang libclang-rt-dev ;;
    bench) add zip p7zip-full unzip xz-utils wine64 xvfb imagemagick x11-utils ;;
    test) add dpkg-dev zip p7zip-full unzip xz-utils wine64 xvfb imagemagick x11-utils osslsigncode openssl \
              icoutils qemu-system-x86 mmdebstrap e2fsprogs zstd pev python3-pefile ;;
    *) echo "setup: unknown need '$group' (build, deb, check, wine, vm, fuzz, bench, test)" >&2; exit 2 ;;
  esac
done
if [ -n "$need" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages:$need (run as root to install them)" >&2
    exit 1
  fi
  echo "setup: installing$need"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need
fi
