// A run lands whole or not at all: the pass of renames at the end, its undo
// whichever step fails, what failures and aborts leave, two entries of one
// name on Windows, the free-space check and the refused stored entry whose
// size is only in its descriptor.
#include <sys/stat.h>

#include <map>

#include "extract_harness.h"
#include "extract/landing.h"
#include "extract/safety.h"

using zipb::Bytes;
using zipb::EntryOptions;
using zipb::ToBytes;
using zipb::ZipBuilder;

namespace {

class Landing : public ExtractHarness {
 protected:
  // Every file and folder below the output folder, with the files' content.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> items;
    if (!fs::exists(outHost)) return items;
    for (auto& e : fs::recursive_directory_iterator(outHost)) {
      std::string name = fs::relative(e.path(), outHost).string();
      items[name] = e.is_directory() ? "<folder>" : ReadHostFile(e.path());
    }
    return items;
  }

  // A folder holding older versions of two of the archive's files and a
  // file of the user's that the archive does not name.
  void MakeOlderVersions() {
    fs::remove_all(outHost);
    WriteHostFile(outHost / "a.txt", "old a");
    WriteHostFile(outHost / "sub/b.txt", "old b");
    WriteHostFile(outHost / "mine.txt", "the user's own");
  }

  // New versions of a.txt and sub/b.txt, a new file in a new folder, and a
  // last entry that is deflated.
  static ZipBuilder NewVersions(const EntryOptions& last = {}) {
    ZipBuilder z;
    z.Local("a.txt", ToBytes("new a"));
    z.Local("sub/b.txt", ToBytes("new b"));
    z.Local("new/deeper/c.txt", ToBytes("new c"));
    EntryOptions o = last;
    o.method = 8;
    z.Local("z.txt", ToBytes(std::string(5000, 'z')), o);
    z.End(4);
    return z;
  }
};

// Whatever ends a run early, the folder is exactly as it was: the older
// versions keep their content, new files and the folders made for them
// are gone, no temporary file stays.
TEST_F(Landing, AFailedOrAbortedRunLeavesTheFolderAsItWas) {
  struct Case {
    const char* what;
    std::function<void(EntryOptions&)> damage;
    std::function<void()> arrange;
    i32 result;
  };
  const Case cases[] = {
      {"a damaged last entry", [](EntryOptions& o) { o.overrideCrc = true, o.crc = 0x12345678; }, [] {},
       ABORT_FAILED},
      {"a full disk at the last entry", [](EntryOptions&) {}, [] { PosixLimitWrites(15 + 2000); },
       ABORT_FAILED},
      {"an abort at the last entry", [](EntryOptions&) {},
       [] {
         Fake.abortAtPoll = 3;
         Fake.Answer({IDYES});
       },
       ABORT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeOlderVersions();
    auto before = Snapshot();
    Fake.Reset();
    overwrite = true;
    EntryOptions last;
    c.damage(last);
    c.arrange();
    i32 result = Run(NewVersions(last));
    PosixLimitWrites(-1);
    EXPECT_EQ(result, c.result) << LastBox();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(PendingFileCount(), 0u);
  }
}

// The pass fails at each of its steps in turn (set a file aside, move a new
// one in, for each entry); every step before it is undone.  A delete of
// what was set aside, after all renames, cannot be undone and need not be:
// the run has landed, and only that old file stays, under its aside name.
TEST_F(Landing, ThePassIsUndoneWhicheverStepFails) {
  overwrite = true;
  // Calls of a run that succeeds: 2 set aside + 4 moved in + 2 deletes.
  MakeOlderVersions();
  PosixFailFileCall(-1);
  ASSERT_EQ(Run(NewVersions()), 0) << LastBox();
  const u32 calls = PosixFileCalls();
  ASSERT_EQ(calls, 8u);
  const auto after = Snapshot();
  for (i32 failing = 0; failing < (i32)calls; failing++) {
    SCOPED_TRACE("call " + std::to_string(failing) + " failing");
    MakeOlderVersions();
    auto before = Snapshot();
    Fake.Reset();
    PosixFailFileCall(failing);
    i32 result = Run(NewVersions());
    PosixFailFileCall(-1);
    if (failing < 6) {
      EXPECT_EQ(result, ABORT_FAILED);
      EXPECT_EQ(LastBox().rfind("Can't create output file: C:\\out\\", 0), 0u) << LastBox();
      EXPECT_EQ(Snapshot(), before);
    } else {
      EXPECT_EQ(result, 0) << LastBox();
      auto landed = Snapshot();
      u32 asides = 0;
      for (auto it = landed.begin(); it != landed.end();)
        if (it->first.size() > 4 && it->first.substr(it->first.size() - 4) == ".tmq") {
          EXPECT_TRUE(it->second == "old a" || it->second == "old b") << it->first;
          asides++;
          it = landed.erase(it);
        } else {
          ++it;
        }
      EXPECT_EQ(asides, 1u);
      EXPECT_EQ(landed, after);
    }
  }
}

// What is never replaced makes the pass fail at once, after other entries
// took their names: those are put back.
TEST_F(Landing, AFolderOrReadOnlyFileInTheWayUndoesThePass) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a read-only file", [this] { chmod((outHost / "z.txt").c_str(), 0444); }},
      {"a folder", [this] {
         fs::remove(outHost / "z.txt");
         WriteHostFile(outHost / "z.txt/inside", "x");
       }},
  };
  overwrite = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeOlderVersions();
    WriteHostFile(outHost / "z.txt", "old z");
    c.arrange();
    auto before = Snapshot();
    Fake.Reset();
    EXPECT_EQ(Run(NewVersions()), ABORT_FAILED);
    EXPECT_EQ(LastBox(), "Can't create output file: C:\\out\\z.txt");
    EXPECT_EQ(Snapshot(), before);
  }
}

// Files built to land each entry at once keep the old behaviour: what was
// written before a failure stays.
TEST_F(Landing, LandEachKeepsTheEntriesBeforeAFailure) {
  StubSettings.Flags |= SFXF_LAND_EACH;
  MakeOlderVersions();
  overwrite = true;
  EntryOptions damaged;
  damaged.overrideCrc = true;
  EXPECT_EQ(Run(NewVersions(damaged)), ABORT_FAILED);
  EXPECT_EQ(Out("a.txt"), "new a");
  EXPECT_EQ(Out("new/deeper/c.txt"), "new c");
  EXPECT_FALSE(fs::exists(outHost / "z.txt"));
}

// Many thousands of entries: the list grows by need.
TEST_F(Landing, ManyThousandsOfEntriesLand) {
  const u32 kEntries = 12000;
  ZipBuilder z;
  for (u32 i = 0; i < kEntries; i++) z.Local("d" + std::to_string(i % 7) + "/f" + std::to_string(i), ToBytes("x"));
  z.End((u16)kEntries);
  overwrite = true;
  ASSERT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(CurrentRun.FilesUnzipped, kEntries);
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(outHost)) files += e.is_regular_file();
  EXPECT_EQ(files, kEntries);
  EXPECT_EQ(Out("d1/f11999"), "x");
}

// Two entries that are one file on Windows.  Unattended (or with the
// overwrite option) the run stops naming the entry and lands nothing; in
// the dialog the question is asked as for any file that exists.
TEST_F(Landing, TwoEntriesOfOneNameOnWindows) {
  struct Case {
    const char* what;
    const char* first;
    const char* second;
    bool overwrite;
    std::vector<i32> answers;
    std::map<std::string, std::string> result;   // empty: the run fails
  };
  const Case cases[] = {
      {"case of ASCII letters", "Docs/README.txt", "docs/readme.TXT", true, {}, {}},
      {"the same name twice", "a.txt", "a.txt", true, {}, {}},
      {"doubled separators", "x/a.txt", "x//./a.txt", true, {}, {}},
      {"case beyond ASCII", "\xC3\x84rger.txt", "\xC3\xA4rger.txt", true, {}, {}},
      {"asked: Yes", "README.txt", "readme.txt", false, {IDYES}, {{"readme.txt", "second"}}},
      {"asked: No", "README.txt", "readme.txt", false, {IDNO}, {{"README.txt", "first"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outHost);
    fs::create_directories(outHost);
    Fake.Reset();
    Fake.answers = c.answers;
    overwrite = c.overwrite;
    ZipBuilder z;
    EntryOptions utf8;
    utf8.flags = 0x800;
    z.Local(c.first, ToBytes("first"), utf8);
    z.Local(c.second, ToBytes("second"), utf8);
    z.End(2);
    i32 result = Run(z);
    if (c.result.empty()) {
      EXPECT_EQ(result, ABORT_FAILED);
      EXPECT_EQ(LastBox().rfind("Two files of this Zip file have the name C:\\out\\", 0), 0u) << LastBox();
      EXPECT_TRUE(fs::is_empty(outHost));
    } else {
      EXPECT_EQ(result, 0) << LastBox();
      EXPECT_EQ(Snapshot(), c.result);
      EXPECT_EQ(Fake.boxes.size(), 1u);
    }
  }
}

// The overwrite question's answers for every later file of the run.
TEST_F(Landing, YesToAllAndNoToAllStandForTheRestOfTheRun) {
  struct Case {
    std::vector<i32> answers;
    const char* landed;   // per file a, b, c: 'n' the new version, 'o' the old one kept
  };
  const Case cases[] = {
      {{IDC_YES_TO_ALL}, "nnn"},
      {{IDC_NO_TO_ALL}, "ooo"},
      {{IDNO, IDC_YES_TO_ALL}, "onn"},
      {{IDYES, IDC_NO_TO_ALL}, "noo"},
      {{IDYES, IDNO, IDYES}, "non"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.landed);
    fs::remove_all(outHost);
    ZipBuilder z;
    for (const char* name : {"a", "b", "c"}) {
      WriteHostFile(outHost / name, "old");
      z.Local(name, ToBytes("new"));
    }
    z.End(3);
    Fake.Reset();
    Fake.answers = c.answers;
    overwrite = false;
    ASSERT_EQ(Run(z), 0) << LastBox();
    EXPECT_EQ(Fake.boxes.size(), c.answers.size());
    std::string landed;
    for (const char* name : {"a", "b", "c"}) landed += Out(name) == "new" ? 'n' : 'o';
    EXPECT_EQ(landed, c.landed);
  }
}

// Free space is compared before anything is written; a volume that does
// not say lets the run go on.
TEST_F(Landing, FreeSpaceIsCheckedFirst) {
  ZipBuilder z;
  z.Local("big/a.bin", ToBytes(std::string(3000, 'a')));
  z.End(1);
  StubSettings.TotalUncompressed = 3000000;   // as the builder sums them
  overwrite = true;
  PosixSetFreeSpace(true, 1048576);
  EXPECT_EQ(Run(z), ABORT_FAILED);
  EXPECT_EQ(LastBox(),
            "There is not enough free disk space to unzip to C:\\out: the files need 2930 KB, the disk has 1024 KB "
            "free.");
  EXPECT_FALSE(fs::exists(outHost));
  for (bool known : {false, true}) {
    Fake.Reset();
    PosixSetFreeSpace(known, 3000000);
    EXPECT_EQ(Run(z), 0) << LastBox();
  }
}

// A stored entry whose sizes are only in its descriptor has no end of its
// own: refused before anything of it exists, a good file of its name kept.
// Entries with a descriptor and their sizes in the local header still land.
TEST_F(Landing, StoredEntryWithSizesOnlyInItsDescriptorIsRefused) {
  struct Case {
    u16 method;
    bool zeroHeaderSizes;
    bool lands;
  };
  for (const Case& c : {Case{0, true, false}, Case{0, false, true}, Case{8, false, true}}) {
    SCOPED_TRACE(std::to_string(c.method) + (c.zeroHeaderSizes ? ", sizes only in the descriptor" : ""));
    fs::remove_all(outHost);
    WriteHostFile(outHost / "b.txt", "good");
    Fake.Reset();
    overwrite = true;
    ZipBuilder z;
    EntryOptions o;
    o.method = c.method;
    o.flags = 8;
    o.zeroHeaderSizes = c.zeroHeaderSizes;
    z.Local("a.txt", ToBytes("first"));
    z.Local("b.txt", ToBytes("replacement"), o);
    z.End(2);
    i32 result = Run(z);
    if (!c.lands) {
      EXPECT_EQ(result, ABORT_FAILED);
      EXPECT_EQ(LastBox(), "Unsupported compression method");
      EXPECT_EQ(Snapshot(), (std::map<std::string, std::string>{{"b.txt", "good"}}));
    } else {
      EXPECT_EQ(result, 0) << LastBox();
      EXPECT_EQ(Out("b.txt"), "replacement");
    }
  }
}

// A record whose temporary path passes 65,535 bytes (a long folder outside
// ASCII takes up to three bytes a unit) still names its final path: a pass
// that cannot move it reports that path, not a piece of the temporary one.
TEST(LandingList, KeepsRecordsOfPathsPastSixtyFourKilobytes) {
  ResetLanding();
  std::string folder = "C:\\" + std::string(70000, 'd');
  std::string temp = folder + "\\~sfx0001.tmp", final = folder + "\\file.txt";
  ListWrittenFile(temp.c_str(), final.c_str(), false);
  EXPECT_TRUE(RunWroteFile((folder + "\\FILE.TXT").c_str(), false));
  const char* failed = nullptr;
  EXPECT_FALSE(LandPendingEntries(&failed));  // no such file to move
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(final, failed);
  DiscardLanding();
  ResetLanding();
}

// The comparison of names as Windows makes it.
TEST(FoldEntryName, ComparesAsWindowsDoes) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"README.txt", "readme.TXT", true},
      {"Docs/", "docs", true},
      {"a\\b.txt", "/a//./b.txt", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},            // é / É
      {"\xC3\xBF", "\xC5\xB8", true},                                // ÿ / Ÿ
      {"\xD0\xB0\xD0\xB1", "\xD0\x90\xD0\x91", true},                // Cyrillic
      {"\xCF\x82", "\xCE\xA3", true},                                // final sigma / Sigma
      {"\xC4\x81", "\xC4\x80", true},                                // ā / Ā
      {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},                        // full-width a / A
      {"stra\xC3\x9F" "e", "STRASSE", false},                        // ß has no upper case here
      {"a.txt", "a.txt ", false},
      {"a\xE4.txt", "A\xC4.TXT", false},                             // ANSI bytes: ASCII letters only
      {"a\xE4.txt", "A\xE4.TXT", true},
  };
  for (const Case& c : cases) {
    char fa[64], fb[64];
    ASSERT_TRUE(FoldEntryName(c.a, fa, sizeof fa));
    ASSERT_TRUE(FoldEntryName(c.b, fb, sizeof fb));
    EXPECT_EQ(std::string(fa) == std::string(fb), c.same) << c.a << " / " << c.b;
  }
  char small[4];
  EXPECT_FALSE(FoldEntryName("abcd", small, sizeof small));
}

}  // namespace
