"""Resources: every self-extractor carries the stub's manifest; --icon,
--version and --execution-level (--elevate) make mksfx add a resource
section of its own.  The
resources are read back with wrestool (icoutils) from builds of both stubs
(the i686 one that ships and its x86_64 twin), and the x86_64 build is run
under Wine: it still checks itself, unpacks and opens its dialog."""

import pathlib
import struct
import subprocess

import sfxtest

FILES = {"readme.txt": "with resources\n"}
VERSION = [("CompanyName", "Ambrel Test"), ("FileDescription", "Sample setup"), ("FileVersion", "1.2.3.4"),
           ("ProductName", "Sample \u00e9dition"), ("ProductVersion", "5.6"), ("LegalCopyright", "(c) nobody"),
           ("OriginalFilename", "SETUP.EXE"), ("InternalName", "setup"), ("Comments", "made by the tests"),
           ("LegalTrademarks", "none"), ("PrivateBuild", "p1"), ("SpecialBuild", "s2")]


def wrestool(*args):
    result = subprocess.run(["wrestool", *map(str, args)], capture_output=True, timeout=60)
    if result.returncode != 0:
        raise sfxtest.E2EError(f"wrestool {' '.join(map(str, args))} failed: {result.stderr.decode()}")
    return result.stdout


def listed_types(exe):
    return sorted({line.split()[0] for line in wrestool("-l", exe).decode().splitlines() if line.strip()})


class ResourcesTest(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.source = self.make_folder("source", FILES)
        self.icon = self.tmp / "app.ico"
        subprocess.run(["convert", "-size", "16x16", "xc:red", "-size", "32x32", "xc:blue", str(self.icon)],
                       check=True, capture_output=True, timeout=60)

    def stubs(self):
        return {"x86_64": sfxtest.stub_path(), "i686": sfxtest.build_dir().parent / "win32" / "ambrel-stub.exe"}

    def build_with(self, stub, name, *args):
        out = self.tmp / name
        command = [str(sfxtest.mksfx_path()), "--stub", str(stub), "-o", str(out), "--folder", str(self.source),
                   *map(str, args)]
        result = subprocess.run(command, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        show = subprocess.run([str(sfxtest.mksfx_path()), "--show", str(out)], capture_output=True, text=True)
        for want in ("(matches the file)", "(end record found there)", "(matches the header)"):
            self.assertIn(want, show.stdout)
        self.shown = show.stdout
        return out

    def test_resources_read_back_from_both_stubs(self):
        version_args = [a for key, value in VERSION for a in ("--version", f"{key}={value}")]
        for arch, stub in self.stubs().items():
            if not stub.is_file():
                self.fail(f"{stub} is missing (build the win32 preset)")
            with self.subTest(stub=arch):
                # Without translations the stub's own resources stay; with
                # them (the default) the texts block joins the manifest.
                plain = self.build_with(stub, f"plain-{arch}.exe", "--languages", "none")
                for want in ("Icon                none", "Version texts       none", "Execution level     asInvoker"):
                    self.assertIn(want, self.shown)
                self.assertEqual(listed_types(plain), ["--type=24"])
                translated = self.build_with(stub, f"translated-{arch}.exe")
                self.assertEqual(listed_types(translated), ["--type=10", "--type=24"])
                self.assertIn(b'level="asInvoker"', wrestool("-x", "-R", "--type=24", translated))
                self.assertIn(b'level="asInvoker"', wrestool("-x", "-R", "--type=24", plain))

                exe = self.build_with(stub, f"full-{arch}.exe", "--icon", self.icon, "--elevate", *version_args)
                self.assertEqual(listed_types(exe), ["--type=10", "--type=14", "--type=16", "--type=24", "--type=3"])
                manifest = wrestool("-x", "-R", "--type=24", exe)
                self.assertIn(b'level="requireAdministrator"', manifest)
                self.assertIn(b"Microsoft.Windows.Common-Controls", manifest)
                # wrestool rebuilds the .ico from the icon group and its images.
                rebuilt = self.tmp / f"back-{arch}.ico"
                rebuilt.write_bytes(wrestool("-x", "--type=14", exe))
                self.assertEqual(self.icon_images(rebuilt), self.icon_images(self.icon))
                info = wrestool("-x", "-R", "--type=16", exe)
                fixed = info[info.index(struct.pack("<I", 0xFEEF04BD)):]
                file_ms, file_ls, product_ms, product_ls = struct.unpack("<4I", fixed[8:24])
                self.assertEqual((file_ms, file_ls, product_ms, product_ls), (0x10002, 0x30004, 0x50006, 0))
                for key, value in VERSION:
                    self.assertIn(key.encode("utf-16-le") + b"\0\0", info)
                    self.assertIn(value.encode("utf-16-le") + b"\0\0", info)
                # --show reads the same resources back.
                for key, value in VERSION:
                    self.assertIn(f"Version {key:<11} \"{value}\"", self.shown)
                self.assertIn("Icon                2 images (16x16, 32x32)", self.shown)
                self.assertIn("Execution level     requireAdministrator", self.shown)

                highest = self.build_with(stub, f"highest-{arch}.exe", "--execution-level", "highestAvailable")
                self.assertIn(b'level="highestAvailable"', wrestool("-x", "-R", "--type=24", highest))
                self.assertIn("Execution level     highestAvailable", self.shown)

    def test_a_build_with_resources_runs(self):
        exe = self.build_with(sfxtest.stub_path(), "icon.exe", "--icon", self.icon, "--version", "FileVersion=2.0")
        out = self.tmp / "out"
        process = self.start_sfx(exe, "-auto", self.wine.wine_path(out))
        self.assertEqual(self.wait_exit(process), 0)
        self.assertEqual((out / "readme.txt").read_text(), FILES["readme.txt"])
        process = self.start_sfx(exe)
        dialog = self.wait_window(title=f"{sfxtest.CAPTION} - icon.exe", process=process)
        dialog.press(2)
        self.assertEqual(self.wait_exit(process), 0)

    @staticmethod
    def icon_images(path):
        data = pathlib.Path(path).read_bytes()
        count = struct.unpack_from("<H", data, 4)[0]
        images = []
        for i in range(count):
            size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
            images.append(data[offset:offset + size])
        return images
