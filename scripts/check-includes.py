#!/usr/bin/env python3
"""Checks that includes in src/ run one way through the layers

    rt <- platform <- codec <- container <- extract <- app <- ui

(a file may include headers of its own layer and of the layers to its left,
never of one to its right), that Windows headers are included only by
Win32 files (those named *_win32.* and everything in src/ui/), and that
platform/ui_codes.h, the portable copy of the message-box codes, is
included only by the others.  Prints each offending line and exits 1 when
there is one.

    check-includes.py [SOURCE_ROOT]
"""

import pathlib
import re
import sys

LAYERS = ["rt", "platform", "codec", "container", "extract", "app", "ui"]
WINDOWS_HEADERS = {"windows.h", "shlobj.h", "commctrl.h", "shellapi.h", "winbase.h", "winuser.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def is_win32_file(path, src):
    return path.stem.endswith("_win32") or path.relative_to(src).parts[0] == "ui"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    faults = []
    files = sorted(p for p in src.rglob("*") if p.suffix in (".cpp", ".h"))
    for path in files:
        layer = path.relative_to(src).parts[0]
        if layer not in LAYERS:
            faults.append(f"{path.relative_to(root)}: folder {layer!r} is not a layer")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            where = f"{path.relative_to(root)}:{number}"
            if m.group(1) == "<":
                if m.group(2).lower() in WINDOWS_HEADERS and not is_win32_file(path, src):
                    faults.append(f"{where}: {m.group(2)} outside a Win32 file")
                continue
            target = (path.parent / m.group(2)).resolve()
            try:
                target_layer = target.relative_to(src.resolve()).parts[0]
            except ValueError:
                faults.append(f"{where}: {m.group(2)} lies outside src/")
                continue
            if target.name == "ui_codes.h" and is_win32_file(path, src):
                faults.append(f"{where}: a Win32 file takes the message-box codes from windows.h")
            if target_layer not in LAYERS:
                faults.append(f"{where}: {m.group(2)} is in no layer")
            elif LAYERS.index(target_layer) > LAYERS.index(layer):
                faults.append(f"{where}: {layer} includes {target_layer} ({m.group(2)})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-includes: {len(faults)} include(s) against the layer order " + " <- ".join(LAYERS))
        return 1
    print(f"check-includes: {len(files)} files follow " + " <- ".join(LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
