#!/usr/bin/env python3
"""Completes a freshly linked stub (PE32 or PE32+), in four steps:

  - cuts the zero-filled data at the end of .data from the file (the linker
    writes it, since it shares the section with initialised data; the
    loader fills the section's virtual size with zeroes) and moves the
    sections behind it forward;
  - sets the import directory (data directory 1) and the delay-import
    directory (13), which the linker leaves empty outside sections of its
    own names: the linker script (cmake/stub.ld) puts the import
    descriptors at the start of .data and the delay-load descriptors at the
    start of .rdata, each list ended by a descriptor of zeroes;
  - writes the image's own entry point into the settings record, so that a
    stub the builder has not completed yet passes the entry-point check and
    reports itself as incomplete (the builder writes the same value again);
  - writes the PE checksum, last, once every other byte is final.

The settings offsets come from tests/e2e/stub_facts.py, which tools/packres
writes from the stub's own headers."""

import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import stub_facts  # noqa: E402

IMPORT_DIRECTORY, DELAY_IMPORT_DIRECTORY = 1, 13
IMPORT_DESCRIPTOR_SIZE, DELAY_DESCRIPTOR_SIZE = 20, 32
CHECKSUM_FIELD = 64  # in the optional header, for PE32 and PE32+ alike
SETTINGS_SIZE = 60   # the settings record (src/container/settings.h)


def fail(path, why):
    sys.exit(f"finish-stub: {path}: {why}")


def pe_checksum(data, field):
    """The algorithm of CheckSumMappedFile: the file as 16-bit words (an odd
    last byte padded with zero), the checksum field taken as zero, added
    with the carries folded back, plus the file's length."""
    padded = bytes(data[:field]) + bytes(4) + bytes(data[field + 4:]) + bytes(len(data) % 2)
    total = sum(struct.unpack(f"<{len(padded) // 2}H", padded))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


def main(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    (pe,) = struct.unpack_from("<I", data, stub_facts.PE_OFFSET_FIELD)
    if data[pe:pe + 4] != b"PE\0\0":
        fail(path, "no PE header")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}.get(magic, 0)
    if directories == optional:
        fail(path, f"unknown optional header magic {magic:#x}")
    (file_alignment,) = struct.unpack_from("<I", data, optional + 36)
    headers = [optional + optional_size + 40 * i for i in range(count)]
    names = [data[at:at + 8].rstrip(b"\0").decode() for at in headers]
    if ".rdata" not in names or ".data" not in names:
        fail(path, "no section .rdata or .data")

    at = headers[names.index(".data")]
    raw_size, raw_pointer = struct.unpack_from("<II", data, at + 16)
    used = len(data[raw_pointer:raw_pointer + raw_size].rstrip(b"\0"))
    kept = -(-used // file_alignment) * file_alignment
    cut = raw_size - kept
    del data[raw_pointer + kept:raw_pointer + raw_size]
    struct.pack_into("<I", data, at + 16, kept)
    for later in headers:
        (pointer,) = struct.unpack_from("<I", data, later + 20)
        if pointer > raw_pointer:
            struct.pack_into("<I", data, later + 20, pointer - cut)

    # The delay-load address tables, which are never zero, end the
    # initialised data, so the cut never reaches the settings record.
    record = data.find(stub_facts.SETTINGS_SIGNATURE)
    if not (raw_pointer <= record and record + SETTINGS_SIZE <= raw_pointer + kept):
        fail(path, "the settings record does not lie in the file's part of .data")

    sections = {name: struct.unpack_from("<IIII", data, at + 8) for name, at in zip(names, headers)}
    for index, section, size in ((IMPORT_DIRECTORY, ".data", IMPORT_DESCRIPTOR_SIZE),
                                 (DELAY_IMPORT_DIRECTORY, ".rdata", DELAY_DESCRIPTOR_SIZE)):
        _, rva, raw_size, raw_pointer = sections[section]
        at = raw_pointer
        while at + size <= raw_pointer + raw_size and any(data[at:at + size]):
            at += size
        if at == raw_pointer:
            fail(path, f"{section} does not start with descriptors")
        struct.pack_into("<II", data, directories + 8 * index, rva, at + size - raw_pointer)

    (entry_point,) = struct.unpack_from("<I", data, pe + stub_facts.ENTRY_POINT_FIELD)
    struct.pack_into("<I", data, record + stub_facts.SETTINGS_ENTRY_POINT_FIELD, entry_point)

    field = optional + CHECKSUM_FIELD
    struct.pack_into("<I", data, field, pe_checksum(data, field))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
