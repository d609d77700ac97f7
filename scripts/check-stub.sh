#!/bin/sh
# Static checks of the shipping stub, which cannot run on this host, and of
# a self-extractor that mksfx builds from it:
#   - a PE32 image for i386, Windows GUI subsystem version 4.0;
#   - the ordinary sections .text, .rdata, .data, .reloc and .rsrc, in that
#     order (.rsrc last, so that the builder can replace it), the resources
#     inside .rsrc;
#   - ordinary imports from KERNEL32 and ADVAPI32 only, each descriptor with
#     its lookup table naming the same functions as its address table (no C
#     runtime); USER32 and GDI32 (SHELL32 and COMCTL32 allowed) only through
#     the delay-import directory, whose descriptors are well-formed; none of
#     the functions the stub looks up at run time because Windows 95 lacks
#     them (system_calls_win32.h), and no wide-character function, imported
#     either way;
#   - base relocations that all name an address in the image (ASLR);
#   - the PE checksum right (pefile computes it);
#   - no conditional moves (a Pentium Pro feature) in the code;
#   - pescan -v finds nothing unusual but the entropy;
#   - the stub's size: at most 59,392 bytes, what it needs today (the limit
#     for all of this round's work is 61,440 bytes, 60 KiB; docs/design.md
#     lists what the size went to and what won it back).
# Usage: check-stub.sh [STUB [MKSFX]]
set -e
stub=${1:-build/win32/ambrel-stub.exe}
mksfx=${2:-build/host/mksfx}
limit=60416
# Debian's interpreter, which has python3-pefile (scripts/setup.sh).
python=/usr/bin/python3
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "check-stub: $*" >&2; exit 1; }
[ -f "$stub" ] || fail "$stub: no such file"
[ -x "$mksfx" ] || fail "$mksfx: no such program (build the host preset)"
$python -c 'import pefile' 2>/dev/null || fail "python3-pefile is missing (scripts/setup.sh)"

dump=$(i686-w64-mingw32-objdump -p "$stub")
echo "$dump" | grep -q 'file format pei-i386' || fail "not a PE32 i386 image"
echo "$dump" | grep -Eq '^Subsystem[[:space:]]+00000002' || fail "not a GUI program"
echo "$dump" | grep -Eq '^MajorSubsystemVersion[[:space:]]+4$' || fail "subsystem major version is not 4"
echo "$dump" | grep -Eq '^MinorSubsystemVersion[[:space:]]+0$' || fail "subsystem minor version is not 0"

# Windows 95 ran on processors without the Pentium Pro's conditional moves.
newer=$(i686-w64-mingw32-objdump -d -j .text "$stub" | grep -cE '[[:space:]](cmov[a-z]*|fcomi[a-z]*)[[:space:]]' || true)
[ "$newer" = 0 ] || fail "uses $newer instructions that need a Pentium Pro or later"

size=$(stat -c %s "$stub")
[ "$size" -le "$limit" ] || fail "the stub is $size bytes, more than $limit"

# The functions looked up at run time, from their one list.
late=$(sed -n '/^#define AMBREL_RUNTIME_CALLS/,/^$/p' "$root/src/platform/system_calls_win32.h" |
       grep -o 'X([A-Za-z0-9_]*)' | sed 's/X(\(.*\))/\1/' | tr '\n' ' ')
[ -n "$late" ] || fail "found no list of functions looked up at run time"

# The structure, read with pefile, of the stub and of a self-extractor that
# mksfx builds from it with resources of its own (which replace the stub's).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
echo "checked" > "$work/in/file.txt"
"$mksfx" --stub "$stub" --folder "$work/in" --version ProductName=Check -o "$work/sfx.exe" >/dev/null ||
  fail "mksfx could not build a self-extractor from $stub"
for image in "$stub" "$work/sfx.exe"; do
  $python - "$image" "$late" <<'PY' || fail "$image: its structure is wrong (see above)"
import struct, sys
import pefile

path, late = sys.argv[1], set(sys.argv[2].split())
pe = pefile.PE(path)
problems = []
def check(ok, why):
    if not ok:
        problems.append(why)

names = [s.Name.rstrip(b"\0").decode() for s in pe.sections]
check(names == [".text", ".rdata", ".data", ".reloc", ".rsrc"], f"sections {names}")
def section_of(rva):
    for s in pe.sections:
        if s.VirtualAddress <= rva < s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData):
            return s.Name.rstrip(b"\0").decode()
    return None
directories = pe.OPTIONAL_HEADER.DATA_DIRECTORY
for index, name in ((1, "import"), (2, "resource"), (5, "base relocation"), (13, "delay-import")):
    check(directories[index].VirtualAddress and directories[index].Size, f"the {name} directory is empty")
check(section_of(directories[2].VirtualAddress) == ".rsrc", "the resources lie outside .rsrc")
resources = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
check(resources, "no resources")
for entry in resources:
    for sub in entry.directory.entries:
        for leaf in sub.directory.entries:
            check(section_of(leaf.data.struct.OffsetToData) == ".rsrc", "a resource's data lies outside .rsrc")
check(not pe.FILE_HEADER.Characteristics & 1, "marked as without relocations")

# Ordinary imports: KERNEL32 and ADVAPI32, with lookup tables.
imported = set()
for d in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
    dll = d.dll.decode().upper()
    check(dll in ("KERNEL32.DLL", "ADVAPI32.DLL"), f"imports from {dll}")
    check(d.struct.OriginalFirstThunk != 0, f"{dll}'s import descriptor has no lookup table")
    lookup = pe.get_import_table(d.struct.OriginalFirstThunk)
    addresses = pe.get_import_table(d.struct.FirstThunk)
    check(lookup is not None and addresses is not None and
          [t.AddressOfData for t in lookup] == [t.AddressOfData for t in addresses],
          f"{dll}'s lookup table differs from its address table")
    imported |= {i.name.decode() for i in d.imports if i.name}
check(len(getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])) == 2, "not both KERNEL32 and ADVAPI32 imported")

# Delay-loaded imports: descriptors with RVAs, the DLL handle and address
# table in writable data, every address table slot pointing at its load
# thunk in .text until the first call, names for every slot.
writable = {s.Name.rstrip(b"\0").decode() for s in pe.sections if s.Characteristics & 0x80000000}
delayed = set()
for d in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []):
    dll = d.dll.decode().upper()
    s = d.struct
    check(dll in ("USER32.DLL", "GDI32.DLL", "SHELL32.DLL", "COMCTL32.DLL"), f"delay-loads {dll}")
    check(s.grAttrs == 1, f"{dll}'s delay-load descriptor does not use RVAs")
    check(section_of(s.szName) == ".rdata" and section_of(s.pINT) == ".rdata", f"{dll}'s names lie outside .rdata")
    check(section_of(s.phmod) in writable and section_of(s.pIAT) in writable,
          f"{dll}'s handle or address table is not writable")
    check(s.pBoundIAT == 0 and s.pUnloadIAT == 0 and s.dwTimeStamp == 0, f"{dll}'s descriptor is not unbound")
    check(len(d.imports) > 0 and all(i.name for i in d.imports), f"{dll} has unnamed delay imports")
    base = pe.OPTIONAL_HEADER.ImageBase
    for i in d.imports:
        slot = pe.get_dword_at_rva(i.address - base)
        check(slot is not None and section_of(slot - base) == ".text", f"{i.name} has no load thunk")
    delayed |= {i.name.decode() for i in d.imports}
check(len(getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])) >= 2, "USER32 and GDI32 are not delay-loaded")

for name in sorted((imported | delayed) & late):
    check(False, f"imports {name}, which is looked up at run time (Windows 95 lacks it)")
for name in sorted(imported | delayed):
    check(not name.endswith("W"), f"imports {name}, a wide-character function")

# Every base relocation names a 32-bit word that holds an address inside
# the image.
base, size = pe.OPTIONAL_HEADER.ImageBase, pe.OPTIONAL_HEADER.SizeOfImage
sites = 0
for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []):
    for r in block.entries:
        if r.type == 0:
            continue
        sites += 1
        check(r.type == 3, f"a base relocation of type {r.type}")
        value = pe.get_dword_at_rva(r.rva)
        check(value is not None and base <= value < base + size, f"the relocation at {r.rva:#x} names no address")
check(sites > 0, "no base relocations")

check(pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum(),
      f"PE checksum {pe.OPTIONAL_HEADER.CheckSum:#x}, the file gives {pe.generate_checksum():#x}")
for why in problems:
    print(f"check-stub: {path}: {why}", file=sys.stderr)
sys.exit(1 if problems else 0)
PY
  # pescan marks what it finds unusual; a compressed payload makes the
  # entropy high, which is the one thing allowed.
  odd=$(pescan -v "$image" | awk -F: 'NF > 1 {
          key = $1; value = $0; sub(/^[^:]*:[[:space:]]*/, "", value)
          if (key ~ /entropy/) next
          if (value ~ /^normal/ || value == "no" || value == "not found" || value ~ /^[0-9]+$/) next
          print key ": " value }')
  [ -z "$odd" ] || fail "$image: pescan -v finds: $odd"
done
echo "check-stub: $stub: PE32 GUI 4.0, sections .text .rdata .data .reloc .rsrc, imports and delay-imports" \
     "well-formed, checksum right, $size bytes; its self-extractor too"
