"""Code signing: a self-extractor built with mksfx's defaults is signed with
osslsigncode (a self-signed certificate made by openssl for the test),
verified, and still unpacks under Wine, although signing rewrote the
optional header's CheckSum and Security directory and appended the
certificate table behind the archive's end record.  A build whose self-check
covers the headers (--crc-whole-file) is refused once signed, and
mksfx --show says why."""

import re
import subprocess

import sfxtest

HEADER_CORRUPT = "Ambrel Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"
FILES = {"readme.txt": "signed and sealed\n", "sub/data.bin": bytes(range(256)) * 40}


def run(*args, cwd):
    result = subprocess.run(list(map(str, args)), cwd=cwd, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise sfxtest.E2EError(f"{' '.join(map(str, args))} failed ({result.returncode}):\n"
                               f"{result.stdout}{result.stderr}")
    return result.stdout + result.stderr


class SigningTest(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.source = self.make_folder("source", FILES)
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem",
            "-days", "2", "-subj", "/CN=Ambrel test signer", cwd=self.tmp)

    def sign(self, exe):
        signed = exe.with_name("signed-" + exe.name)
        run("osslsigncode", "sign", "-certs", "cert.pem", "-key", "key.pem", "-n", "Sample Setup",
            "-in", exe, "-out", signed, cwd=self.tmp)
        return signed

    def show(self, exe):
        return run(sfxtest.mksfx_path(), "--show", exe, cwd=self.tmp)

    def test_a_signed_default_build_verifies_and_unpacks(self):
        exe = self.build_sfx("setup.exe", folder=self.source)
        self.assertIn("Signature           not signed", self.show(exe))
        signed = self.sign(exe)
        size = exe.stat().st_size
        self.assertGreater(signed.stat().st_size, size, "the certificate table follows the archive")
        # verify exits non-zero on any failure; the digests must also agree.
        verified = run("osslsigncode", "verify", "-CAfile", "cert.pem", "-in", signed, cwd=self.tmp)
        current = re.search(r"Current message digest *: *([0-9A-F]+)", verified)
        calculated = re.search(r"Calculated message digest *: *([0-9A-F]+)", verified)
        self.assertTrue(current and calculated and current.group(1) == calculated.group(1), verified)
        shown = self.show(signed)
        for want in ("(matches the file)", "(end record found there)", "behind the archive"):
            self.assertIn(want, shown)
        self.assertRegex(shown, r"Signature +signed: certificate table at \d+, \d+ bytes")

        out = self.tmp / "out"
        process = self.start_sfx(signed, "-auto", self.wine.wine_path(out))
        self.assertEqual(self.wait_exit(process), 0)
        for rel, content in FILES.items():
            data = content.encode() if isinstance(content, str) else content
            self.assertEqual((out / rel).read_bytes(), data, rel)

    def test_signing_breaks_a_whole_file_self_check_and_show_says_so(self):
        signed = self.sign(self.build_sfx("whole.exe", folder=self.source, args=["--crc-whole-file"]))
        self.assertIn("signing changed", self.show(signed))
        process = self.start_sfx(signed, "-auto", self.wine.wine_path(self.tmp / "out"))
        box = self.expect_box(process)
        self.assertEqual(box.message, HEADER_CORRUPT)
        box.answer(sfxtest.IDOK)
        self.assertEqual(self.wait_exit(process), 2)
        self.assertFalse((self.tmp / "out").exists())
