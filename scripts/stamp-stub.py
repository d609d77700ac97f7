#!/usr/bin/env python3
"""Writes the image's own entry point into the settings record of a freshly
linked stub, so that a stub the builder has not completed yet passes the
entry-point check and reports itself as incomplete.  The builder writes the
same value again when it completes a self-extractor.

The offsets come from tests/e2e/stub_facts.py, which tools/packres writes
from the stub's own headers."""

import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import stub_facts  # noqa: E402


def main(path):
    with open(path, "r+b") as f:
        data = f.read()
        record = data.find(stub_facts.SETTINGS_SIGNATURE)
        if record < 0:
            sys.exit(f"stamp-stub: {path}: no settings record")
        (pe_header,) = struct.unpack_from("<I", data, stub_facts.PE_OFFSET_FIELD)
        (entry_point,) = struct.unpack_from("<I", data, pe_header + stub_facts.ENTRY_POINT_FIELD)
        f.seek(record + stub_facts.SETTINGS_ENTRY_POINT_FIELD)
        f.write(struct.pack("<I", entry_point))


if __name__ == "__main__":
    main(sys.argv[1])
