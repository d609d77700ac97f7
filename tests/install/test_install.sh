#!/bin/sh
# The installed builder: `cmake --install` of the host build into a
# temporary PREFIX (and again with DESTDIR), then a self-extractor built by
# the installed mksfx without --stub, which must take the installed i686
# stub and say so in --show, also when the prefix has moved and when mksfx
# is started through a link; last the Debian package of the same files
# (cpack), checked with dpkg-deb --info and --contents.
#
#   sh tests/install/test_install.sh BUILD_DIR
#
# Exits 77 (skipped) when the i686 stub is not built (make check builds the
# host preset only).
set -eu
build=$(cd "$1" && pwd)
stub=$(sed -n 's/^AMBREL_INSTALL_STUB:FILEPATH=//p' "$build/CMakeCache.txt")
if [ ! -f "$stub" ]; then
  echo "install: skipped, the i686 stub $stub is not built"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "install: FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/mksfx share/ambrel/ambrel-stub.exe share/man/man1/mksfx.1 share/doc/ambrel/README.md \
         share/doc/ambrel/mksfx.md; do
  [ -f "$tmp/prefix/$f" ] || fail "$f not installed"
done
cmp -s "$stub" "$tmp/prefix/share/ambrel/ambrel-stub.exe" || fail "the installed stub differs from $stub"
grep -q 'exclude\\-vcs' "$tmp/prefix/share/man/man1/mksfx.1" || fail "the man page lacks the option table"
grep -q 'SH EXIT STATUS' "$tmp/prefix/share/man/man1/mksfx.1" || fail "the man page lacks its exit codes"

DESTDIR="$tmp/dest" cmake --install "$build" --prefix /opt/ambrel >/dev/null
[ -x "$tmp/dest/opt/ambrel/bin/mksfx" ] || fail "DESTDIR: bin/mksfx is not under DESTDIR/PREFIX"

mkdir -p "$tmp/in/sub"
echo hello >"$tmp/in/a.txt"
echo world >"$tmp/in/sub/b.txt"
# The prefix as installed, moved elsewhere, and mksfx through a link.
mv "$tmp/prefix" "$tmp/moved"
mkdir "$tmp/bin"
ln -s "$tmp/moved/bin/mksfx" "$tmp/bin/mksfx"
for mksfx in "$tmp/moved/bin/mksfx" "$tmp/bin/mksfx"; do
  rm -f "$tmp/out.exe"
  "$mksfx" -o "$tmp/out.exe" --folder "$tmp/in" >/dev/null || fail "$mksfx without --stub failed"
  shown=$("$mksfx" --show "$tmp/out.exe")
  echo "$shown" | grep -q "the default stub: $tmp/moved/share/ambrel/ambrel-stub.exe" ||
    fail "--show does not name the installed stub: $shown"
done

# The Debian package.
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB failed"
deb=$(ls "$build"/package/*.deb)
dpkg-deb --info "$deb" | grep -q "Package: ambrel-sfx" || fail "dpkg-deb --info: $(dpkg-deb --info "$deb")"
dpkg-deb --info "$deb" | grep -q "Depends: .*libc6" || fail "the package names no dependencies"
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/mksfx ./usr/share/ambrel/ambrel-stub.exe ./usr/share/man/man1/mksfx.1 \
         ./usr/share/doc/ambrel/README.md; do
  echo "$contents" | grep -q " $f\$" || fail "the package lacks $f: $contents"
done
echo "install: ok (prefix, DESTDIR, moved prefix, link, $(basename "$deb"))"
