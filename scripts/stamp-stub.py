#!/usr/bin/env python3
"""Writes the image's own entry point into the settings record of a freshly
linked stub, so that a stub the builder has not completed yet passes the
entry-point check and reports itself as incomplete.  The builder writes the
same value again when it completes a self-extractor."""

import struct
import sys

SIGNATURE = b"KVX\x01sfx\x02"
ENTRY_POINT_FIELD = 54  # offset of EntryPointRva inside the 60-byte record


def main(path):
    with open(path, "r+b") as f:
        data = f.read()
        record = data.find(SIGNATURE)
        if record < 0:
            sys.exit(f"stamp-stub: {path}: no settings record")
        (pe_header,) = struct.unpack_from("<I", data, 60)
        (entry_point,) = struct.unpack_from("<I", data, pe_header + 40)
        f.seek(record + ENTRY_POINT_FIELD)
        f.write(struct.pack("<I", entry_point))


if __name__ == "__main__":
    main(sys.argv[1])
