#!/bin/sh
# Static checks of the shipping stub, which cannot run on this host:
# a PE32 image for i386, Windows GUI subsystem version 4.0, imports from
# KERNEL32 and ADVAPI32 only (no C runtime; USER32 and GDI32 are loaded when
# the first window is due, so that a silent run never loads them) and none of the
# functions Windows 95 lacks, the data directories that point into the
# payload section set, that section last, no conditional moves (a Pentium Pro feature), and its size:
# at most 48 KiB (49,152 bytes), the limit for all of this round's work.
set -e
stub=${1:-build/win32/ambrel-stub.exe}
dump=$(i686-w64-mingw32-objdump -p -h "$stub")
fail() { echo "check-stub: $*" >&2; exit 1; }
echo "$dump" | grep -q 'file format pei-i386' || fail "not a PE32 i386 image"
echo "$dump" | grep -Eq '^Subsystem[[:space:]]+00000002' || fail "not a GUI program"
echo "$dump" | grep -Eq '^MajorSubsystemVersion[[:space:]]+4$' || fail "subsystem major version is not 4"
echo "$dump" | grep -Eq '^MinorSubsystemVersion[[:space:]]+0$' || fail "subsystem minor version is not 0"
dlls=$(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u | tr '\n' ' ')
[ -n "$dlls" ] || fail "imports from no DLL"
for dll in $dlls; do
  case "$dll" in
    KERNEL32.DLL|ADVAPI32.DLL) ;;
    *) fail "imports from $dll" ;;
  esac
done
# Functions that Windows 95 lacks are looked up at run time, never imported.
functions=$(echo "$dump" | awk '/^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[A-Za-z_]/ {print $3}')
for name in $functions; do
  case "$name" in
    AttachConsole|SetDefaultDllDirectories|*W) fail "imports $name, which Windows 95 lacks" ;;
  esac
done
last=$(echo "$dump" | awk '/^Sections:/ {s=1; next} s && $1 ~ /^[0-9]+$/ {name=$2} END {print name}')
[ "$last" = "_ambrel_" ] || fail "the last section is $last, not _ambrel_"
# The import, resource and base relocation directories point into _ambrel_
# (scripts/stub-layout.py sets them), and the image can be moved.
for entry in 1 2 5; do
  echo "$dump" | grep -Eq "^Entry $entry 0000[0-9a-f]*[1-9a-f][0-9a-f]* 0000[0-9a-f]*[1-9a-f]" ||
    fail "data directory $entry is empty"
done
echo "$dump" | grep -Eq '^Characteristics[[:space:]]+0x[0-9a-f]*[02468ace]$' || fail "marked as without relocations"
# Every base relocation names a 32-bit word of the image that holds an
# address inside the image.
bad=$(python3 - "$stub" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", d, 60)[0]
count, optional_size = struct.unpack_from("<H12xH", d, pe + 6)
optional = pe + 24
base, image_size = struct.unpack_from("<I", d, optional + 28)[0], struct.unpack_from("<I", d, optional + 56)[0]
rva, size = struct.unpack_from("<II", d, optional + 96 + 8 * 5)
sections = [struct.unpack_from("<IIII", d, optional + optional_size + 40 * i + 8) for i in range(count)]
def offset(r):
    for virtual, va, raw, pointer in sections:
        if va <= r < va + raw:
            return pointer + r - va
    sys.exit("outside the file")
at, end, sites, wrong = offset(rva), offset(rva) + size, 0, 0
while at < end:
    page, block = struct.unpack_from("<II", d, at)
    if block < 8:
        sys.exit("a damaged block")
    for i in range(8, block, 2):
        entry = struct.unpack_from("<H", d, at + i)[0]
        if entry >> 12 == 3:
            sites += 1
            value = struct.unpack_from("<I", d, offset(page + (entry & 0xFFF)))[0]
            wrong += not base <= value < base + image_size
        elif entry >> 12:
            wrong += 1
    at += block
print(wrong if sites else "none")
PY
)
[ "$bad" = 0 ] || fail "base relocations: $bad do not name an address in the image"
# Windows 95 ran on processors without the Pentium Pro's conditional moves.
# Only the code is disassembled: the read-only data behind it in .text
# starts at BaseOfData (scripts/stub-layout.py sets it).
base=$(echo "$dump" | awk '$1 == "ImageBase" {print $2}')
data=$(echo "$dump" | awk '$1 == "BaseOfData" {print $2}')
newer=$(i686-w64-mingw32-objdump -d --stop-address=$((0x$base + 0x$data)) "$stub" | grep -cE '[[:space:]](cmov[a-z]*|fcomi[a-z]*)[[:space:]]' || true)
[ "$newer" = 0 ] || fail "uses $newer instructions that need a Pentium Pro or later"
size=$(stat -c %s "$stub")
limit=49152
[ "$size" -le "$limit" ] || fail "the stub is $size bytes, more than $limit (48 KiB)"
echo "check-stub: $stub: PE32 GUI 4.0, imports $dlls, last section _ambrel_, $size bytes"
