"""End-to-end test fixture: self-extractors built by mksfx, run under wine64
on a private X server, and driven through the project's UI driver.

Design
------
One `WineSession` serves a whole test run: a private Xvfb display and a fresh
Wine prefix in a temporary folder (creating a prefix takes seconds, so all test
classes share it).  Tests run the x86_64 twin of the stub, because this host
runs only 64-bit Windows programs.  Every window is found and operated by
`uidriver.exe` (tests/e2e/driver), a console program in the same prefix that
speaks plain lines; `Window` and `MessageBox` wrap it.  Nothing clicks pixels.

Each test gets its own temporary folder (`self.tmp`) and cleans it up; the
processes it started are ended in tearDown.  Failures explain themselves:
every timeout names what was awaited and lists the top-level windows, and the
runner (run_e2e.py) saves a screenshot of a failing test to the artifacts
folder while its windows are still open.

Configuration
-------------
`configure(mksfx=..., build=..., artifacts=...)` is called by run_e2e.py.  A
test module run on its own (python3 -m unittest) falls back to the
environment variables AMBREL_MKSFX, AMBREL_BUILD (the win64 build folder with
ambrel-stub.exe, uidriver.exe, cmdrecorder.exe, stagetool.exe) and AMBREL_E2E_ARTIFACTS, and
then to build/host/mksfx and build/win64 in the source tree.

Helpers for tests (class SfxTestCase)
-------------------------------------
  self.wine                      the shared WineSession (below)
  self.tmp                       a fresh pathlib.Path for this test, removed after it
  self.make_folder(name, files)  creates a folder from {"rel/path": bytes or str}
  self.build_sfx(out, folder=None, zip=None, info=None, args=())
                                 runs mksfx --stub <build>/ambrel-stub.exe -o out ...
  self.start_sfx(exe, *args, cwd=None, env=None, capture=False)
                                 starts the program under wine64, not blocking, with
                                 extra environment variables and its output kept when
                                 asked; returns a WineProcess (poll, wait, exit code,
                                 output, kill)
  self.start_raw(command_line, cwd=None)
                                 starts a program with an exact Windows command line
                                 (through `uidriver exec`); returns a WineProcess
  self.wait_window(title=.., prefix=.., process=.., timeout=..)  -> Window
  self.expect_box(process, caption="Ambrel Self-Extractor")      -> MessageBox
  self.assertBoxText(box, expected)   compares texts with line breaks normalised
  self.wait_exit(process, timeout)    -> exit code, or fails with the window list

WineSession (sfxtest.session())
  wine_path(host_path)           "Z:\\..." for a host path
  host_path(windows_path)        the host path of a "Z:\\..." or "C:\\..." path
  run_wine(*args)                runs a Windows program to completion (CompletedProcess)
  end_server() start_server()    ends every program of the prefix and its wineserver; starts
                                 the server on its own again (as the session does at first)
  start(args, cwd)               starts wine64 with args; returns a WineProcess
  driver(*args, check=True)      runs uidriver.exe; returns DriverResult(code, lines, stderr)
                                 with the lines as printed (fields escaped; see unescape)
  windows()                      [(hwnd, visible, class, title)] of all top-level windows
  window_list_text()             the same as printable text, for failure messages
  wait_window(...)               as in the test case
  map_drive(letter, folder, kind=None)  dosdevices symlink; kind "floppy", "hd", "cdrom"...
  unmap_drive(letter)
  reg_add(key, name, data, kind="REG_SZ")   name None sets the default value
  reg_delete(key, name=None)
  screenshot(path)               the whole screen as PNG
  close()                        ends Wine and Xvfb and removes the prefix

Window (hwnd, title)
  text(id=None)      a control's text, the window title without an id
  set_text(id, text) press(id) click(id) key(name, id=None) mouse(id=0, x=1, y=1)
  state(id)          {"exists": bool, "visible": bool, "enabled": bool}
  children()         [Control(id, hwnd, visible, enabled, cls, text)]
  send(id, msg, wparam=0, lparam=0) -> int      post(id, msg, wparam=0, lparam=0)
  exists()  wait_gone(timeout)
MessageBox(Window)
  message            the box's text (static 0xFFFF), line breaks as "\\n"
  buttons()          texts of its buttons      has_icon()   whether an icon is shown
  answer(button_id)  presses the button and waits until the box is gone
  IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO are module constants.

Files: SETTINGS_SIGNATURE, read_settings(path), patch_settings(path, Field=value...),
pe_sections(data) and flip_byte(path, offset) help make damaged copies.
"""

import atexit
import collections
import ctypes
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import stub_facts

WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
CAPTION = "Ambrel Self-Extractor"

# Button ids of message boxes.
IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO = 1, 2, 3, 4, 5, 6, 7
# The static control that holds a message box's text, and (in Wine) its icon.
MSGBOX_TEXT_ID = 0xFFFF
MSGBOX_ICON_ID = 0x440
STM_GETICON = 0x171

# How long things may take under Wine on a busy machine, in seconds.
WINDOW_TIMEOUT = 30
EXIT_TIMEOUT = 30
WINEBOOT_TIMEOUT = 180
# The wineserver stays up this long after its last client, so that driver
# calls in quick succession do not restart it; a crashed run still lets it go.
WINESERVER_PERSIST = 30

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


class E2EError(AssertionError):
    """A failure of the harness or of the program under test, with its story."""


# --------------------------------------------------------------------------
# Configuration


class _Config:
    mksfx = None
    build = None
    artifacts = None


def configure(mksfx=None, build=None, artifacts=None):
    if mksfx:
        _Config.mksfx = pathlib.Path(mksfx).resolve()
    if build:
        _Config.build = pathlib.Path(build).resolve()
    if artifacts:
        _Config.artifacts = pathlib.Path(artifacts).resolve()


def mksfx_path():
    if _Config.mksfx is None:
        _Config.mksfx = pathlib.Path(os.environ.get("AMBREL_MKSFX", SOURCE_DIR / "build/host/mksfx"))
    return _Config.mksfx


def build_dir():
    if _Config.build is None:
        _Config.build = pathlib.Path(os.environ.get("AMBREL_BUILD", SOURCE_DIR / "build/win64"))
    return _Config.build


def artifacts_dir():
    if _Config.artifacts is None:
        _Config.artifacts = pathlib.Path(os.environ.get("AMBREL_E2E_ARTIFACTS", build_dir() / "e2e-artifacts"))
    return _Config.artifacts


def stub_path():
    return build_dir() / "ambrel-stub.exe"


def missing_prerequisites():
    """Lines that explain what is missing to run the tests; empty when all is there."""
    problems = []
    for name, path in (("the x86_64 stub", stub_path()),
                       ("the UI driver", build_dir() / "uidriver.exe"),
                       ("the command recorder", build_dir() / "cmdrecorder.exe"),
                       ("the console stage tool", build_dir() / "stagetool.exe")):
        if not path.is_file():
            problems.append(f"{name} is missing: {path} (build it with "
                            f"`cmake --preset win64 && cmake --build build/win64`)")
    if not mksfx_path().is_file():
        problems.append(f"mksfx is missing: {mksfx_path()} (build the host preset)")
    for tool in (WINE64, shutil.which("Xvfb"), shutil.which("import")):
        if not tool or not os.path.exists(tool):
            problems.append("wine64, Xvfb or ImageMagick is missing: run scripts/setup.sh")
            break
    return problems


# --------------------------------------------------------------------------
# Text from the driver


def unescape(text):
    """Reverses the driver's escapes: \\\\, \\r, \\n, \\t and \\xHH."""
    out = bytearray()
    raw = text.encode("utf-8")
    i = 0
    simple = {ord("\\"): b"\\", ord("r"): b"\r", ord("n"): b"\n", ord("t"): b"\t"}
    while i < len(raw):
        c = raw[i]
        if c == 0x5C and i + 1 < len(raw):
            nxt = raw[i + 1]
            if nxt in simple:
                out += simple[nxt]
                i += 2
                continue
            if nxt == ord("x") and i + 3 < len(raw):
                out.append(int(raw[i + 2:i + 4], 16))
                i += 4
                continue
        out.append(c)
        i += 1
    return out.decode("utf-8", errors="replace")


def normalise_breaks(text):
    return text.replace("\r\n", "\n")


DriverResult = collections.namedtuple("DriverResult", "code lines stderr")
Control = collections.namedtuple("Control", "id hwnd visible enabled cls text")
WindowInfo = collections.namedtuple("WindowInfo", "hwnd visible cls title")


# --------------------------------------------------------------------------
# Processes
#
# Output of Wine programs is collected in temporary files, never in pipes
# read to their end: the first program of a prefix starts Wine's background
# services, which inherit its standard handles and outlive it, so a pipe
# would never report its end.


def _run_collecting(args, env, timeout, cwd=None):
    """Runs a program to its end; returns (exit code, stdout bytes, stderr bytes)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        popen = subprocess.Popen(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            code = popen.wait(timeout)
        except subprocess.TimeoutExpired:
            popen.kill()
            popen.wait()
            raise E2EError(f"{' '.join(map(str, args))} did not end within {timeout} s") from None
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


class WineProcess:
    """A program running under wine64, started without waiting for it."""

    def __init__(self, session, popen, name, files=None):
        self.session = session
        self.popen = popen
        self.name = name
        self._files = files  # (stdout, stderr) temporary files when captured

    def poll(self):
        return self.popen.poll()

    @property
    def exit_code(self):
        return self.popen.returncode

    def wait(self, timeout=EXIT_TIMEOUT):
        """The exit code; on a timeout the process is left running and an
        E2EError lists the windows that are still open."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise E2EError(f"{self.name} still running after {timeout} s; windows:\n"
                           + self.session.window_list_text()) from None

    def output(self):
        """Standard output and error as text, once the process has ended (when captured)."""
        if not self._files:
            return "", ""
        texts = []
        for handle in self._files:
            handle.seek(0)
            texts.append(handle.read().decode("utf-8", "replace"))
        return tuple(texts)

    def kill(self):
        if self.popen.poll() is None:
            self.popen.kill()
            try:
                self.popen.wait(10)
            except subprocess.TimeoutExpired:
                pass
        for handle in self._files or ():
            handle.close()
        self._files = None


# --------------------------------------------------------------------------
# Windows


class Window:
    """A top-level window of a program under test, operated through the driver."""

    def __init__(self, session, hwnd, title=""):
        self.session = session
        self.hwnd = hwnd
        self.title = title

    @property
    def selector(self):
        return "hwnd=" + self.hwnd

    def __repr__(self):
        return f"<window {self.hwnd} {self.title!r}>"

    def _id(self, control_id):
        return "-" if control_id in (None, 0) else str(control_id)

    def text(self, control_id=None):
        if control_id is None:
            lines = self.session.driver("text", self.selector).lines
        else:
            lines = self.session.driver("text", self.selector, str(control_id)).lines
        return unescape(lines[0]) if lines else ""

    def set_text(self, control_id, text):
        self.session.driver("settext", self.selector, str(control_id), text)

    def press(self, control_id):
        """Posts WM_COMMAND with the id, as a button does when clicked."""
        self.session.driver("press", self.selector, str(control_id))

    def click(self, control_id):
        """Posts BM_CLICK to the button."""
        self.session.driver("click", self.selector, str(control_id))

    def key(self, name, control_id=None):
        args = ["key", self.selector, name]
        if control_id is not None:
            args.append(self._id(control_id))
        self.session.driver(*args)

    def mouse(self, control_id=0, x=1, y=1):
        self.session.driver("mouse", self.selector, self._id(control_id), str(x), str(y))

    def state(self, control_id):
        line = self.session.driver("state", self.selector, str(control_id)).lines[0]
        return {k: v == "1" for k, v in (part.split("=") for part in line.split())}

    def children(self):
        result = []
        for line in self.session.driver("children", self.selector).lines:
            cid, hwnd, visible, enabled, cls, text = line.split("\t")
            result.append(Control(int(cid), hwnd, visible == "1", enabled == "1", unescape(cls), unescape(text)))
        return result

    def send(self, control_id, message, wparam=0, lparam=0):
        line = self.session.driver("send", self.selector, self._id(control_id), str(message), str(wparam),
                                   str(lparam)).lines[0]
        return int(line)

    def post(self, control_id, message, wparam=0, lparam=0):
        self.session.driver("post", self.selector, self._id(control_id), str(message), str(wparam), str(lparam))

    def exists(self):
        return any(w.hwnd == self.hwnd for w in self.session.windows())

    def wait_gone(self, timeout=WINDOW_TIMEOUT):
        self.session.driver("gone", self.selector, str(int(timeout * 1000)), timeout=timeout + 30)


class MessageBox(Window):
    """A message box: its text is the static control 0xFFFF."""

    @property
    def message(self):
        return normalise_breaks(self.text(MSGBOX_TEXT_ID))

    def buttons(self):
        return [c.text.replace("&", "") for c in self.children() if c.cls.lower() == "button"]

    def has_icon(self):
        return self.send(MSGBOX_ICON_ID, STM_GETICON) != 0

    def answer(self, button_id=IDOK, timeout=WINDOW_TIMEOUT):
        self.press(button_id)
        self.wait_gone(timeout)


# --------------------------------------------------------------------------
# The session


def _die_with_parent():
    """Run in a child before exec: end it when the test runner dies, so that a
    killed run leaves no X server behind."""
    try:
        libc = ctypes.CDLL(None)
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except Exception:
        pass


class WineSession:
    def __init__(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="ambrel-e2e-"))
        self.prefix = self.root / "prefix"
        self.xvfb = None
        self.display = None
        self.env = None
        self.driver_exe = build_dir() / "uidriver.exe"
        try:
            self._start_xvfb()
            self._make_prefix()
        except BaseException:
            self.close()
            raise

    # Start-up and shutdown

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            raise E2EError("Xvfb did not start (no display number reported)")
        self.display = ":" + number.strip().decode()
        env = dict(os.environ)
        for name in ("WINESERVER", "WINELOADER", "WINEARCH"):
            env.pop(name, None)
        env.update(WINEPREFIX=str(self.prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                   DISPLAY=self.display, TZ="UTC")
        self.env = env

    def _make_prefix(self):
        started = time.monotonic()
        code, _, err = _run_collecting([WINE64, "wineboot", "-i"], self.env, WINEBOOT_TIMEOUT)
        if code != 0 or not (self.prefix / "drive_c" / "windows").is_dir():
            raise E2EError(f"wineboot failed ({code}): {err.decode('utf-8', 'replace')[-2000:]}")
        self.start_server()
        self.boot_seconds = time.monotonic() - started

    def start_server(self):
        """Starts the prefix's wineserver on its own, staying up for a while
        after its last program (programs started later then never start it)."""
        _run_collecting([WINESERVER, f"-p{WINESERVER_PERSIST}"], self.env, 30)

    def end_server(self):
        """Ends every program of the prefix and its wineserver: the next
        program started starts a new server, as on a fresh machine."""
        for flag in ("-k", "-w"):
            _run_collecting([WINESERVER, flag], self.env, 60)

    def close(self):
        if self.env is not None:
            try:
                subprocess.run([WINESERVER, "-k"], env=self.env, timeout=30, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                subprocess.run([WINESERVER, "-w"], env=self.env, timeout=30, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            except (subprocess.TimeoutExpired, OSError):
                pass
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        self.xvfb = None
        self.env = None
        shutil.rmtree(self.root, ignore_errors=True)

    # Paths, drives and the registry

    @staticmethod
    def wine_path(host_path):
        return "Z:" + str(pathlib.Path(host_path).resolve()).replace("/", "\\")

    def host_path(self, windows_path):
        drive, _, rest = windows_path.partition(":")
        parts = [p for p in rest.split("\\") if p]
        if drive.upper() == "Z":
            return pathlib.Path("/", *parts)
        return (self.prefix / "dosdevices" / (drive.lower() + ":")).resolve().joinpath(*parts)

    def run_wine(self, *args, timeout=120, check=True):
        """Runs a Windows program to its end; returns CompletedProcess with text output."""
        code, out, err = _run_collecting([WINE64, *map(str, args)], self.env, timeout)
        result = subprocess.CompletedProcess(args, code, out.decode("utf-8", "replace"),
                                             err.decode("utf-8", "replace"))
        if check and code != 0:
            raise E2EError(f"wine64 {' '.join(map(str, args))} failed ({code}): {result.stdout}{result.stderr}")
        return result

    def map_drive(self, letter, folder, kind=None):
        """Points drive `letter` at a host folder; kind sets its type
        ("floppy" makes it removable)."""
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(pathlib.Path(folder).resolve())
        if kind:
            self.reg_add(r"HKLM\Software\Wine\Drives", letter.lower() + ":", kind)

    def unmap_drive(self, letter):
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink():
            link.unlink()
        self.reg_delete(r"HKLM\Software\Wine\Drives", letter.lower() + ":", check=False)

    def reg_add(self, key, name, data, kind="REG_SZ"):
        value = ["/ve"] if name is None else ["/v", name]
        self.run_wine("reg", "add", key, *value, "/t", kind, "/d", data, "/f")

    def reg_delete(self, key, name=None, check=True):
        value = ["/va"] if name is None else ["/v", name]
        return self.run_wine("reg", "delete", key, *value, "/f", check=check)

    # Programs

    def start(self, args, cwd=None, name=None, capture=False, env=None):
        files = (tempfile.TemporaryFile(), tempfile.TemporaryFile()) if capture else None
        out, err = files if files else (subprocess.DEVNULL, subprocess.DEVNULL)
        popen = subprocess.Popen([WINE64, *map(str, args)], cwd=cwd, env=dict(self.env, **(env or {})),
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        return WineProcess(self, popen, name or pathlib.Path(str(args[0])).name, files)

    def driver(self, *args, check=True, timeout=120):
        code, out, err = _run_collecting([WINE64, str(self.driver_exe), *map(str, args)], self.env, timeout)
        # Lines stay escaped: a caller splits fields at tabs, then unescapes.
        lines = out.decode("utf-8", "replace").splitlines()
        stderr = err.decode("utf-8", "replace")
        if check and code != 0:
            raise E2EError(f"uidriver {' '.join(map(str, args))}: exit {code}\n{stderr}")
        return DriverResult(code, lines, stderr)

    def windows(self):
        result = []
        for line in self.driver("list").lines:
            parts = line.split("\t")
            if len(parts) == 4:
                result.append(WindowInfo(parts[0], parts[1] == "1", unescape(parts[2]), unescape(parts[3])))
        return result

    def window_list_text(self):
        """The visible top-level windows (and a count of hidden ones), for diagnoses."""
        try:
            windows = self.windows()
        except Exception as error:  # the list is a diagnostic; never mask the real failure
            return f"  (window list unavailable: {error})"
        lines = [f"  {w.hwnd} {w.cls!r} {w.title!r}" for w in windows if w.visible]
        lines.append(f"  (and {sum(not w.visible for w in windows)} hidden windows)")
        return "\n".join(lines)

    def wait_window(self, title=None, prefix=None, process=None, timeout=WINDOW_TIMEOUT, kind=Window):
        """Waits for a visible top-level window with this exact title (or title
        prefix).  When `process` ends first, fails at once with its exit code."""
        if (title is None) == (prefix is None):
            raise ValueError("give exactly one of title and prefix")
        selector = f"title={title}" if title is not None else f"prefix={prefix}"
        what = f"title {title!r}" if title is not None else f"title prefix {prefix!r}"
        waiter = self.start([self.driver_exe, "wait", selector, str(int(timeout * 1000))], name="uidriver wait",
                            capture=True)
        try:
            grace_end = None
            while waiter.poll() is None:
                if process is not None and process.poll() is not None and grace_end is None:
                    # The program ended; give the waiter a moment in case the
                    # window was shown just before, then give up.
                    grace_end = time.monotonic() + 2
                if grace_end is not None and time.monotonic() > grace_end:
                    raise E2EError(f"{process.name} exited with code {process.exit_code} before a window with "
                                   f"{what} appeared; windows:\n{self.window_list_text()}")
                time.sleep(0.05)
            out, err = waiter.output()
        finally:
            waiter.kill()
        if waiter.exit_code != 0:
            raise E2EError(f"no window with {what} within {timeout} s:\n{err}")
        hwnd, _, shown = out.strip().partition("\t")
        return kind(self, hwnd, unescape(shown))

    def screenshot(self, path):
        path = pathlib.Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-display", self.display, "-window", "root", str(path)], timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def kill_image(self, image_name):
        """Ends every process of that executable name (for programs started
        through a raw command line)."""
        self.run_wine("taskkill", "/f", "/im", image_name, check=False, timeout=60)


_session = None


def session():
    """The shared session, started on first use and closed at exit."""
    global _session
    if _session is None:
        problems = missing_prerequisites()
        if problems:
            raise E2EError("cannot run the end-to-end tests:\n  " + "\n  ".join(problems))
        _session = WineSession()
        atexit.register(shutdown)
    return _session


def shutdown():
    global _session
    if _session is not None:
        _session.close()
        _session = None


# --------------------------------------------------------------------------
# Self-extractor files


SETTINGS_SIGNATURE = stub_facts.SETTINGS_SIGNATURE
# Field name -> (offset in the settings record, struct format).
SETTINGS_FIELDS = {
    "StubCrc": (8, "<I"),
    "ArchiveStart": (12, "<I"),
    "TextBlockOffset": (16, "<I"),
    "EndRecordOffset": (20, "<I"),
    "TotalUncompressed": (24, "<I"),
    "Flags": (28, "<I"),
    "CompleteMarker": (42, "<H"),
    "EntryPointRva": (stub_facts.SETTINGS_ENTRY_POINT_FIELD, "<I"),
}


def settings_offset(data):
    offset = data.find(SETTINGS_SIGNATURE)
    if offset < 0:
        raise E2EError(f"no settings record (signature {SETTINGS_SIGNATURE!r}) in the file")
    return offset


def read_settings(path):
    """The settings record as a dict of its fields, plus "offset" (its file offset)."""
    data = pathlib.Path(path).read_bytes()
    base = settings_offset(data)
    fields = {name: struct.unpack_from(fmt, data, base + off)[0] for name, (off, fmt) in SETTINGS_FIELDS.items()}
    fields["offset"] = base
    return fields


def patch_settings(path, **values):
    path = pathlib.Path(path)
    data = bytearray(path.read_bytes())
    base = settings_offset(data)
    for name, value in values.items():
        off, fmt = SETTINGS_FIELDS[name]
        struct.pack_into(fmt, data, base + off, value)
    path.write_bytes(bytes(data))


Section = collections.namedtuple("Section", "name virtual_address virtual_size raw_offset raw_size")


def pe_sections(data):
    """The section table of a PE image."""
    pe = struct.unpack_from("<I", data, stub_facts.PE_OFFSET_FIELD)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    sections = []
    for i in range(count):
        raw = data[table + 40 * i: table + 40 * (i + 1)]
        name = raw[:8].rstrip(b"\0").decode("ascii", "replace")
        vsize, vaddr, rsize, roff = struct.unpack_from("<IIII", raw, 8)
        sections.append(Section(name, vaddr, vsize, roff, rsize))
    return sections


def flip_byte(path, offset):
    path = pathlib.Path(path)
    data = bytearray(path.read_bytes())
    data[offset] ^= 0xFF
    path.write_bytes(bytes(data))


# --------------------------------------------------------------------------
# The test case base class


class SfxTestCase(unittest.TestCase):
    """Base class of the end-to-end tests: one shared Wine session, a fresh
    folder per test, and the processes a test started ended after it."""

    @classmethod
    def setUpClass(cls):
        cls.wine = session()

    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix=self.id().rsplit(".", 1)[-1] + "-", dir=self.wine.root))
        self._processes = []
        self._raw_images = set()
        self.addCleanup(self._clean_up)

    def _clean_up(self):
        for process in self._processes:
            process.kill()
        for image in self._raw_images:
            self.wine.kill_image(image)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def capture_failure(self):
        """Called by the runner when this test fails, while its windows are open."""
        name = self.id().replace("/", "_")
        shot = self.wine.screenshot(artifacts_dir() / f"{name}.png")
        sys.stderr.write(f"\n[{self.id()}] screenshot: {shot}\nwindows:\n{self.wine.window_list_text()}\n")

    # Files

    def make_folder(self, name, files):
        root = self.tmp / name
        root.mkdir(parents=True, exist_ok=True)
        for rel, content in files.items():
            target = root / rel
            target.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, str):
                content = content.encode("utf-8")
            target.write_bytes(content)
        return root

    def build_sfx(self, out, folder=None, zip=None, info=None, args=()):
        out = pathlib.Path(out)
        if not out.is_absolute():
            out = self.tmp / out
        command = [str(mksfx_path()), "--stub", str(stub_path()), "-o", str(out)]
        if folder is not None:
            command += ["--folder", str(folder)]
        if zip is not None:
            command += ["--zip", str(zip)]
        if info is not None:
            command += ["--info", info]
        command += list(map(str, args))
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise E2EError(f"mksfx failed ({result.returncode}): {' '.join(command)}\n"
                           f"{result.stdout}{result.stderr}")
        if not out.is_file() and "--span" not in command:
            raise E2EError(f"mksfx wrote no file {out} (is tools/mksfx still a placeholder?)")
        return out

    # Programs

    def start_sfx(self, exe, *args, cwd=None, env=None, capture=False):
        process = self.wine.start([exe, *args], cwd=cwd or pathlib.Path(exe).parent, env=env, capture=capture)
        self._processes.append(process)
        return process

    def start_raw(self, command_line, cwd=None, image=None, env=None):
        """Starts a program with exactly `command_line` (a Windows command
        line); `image` is the executable's file name for clean-up."""
        args = [self.wine.driver_exe, "exec", command_line]
        if cwd is not None:
            args.append(self.wine.wine_path(cwd))
        process = self.wine.start(args, name=image or command_line, capture=True, env=env)
        self._processes.append(process)
        if image:
            self._raw_images.add(image)
        return process

    def wait_window(self, title=None, prefix=None, process=None, timeout=WINDOW_TIMEOUT):
        return self.wine.wait_window(title=title, prefix=prefix, process=process, timeout=timeout)

    def expect_box(self, process, caption=CAPTION, timeout=WINDOW_TIMEOUT):
        return self.wine.wait_window(title=caption, process=process, timeout=timeout, kind=MessageBox)

    def wait_exit(self, process, timeout=EXIT_TIMEOUT):
        return process.wait(timeout)

    def unzip_with_password(self, exe, out, password, env=None):
        """Runs exe with the dialog into out, types password when asked and
        answers the result box; returns the box's text and the exit code."""
        process = self.start_sfx(exe, env=env)
        dialog = self.wait_window(prefix=CAPTION + " - ", process=process)
        dialog.set_text(stub_facts.IDC_FOLDER, self.wine.wine_path(out))
        dialog.press(IDOK)
        prompt = self.wait_window(title=CAPTION + " - Password", process=process)
        prompt.set_text(stub_facts.IDC_PASSWORD, password)
        prompt.press(IDOK)
        box = self.expect_box(process)
        text = box.message
        box.answer(IDOK)
        if text.endswith("unzipped successfully"):
            dialog.press(IDCANCEL)
        return text, self.wait_exit(process)

    def assertBoxText(self, box, expected):
        self.assertEqual(box.message, normalise_breaks(expected), f"text of {box}")
