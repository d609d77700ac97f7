"""The dialog and the result message in the user's language, under Wine.

Wine takes the user-interface language from LANG (de_DE.UTF-8: German,
ja_JP.UTF-8: Japanese, C.UTF-8: English).  Each row of the table builds a
self-extractor with its mksfx options, opens its dialog in that language,
reads the buttons, unzips and reads the result box.  The expected texts come
from the builder's own translations (tools/mksfx/languages.txt)."""

import pathlib
import subprocess

import sfxtest
import stub_facts as facts
from sfxtest import CAPTION, IDCANCEL, IDOK

LANGUAGES_FILE = pathlib.Path(__file__).resolve().parents[2] / "tools" / "mksfx" / "languages.txt"
FILES = {"a.txt": "alpha\n", "sub/b.txt": "beta\n"}
SCREENSHOTS = {"de_DE.UTF-8": "dialog-de.png", "ja_JP.UTF-8": "dialog-ja.png"}
OWN_TEXTS = "UNZIP_BUTTON=&Go\n[de]\nUNZIPPED_COUNT=%d Stück fertig\n"


def translations():
    """The built-in texts: {code: {KEY: text}}."""
    texts, section = {}, None
    for line in LANGUAGES_FILE.read_text(encoding="utf-8").splitlines():
        if line.startswith("[") and line.endswith("]"):
            section = texts.setdefault(line[1:-1], {})
        elif section is not None and "=" in line and not line.startswith("#"):
            key, _, text = line.partition("=")
            section[key] = text.replace("\\n", "\n")
    return texts


def locale(lang):
    return {"LANG": lang, "LC_ALL": lang}


class LanguagesTest(sfxtest.SfxTestCase):
    def test_dialog_and_result_in_the_users_language(self):
        t = translations()
        # LANG, mksfx options, the language the texts come from, and the
        # texts that replace them.
        rows = [
            ("de_DE.UTF-8", (), "de", {}),
            ("ja_JP.UTF-8", (), "ja", {}),
            ("C.UTF-8", (), "en", {}),
            ("C.UTF-8", ("--language", "de"), "de", {}),
            ("ja_JP.UTF-8", ("--languages", "none"), "en", {}),
            ("de_DE.UTF-8", ("--texts", "own.txt"), "de", {"UNZIP_BUTTON": "&Go", "UNZIPPED_COUNT": "%d Stück fertig"}),
        ]
        (self.tmp / "own.txt").write_text(OWN_TEXTS, encoding="utf-8")
        folder = self.make_folder("src", FILES)
        for number, (lang, options, code, own) in enumerate(rows):
            with self.subTest(lang=lang, options=options):
                texts = dict(t[code], **own)
                exe = self.build_sfx(self.tmp / f"lang{number}.exe", folder=folder,
                                     args=[str(self.tmp / o) if o == "own.txt" else o for o in options])
                out = self.tmp / f"out{number}"
                process = self.start_sfx(exe, env=locale(lang))
                dialog = self.wait_window(title=CAPTION + " - " + exe.name, process=process)
                dialog.set_text(facts.IDC_FOLDER, self.wine.wine_path(out))
                for control, key in ((IDOK, "UNZIP_BUTTON"), (IDCANCEL, "CLOSE_BUTTON"),
                                     (facts.IDC_HELP_BUTTON, "HELP_BUTTON"), (facts.IDC_FOLDER_LABEL, "FOLDER_LABEL")):
                    self.assertEqual(dialog.text(control), texts[key], key)
                if not options and lang in SCREENSHOTS:
                    self.wine.screenshot(sfxtest.artifacts_dir() / SCREENSHOTS[lang])
                dialog.press(IDOK)
                box = self.expect_box(process)
                message = box.message
                box.answer(IDOK)
                self.assertEqual(message, texts["UNZIPPED_COUNT"].replace("%d", "2"))
                dialog.press(IDCANCEL)
                self.assertEqual(self.wait_exit(process), 0)
                self.assertEqual((out / "sub" / "b.txt").read_text(), "beta\n")

    def test_bad_texts_files_are_refused(self):
        folder = self.make_folder("src", FILES)
        rows = [
            (b"UNZIP_BUTTON=&Go\nNO_SUCH_KEY=x\n", b"bad.txt:2: unknown key NO_SUCH_KEY"),
            (b"[ja]\nUNZIPPED_COUNT=%s\n", b"bad.txt:2: the text of UNZIPPED_COUNT must keep the placeholders"),
            (b"CLOSE_BUTTON=" + b"x" * 121 + b"\n", b"bad.txt:1: the text of CLOSE_BUTTON is 121 bytes long"),
            (b"UNZIP_BUTTON=\xff\n", b"bad.txt:1: the text of UNZIP_BUTTON is not UTF-8"),
        ]
        bad, out = self.tmp / "bad.txt", self.tmp / "bad.exe"
        for content, message in rows:
            with self.subTest(message=message):
                bad.write_bytes(content)
                result = subprocess.run([str(sfxtest.mksfx_path()), "--stub", str(sfxtest.stub_path()), "-o", str(out),
                                         "--folder", str(folder), "--texts", str(bad)], capture_output=True, timeout=120)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertFalse(out.exists())
