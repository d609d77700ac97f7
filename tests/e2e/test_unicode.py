"""Texts, folders, the program's own path, TEMP and passwords outside the
ANSI code page, and paths past 260 characters, under Wine.

Wine's ANSI code page follows LANG and LC_ALL of each program it starts, so
every run here sets them: C.UTF-8 gives code page 1252, ru_RU.UTF-8 1251 and
ja_JP.UTF-8 932.  The texts mix characters that no one of these code pages
holds whole (Polish, Greek, Cyrillic, Japanese), so a text that passes
through an ANSI call anywhere comes back with "?" in it.

Without generated locales (this machine has C.UTF-8 only), Wine turns
program arguments and environment values outside ASCII into garbage under
ru_RU.UTF-8 and ja_JP.UTF-8 before the program sees them (measured
2026-12-14: "\u03a9" arrived as "N)"), and it cannot name host files
outside ASCII there.  So texts for those code pages come from the text
block, their folders are ASCII, and the own path, the command line and TMP are tested
under C.UTF-8, whose code page 1252 lacks the same characters.  Wine takes
TMP and TEMP from the prefix's registry, not from the host's environment."""

import shutil
import subprocess

import sfxtest
import stub_facts as facts
from sfxtest import IDCANCEL, IDOK

CODE_PAGES = ["C.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8"]
FILES = {"a.txt": "alpha\n", "sub/\u65e5\u672c.txt": "nihon\n"}
# One text per setting.
CAPTION_TEXT = "Caf\u00e9 App Setup \u2013 \u0141\u00f3d\u017a \u65e5\u672c \u03a9"
STARTUP_TEXT = "Willkommen \u2013 \u041f\u0440\u0438\u0432\u0435\u0442 \u2013 \u3088\u3046\u3053\u305d \u03a9"
INFO_TEXT = "Info: \u0141ukasz \u2013 \u03a9\u03bc\u03ad\u03b3\u03b1 \u2013 \u65e5\u672c\u8a9e"
FOLDER_NAME = "Caf\u00e9 \u03a9 \u65e5\u672c \u0141\u00f3d\u017a"
ARGUMENT = "\u03a9-\u0436-\u65e5"


def locale(lang):
    return {"LANG": lang, "LC_ALL": lang}


class UnicodeTestCase(sfxtest.SfxTestCase):
    def assertFiles(self, out, files=FILES):
        for rel, content in files.items():
            self.assertEqual((out / rel).read_text(), content, rel)

    def recorder_folder(self, name):
        folder = self.make_folder(name, FILES)
        shutil.copy(sfxtest.build_dir() / "cmdrecorder.exe", folder / "rec.exe")
        return folder


class TextsTest(UnicodeTestCase):
    def test_texts_show_as_typed_in_every_code_page(self):
        # Without generated locales Wine cannot name host files outside
        # ASCII under ru_RU and ja_JP: their folder and files are ASCII.
        base = self.tmp / "base"
        ascii_files = {"a.txt": "alpha\n", "sub/b.txt": "beta\n"}
        exes = {}
        for name, files in ((FOLDER_NAME, FILES), ("out", ascii_files)):
            exes[name] = self.build_sfx(self.tmp / f"texts-{len(exes)}.exe", folder=self.make_folder(
                f"texts{len(exes)}.src", files), args=(
                "--caption", CAPTION_TEXT, "--title", "--startup-message", STARTUP_TEXT, "--info", INFO_TEXT,
                "--default-folder", "%AMBREL_BASE%\\" + name, "--expand-folder",
                # The code page's texts, not the translations (test_languages has those).
                "--languages", "none"))
        for lang in CODE_PAGES:
            with self.subTest(lang=lang):
                name = FOLDER_NAME if lang == "C.UTF-8" else "out"
                exe = exes[name]
                env = dict(locale(lang), AMBREL_BASE=self.wine.wine_path(base / lang))
                process = self.start_sfx(exe, "-info", env=env)
                box = self.expect_box(process)
                self.assertEqual(box.message, INFO_TEXT)
                box.answer(IDOK)
                self.assertEqual(self.wait_exit(process), 0)

                process = self.start_sfx(exe, env=env)
                box = self.expect_box(process, caption=CAPTION_TEXT)
                self.assertEqual(box.message, STARTUP_TEXT)
                box.answer(IDOK)
                dialog = self.wait_window(title=CAPTION_TEXT, process=process)
                folder = base / lang / name
                self.assertEqual(dialog.text(facts.IDC_FOLDER), self.wine.wine_path(folder))
                dialog.press(IDOK)
                box = self.expect_box(process)
                text = box.message
                box.answer(IDOK)
                self.assertEqual(text, "2 file(s) unzipped successfully")
                dialog.press(IDCANCEL)
                self.assertEqual(self.wait_exit(process), 0)
                self.assertFiles(folder, FILES if name == FOLDER_NAME else ascii_files)


class PathsTest(UnicodeTestCase):
    def set_temp(self, value):
        """Sets TMP and TEMP of the prefix's user environment; answers the
        values they had."""
        before = {}
        for name in ("TMP", "TEMP"):
            query = self.wine.run_wine("reg", "query", "HKCU\\Environment", "/v", name, check=False).stdout
            line = next((l for l in query.splitlines() if l.strip().startswith(name)), "")
            parts = line.split(None, 2)
            before[name] = (parts[2], parts[1]) if len(parts) == 3 else None
            self.wine.reg_add("HKCU\\Environment", name, value[0], value[1])
        return before

    def test_own_path_command_line_folder_run_and_temp(self):
        folder = self.recorder_folder("run.src")
        built = self.build_sfx(self.tmp / "run.exe", folder=folder, args=("--run", "rec.exe " + ARGUMENT))
        temp_built = self.build_sfx(self.tmp / "temp.exe", folder=folder,
                                    args=("--run", "rec.exe " + ARGUMENT, "--temp"))
        home = self.tmp / "\u0141ukasz \u65e5\u672c"
        home.mkdir()
        exe = home / "setup-\u03a9.exe"
        temp_exe = home / "temp-\u03a9.exe"
        shutil.copy(built, exe)
        shutil.copy(temp_built, temp_exe)
        out = self.tmp / "out \u0436 \u03a9"
        record = self.tmp / "record.txt"
        cwd = record.with_name(record.name + ".cwd")
        env = dict(locale("C.UTF-8"), AMBREL_CMDRECORD_FILE=self.wine.wine_path(record))
        process = self.start_sfx(exe, "-silent", self.wine.wine_path(out), "--", "\u00e9x", env=env, capture=True)
        self.assertEqual(self.wait_exit(process), 0, process.output())
        self.assertFiles(out)
        line = record.read_text(encoding="utf-8")
        self.assertTrue(line.endswith(f" {ARGUMENT} \u00e9x"), line)
        self.assertIn(self.wine.wine_path(out / "rec.exe"), line)
        self.assertEqual(cwd.read_text(encoding="utf-8"), self.wine.wine_path(out))

        temp = self.tmp / "tmp \u03a9 \u65e5\u672c"
        temp.mkdir()
        before = self.set_temp((self.wine.wine_path(temp), "REG_SZ"))
        try:
            process = self.start_sfx(temp_exe, "-silent", env=env, capture=True)
            self.assertEqual(self.wait_exit(process), 0, process.output())
        finally:
            for name, value in before.items():
                if value:
                    self.wine.reg_add("HKCU\\Environment", name, value[0], value[1])
        used = cwd.read_text(encoding="utf-8")
        self.assertTrue(used.startswith(self.wine.wine_path(temp) + "\\ambrel-"), used)
        self.assertEqual(list(temp.iterdir()), [], "the temporary folder is removed")


class PasswordTest(UnicodeTestCase):
    def unzip(self, exe, out, password, lang):
        return self.unzip_with_password(exe, out, password, env=locale(lang))

    def test_typed_password_and_folder_outside_the_code_page(self):
        password = "p\u00e4sswort \u03a9 \u65e5\u672c"
        source = self.make_folder("pw.src", FILES)
        latin = "p\u00e4sswort"
        # Traditional encryption by Info-ZIP with the password's bytes in code
        # page 1252, as on Windows, and by mksfx with its UTF-8 bytes.
        ansi_zip = self.tmp / "ansi.zip"
        subprocess.run(["zip", "-q", "-r", "-P", latin.encode("cp1252"), ansi_zip, "."], cwd=source,
                               check=True)
        cases = [
            ("aes", ("--password", password), password),
            ("zipcrypto", ("--password", password, "--encryption", "zipcrypto"), password),
            ("ansi", (), latin),
        ]
        for name, args, typed in cases:
            with self.subTest(name=name):
                exe = self.build_sfx(self.tmp / f"{name}.exe", folder=None if name == "ansi" else source,
                                     zip=ansi_zip if name == "ansi" else None, args=args)
                out = self.tmp / f"{name} \u0436 \u65e5\u672c"
                self.assertEqual(self.unzip(exe, out, typed, "C.UTF-8"), ("2 file(s) unzipped successfully", 0))
                self.assertFiles(out)


class LongPathTest(UnicodeTestCase):
    def test_paths_past_260_characters(self):
        deep = "/".join(f"{i}" + "d" * 59 for i in range(6))  # 365 characters of folders
        files = {f"{deep}/file \u03a9.txt": "deep\n", "rec.exe": (sfxtest.build_dir() / "cmdrecorder.exe").read_bytes()}
        source = self.make_folder("long.src", files)
        exe = self.build_sfx(self.tmp / "long.exe", folder=source, args=("--run", "rec.exe"))
        out = self.tmp / ("o" * 100) / ("u" * 100)
        record = self.tmp / "record.txt"
        env = dict(locale("C.UTF-8"), AMBREL_CMDRECORD_FILE=self.wine.wine_path(record))
        process = self.start_sfx(exe, "-silent", self.wine.wine_path(out), env=env, capture=True)
        self.assertEqual(self.wait_exit(process), 0, process.output())
        self.assertEqual((out / deep / "file \u03a9.txt").read_text(), "deep\n")
        self.assertGreater(len(self.wine.wine_path(out / deep / "file \u03a9.txt")), 260)
        # The program was started with its folder's short form as its current folder.
        used = record.with_name(record.name + ".cwd").read_text(encoding="utf-8")
        self.assertLess(len(used), 260, used)

        # A path longer than any the system takes: a clear message, nothing made.
        # The folder and the first folder entry take more than 32,767 units;
        # the command line stays within its own limit of 32,767.
        name = "/".join(["n" * 250] * 2)
        exe = self.build_sfx(self.tmp / "toolong.exe", folder=self.make_folder("toolong.src", {name: "x"}))
        folder = "C:\\" + "\\".join(["f" * 200] * 162)
        process = self.start_sfx(exe, "-silent", folder, env=locale("C.UTF-8"), capture=True)
        self.assertEqual(self.wait_exit(process), 2)
        said = "".join(process.output())
        self.assertIn("The path C:\\fff", said)
        self.assertIn("is too long for this system - unzip operation cancelled.", said)
        self.assertFalse(self.wine.host_path("C:\\" + "f" * 200).exists())
