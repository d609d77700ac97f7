#!/usr/bin/env python3
"""Completes a freshly linked stub (PE32 or PE32+) whose linker script
(cmake/stub.ld) gathers all data into its last section, _ambrel_.

The linker fills the import, resource and base relocation directories only
for sections named .idata, .rsrc and .reloc, and writes the zero-filled
data of a section to the file.  The linker script therefore ends _ambrel_
with a table of RVAs and sizes; from it this script

  - sets the import, resource and base relocation directories;
  - clears the flag "relocations stripped", which the linker sets when it
    finds no section .reloc (the x86_64 linker writes no relocations for
    the twin at all, with or without a section .reloc);
  - sets BaseOfData (PE32 only) to where the read-only data behind the code
    in .text starts, so that scripts/check-stub.sh disassembles only code;
  - drops the import lookup tables, which the linker script puts at the
    start of the zero-filled part: every import descriptor's lookup table
    field becomes 0, and the loader takes the names from the import address
    table instead;
  - cuts the file at the zero-filled part: the section's raw size ends with
    its last initialised byte, rounded up to the file alignment, and the
    loader fills the rest of its virtual size with zeros.  The table goes
    with it, so the script runs once on each freshly linked image."""

import struct
import sys

PAYLOAD_SECTION = b"_ambrel_"
# The table at the section's end: import RVA and size, resource RVA and
# size, base relocation RVA and size, RVA of the first zero-filled byte, RVA
# of the read-only data in .text, and the import lookup tables' RVA and size.
TABLE = struct.Struct("<10I")
DESCRIPTOR_SIZE = 20
IMPORT_DIRECTORY, RESOURCE_DIRECTORY, RELOCATION_DIRECTORY = 1, 2, 5
RELOCATIONS_STRIPPED = 0x0001
PE32 = 0x10B


def fail(path, why):
    sys.exit(f"stub-layout: {path}: {why}")


def main(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    (pe,) = struct.unpack_from("<I", data, 60)
    if data[pe:pe + 4] != b"PE\0\0":
        fail(path, "no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {PE32: 96, 0x20B: 112}.get(magic, 0)
    if directories == optional:
        fail(path, f"unknown optional header magic {magic:#x}")
    (file_alignment,) = struct.unpack_from("<I", data, optional + 36)
    last = optional + optional_size + (sections - 1) * 40
    if data[last:last + 8] != PAYLOAD_SECTION:
        fail(path, "the last section is not _ambrel_")
    virtual_size, va, raw_size, raw_pointer = struct.unpack_from("<IIII", data, last + 8)
    end = virtual_size - TABLE.size
    if virtual_size < TABLE.size or virtual_size > raw_size:
        fail(path, "_ambrel_ holds no layout table (was the image completed already?)")
    (imports, import_size, resources, resource_size, relocations, relocation_size,
     zero_fill, read_only, lookup, lookup_size) = TABLE.unpack_from(data, raw_pointer + end)
    if not va <= imports < resources <= relocations <= zero_fill <= lookup <= lookup + lookup_size <= va + end:
        fail(path, "the layout table does not describe _ambrel_")

    for index, rva, size in ((IMPORT_DIRECTORY, imports, import_size),
                             (RESOURCE_DIRECTORY, resources, resource_size),
                             (RELOCATION_DIRECTORY, relocations, relocation_size)):
        struct.pack_into("<II", data, directories + 8 * index, rva if size else 0, size)
    (characteristics,) = struct.unpack_from("<H", data, pe + 22)
    struct.pack_into("<H", data, pe + 22, characteristics & ~RELOCATIONS_STRIPPED)
    if magic == PE32:
        struct.pack_into("<I", data, optional + 24, read_only)

    # The descriptors end with one of zeroes.
    at = raw_pointer + imports - va
    while any(data[at:at + DESCRIPTOR_SIZE]):
        table, name, addresses = struct.unpack_from("<I8xII", data, at)
        if table and not lookup <= table < lookup + lookup_size:
            fail(path, "an import descriptor's lookup table lies outside the dropped tables")
        if not (va <= name < zero_fill and va <= addresses < zero_fill):
            fail(path, "an import descriptor's DLL name or address table lies in the part that is cut")
        struct.pack_into("<I", data, at, 0)
        at += DESCRIPTOR_SIZE

    # Only the lookup tables, those words and the table may hold data in
    # the part that is cut.
    kept = zero_fill - va
    start = raw_pointer + kept
    cut = bytearray(data[start:raw_pointer + virtual_size])
    for begin, stop in ((lookup - va, lookup - va + lookup_size), (end, virtual_size)):
        cut[begin - kept:stop - kept] = bytes(stop - begin)
    if any(cut):
        fail(path, "the zero-filled part of _ambrel_ holds data")
    raw = -(-kept // file_alignment) * file_alignment
    struct.pack_into("<I", data, last + 16, raw)
    del data[raw_pointer + raw:]
    data[start:] = bytes(len(data) - start)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
