"""The user interface end to end: the main dialog and its texts, interactive
and automatic runs with their exit codes, the prompts (overwrite, password,
abort question), the Meter, the archiver launch and a spanned set on a
floppy drive.  Every self-extractor is built by mksfx and run under wine64;
windows are found and operated through the UI driver only.

Exit codes of the stub: 0 after a finished run or a plain Close, 1 after
Cancel at an overwrite prompt, 2 after a failure or an abort."""

import os
import pathlib
import shutil
import subprocess
import time

import sfxtest
import stub_facts as facts
from sfxtest import CAPTION, IDCANCEL, IDIGNORE, IDNO, IDOK, IDYES

TITLE = CAPTION + " - "
PASSWORD_TITLE = CAPTION + " - Password"

# Control ids of the main dialog, in template (tab) order.
TEMPLATE_IDS = facts.MAIN_DIALOG_IDS
INTRO, FOLDER, OVERWRITE, HIDDEN_CHECK, UNZIP, RUN_ARCHIVER, CLOSE, ABOUT, HELP, STATUS, METER = (
    facts.IDC_INTRO, facts.IDC_FOLDER, facts.IDC_OVERWRITE, facts.IDC_HIDDEN_CHECK, IDOK,
    facts.IDC_RUN_ARCHIVER, IDCANCEL, facts.IDC_ABOUT, facts.IDC_HELP_BUTTON, facts.IDC_STATUS, facts.IDC_METER)
PASSWORD_EDIT = facts.IDC_PASSWORD

BM_GETCHECK = 0xF0
DM_GETDEFID = 0x400
MM_GETPOS = 0x403
DC_HASDEFID = 0x534B
WM_GETDLGCODE = 0x87
DLGC_DEFPUSHBUTTON = 0x10

# A fixed DOS-representable time (even seconds), taken as UTC on both sides.
FILE_TIME = 1615093568  # 2021-03-07 05:06:08

ARCHIVER_KEY = r"HKCR\ambrel\shell\open\command"


def intro(name):
    return f"To unzip all files in {name} to the specified folder press the Unzip button."


def unzipped(count):
    return f"{count} file(s) unzipped successfully"


# A run of this many files lasts seconds under Wine (each file costs about a
# millisecond there) while its bytes take next to no time.
MANY_FILES = 5000


def many_files(count, size=100):
    """{"many/NNNN.txt": size bytes of zeros} for count files."""
    return {f"many/{i:04d}.txt": bytes(size) for i in range(count)}


class UiTestCase(sfxtest.SfxTestCase):
    """Helpers shared by the tests of this module."""

    def build(self, name, files, *args, level=None):
        folder = self.make_folder(name + ".src", files)
        for rel in files:
            os.utime(folder / rel, (FILE_TIME, FILE_TIME))
        extra = list(args) + (["--level", str(level)] if level is not None else [])
        return self.build_sfx(self.tmp / name, folder=folder, args=extra)

    def open_dialog(self, exe, *args, title=None):
        process = self.start_sfx(exe, *args)
        dialog = self.wait_window(title=title or TITLE + exe.name, process=process)
        return process, dialog

    def close_dialog(self, process, dialog):
        dialog.press(CLOSE)
        self.assertEqual(self.wait_exit(process), 0)

    def assertInfoBox(self, box, text=None):
        """A message box with only OK and no icon."""
        if text is not None:
            self.assertBoxText(box, text)
        self.assertEqual(box.buttons(), ["OK"])
        self.assertFalse(box.has_icon(), f"{box} has no icon")

    def assertExtracted(self, folder, files):
        for rel, content in files.items():
            path = pathlib.Path(folder) / rel
            self.assertTrue(path.is_file(), f"{path} was written")
            data = content.encode() if isinstance(content, str) else content
            self.assertEqual(path.read_bytes(), data, f"content of {path}")
            self.assertEqual(int(path.stat().st_mtime), FILE_TIME, f"time of {path}")

    def wait_until(self, condition, what, timeout=sfxtest.WINDOW_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
        self.fail(f"timed out waiting for {what}; windows:\n{self.wine.window_list_text()}")


class DialogTest(UiTestCase):
    def test_controls_texts_help_and_about(self):
        exe = self.build("sample.exe", {"a.txt": "a"}, "--default-folder", r"C:\Target", "--overwrite")
        process, dialog = self.open_dialog(exe)
        controls = dialog.children()
        self.assertEqual([c.id for c in controls], TEMPLATE_IDS)
        by_id = {c.id: c for c in controls}
        expected = {
            INTRO: ("static", intro("sample.exe")),
            105: ("static", "Unzip to &folder: "),
            FOLDER: ("edit", r"C:\Target"),
            115: ("button", "&Browse..."),
            OVERWRITE: ("button", "&Overwrite files without prompting"),
            UNZIP: ("button", "&Unzip"),
            RUN_ARCHIVER: ("button", "Run &Ambrel"),
            CLOSE: ("button", "&Close"),
            ABOUT: ("button", "&About"),
            HELP: ("button", "&Help"),
            103: ("static", ""),
            STATUS: ("static", ""),
            METER: ("meter", ""),
        }
        for cid, (cls, text) in expected.items():
            with self.subTest(control=cid):
                self.assertEqual((by_id[cid].cls.lower(), by_id[cid].text), (cls, text))
                self.assertEqual(by_id[cid].visible, cid != METER)
        self.assertFalse(by_id[HIDDEN_CHECK].visible, "check box 111 is hidden")
        self.assertEqual(dialog.send(OVERWRITE, BM_GETCHECK), 1, "SFXF_OVERWRITE checks the box")

        dialog.press(HELP)
        box = self.expect_box(process)
        self.assertInfoBox(box)
        self.assertTrue(box.message.startswith("To unzip all files in sample.exe press the \"Unzip\" button."),
                        box.message)
        self.assertTrue(box.message.endswith("like Ambrel or PKUNZIP."), box.message)
        box.answer(IDOK)
        dialog.press(ABOUT)
        box = self.expect_box(process)
        self.assertInfoBox(box)
        self.assertIn("Ambrel Self-Extractor", box.message)
        box.answer(IDOK)
        self.close_dialog(process, dialog)

    def test_browse_fills_the_folder(self):
        exe = self.build("browse.exe", {"a.txt": "a"}, "--default-folder", r"C:\Target")
        process, dialog = self.open_dialog(exe)
        dialog.press(115)
        browser = self.wait_window(title="Browse for Folder", process=process)
        self.assertIn("Unzip to Folder:", [c.text for c in browser.children()])
        browser.press(IDCANCEL)
        browser.wait_gone()
        self.assertEqual(dialog.text(FOLDER), r"C:\Target", "Cancel changes nothing")
        dialog.press(115)
        browser = self.wait_window(title="Browse for Folder", process=process)
        browser.press(IDOK)  # the desktop, a file-system folder
        browser.wait_gone()
        chosen = dialog.text(FOLDER)
        self.assertTrue(chosen.startswith("C:\\") and chosen != r"C:\Target", chosen)
        self.close_dialog(process, dialog)

    def test_titles_and_intro_texts(self):
        name24 = "n" * 20 + ".exe"
        name25 = "n" * 21 + ".exe"
        cases = [
            (name24, (), TITLE + name24, intro(name24)),
            (name25, (), TITLE + name25, intro("this self-extractor file")),
            ("widget.exe", ("--title", "--caption", "Widget Setup"), "Widget Setup", intro("widget.exe")),
            ("plain.exe", ("--title",), "Setup", intro("plain.exe")),
        ]
        for name, args, title, text in cases:
            with self.subTest(name=name, args=args):
                exe = self.build(name, {"a.txt": "a"}, *args)
                process, dialog = self.open_dialog(exe, title=title)
                self.assertEqual(dialog.text(INTRO), text)
                self.close_dialog(process, dialog)

    def test_prefilled_folder(self):
        original = self.wine.run_wine("reg", "query", r"HKCU\Environment", "/v", "TMP").stdout.split()
        kind, value = original[-2], original[-1]
        self.addCleanup(self.wine.reg_add, r"HKCU\Environment", "TMP", value, kind)
        self.wine.reg_add(r"HKCU\Environment", "TMP", "C:\\ui-tmp\\")
        cases = [
            ((), "C:\\ui-tmp"),                        # TMP without its final backslash
            (("--default-folder", "."), None),          # the program's own folder
            (("--default-folder", "Files"), "Files"),   # relative: shown as it is
        ]
        for args, folder in cases:
            with self.subTest(args=args):
                exe = self.build("folder.exe", {"a.txt": "a"}, *args)
                process, dialog = self.open_dialog(exe)
                expected = folder or self.wine.wine_path(exe.parent)
                self.assertEqual(dialog.text(FOLDER).lower(), expected.lower())
                self.close_dialog(process, dialog)
                exe.unlink()


class RunTest(UiTestCase):
    FILES = {"a.txt": "alpha", "sub/b.txt": "beta " * 2000}

    def test_interactive_run_then_enter_closes(self):
        exe = self.build("run.exe", self.FILES)
        out = self.tmp / "out"
        process, dialog = self.open_dialog(exe)
        dialog.set_text(FOLDER, self.wine.wine_path(out))
        dialog.press(UNZIP)
        box = self.expect_box(process)
        self.assertInfoBox(box, unzipped(2))
        self.assertEqual(dialog.text(STATUS), unzipped(2))
        self.assertFalse(dialog.state(UNZIP)["enabled"], "Unzip is disabled while the command runs")
        box.answer(IDOK)
        self.assertExtracted(out, self.FILES)
        self.wait_until(lambda: dialog.state(UNZIP)["enabled"], "Unzip enabled again")
        self.assertTrue(dialog.state(STATUS)["visible"])
        self.assertEqual((dialog.send(0, DM_GETDEFID) >> 16, dialog.send(0, DM_GETDEFID) & 0xFFFF),
                         (DC_HASDEFID, CLOSE), "Close is the default button after a run")
        dialog.key("enter")
        self.assertEqual(self.wait_exit(process), 0)

    def test_automatic_runs_and_exit_codes(self):
        exe = self.build("auto.exe", self.FILES)
        with self.subTest("-auto DIR"):
            out = self.tmp / "out1"
            process = self.start_sfx(exe, "-auto", self.wine.wine_path(out))
            self.assertEqual(self.wait_exit(process), 0)
            self.assertExtracted(out, self.FILES)
        with self.subTest("quoted folder, exact command line"):
            drive = self.tmp / "drive_d"
            drive.mkdir()
            self.wine.map_drive("d", drive)
            self.addCleanup(self.wine.unmap_drive, "d")
            process = self.start_raw(f'"{self.wine.wine_path(exe)}" /AUTO "D:\\Out dir" more', image=exe.name)
            self.assertEqual(self.wait_exit(process), 0)
            self.assertExtracted(drive / "Out dir", self.FILES)
        with self.subTest("SFXF_AUTO with -noauto"):
            out = self.tmp / "out3"
            auto_exe = self.build("auto2.exe", self.FILES, "--auto", "--default-folder", self.wine.wine_path(out))
            process, dialog = self.open_dialog(auto_exe, "-noauto")
            time.sleep(1)
            self.assertFalse(out.exists(), "nothing is unzipped without the switch")
            self.assertTrue(dialog.state(UNZIP)["enabled"])
            self.close_dialog(process, dialog)
        with self.subTest("a failing automatic run"):
            process = self.start_sfx(exe, "-auto", "Q:\\nowhere")
            box = self.expect_box(process)
            self.assertTrue(box.has_icon(), "errors carry the error icon")
            box.answer(IDOK)
            self.assertEqual(self.wait_exit(process), 2)


class PromptTest(UiTestCase):
    def test_overwrite_yes_no_cancel(self):
        files = {"a.txt": "new a", "b.txt": "new b", "c.txt": "new c", "d.txt": "new d"}
        exe = self.build("over.exe", files)
        out = self.make_folder("out", {"a.txt": "old", "b.txt": "old", "c.txt": "old"})
        process, dialog = self.open_dialog(exe)
        dialog.set_text(FOLDER, self.wine.wine_path(out))
        dialog.press(UNZIP)
        for name, answer in (("a.txt", IDYES), ("b.txt", IDNO), ("c.txt", IDCANCEL)):
            box = self.expect_box(process)
            self.assertBoxText(box, f"File {self.wine.wine_path(out / name)} already exists.  Overwrite file?")
            self.assertEqual(box.buttons(), ["Yes", "Yes to All", "No", "No to All", "Cancel"])
            box.answer(answer)
        self.assertEqual(self.wait_exit(process), 1, "Cancel ends the run and the dialog")
        # The run lands whole or not at all: the Yes for a.txt is undone too.
        self.assertEqual([(out / n).read_text() for n in ("a.txt", "b.txt", "c.txt")], ["old", "old", "old"])
        self.assertFalse((out / "d.txt").exists())

    def test_password_dialog(self):
        files = {"secret.txt": "the treasure", "more.txt": "x" * 5000}
        exe = self.build("locked.exe", files, "--password", "open sesame", "--ask-password")
        out = self.tmp / "out"
        process, dialog = self.open_dialog(exe)
        dialog.set_text(FOLDER, self.wine.wine_path(out))
        dialog.press(UNZIP)
        prompt = self.wait_window(title=PASSWORD_TITLE, process=process)
        self.assertEqual(prompt.text(facts.IDC_PASSWORD_TEXT),
                         "This self-extracting Zip file is password protected.\n\nPlease type the &password:")
        prompt.press(IDOK)  # empty: nothing happens
        time.sleep(0.5)
        self.assertTrue(prompt.exists(), "OK on an empty password keeps the dialog open")
        prompt.press(IDCANCEL)
        prompt.wait_gone()
        self.wait_until(lambda: dialog.state(UNZIP)["enabled"], "Unzip enabled after Cancel")
        self.assertFalse(out.exists())

        dialog.press(UNZIP)
        prompt = self.wait_window(title=PASSWORD_TITLE, process=process)
        prompt.set_text(PASSWORD_EDIT, "wrong")
        prompt.press(IDOK)
        box = self.expect_box(process)
        self.assertBoxText(box, "Incorrect password specified")
        self.assertTrue(box.has_icon())
        box.answer(IDOK)
        self.assertEqual(self.wait_exit(process), 2, "a wrong password aborts the run and closes the dialog")

        process, dialog = self.open_dialog(exe)
        dialog.set_text(FOLDER, self.wine.wine_path(out))
        dialog.press(UNZIP)
        prompt = self.wait_window(title=PASSWORD_TITLE, process=process)
        prompt.set_text(PASSWORD_EDIT, "open sesame")
        prompt.press(IDOK)
        box = self.expect_box(process)
        self.assertInfoBox(box, unzipped(2))
        box.answer(IDOK)
        self.assertExtracted(out, files)
        self.close_dialog(process, dialog)

    def test_password_is_cut_to_254_characters(self):
        password = "".join(chr(ord("a") + i % 26) for i in range(facts.MAX_PASSWORD_LENGTH))
        files = {"secret.txt": "the treasure"}
        exe = self.build("long-password.exe", files, "--password", password, "--ask-password")
        out = self.tmp / "out"
        process, dialog = self.open_dialog(exe)
        dialog.set_text(FOLDER, self.wine.wine_path(out))
        dialog.press(UNZIP)
        prompt = self.wait_window(title=PASSWORD_TITLE, process=process)
        prompt.set_text(PASSWORD_EDIT, password + "XYZ")  # only the first MAX_PASSWORD_LENGTH count
        prompt.press(IDOK)
        box = self.expect_box(process)
        self.assertInfoBox(box, unzipped(1))
        box.answer(IDOK)
        self.assertExtracted(out, files)
        self.close_dialog(process, dialog)

    def test_abort_question_during_a_long_run(self):
        # Many files make a run that lasts seconds however fast the bytes go.
        files = {**many_files(MANY_FILES), "z.txt": "last"}
        exe = self.build("long.exe", files)

        def start_and_click(out):
            process, dialog = self.open_dialog(exe)
            dialog.set_text(FOLDER, self.wine.wine_path(out))
            dialog.press(UNZIP)
            self.wait_until(lambda: (out / "many").exists(), "the run to start")
            dialog.mouse(0)
            box = self.expect_box(process)
            self.assertBoxText(box, "Abort unzip operation?")
            self.assertEqual(box.buttons(), ["Yes", "No"])
            self.assertTrue(box.has_icon())
            self.assertTrue(box.send(IDNO, WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON, "No is the default button")
            return process, dialog, box

        out = self.tmp / "out1"
        process, dialog, box = start_and_click(out)
        box.answer(IDNO)
        box = self.expect_box(process, timeout=300)
        self.assertInfoBox(box, unzipped(len(files)))
        box.answer(IDOK)
        self.assertExtracted(out, files)
        self.close_dialog(process, dialog)

        out = self.tmp / "out2"
        process, dialog, box = start_and_click(out)
        box.answer(IDYES)
        self.assertEqual(self.wait_exit(process), 2, "Yes aborts the run and closes the dialog")
        # The run lands whole or not at all: the files written before the
        # abort go, and so does the folder the run made (and out itself).
        self.assertFalse(out.exists())


def read_ppm(path):
    """(width, height, bytes) of a binary PPM."""
    data = pathlib.Path(path).read_bytes()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def meter_halves(shot, work):
    """Finds the Meter's filled part in a screenshot (the longest runs of one
    saturated colour) and counts pixels of its text: in the filled part those
    far from the fill colour, right of it those near the fill colour (the
    text is smoothed, so near rather than equal).  Returns (text pixels
    left, text pixels right, filled width), or None without a filled bar."""
    ppm = pathlib.Path(work) / (shot.stem + ".ppm")
    subprocess.run(["convert", str(shot), str(ppm)], check=True, timeout=60)
    width, height, pixels = read_ppm(ppm)

    def at(x, y):
        i = 3 * (y * width + x)
        return pixels[i:i + 3]

    runs = []  # (length, y, x0, x1, colour)
    for y in range(height):
        x = 0
        while x < width:
            colour = at(x, y)
            end = x
            while end + 1 < width and at(end + 1, y) == colour:
                end += 1
            if max(colour) - min(colour) > 60 and end - x >= 40:
                runs.append((end - x + 1, y, x, end, colour))
            x = end + 1
    if not runs:
        return None
    fill = max(runs)[4]
    rows = [r for r in runs if r[4] == fill]
    top, bottom = min(r[1] for r in rows), max(r[1] for r in rows)
    left, right = min(r[2] for r in rows), max(r[3] for r in rows)

    def near_fill(x, y):
        return max(abs(a - b) for a, b in zip(at(x, y), fill)) < 80

    inside = sum(1 for y in range(top, bottom + 1) for x in range(left, right + 1) if not near_fill(x, y))
    beyond = sum(1 for y in range(top, bottom + 1) for x in range(right + 1, min(width, right + 200))
                 if near_fill(x, y))
    return inside, beyond, right - left + 1


class MeterTest(UiTestCase):
    def test_meter_at_once_for_a_large_archive(self):
        # Stored random data puts the end record past 512 KiB; the existing
        # middle file stops the run with the Meter half way.
        files = {"a.bin": os.urandom(400000), "b.txt": "b", "c.bin": os.urandom(400000)}
        exe = self.build("large.exe", files, level=0)
        self.assertGreaterEqual(sfxtest.read_settings(exe)["EndRecordOffset"], 0x80000)
        out = self.make_folder("out", {"b.txt": "old"})
        process, dialog = self.open_dialog(exe)
        dialog.set_text(FOLDER, self.wine.wine_path(out))
        dialog.press(UNZIP)
        box = self.expect_box(process)
        self.assertTrue(dialog.state(METER)["visible"], "the Meter is shown at once")
        self.assertFalse(dialog.state(STATUS)["visible"], "the status line makes room for it")
        position = dialog.send(METER, MM_GETPOS)
        self.assertTrue(40 <= position <= 60, f"the Meter stands half way, at {position}")

        shot = self.wine.screenshot(sfxtest.artifacts_dir() / "meter-during-run.png")
        halves = meter_halves(shot, self.tmp)
        self.assertIsNotNone(halves, "a filled bar is on the screen")
        text_left, text_right, filled_width = halves
        self.assertGreater(filled_width, 100)
        self.assertGreater(text_left, 10, "the text is drawn in the filled part, in the other colour")
        self.assertGreater(text_right, 10, "the text continues in the empty part, in the fill colour")

        box.answer(IDYES)
        box = self.expect_box(process)
        self.assertInfoBox(box, unzipped(3))
        box.answer(IDOK)
        self.assertFalse(dialog.state(METER)["visible"], "the Meter goes after the run")
        self.assertTrue(dialog.state(STATUS)["visible"], "and the status line comes back")
        self.assertEqual(dialog.text(STATUS), unzipped(3))
        self.close_dialog(process, dialog)

    def test_meter_at_the_first_tick_without_a_prompt(self):
        # A small archive (zeros pack tightly) with a large total: the timer
        # decides.  Its ticks wait while the overwrite prompt is open; the
        # first one after it shows the Meter, long before a third is written.
        # 3000 files keep the end record below 512 KiB.
        files = {"a.txt": "new", **many_files(3000, size=20000)}
        exe = self.build("ticks.exe", files)
        self.assertLess(sfxtest.read_settings(exe)["EndRecordOffset"], 0x80000)
        out = self.make_folder("out", {"a.txt": "old"})
        process, dialog = self.open_dialog(exe)
        dialog.set_text(FOLDER, self.wine.wine_path(out))
        dialog.press(UNZIP)
        box = self.expect_box(process)
        time.sleep(1.5)  # three ticks while the prompt is open
        self.assertFalse(dialog.state(METER)["visible"], "no Meter while a prompt is open")
        self.assertTrue(dialog.state(STATUS)["visible"])
        box.answer(IDYES)
        self.wait_until(lambda: dialog.state(METER)["visible"], "the Meter after the prompt", timeout=5)
        self.assertFalse(dialog.state(STATUS)["visible"])

        # A key press in the dialog asks whether to abort, like a click.
        dialog.key("space", UNZIP)
        box = self.expect_box(process)
        self.assertBoxText(box, "Abort unzip operation?")
        box.answer(IDYES)
        self.assertEqual(self.wait_exit(process), 2)
        # The run lands whole or not at all: the abort leaves the folder as
        # it was, the file the prompt allowed to be replaced included.
        self.assertEqual([p.name for p in out.iterdir()], ["a.txt"])
        self.assertEqual((out / "a.txt").read_text(), "old")


class ArchiverTest(UiTestCase):
    def test_run_archiver(self):
        exe = self.build("hand over.exe", {"a.txt": "a"})
        recorder = self.tmp / "rec dir" / "cmdrecorder.exe"
        recorder.parent.mkdir()
        shutil.copy(sfxtest.build_dir() / "cmdrecorder.exe", recorder)
        record = recorder.parent / "cmdrecorder.txt"
        self.addCleanup(self.wine.run_wine, "reg", "delete", r"HKCR\ambrel", "/f", check=False)

        # A quoted program path with a blank is kept whole.
        self.wine.reg_add(ARCHIVER_KEY, None, f'"{self.wine.wine_path(recorder)}" "%1"')
        process, dialog = self.open_dialog(exe)
        dialog.press(RUN_ARCHIVER)
        self.assertEqual(self.wait_exit(process), 0, "the dialog closes once the archiver runs")
        self.wait_until(record.exists, "the recorder's file")
        self.assertEqual(record.read_bytes().decode(),
                         f'"{self.wine.wine_path(recorder)}" "{self.wine.wine_path(exe)}"')

        self.wine.run_wine("reg", "delete", r"HKCR\ambrel", "/f")
        process, dialog = self.open_dialog(exe)
        dialog.press(RUN_ARCHIVER)
        box = self.expect_box(process)
        self.assertInfoBox(box)
        self.assertIn("Ambrel", box.message)
        box.answer(IDOK)
        self.assertTrue(dialog.exists(), "without an archiver the dialog stays")
        self.close_dialog(process, dialog)


class SpannedTest(UiTestCase):
    def next_window(self, process):
        """The next message box, or the main dialog when no box is open."""
        deadline = time.monotonic() + sfxtest.WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            shown = [w for w in self.wine.windows() if w.visible]
            for w in shown:
                if w.title == CAPTION:
                    return sfxtest.MessageBox(self.wine, w.hwnd, w.title)
            for w in shown:
                if w.title.startswith(TITLE):
                    return sfxtest.Window(self.wine, w.hwnd, w.title)
            if process.poll() is not None:
                self.fail(f"the self-extractor ended with {process.exit_code}")
            time.sleep(0.2)
        self.fail("no box and no dialog; windows:\n" + self.wine.window_list_text())

    def test_spanned_set_on_a_floppy(self):
        files = {"a.bin": os.urandom(150000), "b.bin": os.urandom(150000), "c.txt": "end"}
        folder = self.make_folder("set.src", files)
        for rel in files:
            os.utime(folder / rel, (FILE_TIME, FILE_TIME))
        set_dir = self.tmp / "set"
        set_dir.mkdir()
        # A spanned build writes set/disk1, set/disk2, ... rather than the file itself.
        subprocess.run([str(sfxtest.mksfx_path()), "--stub", str(sfxtest.stub_path()), "-o", str(set_dir / "SETUP.EXE"),
                        "--folder", str(folder), "--span", "120000", "--level", "0"],
                       check=True, capture_output=True, timeout=120)
        disks = sorted(set_dir.glob("disk*"), key=lambda p: int(p.name[4:]))
        self.assertGreaterEqual(len(disks), 3)
        # Wine keeps the first label it reads for a drive, so the disks carry
        # none: every request asks, and Ignore takes the disk in the drive.
        for disk in disks:
            (disk / ".windows-label").unlink(missing_ok=True)
        self.wine.map_drive("b", disks[0], "floppy")
        self.addCleanup(self.wine.unmap_drive, "b")

        out = self.tmp / "out"
        process = self.start_raw("B:\\SETUP.EXE", image="SETUP.EXE")
        asked = []
        dialog = None
        while True:
            window = self.next_window(process)
            if not isinstance(window, sfxtest.MessageBox):
                if dialog is None:
                    dialog = window
                    self.assertEqual(dialog.title, TITLE + "SETUP.EXE")
                    dialog.set_text(FOLDER, self.wine.wine_path(out))
                    dialog.press(UNZIP)
                time.sleep(0.2)
                continue
            message = window.message
            if "Insert disk number" not in message:
                break
            number = int(message.rsplit(" ", 1)[1].rstrip("."))
            self.assertEqual(window.buttons(), ["Abort", "Retry", "Ignore"])
            asked.append(number)
            self.wine.map_drive("b", disks[number - 1])
            window.answer(IDIGNORE)
        self.assertInfoBox(window, unzipped(3))
        window.answer(IDOK)
        self.assertEqual(asked[-len(disks):], list(range(1, len(disks) + 1)), "each disk asked for in turn")
        self.assertExtracted(out, files)
        self.close_dialog(process, dialog)
