#!/bin/sh
# Installs what the build and the tests need on a fresh Debian 12 machine.
# Idempotent: packages already present are not installed again.
set -e
need=""
# liblzma-dev is mksfx's LZMA encoder and the tests' reference decoder;
# libdeflate-dev is mksfx's deflate encoder for files held in memory and the
# inflate benchmark's reference; nettle-dev
# is the builder's cryptography (AES entries); qemu-system-x86,
# mmdebstrap and e2fsprogs build and run the virtual machine of make test-i686.
for pkg in cmake g++ make libgtest-dev zlib1g-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64 \
           wine64 xvfb imagemagick zip p7zip-full python3 x11-utils osslsigncode openssl icoutils \
           clang libclang-rt-dev \
           unzip \
           liblzma-dev libdeflate-dev xz-utils nettle-dev \
           qemu-system-x86 mmdebstrap e2fsprogs zstd; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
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
