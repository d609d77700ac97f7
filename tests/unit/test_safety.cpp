// Entry names that could leave the target folder: each is refused with
// message 40 before anything of its entry exists, and no file ever appears
// outside the target.
#include "extract_harness.h"
#include "extract/safety.h"

using zipb::EntryOptions;
using zipb::ToBytes;
using zipb::ZipBuilder;

namespace {

const char* const kHostileNames[] = {
    "../x",
    "..\\x",
    "a/../../x",
    "a\\..\\..\\x",
    "/../x",
    "\\..\\x",
    "..",
    "../",
    ".. /x",
    "... /x",
    "a/.../x",
    ". /x",
    "a/ ../x",
    "C:x",
    "C:\\x",
    "C:/x",
    "c:/windows/x",
    "\\\\server\\share\\x",
    "//server/share/x",
    "/\\x",
    "\\\\?\\C:\\x",
    "x:stream",
    "a/b.txt::$DATA",
    "tab\there",
    "new\nline",
    "\x01x",
    "",
    // Names Windows cannot hold: it drops trailing dots and blanks, opens
    // devices, and refuses the reserved characters.
    "a..",
    "a. ",
    "trailing.",
    "dir /x",
    "CON",
    "con.txt",
    "a/Nul/x",
    "x/PRN",
    "aux .txt",
    "LPT1.log",
    "com9",
    "Com5.tar.gz",
    "com0",
    "LPT0.txt",
    "COM\xB9",          // superscript digits, Western code page
    "lpt\xB3.log",
    "COM\xC2\xB2",      // and in UTF-8
    "a/LPT\xC2\xB9 .txt",
    "CONIN$",
    "conout$.txt",
    "what?.txt",
    "a*b",
    "a|b",
    "a<b",
    "a>b",
    "say\"hi\"",
};

const char* const kSafeNames[] = {
    "a",
    "/a",
    "\\a",
    "a/./b",
    "./a",
    "a/b/",
    "a//b",
    "..a",
    "...a/b",
    ".hidden",
    "con1",
    "auxiliary.txt",
    "COM10",
    "COM\xB4",          // an acute accent, not a digit
    "LPT\xC2\xB4",
    "COM\xC2",
    "CONIN",
    "CONOUT$x",
    "lpt",
    "xcon",
    "con_x.txt",
    "a.b",
    "a b",
    "space name/x y.txt",
    "\xE4\xF6\xFC.txt",
};

TEST(EntryNameSafety, TableOfNames) {
  for (const char* name : kHostileNames) EXPECT_FALSE(IsSafeEntryName(name)) << "'" << name << "'";
  for (const char* name : kSafeNames) EXPECT_TRUE(IsSafeEntryName(name)) << "'" << name << "'";
}

class Safety : public ExtractHarness {};

// Every hostile name, as a file entry and as a directory entry behind one
// harmless file: the run ends with message 40, and nothing exists anywhere
// below the temporary folder (the run lands whole or not at all, so the
// earlier file does not stay either).
TEST_F(Safety, HostileNamesEndTheRunAndWriteNothing) {
  fs::create_directories(root / "net" / "server" / "share");
  PosixMapNetwork((root / "net").c_str());
  for (const char* name : kHostileNames) {
    for (bool directory : {false, true}) {
      // "/" alone names the target folder itself, which is harmless.
      if (directory && !*name) continue;
      std::string entry = std::string(name) + (directory ? "/" : "");
      SCOPED_TRACE("'" + entry + "'");
      fs::remove_all(outHost);
      Fake.Reset();
      overwrite = true;
      ZipBuilder z;
      z.Local("first.txt", ToBytes("harmless"));
      z.Local(entry, directory ? zipb::Bytes{} : ToBytes("payload"));
      z.Local("last.txt", ToBytes("never reached"));
      z.End(3);
      EXPECT_EQ(Run(z), ABORT_FAILED);
      EXPECT_EQ(BoxTexts(),
                std::vector<std::string>{"Unsafe file name in Zip: " + entry + " - unzip operation cancelled."});
      if (!Fake.boxes.empty()) EXPECT_EQ(Fake.boxes[0].style, (u32)(MB_OK | MB_ICONHAND));
      EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{});
      // No folder appeared outside the target either.
      for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        EXPECT_TRUE(rel == "archive.zip" || rel == "c" || rel.rfind("c/out", 0) == 0 ||
                    rel == "net" || rel == "net/server" || rel == "net/server/share")
            << rel;
      }
    }
  }
}

// A NUL inside a raw name hides what follows it from every text operation,
// while the directory test looks at the name's last byte.  "x/y\0/" would
// then be a directory entry whose path is the bare text "x/y", made relative
// to the current folder instead of below the target.  Such names are refused
// like any other control character.
TEST_F(Safety, NamesWithANulInsideAreRefused) {
  fs::path cwd = fs::current_path();
  fs::create_directories(root / "cwd");
  fs::current_path(root / "cwd");
  const std::string names[] = {
      std::string("x/y\0/", 5),
      std::string("esc/z\0", 6),
      std::string("d/e\0f/", 7),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::remove_all(outHost);
    Fake.Reset();
    ZipBuilder z;
    z.Local("first.txt", ToBytes("harmless"));
    z.Local(name, {});
    z.End(2);
    EXPECT_EQ(Run(z), ABORT_FAILED);
    std::string shown = name.substr(0, name.find('\0'));
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Unsafe file name in Zip: " + shown + " - unzip operation cancelled."});
    EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{});
    EXPECT_TRUE(fs::is_empty(root / "cwd")) << "a folder was made outside the target";
    EXPECT_FALSE(fs::exists(outHost / "x"));
  }
  fs::current_path(cwd);
}

TEST_F(Safety, HarmlessOddNamesAreExtracted) {
  ZipBuilder z;
  z.Local("a/./b.txt", ToBytes("dot"));
  z.Local("..a", ToBytes("leading dots"));
  z.Local("x//y.txt", ToBytes("doubled"));
  z.Local("/rooted.txt", ToBytes("one leading separator"));
  z.End(4);
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(Out("a/b.txt"), "dot");
  EXPECT_EQ(Out("..a"), "leading dots");
  EXPECT_EQ(Out("x/y.txt"), "doubled");
  EXPECT_EQ(Out("rooted.txt"), "one leading separator");
}

}  // namespace
