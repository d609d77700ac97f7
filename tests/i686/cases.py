"""The cases that run_i686.py runs on the i686 stub inside the guest machine.

Each case is one self-extractor built with mksfx from `files` (plus
`mksfx` options), started once as C:\\run\\NAME.exe with `args` under the
Windows version `winver`, and judged by its exit code, its standard error
and what it left in C:\\out.  All cases of a run share one boot and one Wine
session, in the order of CASES, so a new case costs seconds, not a boot.

To add a case, append a Case to CASES; the fields:

  name      a short unique name (the line the runner prints; -k selects by it)
  files     the folder mksfx packs: {"rel/path": str or bytes, "folder/": None}
            (files get the time FILE_TIME, so the times written can be checked)
  mksfx     further mksfx options, e.g. ("--password", "pw")
  zip_with  a host command that zips the folder (run inside it; "{zip}" is the
            zip's path), which mksfx then wraps with --zip instead of packing
            the folder itself, e.g. ("7z", "a", "-tzip", "{zip}", ".")
  recorder  where cmdrecorder.exe (the win32 build) goes inside the archive:
            a program for --run that writes its command line to the file in
            AMBREL_CMDRECORD_FILE and exits with AMBREL_CMDRECORD_EXIT
  damage    a function bytes -> bytes applied to the built self-extractor
  args      the program's arguments; OUT is C:\\out, which is copied back
  winver    "" for Wine's default (an NT version), or "win98", "win95"...
  xvfb      give the program an X server (needed when a window shows)
  env       extra environment variables ({"NAME": "value"}, no blanks)
  before    files put into C:\\out before the run ({"rel": content})
  exit      the expected exit code
  out       the expected contents of C:\\out afterwards, exactly (files and
            folders; a re.Pattern matches a file's text whole); None: unchecked
  stderr    text the standard error must contain; "" means nothing at all
            may be written to standard output or error; None: unchecked
  no_std    start the program through nostdlaunch.exe, with no standard
            handles at all (as Explorer starts it), so that a silent run
            has no console to write to
  temp_left whether the run may leave things in the temporary folder
            (TEMP, C:\\users\\root\\Temp)
  driver    uidriver.exe commands (each a tuple of its arguments) that the
            guest runs one after the other while the program runs, to answer
            its windows (with xvfb); see tests/e2e/driver/main.cpp
  driver_says  text the driver's output must contain (for example a message
            box's text, read with ("text", BOX_WINDOW, "0xFFFF")); None: unchecked
"""

import dataclasses
import pathlib
import random
import re

OUT = "C:\\out"
FILE_TIME = 1615093568  # 2021-03-07 05:06:08 UTC, an even second (DOS times)
CAPTION = "Ambrel Self-Extractor"
DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
           "If you downloaded this file, try downloading again.")
PASSWORD_WINDOW = f"title={CAPTION} - Password"
BOX_WINDOW = f"title={CAPTION}"  # a message box
NO_SILENT_PASSWORD = "This self-extractor needs a password, which a silent run cannot ask for."
CODE_PAGE = "cannot be written with this system's code page - unzip operation cancelled."
SOURCE = pathlib.Path(__file__).resolve().parents[2]
TEXTS_EXAMPLE = str(SOURCE / "docs" / "texts-example.txt")


def translation(code, key):
    """A built-in text of mksfx (tools/mksfx/languages.txt)."""
    section = None
    for line in (SOURCE / "tools" / "mksfx" / "languages.txt").read_text(encoding="utf-8").splitlines():
        if line.startswith("["):
            section = line
        elif section == f"[{code}]" and line.startswith(key + "="):
            return line.partition("=")[2]
    raise KeyError(code + " " + key)


def german():
    return {"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"}


@dataclasses.dataclass
class Case:
    name: str
    files: dict
    args: tuple = ("-silent", OUT)
    mksfx: tuple = ()
    zip_with: tuple = None
    recorder: str = None
    damage: object = None
    winver: str = ""
    xvfb: bool = False
    env: dict = dataclasses.field(default_factory=dict)
    before: dict = dataclasses.field(default_factory=dict)
    no_std: bool = False
    exit: int = 0
    out: dict = None
    stderr: str = None
    temp_left: bool = False
    driver: tuple = ()
    driver_says: str = None


def _mixed(size, seed):
    """Text-like data with long and short repeats, so that the deflated
    stream has matches at every distance up to the window's end."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(3000)]
    out = bytearray()
    while len(out) < size:
        if out and rng.random() < 0.05:
            start = rng.randrange(max(1, len(out) - 32768), len(out))
            out += out[start:start + rng.randint(3, 258)]
        else:
            out += rng.choice(words) + b" "
    return bytes(out[:size])


# Deflated and stored files, nested folders, an empty file and an empty
# folder, names with one and with three bytes per character, and a 3 MB file
# that keeps the 32-bit decoding loop busy.
ANSI_TREE = {
    "readme.txt": "The sample tree.\r\n" * 200,
    "empty.txt": "",
    "caf\u00e9 cr\u00e8me.txt": "ANSI code page 1252 holds these names\n",
    "data/random.bin": random.Random(7).randbytes(70000),
    "data/nested/deep/leaf.txt": "deep\n",
    "data/big.bin": _mixed(3 * 1024 * 1024, 11),
    "empty folder/": None,
}
TREE = {**ANSI_TREE, "\u65e5\u672c\u8a9e/\u30c7\u30fc\u30bf.txt": "UTF-8 name\n"}
SMALL = {"a.txt": "new a", "sub/b.txt": "new b"}

# What a folder tree looks like on disk: every parent folder of a file too.
def on_disk(files):
    tree = {}
    for rel, content in files.items():
        parts = rel.rstrip("/").split("/")
        for i in range(1, len(parts)):
            tree["/".join(parts[:i]) + "/"] = None
        tree[rel] = content
    return tree


def truncate(data):
    return data[:-30]


def flip_in_big_bin(data):
    """Changes one byte of sub/big.bin's data, well past its local header."""
    at = data.index(b"sub/big.bin") + 2000
    return data[:at] + bytes([data[at] ^ 0x40]) + data[at + 1:]


# A run lands whole or not at all: older versions in the folder, a last
# file that is random (so stored), and a damage to it.
WHOLE = {**SMALL, "z.bin": random.Random(29).randbytes(20000)}
OLDER = {"a.txt": "old a", "sub/b.txt": "old b", "keep.txt": "mine"}


def flip_in_last(data):
    """Changes one byte in the middle of z.bin's stored data."""
    last = WHOLE["z.bin"]
    at = data.index(last) + len(last) // 2
    return data[:at] + bytes([data[at] ^ 0x40]) + data[at + 1:]


RECORD = {"AMBREL_CMDRECORD_FILE": "C:\\out\\record.txt"}
# The folder --temp makes under Wine's TEMP.
TEMP_FOLDER = r"C:\\users\\root\\Temp\\ambrel-[0-9a-f]{8}"
TEMP_RUN = {"record.txt": re.compile('"' + TEMP_FOLDER + r'\\rec\.exe" x'), "record.txt.cwd": re.compile(TEMP_FOLDER)}

AES_FILES = {"a.txt": "new a", "sub/big.bin": _mixed(70000, 5)}
AES_MKSFX = ("--password", "open sesame", "--ask-password")
AES_ANSWER = (("wait", PASSWORD_WINDOW, "120000"), ("settext", PASSWORD_WINDOW, "402", "open sesame"),
              ("press", PASSWORD_WINDOW, "1"))

# A folder outside every ANSI code page, and a tree whose paths pass 260
# characters below it.
UNICODE_FOLDER = "\u0141\u00f3d\u017a-\u03a9-\u65e5\u672c"
LONG_TREE = {"/".join(["d" * 60] * 5) + "/file \u03a9.txt": "deep\n", "a.txt": "a"}

CASES = [
    # Windows NT family (Wine's default version).
    Case("tree", TREE, out=on_disk(TREE), stderr=""),
    Case("tree-lzma", TREE, mksfx=("--method", "lzma"), out=on_disk(TREE), stderr=""),
    Case("zip-wrapped", SMALL, zip_with=("zip", "-q", "-r", "-X", "{zip}", "."), out=on_disk(SMALL), stderr=""),
    Case("dialog-auto", SMALL, args=("-auto", OUT), xvfb=True, out=on_disk(SMALL)),
    Case("damaged", SMALL, damage=truncate, exit=2, out={}, stderr=f"{CAPTION}: {DAMAGED}"),
    Case("silent-overwrites", SMALL, mksfx=("--startup-message", "Install?", "--startup-ask", "yes-no"),
         before={"a.txt": "old", "sub/b.txt": "old", "keep.txt": "mine"},
         out={**on_disk(SMALL), "keep.txt": "mine"}, stderr=f"{CAPTION}: Install?"),
    # AES-256 (the builder's default) on the i686 stub: the password typed into
    # the dialog, key derivation, counter mode and the authentication code.
    Case("aes-password-dialog", AES_FILES, mksfx=AES_MKSFX, args=("-auto", OUT), xvfb=True, driver=AES_ANSWER,
         out=on_disk(AES_FILES)),
    Case("aes-wrong-password", AES_FILES, mksfx=AES_MKSFX, args=("-auto", OUT), xvfb=True,
         driver=(("wait", PASSWORD_WINDOW, "120000"), ("settext", PASSWORD_WINDOW, "402", "open sesame?"),
                 ("press", PASSWORD_WINDOW, "1"), ("wait", BOX_WINDOW, "60000"), ("text", BOX_WINDOW, "0xFFFF"),
                 ("press", BOX_WINDOW, "1")),
         exit=2, out={}, driver_says="Incorrect password specified"),
    Case("aes-changed-byte", AES_FILES, mksfx=AES_MKSFX, args=("-auto", OUT), xvfb=True, damage=flip_in_big_bin,
         driver=AES_ANSWER + (("wait", BOX_WINDOW, "60000"), ("text", BOX_WINDOW, "0xFFFF"),
                              ("press", BOX_WINDOW, "1")),
         exit=2, out={}, driver_says="big.bin: its authentication code does not match"),
    Case("password-silent", SMALL, mksfx=("--password", "pw", "--ask-password"), exit=2, out={},
         stderr=f"{CAPTION}: {NO_SILENT_PASSWORD}"),
    Case("run-exit-code", SMALL, mksfx=("--run", '"My Bin\\rec.exe" -a "b c" d'), recorder="My Bin/rec.exe",
         env={**RECORD, "AMBREL_CMDRECORD_EXIT": "7"}, exit=7,
         out={**on_disk(SMALL), "My Bin/": None, "My Bin/rec.exe": ...,
              "record.txt": '"C:\\out\\My Bin\\rec.exe" -a "b c" d', "record.txt.cwd": "C:\\out"}),
    Case("temp-removed", {**SMALL, "\u65e5\u672c/\u8a9e.txt": "x"}, mksfx=("--run", "rec.exe x", "--temp"),
         recorder="rec.exe", args=("-silent",), env={**RECORD, "AMBREL_CMDRECORD_EXIT": "5"}, exit=5,
         out=TEMP_RUN),
    # A solid payload: a tar inside one LZMA entry.
    Case("solid-tree", TREE, mksfx=("--solid",), out=on_disk(TREE), stderr=""),
    # The pass of renames over older versions, and a damaged last entry that
    # leaves the folder as it was; the same under Windows 98 below.
    Case("whole-pass", WHOLE, before=OLDER, out={**on_disk(WHOLE), "keep.txt": "mine"}, stderr=""),
    Case("whole-damaged-last", WHOLE, damage=flip_in_last, before=OLDER, exit=2, out=on_disk(OLDER)),
    Case("unicode-folder-long-path", LONG_TREE, args=("-silent", OUT + "\\" + UNICODE_FOLDER),
         out={f"{UNICODE_FOLDER}/": None, **{f"{UNICODE_FOLDER}/{k}": v for k, v in on_disk(LONG_TREE).items()}},
         stderr=""),

    # Windows 98: ANSI names, no wide-character calls.
    Case("win98-tree", ANSI_TREE, winver="win98", out=on_disk(ANSI_TREE), stderr=""),
    Case("win98-solid-tree", ANSI_TREE, mksfx=("--solid",), winver="win98", out=on_disk(ANSI_TREE), stderr=""),
    # A default folder that code page 1252 cannot hold: refused by name
    # before anything is made.
    Case("win98-folder-not-in-code-page", SMALL, mksfx=("--default-folder", OUT + "\\\u03a9\u65e5"),
         args=("-silent",), winver="win98", exit=2, out={}, stderr=f"The file name C:\\out\\?? {CODE_PAGE}"),
    # Names with bytes over 0x7F sort after the others, so a.txt and z.txt
    # are written first; the refusal then leaves the folder as it was.
    Case("win98-code-page", {"a.txt": "a", "\u0436\u0443\u043a.txt": "b", "z.txt": "z"}, winver="win98",
         exit=2, out={}, stderr=CODE_PAGE),
    Case("win98-temp-removed", {**SMALL, "caf\u00e9/x.txt": "x"}, mksfx=("--run", "rec.exe x", "--temp"),
         recorder="rec.exe", args=("-silent",), winver="win98", env={**RECORD, "AMBREL_CMDRECORD_EXIT": "5"},
         exit=5, out=TEMP_RUN),
    Case("win98-silent-no-console", SMALL, damage=truncate, winver="win98", no_std=True, exit=2, out={},
         stderr=""),
    # A folder that has an entry's name: no rename replaces it, so the file
    # is given its name in steps (set aside, moved in, deleted last), and the
    # folder, which is not deleted, is put back.
    Case("win98-whole-pass", WHOLE, winver="win98", before=OLDER, out={**on_disk(WHOLE), "keep.txt": "mine"},
         stderr=""),
    Case("win98-whole-damaged-last", WHOLE, damage=flip_in_last, winver="win98", before=OLDER, exit=2,
         out=on_disk(OLDER)),
    Case("win98-folder-in-the-way", SMALL, winver="win98", before={"a.txt/inside.txt": "mine"}, exit=2,
         out={"a.txt/": None, "a.txt/inside.txt": "mine"},
         stderr=f"{CAPTION}: Can't create output file: C:\\out\\a.txt"),
    # Languages: the one of Windows (Wine takes it from LANG), the one of
    # --language, the builder's texts, and on Windows 98 English for texts
    # its code page cannot show.
    Case("language-of-windows", SMALL, damage=truncate, env=german(), exit=2, out={},
         stderr=f"{CAPTION}: {translation('de', 'DAMAGED')}"),
    Case("language-chosen", SMALL, mksfx=("--language", "ru"), damage=truncate, exit=2, out={},
         stderr=f"{CAPTION}: {translation('ru', 'DAMAGED')}"),
    Case("texts-replaced", SMALL, mksfx=("--texts", TEXTS_EXAMPLE), damage=truncate, exit=2, out={},
         stderr=f"Example Tools Setup: {DAMAGED}"),
    Case("win98-language-not-in-code-page", SMALL, mksfx=("--language", "ja"), damage=truncate, winver="win98",
         exit=2, out={}, stderr=f"{CAPTION}: {DAMAGED}"),
]
