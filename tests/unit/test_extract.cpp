// Whole extraction runs: archives made by tools nobody here wrote, output
// paths and folders, the overwrite question, passwords, file times, the CRC
// check, write failures, the abort poll and the run's unwind target.
#include <fcntl.h>

#include <cstdlib>
#include <random>

#include "extract_harness.h"
#include "extract/paths.h"
#include "minimal_pe.h"

using zipb::Bytes;
using zipb::EntryOptions;
using zipb::ToBytes;
using zipb::ZipBuilder;

namespace {

class Extract : public ExtractHarness {
 protected:
  // A small tree of files of several kinds, with even-second times.
  struct SourceFile {
    std::string path;
    std::string data;
  };
  std::vector<SourceFile> sources;
  const time_t kSourceTime = 1700000000;   // 2023-11-14 22:13:20 UTC

  void MakeSourceTree(const fs::path& dir) {
    std::mt19937 rng(42);
    std::string random(70000, 0);
    for (char& c : random) c = (char)rng();
    std::string text;
    while (text.size() < 300000) text += "The quick brown fox " + std::to_string(text.size()) + "\n";
    sources = {{"empty.txt", ""},
               {"one.bin", "x"},
               {"stored5000.bin", random.substr(0, 5000)},
               {"sub/random.bin", random},
               {"sub/deeper/text.txt", text},
               {"exactly2048.bin", random.substr(100, 2048)}};
    for (const SourceFile& f : sources) {
      WriteHostFile(dir / f.path, f.data);
      struct timespec t[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
      utimensat(AT_FDCWD, (dir / f.path).c_str(), t, 0);
    }
    fs::create_directories(dir / "emptydir");
  }

  void ExpectSourceTreeExtracted() {
    for (const SourceFile& f : sources) {
      SCOPED_TRACE(f.path);
      EXPECT_TRUE(Out(f.path) == f.data) << "contents differ";
      EXPECT_EQ(HostMtime(outHost / f.path), kSourceTime);
    }
    EXPECT_EQ(CurrentRun.FilesUnzipped, sources.size());
  }
};

int Shell(const std::string& command) { return std::system(command.c_str()); }

// Round trips through archives made by Info-ZIP zip, 7-Zip and Python's
// zipfile, stored, deflated at several levels and encrypted.
TEST_F(Extract, ArchivesMadeByOtherToolsRoundTrip) {
  fs::path src = root / "src";
  MakeSourceTree(src);
  struct Tool {
    const char* what;
    std::string command;   // run in src, writes ../made.zip
    const char* password;
    bool hasEmptyDir;
  };
  const std::string py =
      "python3 -c \"import zipfile,os,sys\nm=int(sys.argv[1])\n"
      "with zipfile.ZipFile('../made.zip','w',m) as z:\n"
      " [z.write(os.path.join(d,f)) for d,_,fs in sorted(os.walk('.')) for f in sorted(fs)]\" ";
  const Tool tools[] = {
      {"zip -0", "zip -q -r -0 ../made.zip .", nullptr, true},
      {"zip -1", "zip -q -r -1 ../made.zip .", nullptr, true},
      {"zip -6", "zip -q -r -6 ../made.zip .", nullptr, true},
      {"zip -9", "zip -q -r -9 ../made.zip .", nullptr, true},
      {"zip -P encrypted", "zip -q -r -6 -P 'pass word' ../made.zip .", "pass word", true},
      {"7z deflate", "7z a -tzip -bd -bso0 -mx=7 ../made.zip .", nullptr, true},
      {"7z ZipCrypto", "7z a -tzip -bd -bso0 -mem=ZipCrypto -psecret7 ../made.zip .", "secret7", true},
      {"python stored", py + "0", nullptr, false},
      {"python deflated", py + "8", nullptr, false},
  };
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.what);
    fs::remove(root / "made.zip");
    fs::remove_all(outHost);
    Fake.Reset();
    ASSERT_EQ(Shell("cd '" + src.string() + "' && " + t.command), 0);
    password = t.password;
    EXPECT_EQ(RunArchivePath((root / "made.zip").string()), 0) << LastBox();
    EXPECT_TRUE(Fake.boxes.empty()) << LastBox();
    ExpectSourceTreeExtracted();
    if (t.hasEmptyDir) EXPECT_TRUE(fs::is_directory(outHost / "emptydir"));
  }
}

// The archive behind a prefix (as in a self-extractor) is found at
// ArchiveStart; a start the file cannot reach is message 37.
TEST_F(Extract, ArchiveStartIsHonoured) {
  ZipBuilder z;
  z.Local("a.txt", ToBytes("behind a prefix"));
  z.End(1);
  Bytes file = ToBytes(std::string(1000, 'S'));
  file.insert(file.end(), z.bytes.begin(), z.bytes.end());
  StubSettings.ArchiveStart = 1000;
  EXPECT_EQ(Run(file), 0) << LastBox();
  EXPECT_EQ(Out("a.txt"), "behind a prefix");

  // Every unsigned 32-bit start is a position the seek reaches; one past
  // the end of the file shows up as a short read of the first signature.
  Fake.Reset();
  StubSettings.ArchiveStart = 0x80000000u;
  EXPECT_EQ(Run(file), ABORT_FAILED);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(LastBox().find("<9>"), std::string::npos) << LastBox();
}

// Self-extractors built by mksfx around a minimal stub image: the archive
// is found at the ArchiveStart the builder patched in, plain and encrypted.
TEST_F(Extract, SelfExtractorsBuiltByMksfx) {
  const std::string mksfx = AMBREL_MKSFX;
  if (!fs::exists(mksfx)) GTEST_SKIP() << "mksfx is not built";
  fs::path src = root / "src";
  MakeSourceTree(src);
  WriteHostFile(root / "stub.exe", minimal_pe::Build());
  struct Case {
    const char* what;
    std::string input;   // arguments naming the input
    const char* password;
  };
  const Case cases[] = {
      {"zip -9 wrapped", "--zip ../made.zip", nullptr},
      {"zip -P wrapped", "--zip ../made-enc.zip", "pw"},
      {"folder", "--folder .", nullptr},
      {"folder level 1", "--folder . --level 1", nullptr},
      {"folder encrypted", "--folder . --password pw2", "pw2"},
      {"folder zipcrypto", "--folder . --password pw2 --encryption zipcrypto", "pw2"},
      {"folder lzma", "--folder . --method lzma", nullptr},
      {"folder lzma encrypted", "--folder . --method lzma --password pw2", "pw2"},
      {"7z lzma zip wrapped", "--zip ../made-lzma.zip", nullptr},
      {"folder solid", "--folder . --solid --dict 64K", nullptr},
  };
  ASSERT_EQ(Shell("cd '" + src.string() + "' && zip -q -r -9 ../made.zip . && zip -q -r -P pw ../made-enc.zip . && "
                  "7z a -bd -tzip -mm=LZMA ../made-lzma.zip . > /dev/null"),
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outHost);
    fs::remove(root / "sfx.exe");
    Fake.Reset();
    ASSERT_EQ(Shell("cd '" + src.string() + "' && '" + mksfx + "' --stub ../stub.exe --languages none -o ../sfx.exe " + c.input +
                    " > /dev/null"),
              0);
    std::string sfx = ReadHostFile(root / "sfx.exe");
    StubSettingsRecord patched;
    ASSERT_GE(sfx.size(), minimal_pe::kSettingsOffset + sizeof patched);
    memcpy(&patched, sfx.data() + minimal_pe::kSettingsOffset, sizeof patched);
    ASSERT_GT(patched.ArchiveStart, minimal_pe::kSectionStart + minimal_pe::kSectionSize - 1);
    StubSettings.ArchiveStart = patched.ArchiveStart;
    StubSettings.TotalUncompressed = patched.TotalUncompressed;
    StubSettings.Flags = patched.Flags;
    StubSettings.PayloadCrc = patched.PayloadCrc;
    password = c.password;
    EXPECT_EQ(RunArchivePath((root / "sfx.exe").string()), 0) << LastBox();
    EXPECT_TRUE(Fake.boxes.empty()) << LastBox();
    ExpectSourceTreeExtracted();
    EXPECT_TRUE(fs::is_directory(outHost / "emptydir"));
  }
}

TEST_F(Extract, OutputPathsAndFolders) {
  ZipBuilder z;
  z.Local("/lead/a.txt", ToBytes("one leading separator dropped"));
  z.Local("back\\slash\\b.txt", ToBytes("backslashes"));
  z.Local("double//sep/c.txt", ToBytes("doubled"));
  z.Local("dot/./d.txt", ToBytes("a dot component"));
  z.Local("made//twice/", {});
  z.End(5);
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(Out("lead/a.txt"), "one leading separator dropped");
  EXPECT_EQ(Out("back/slash/b.txt"), "backslashes");
  EXPECT_EQ(Out("double/sep/c.txt"), "doubled");
  EXPECT_EQ(Out("dot/d.txt"), "a dot component");
  EXPECT_TRUE(fs::is_directory(outHost / "made" / "twice"));

  // A folder target with a trailing separator gives the same paths.
  Fake.Reset();
  fs::remove_all(outHost);
  StrCopy(Container.UnzipToFolder, kPathSize, "C:\\out\\");
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(Out("lead/a.txt"), "one leading separator dropped");
}

// The run remembers the folders it has made: a folder whose name only
// begins like a remembered one is still made, and the next run (after the
// folders were removed) makes them all again.
TEST_F(Extract, RememberedFoldersAreWholeComponentsOfThisRun) {
  ZipBuilder z;
  const char* names[] = {"ab/1.txt", "a/2.txt", "a/b/3.txt", "a/4.txt", "a.b/5.txt", "a/b/c/6.txt", "a/b7.txt"};
  for (const char* name : names) z.Local(name, ToBytes(name));
  z.End(ARRAY_COUNT(names));
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    Fake.Reset();
    fs::remove_all(outHost);
    EXPECT_EQ(Run(z), 0) << LastBox();
    for (const char* name : names) EXPECT_EQ(Out(name), name);
  }
}

// Folders are made without looking for them first, and a folder entry
// spells its path as the files below it do, so that they find it remembered:
// a run that replaces files looks nothing up.  A file in the way of a
// folder is still found and named.
TEST_F(Extract, FoldersAreMadeWithoutLookingForThemFirst) {
  ZipBuilder z;
  z.Local("d/", {});
  z.Local("d/e.txt", ToBytes("e"));
  z.Local("d/f/g.txt", ToBytes("g"));
  z.Local("d/f/", {});
  z.Local("h/i.txt", ToBytes("i"));
  z.End(5);
  overwrite = true;
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(PosixFindCalls(), 0u);
  EXPECT_EQ(Out("d/f/g.txt"), "g");

  Fake.Reset();
  fs::remove_all(outHost / "h");
  WriteHostFile(outHost / "h", ToBytes("a file"));
  overwrite = true;
  EXPECT_EQ(Run(z), ABORT_FAILED);
  EXPECT_EQ(LastBox(), "Can't create output file: C:\\out\\h\\i.txt");
}

TEST_F(Extract, NetworkTargetCreatesOnlyBelowTheShare) {
  fs::create_directories(root / "net" / "server" / "share");
  PosixMapNetwork((root / "net").c_str());
  StrCopy(Container.UnzipToFolder, kPathSize, "\\\\server\\share\\out");
  ZipBuilder z;
  z.Local("x/y.txt", ToBytes("on the share"));
  z.End(1);
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(ReadHostFile(root / "net" / "server" / "share" / "out" / "x" / "y.txt"), "on the share");

  // A missing share is never created: its folder below cannot be made.
  Fake.Reset();
  StrCopy(Container.UnzipToFolder, kPathSize, "\\\\server\\gone\\out");
  EXPECT_EQ(Run(z), ABORT_FAILED);
  EXPECT_EQ(LastBox(), "Could not create \"\\\\server\\gone\\out\" - unzip operation cancelled.");
  EXPECT_FALSE(fs::exists(root / "net" / "server" / "gone"));
}

TEST_F(Extract, FolderAndFileFailures) {
  struct Case {
    const char* what;
    const char* target;
    const char* name;
    const char* box;
  };
  WriteHostFile(outHost / "blocker", "a file where a folder should be");
  fs::create_directories(outHost / "folder.txt");
  const Case cases[] = {
      {"a drive that does not exist", "Q:\\out", "a.txt",
       "Drive Q is not a valid drive, unzip operation cancelled."},
      {"a file in the way of a folder", "C:\\out", "blocker/x/a.txt",
       "Could not create \"C:\\out\\blocker\\x\" - unzip operation cancelled."},
      {"a folder under the file's name", "C:\\out", "folder.txt",
       "Can't create output file: C:\\out\\folder.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    overwrite = true;
    StrCopy(Container.UnzipToFolder, kPathSize, c.target);
    ZipBuilder z;
    z.Local(c.name, ToBytes("data"));
    z.End(1);
    EXPECT_EQ(Run(z), ABORT_FAILED);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(Fake.boxes[0].style, (u32)(MB_OK | MB_ICONHAND));
    EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{"c/out/blocker"}) << "a temporary file stayed";
  }
  EXPECT_FALSE(fs::exists(outHost / "blocker" / "x"));
}

// An output path longer than the system takes ends the run with message
// 67 naming it (cut to the message); nothing of the entry is created.  So
// does a file whose temporary file beside it would be too long, and a path
// longer than any the system takes.
TEST_F(Extract, OverlongOutputPathIsRefusedBeforeAnythingIsCreated) {
  const u32 kLimit = 300;
  std::string folder = "C:\\out";
  while (folder.size() < 240) folder += "\\" + std::string(30, 'f');
  folder = folder.substr(0, 240);
  struct Case {
    std::string name;
    u32 limit;
  } cases[] = {
      {"sub/" + std::string(kLimit, 'n'), kLimit},          // the file's own path
      {"sub/" + std::string(kLimit, 'n') + "/", kLimit},    // a folder
      {"sub/abc", 250},  // 248 characters; its temporary file would take 257
      {"sub/" + std::string(kMaxEntryName - 4, 'n'), 0},   // longer than OutputPath itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    std::string big = folder;
    if (!c.limit) big += "\\" + std::string(kPathSize - folder.size(), 'g');
    StrCopy(Container.UnzipToFolder, kPathSize, big.substr(0, kPathSize - 1).c_str());
    PosixSetPathLimit(c.limit);
    Fake.Reset();
    ZipBuilder z;
    z.Local(c.name, {});
    z.End(1);
    EXPECT_EQ(Run(z), ABORT_FAILED);
    ASSERT_EQ(Fake.boxes.size(), 1u);
    EXPECT_EQ(Fake.boxes[0].text.rfind("The path " + folder.substr(0, 100), 0), 0u) << Fake.boxes[0].text;
    EXPECT_FALSE(fs::exists(outHost)) << "the target folder was created";
  }
  PosixSetPathLimit(0);
}

TEST_F(Extract, OverwriteQuestion) {
  auto archive = [] {
    ZipBuilder z;
    z.Local("same.txt", ToBytes("new contents"));
    z.Local("next.txt", ToBytes("next entry"));
    z.End(2);
    return z;
  };
  const std::string question = "File C:\\out\\same.txt already exists.  Overwrite file?";
  struct Case {
    i32 answer;
    i32 result;
    const char* same;
    bool nextWritten;
    u32 counted;
  };
  const Case cases[] = {
      {IDYES, 0, "new contents", true, 2},
      {IDNO, 0, "old", true, 1},
      {IDCANCEL, ABORT_CANCELLED, "old", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    fs::remove_all(outHost);
    WriteHostFile(outHost / "same.txt", "old");
    Fake.Reset();
    Fake.Answer({c.answer});
    EXPECT_EQ(Run(archive()), c.result);
    ASSERT_EQ(Fake.boxes.size(), 1u);
    EXPECT_EQ(Fake.boxes[0].text, question);
    EXPECT_EQ(Fake.boxes[0].caption, "Ambrel Self-Extractor");
    EXPECT_EQ(Fake.boxes[0].style, (u32)MB_YESNOCANCEL);
    EXPECT_EQ(Out("same.txt"), c.same);
    EXPECT_EQ(fs::exists(outHost / "next.txt"), c.nextWritten);
    EXPECT_EQ(CurrentRun.FilesUnzipped, c.counted);
  }

  // A file written earlier in the same run is found by a later entry of
  // the same name and asked about; OverwriteFiles, which replaces files
  // that were there without a question, never replaces one of the run's
  // own: the run stops naming it, and nothing lands.
  fs::remove_all(outHost);
  Fake.Reset();
  ZipBuilder twice;
  twice.Local("dup.txt", ToBytes("first"));
  twice.Local("dup.txt", ToBytes("second"));
  twice.End(2);
  Fake.Answer({IDNO});
  EXPECT_EQ(Run(twice), 0);
  EXPECT_EQ(Out("dup.txt"), "first");
  EXPECT_EQ(Fake.boxes.size(), 1u);
  Fake.Reset();
  overwrite = true;
  EXPECT_EQ(Run(twice), ABORT_FAILED);
  EXPECT_EQ(Out("dup.txt"), "first");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Two files of this Zip file have the name C:\\out\\dup.txt on "
                                                 "Windows - unzip operation cancelled."});
}

// With the Meter shown, the question first brings it up to date; a total of
// 0 gives position 0 rather than a division by zero.
TEST_F(Extract, OverwriteQuestionRefreshesTheMeterFirst) {
  WriteHostFile(outHost / "z.txt", "old");
  ZipBuilder z;
  z.Local("big.bin", ToBytes(std::string(70000, 'b')));
  z.Local("z.txt", ToBytes("new"));
  z.End(2);
  for (u32 total : {140000u, 0u}) {
    SCOPED_TRACE(total);
    Fake.Reset();
    Fake.meterShown = 1;
    StubSettings.TotalUncompressed = total;
    Fake.Answer({IDYES});
    EXPECT_EQ(Run(z), 0);
    // 34 chunks of 2048 bytes were flushed before the question.
    u16 expected = total ? (u16)(69632ull * 100 / total) : 0;
    ASSERT_FALSE(Fake.meterPositions.empty());
    EXPECT_EQ(Fake.meterPositions.back(), expected);
    EXPECT_TRUE(Fake.statusTexts.empty());
  }
}

// An encrypted entry the user declines is passed over, header and all,
// without a password check.
TEST_F(Extract, DeclinedEncryptedEntryIsSkippedWithoutPasswordCheck) {
  WriteHostFile(outHost / "locked.txt", "keep me");
  EntryOptions enc;
  enc.encrypt = true;
  enc.password = "unknown";
  ZipBuilder z;
  z.Local("locked.txt", ToBytes("secret data"), enc);
  z.Local("plain.txt", ToBytes("plain"));
  z.End(2);
  Fake.Answer({IDNO});
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(Out("locked.txt"), "keep me");
  EXPECT_EQ(Out("plain.txt"), "plain");
  EXPECT_EQ(Fake.boxes.size(), 1u);
}

TEST_F(Extract, Passwords) {
  const std::string high = "p\xE4\xDF\xFFw";   // bytes of 128 and above
  auto archive = [&](const std::string& password, uint16_t flags) {
    EntryOptions enc;
    enc.encrypt = true;
    enc.password = password;
    enc.flags = flags;
    enc.dosTime = 0xA3C5;   // check byte 0xA3 when bit 3 is set
    EntryOptions encDeflated = enc;
    encDeflated.method = 8;
    ZipBuilder z;
    z.Local("one.txt", ToBytes(std::string(5000, 'e') + "stored and encrypted"), enc);
    z.Local("plain.txt", ToBytes("between the two"));
    z.Local("two.txt", ToBytes(std::string(9000, 'd') + "deflated and encrypted"), encDeflated);
    z.End(3);
    return z;
  };
  struct Case {
    const char* what;
    std::string written;
    uint16_t flags;
    const char* typed;   // null: no password held
    i32 result;
    const char* box;
  };
  const Case cases[] = {
      {"right password", "right", 0, "right", 0, nullptr},
      {"check byte from the time with bit 3", "right", 8, "right", 0, nullptr},
      {"high bytes are unsigned", high, 0, high.c_str(), 0, nullptr},
      {"wrong password", "right", 0, "wrong", ABORT_FAILED, "Incorrect password specified"},
      {"no password", "right", 0, nullptr, ABORT_FAILED, "No password specified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outHost);
    Fake.Reset();
    password = c.typed;
    EXPECT_EQ(Run(archive(c.written, c.flags)), c.result) << LastBox();
    if (c.box) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
      EXPECT_FALSE(fs::exists(outHost / "one.txt"));
      continue;
    }
    EXPECT_TRUE(Fake.boxes.empty()) << LastBox();
    EXPECT_EQ(Out("one.txt"), std::string(5000, 'e') + "stored and encrypted");
    EXPECT_EQ(Out("plain.txt"), "between the two");
    EXPECT_EQ(Out("two.txt"), std::string(9000, 'd') + "deflated and encrypted");
  }
}

TEST_F(Extract, FileTimesAreClamped) {
  struct Case {
    uint16_t time, date;
    uint16_t setTime, setDate;
  };
  const uint16_t t25_61_62 = 25 << 11 | 61 << 5 | 31;
  const uint16_t t23_59_58 = 23 << 11 | 59 << 5 | 29;
  const uint16_t y2001 = 21 << 9;
  const Case cases[] = {
      {0x6000, 0x5A21, 0x6000, 0x5A21},                     // as it is
      {t25_61_62, y2001 | 3 << 5 | 4, t23_59_58, y2001 | 3 << 5 | 4},
      {0, y2001, 0, y2001 | 1 << 5 | 1},                     // month 0 and day 0
      {0, y2001 | 13 << 5 | 9, 0, y2001 | 12 << 5 | 9},      // month 13
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    fs::remove_all(outHost);
    EntryOptions o;
    o.dosTime = c.time;
    o.dosDate = c.date;
    ZipBuilder z;
    z.Local("timed.txt", ToBytes("t"), o);
    z.Local("empty.txt", {}, o);
    z.End(2);
    EXPECT_EQ(Run(z), 0);
    EXPECT_EQ(HostMtime(outHost / "timed.txt"), DosToUnix(c.setDate, c.setTime));
    EXPECT_EQ(HostMtime(outHost / "empty.txt"), DosToUnix(c.setDate, c.setTime));
  }
}

TEST_F(Extract, StatusTextAndEmptyEntries) {
  ZipBuilder z;
  z.Local("empty.txt", {});
  z.Local("sub/stored.txt", ToBytes("stored"));
  EntryOptions deflated;
  deflated.method = 8;
  z.Local("sub/packed.txt", ToBytes("deflated"), deflated);
  z.End(3);
  EXPECT_EQ(Run(z), 0);
  EXPECT_EQ(Fake.statusTexts, (std::vector<std::string>{"Unzipping stored.txt", "Unzipping packed.txt"}));
  EXPECT_EQ(Out("empty.txt"), "");
  EXPECT_EQ(CurrentRun.FilesUnzipped, 3u);
  EXPECT_EQ(Fake.polls, 2u) << "the empty entry never polls";

  // The caller's size bounds the text.
  char small[10];
  FormatStatusText(small, sizeof small);
  EXPECT_STREQ(small, "Unzipping");

  // With the Meter shown, the status line is left alone.
  Fake.Reset();
  overwrite = true;
  Fake.meterShown = 1;
  EXPECT_EQ(Run(z), 0);
  EXPECT_TRUE(Fake.statusTexts.empty());
}

TEST_F(Extract, DataErrors) {
  EntryOptions method;
  method.method = 12;
  // Encrypted entries that no password opens: AES (method 99) and strong
  // encryption (flag bit 6); the password held is never tried on them.
  EntryOptions aes;
  aes.method = 99;
  aes.encrypt = true;
  aes.password = "pw";
  EntryOptions strong;
  strong.encrypt = true;
  strong.password = "pw";
  strong.flags = 0x40;
  EntryOptions badCrc;
  badCrc.overrideCrc = true;
  badCrc.crc = 0x12345678;
  struct Case {
    const char* what;
    EntryOptions options;
    std::string content;
    std::string box;
  };
  char crc[16];
  snprintf(crc, sizeof crc, "%08x", zipb::Crc32(ToBytes("good data")));
  const Case cases[] = {
      {"unsupported method", method, "data", "Unsupported compression method"},
      {"AES", aes, "data", "Unsupported compression method"},
      {"strong encryption", strong, "data", "Unsupported compression method"},
      {"CRC mismatch", badCrc, "good data",
       "ZIP damaged: file C:\\out\\file.bin: Bad CRC " + std::string(crc) +
           " (should be 12345678).  Possible cause: file transfer error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    fs::remove_all(outHost);
    ZipBuilder z;
    z.Local("file.bin", ToBytes(c.content), c.options);
    z.Local("after.txt", ToBytes("never"));
    z.End(2);
    password = c.options.encrypt ? "pw" : nullptr;
    EXPECT_EQ(Run(z), ABORT_FAILED);
    password = nullptr;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{}) << "a damaged entry stays on disk";
    EXPECT_EQ(Entry.OutputFile, kNoFile);
  }
}

// A write that falls short ends the run with message 35 naming the output
// path, both for a full chunk and for the entry's final partial chunk; the
// part written goes with it.
TEST_F(Extract, ShortWriteEndsTheRun) {
  ZipBuilder z;
  z.Local("big.bin", ToBytes(std::string(5000, 'w')));
  z.End(1);
  for (i64 budget : {1000, 4096 + 10}) {
    SCOPED_TRACE(budget);
    Fake.Reset();
    overwrite = true;
    PosixLimitWrites(budget);
    EXPECT_EQ(Run(z), ABORT_FAILED);
    PosixLimitWrites(-1);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Error writing to C:\\out\\big.bin.  Possible cause: disk full."});
    EXPECT_EQ(Entry.OutputFile, kNoFile);
    EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{});
  }
}

// Yes to the abort question ends the run with nothing left of the entry;
// No goes on where it was.
TEST_F(Extract, AbortQuestion) {
  ZipBuilder z;
  z.Local("big.bin", ToBytes(std::string(3 * kChunkSize, 'a')));
  z.Local("after.txt", ToBytes("after"));
  z.End(2);
  Fake.abortAtPoll = 1;
  Fake.Answer({IDYES});
  EXPECT_EQ(Run(z), ABORT_FAILED);
  EXPECT_EQ(Fake.polls, 2u);   // the abort comes at the second piece's poll
  EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{});
  EXPECT_EQ(Entry.OutputFile, kNoFile);
  EXPECT_EQ(CurrentRun.RunInProgress, 0u);

  Fake.Reset();
  overwrite = true;
  Fake.abortAtPoll = 1;
  Fake.Answer({IDNO});
  EXPECT_EQ(Run(z), 0);
  EXPECT_EQ(Out("big.bin"), std::string(3 * kChunkSize, 'a'));
  EXPECT_EQ(Out("after.txt"), "after");
}

// Entries land whole or not at all.  Each way an entry can fail on its way
// to disk leaves the file that had its name before exactly as it was, and
// no trace of the new one; while the failure is shown, the new data sits in
// a temporary file in the entry's own folder.  A file under a temporary
// name that is already taken is never touched.
TEST_F(Extract, AFailedEntryLeavesTheFileThatWasThere) {
  std::mt19937 rng(7);
  std::string data(3 * kChunkSize + 100, 0);
  for (char& c : data) c = (char)rng();
  EntryOptions badCrc;
  badCrc.overrideCrc = true;
  badCrc.crc = 0x12345678;
  EntryOptions badCrcDeflated = badCrc;
  badCrcDeflated.method = 8;
  enum Fault { kNone, kCut, kFullDisk, kAbort };
  struct Case {
    const char* what;
    EntryOptions options;
    Fault fault;
    const char* box;   // the start of the message
  };
  const Case cases[] = {
      {"bad CRC, stored", badCrc, kNone, "ZIP damaged: file C:\\out\\sub\\file.bin: Bad CRC"},
      {"bad CRC, deflated", badCrcDeflated, kNone, "ZIP damaged: file C:\\out\\sub\\file.bin: Bad CRC"},
      {"archive cut inside the data", {}, kCut, "Error reading"},
      {"disk full", {}, kFullDisk, "Error writing to C:\\out\\sub\\file.bin."},
      {"abort", {}, kAbort, "Abort unzip operation?"},
  };
  const std::string old = "the good file that was there";
  for (bool existing : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", over an existing file" : ", new file"));
      fs::remove_all(outHost);
      if (existing) WriteHostFile(outHost / "sub" / "file.bin", old);
      Fake.Reset();
      overwrite = true;
      ZipBuilder z;
      zipb::RecordLayout entry = z.Local("sub/file.bin", ToBytes(data), c.options);
      z.Local("after.txt", ToBytes("never"));
      z.End(2);
      if (c.fault == kCut) z.bytes.resize(entry.data + 2 * kChunkSize + 5);
      if (c.fault == kFullDisk) PosixLimitWrites(kChunkSize + 7);
      if (c.fault == kAbort) {
        Fake.abortAtPoll = 1;
        Fake.Answer({IDYES});
      }
      std::set<std::string> whileShown;
      Fake.onBox = [&](const FakeBox&) { whileShown = FilesBelowRoot(); };
      EXPECT_EQ(Run(z), ABORT_FAILED);
      PosixLimitWrites(-1);
      ASSERT_EQ(Fake.boxes.size(), 1u);
      EXPECT_EQ(Fake.boxes[0].text.rfind(c.box, 0), 0u) << Fake.boxes[0].text;
      ASSERT_EQ(whileShown.size(), existing ? 2u : 1u);
      EXPECT_EQ(whileShown.rbegin()->substr(0, 14), "c/out/sub/~sfx") << *whileShown.rbegin();
      std::set<std::string> left;
      if (existing) left.insert("c/out/sub/file.bin");
      EXPECT_EQ(FilesBelowRoot(), left);
      if (existing) EXPECT_EQ(Out("sub/file.bin"), old);
      EXPECT_EQ(CurrentRun.FilesUnzipped, 0u);
    }
  }

  // A good entry replaces the old file in one step; a file that holds the
  // first temporary name is passed over, not overwritten.
  fs::remove_all(outHost);
  WriteHostFile(outHost / "sub" / "file.bin", old);
  WriteHostFile(outHost / "sub" / "~sfx0000.tmp", "someone else's");
  Fake.Reset();
  overwrite = true;
  ZipBuilder z;
  z.Local("sub/file.bin", ToBytes(data));
  z.End(1);
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(Out("sub/file.bin"), data);
  EXPECT_EQ(Out("sub/~sfx0000.tmp"), "someone else's");
  EXPECT_EQ(FilesBelowRoot(), (std::set<std::string>{"c/out/sub/file.bin", "c/out/sub/~sfx0000.tmp"}));
}

// Where a rename cannot replace (Windows 9x), a good entry over an old file
// takes its name in steps: 0 the old file set aside, 1 the new one moved in,
// 2 the old one deleted.  Whichever of them fails, what had the name keeps
// it, unchanged, and nothing else is left; steps 3 and 4 (the undoing) are
// never reached when none fails.  A folder cannot be deleted (step 2), so
// it is always put back, by steps 3 and 4.  With nothing there, step 0
// finds nothing to set aside and only the move in matters.
TEST_F(Extract, ReplacingInStepsKeepsWhatWasThereWhicheverStepFails) {
  const std::string old = "the good file that was there", fresh = "the new content";
  struct Case {
    const char* what;
    const char* there;     // below the output folder, holding old; null: nothing
    i32 lastStep;          // the last step that can be reached
    bool (*lands)(i32 failing);
  };
  const Case cases[] = {
      {"a file", "file.bin", 4, [](i32 failing) { return failing < 0 || failing > 2; }},
      {"a folder", "file.bin/inside.txt", 2, [](i32) { return false; }},
      {"nothing", nullptr, 1, [](i32 failing) { return failing != 1; }},
  };
  for (const Case& c : cases) {
    for (i32 failing = -1; failing <= c.lastStep; failing++) {
      SCOPED_TRACE(std::string("over ") + c.what + ", step " + std::to_string(failing) + " failing");
      fs::remove_all(outHost);
      fs::create_directories(outHost);
      std::set<std::string> before;
      if (c.there) {
        WriteHostFile(outHost / c.there, old);
        before.insert(std::string("c/out/") + c.there);
      }
      Fake.Reset();
      overwrite = true;
      // Each entry takes its name at once, through PlatReplaceFile.
      StubSettings.Flags = SFXF_LAND_EACH;
      ZipBuilder z;
      z.Local("file.bin", ToBytes(fresh));
      z.End(1);
      PosixSetNoReplaceRename(true, failing);
      i32 result = Run(z);
      PosixSetNoReplaceRename(false, -1);
      if (c.lands(failing)) {
        EXPECT_EQ(result, 0) << LastBox();
        EXPECT_EQ(Out("file.bin"), fresh);
        EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{"c/out/file.bin"});
        continue;
      }
      EXPECT_EQ(result, ABORT_FAILED);
      EXPECT_EQ(LastBox(), "Can't create output file: C:\\out\\file.bin");
      if (c.there) EXPECT_EQ(Out(c.there), old);
      EXPECT_EQ(FilesBelowRoot(), before);
    }
  }
}

// After a run, an abort outside any run lands in the target that was armed
// before it, not in the finished run's frame.
TEST_F(Extract, RunRestoresThePreviousUnwindTarget) {
  ZipBuilder bad;
  bad.Raw("JUNK");
  ZipBuilder good;
  good.End(0);
  for (const ZipBuilder* z : {&bad, &good}) {
    i32 landed = RunGuarded([&] {
      UnwindTarget armed = Abort.Target;
      Run(*z);
      if (memcmp(&armed, &Abort.Target, sizeof armed) != 0) {
        ADD_FAILURE() << "the run left its own, finished target armed";
        Abort.Target = armed;   // jumping to it would land in a dead frame
      }
      UnzipAbort(ABORT_CANCELLED);
    });
    EXPECT_EQ(landed, ABORT_CANCELLED);
  }
}

}  // namespace
