#!/usr/bin/env python3
"""Completes the headers of a freshly linked stub (PE32 or PE32+) whose
linker script (cmake/stub.ld) gathers all data into the one section
_ambrel_.

The linker fills the import, resource and base relocation directories only
for sections of the names .idata, .rsrc and .reloc, and writes the
zero-filled data of a section to the file.  The linker script therefore
puts a table of RVAs and sizes right behind the section's 16-byte payload
mark; from it this script

  - sets the import, resource and base relocation directories;
  - clears the flag "relocations stripped", which the linker sets when it
    finds no section .reloc (the x86_64 linker writes no relocations for
    the twin at all, with or without a section .reloc);
  - drops the import lookup tables, which the linker script puts at the
    start of the zero-filled part: every import descriptor's lookup table
    field becomes 0, and the loader takes the names from the import address
    table instead;
  - cuts the zero-filled tail (the .bss part) from the file: the section's
    raw size ends with its last initialised byte, rounded up to the file
    alignment, and the loader fills the rest of its virtual size with
    zeros.

Running it again on its own output changes nothing."""

import struct
import sys

PAYLOAD_SECTION = b"_ambrel_"
MARK_SIZE = 16
# The table behind the mark: import RVA and size, resource RVA and size,
# base relocation RVA and size, RVA of the first zero-filled byte, the RVA
# where the read-only data behind the code in .text starts, and the import
# lookup tables' RVA and size.
TABLE = struct.Struct("<10I")
DESCRIPTOR_SIZE = 20
IMPORT_DIRECTORY, RESOURCE_DIRECTORY, RELOCATION_DIRECTORY = 1, 2, 5
RELOCATIONS_STRIPPED = 0x0001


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
    directories = optional + {0x10B: 96, 0x20B: 112}.get(magic, 0)
    if directories == optional:
        fail(path, f"unknown optional header magic {magic:#x}")
    (file_alignment,) = struct.unpack_from("<I", data, optional + 36)
    last = optional + optional_size + (sections - 1) * 40
    if data[last:last + 8] != PAYLOAD_SECTION:
        fail(path, "the last section is not _ambrel_")
    va, raw_size, raw_pointer = struct.unpack_from("<III", data, last + 12)
    (imports, import_size, resources, resource_size,
     relocations, relocation_size, zero_fill, _, lookup, lookup_size) = TABLE.unpack_from(data, raw_pointer + MARK_SIZE)
    if (not va < imports < resources <= relocations <= zero_fill <= lookup
            or lookup + lookup_size - va > raw_size):
        fail(path, "the layout table behind the payload mark does not describe _ambrel_")

    for index, rva, size in ((IMPORT_DIRECTORY, imports, import_size),
                             (RESOURCE_DIRECTORY, resources, resource_size),
                             (RELOCATION_DIRECTORY, relocations, relocation_size)):
        struct.pack_into("<II", data, directories + 8 * index, rva if size else 0, size)
    (characteristics,) = struct.unpack_from("<H", data, pe + 22)
    struct.pack_into("<H", data, pe + 22, characteristics & ~RELOCATIONS_STRIPPED)

    # The descriptors end with one of zeroes; a lookup table field that is
    # already 0 is left as it is.
    at = raw_pointer + imports - va
    while any(data[at:at + DESCRIPTOR_SIZE]):
        (table,) = struct.unpack_from("<I", data, at)
        if table and not lookup <= table < lookup + lookup_size:
            fail(path, "an import descriptor's lookup table lies outside the dropped tables")
        struct.pack_into("<I", data, at, 0)
        at += DESCRIPTOR_SIZE
    start = raw_pointer + lookup - va
    data[start:start + lookup_size] = bytes(lookup_size)

    initialised = zero_fill - va
    raw = -(-initialised // file_alignment) * file_alignment
    if any(data[raw_pointer + initialised:raw_pointer + raw_size]):
        fail(path, "the zero-filled part of _ambrel_ holds data")
    struct.pack_into("<I", data, last + 16, raw)
    del data[raw_pointer + raw:]
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
