// Spanned disk sets: set labels, the disk prompts, and archives whose
// volumes end at records, inside a chunk of entry data or exactly at a chunk
// boundary.  Drive A: is a removable drive mapped to one folder per disk;
// "inserting" a disk re-maps it.
#include <cstdio>

#include "extract_harness.h"
#include "extract/walker.h"
#include "minimal_pe.h"

using zipb::Bytes;
using zipb::EntryOptions;
using zipb::RecordLayout;
using zipb::ToBytes;
using zipb::ZipBuilder;

namespace {

const char kSetPath[] = "A:\\SETUP.EXE";
const char kHeaderCorrupt[] =
    "Ambrel Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

std::string InsertText(int disk) { return "Please insert disk " + std::to_string(disk) + " in drive A:."; }
std::string LabelText(int disk) {
  return "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number " +
         std::to_string(disk) + ".";
}

class Spanned : public ExtractHarness {
 protected:
  fs::path Disk(int n) const { return root / "disks" / ("disk" + std::to_string(n)); }

  void Insert(int n) { PosixMapDrive('A', Disk(n).c_str(), 2); }

  void Label(int n, const std::string& label) { WriteHostFile(Disk(n) / ".windows-label", label); }

  // One folder per volume with its set label and volume file.  With .EXE
  // names the first volume is the self-extractor: prefix, then the archive.
  void MakeDisks(const std::vector<Bytes>& volumes, bool exeNames, const Bytes& prefix = Bytes(64, 'S')) {
    for (size_t i = 0; i < volumes.size(); i++) {
      int n = (int)i + 1;
      char label[16];
      snprintf(label, sizeof label, "PKBACK# %03d", n);
      Label(n, label);
      Bytes content = volumes[i];
      if (i == 0 && exeNames) content.insert(content.begin(), prefix.begin(), prefix.end());
      WriteHostFile(Disk(n) / (exeNames ? "SETUP.EXE" : "SETUP.ZIP"), content);
      if (i == 0 && !exeNames) WriteHostFile(Disk(n) / "SETUP.EXE", prefix);
    }
    StubSettings.Flags = SFXF_SPANNED | (exeNames ? SFXF_SPANNED_EXE : 0);
    StubSettings.ArchiveStart = exeNames ? (u32)prefix.size() : 0;
    Insert(1);
  }

  // The fake user answers a prompt for a disk by inserting it.
  void InsertOnRequest() {
    Fake.onBox = [this](const FakeBox& box) {
      int n = 0;
      size_t at = box.text.find("Insert disk number ");
      if (sscanf(box.text.c_str(), "Please insert disk %d", &n) == 1 ||
          (at != std::string::npos && sscanf(box.text.c_str() + at, "Insert disk number %d", &n) == 1))
        Insert(n);
    };
  }

  // Each run starts with an empty target folder.
  i32 RunSet() {
    fs::remove_all(outHost);
    return RunArchivePath(kSetPath);
  }
};

// A set with one entry of each kind; the central directory is followed by
// garbage, which the walk never reaches.
struct SetArchive {
  ZipBuilder z;
  RecordLayout a, b, c;
  std::string aData, bData;
  SetArchive() {
    aData = std::string(20000, 0);
    for (size_t i = 0; i < aData.size(); i++) aData[i] = (char)(i * 7 + i / 100);
    for (int i = 0; i < 2000; i++) bData += "line " + std::to_string(i) + "\n";
    z.Signature(7, 8);
    a = z.Local("a.bin", ToBytes(aData));
    EntryOptions deflated;
    deflated.method = 8;
    b = z.Local("sub/b.txt", ToBytes(bData), deflated);
    z.Raw("ABCD");   // no known signature: passed over in a spanned set
    c = z.Local("c.txt", ToBytes("last"));
    z.Central("a.bin");
    z.Raw("garbage behind the first central record");
  }
  Bytes Part(size_t from, size_t to) const { return Bytes(z.bytes.begin() + from, z.bytes.begin() + to); }
};

TEST_F(Spanned, SetLabelNumbers) {
  struct Case {
    const char* label;   // null: no label file (an empty label)
    u16 number;
  };
  const Case cases[] = {
      {"PKBACK# 001", 1},
      {"PKBACK#.12", 12},
      {"PKBACK# 7", 7},
      {"PKBACK#001", kNoSetLabel},
      {"PKBACK# 002X", 2},
      {"PKBACK# 65535", kNoSetLabel},
      {"PKBACK# 65537", 1},            // kept to 16 bits
      {"PKBACK# disk 3", 3},           // anything before the first digit is passed over
      {"PKBACK# ", kNoSetLabel},        // a blank but no digit
      {"PKBACK#.x.y", kNoSetLabel},
      {"pkback# 001", kNoSetLabel},
      {"PKBACK", kNoSetLabel},
      {"", kNoSetLabel},
      {nullptr, kNoSetLabel},
      {"PKBACK#                         9", kNoSetLabel},   // the digit lies beyond 31 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label ? c.label : "(none)");
    fs::remove_all(Disk(1));
    fs::create_directories(Disk(1));
    if (c.label) Label(1, c.label);
    Insert(1);
    EXPECT_EQ(ReadSetLabelNumber("A:"), c.number);
  }
  PosixMapDrive('A', nullptr, 0);
  EXPECT_EQ(ReadSetLabelNumber("A:"), kNoSetLabel);
}

// Volumes ending at a record, inside a local header or a signature (read
// again whole from the next volume), inside a chunk of stored data, exactly
// at a chunk boundary, and inside deflated data; with both volume names.
TEST_F(Spanned, VolumeBoundaries) {
  SetArchive s;
  size_t total = s.z.bytes.size();
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, size_t>> volumes;   // byte ranges of the archive
  };
  const Case cases[] = {
      {"one volume", {{0, total}}},
      {"at a record boundary", {{0, s.b.start}, {s.b.start, total}}},
      {"inside a signature", {{0, s.b.start + 2}, {s.b.start, total}}},
      {"inside a local header", {{0, s.b.header + 10}, {s.b.header, total}}},
      {"inside a chunk", {{0, s.a.data + 1000}, {s.a.data + 1000, total}}},
      {"at a chunk boundary", {{0, s.a.data + kSpannedChunkSize}, {s.a.data + kSpannedChunkSize, total}}},
      {"inside deflated data, three volumes",
       {{0, s.a.data + 4000}, {s.a.data + 4000, s.b.data + 100}, {s.b.data + 100, total}}},
  };
  for (bool exeNames : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (exeNames ? " (.EXE)" : " (.ZIP)"));
      fs::remove_all(root / "disks");
      fs::remove_all(outHost);
      Fake.Reset();
      std::vector<Bytes> volumes;
      for (auto& r : c.volumes) volumes.push_back(s.Part(r.first, r.second));
      MakeDisks(volumes, exeNames);
      InsertOnRequest();
      EXPECT_EQ(RunSet(), 0) << LastBox();
      EXPECT_TRUE(Out("a.bin") == s.aData);
      EXPECT_TRUE(Out("sub/b.txt") == s.bData);
      EXPECT_EQ(Out("c.txt"), "last");
      std::vector<std::string> prompts;
      for (size_t d = 2; d <= volumes.size(); d++) prompts.push_back(InsertText((int)d));
      EXPECT_EQ(BoxTexts(), prompts);
      for (const FakeBox& b : Fake.boxes) EXPECT_EQ(b.style, (u32)MB_OKCANCEL);
      EXPECT_EQ(Span.CurrentDisk, volumes.size());
    }
  }
}

TEST_F(Spanned, ShortReadsOnTheNextVolume) {
  SetArchive s;
  struct Case {
    const char* what;
    size_t cut;
    int code;
  };
  const Case cases[] = {
      {"a signature", s.b.start + 2, 8},
      {"a local header", s.b.header + 10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "disks");
    Fake.Reset();
    MakeDisks({s.Part(0, c.cut), s.Part(s.b.start, s.b.start + 3)}, false);
    InsertOnRequest();
    EXPECT_EQ(RunSet(), ABORT_FAILED);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{InsertText(2), ReadErrorText(kSetPath, c.code)}));
  }
}

// An entry that runs onto the next disk lands only when that disk came: a
// prompt given up inside it leaves the file that had its name, and nothing
// of the new one.
TEST_F(Spanned, PromptGivenUpInsideAnEntryLeavesTheOldFile) {
  SetArchive s;
  MakeDisks({s.Part(0, s.a.data + 1000), s.Part(s.a.data + 1000, s.z.bytes.size())}, true);
  fs::remove_all(outHost);
  WriteHostFile(outHost / "a.bin", "old a");
  overwrite = true;
  Fake.Answer({IDCANCEL});
  EXPECT_EQ(RunArchivePath(kSetPath), ABORT_FAILED);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{InsertText(2)});
  EXPECT_EQ(Out("a.bin"), "old a");
  std::set<std::string> written;
  for (const std::string& f : FilesBelowRoot())
    if (f.rfind("c/out/", 0) == 0) written.insert(f);
  EXPECT_EQ(written, std::set<std::string>{"c/out/a.bin"});
}

// The run asks for disk 1 first.  A wrong disk shows message 1 (CurrentDisk
// is that disk's number meanwhile); a disk without a set label shows
// message 4 with Abort, Retry and Ignore.
TEST_F(Spanned, DiskPrompts) {
  SetArchive s;
  MakeDisks({s.Part(0, s.b.start), s.Part(s.b.start, s.z.bytes.size())}, false);
  const u32 kLabelStyle = MB_ABORTRETRYIGNORE | MB_ICONQUESTION;

  // Disk 2 in the drive: OK after inserting disk 1.
  Insert(2);
  std::vector<u16> diskDuringPrompt;
  Fake.onBox = [&](const FakeBox& box) {
    diskDuringPrompt.push_back(Span.CurrentDisk);
    int n = 0;
    if (sscanf(box.text.c_str(), "Please insert disk %d", &n) == 1) Insert(n);
  };
  EXPECT_EQ(RunSet(), 0) << LastBox();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{InsertText(1), InsertText(2)}));
  EXPECT_EQ(diskDuringPrompt, (std::vector<u16>{2, 1}));

  // Cancel at message 1 ends the run; the ArchiveFile stays closed.
  Fake.Reset();
  Insert(2);
  Fake.Answer({IDCANCEL});
  EXPECT_EQ(RunSet(), ABORT_FAILED);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{InsertText(1)});
  EXPECT_EQ(Container.ArchiveFile, kNoFile);

  // No label: Retry looks again (twice here), then the label appears.
  fs::remove(Disk(1) / ".windows-label");
  Insert(1);
  Fake.Reset();
  Fake.Answer({IDRETRY, IDRETRY, IDCANCEL});
  int boxes = 0;
  Fake.onBox = [&](const FakeBox&) {
    if (++boxes == 2) Label(1, "PKBACK# 001");
  };
  EXPECT_EQ(RunSet(), ABORT_FAILED);   // disk 2 is never inserted: its prompt is cancelled below
  ASSERT_EQ(Fake.boxes.size(), 3u);
  EXPECT_EQ(Fake.boxes[0].text, LabelText(1));
  EXPECT_EQ(Fake.boxes[0].style, kLabelStyle);
  EXPECT_EQ(Fake.boxes[1].text, LabelText(1));
  EXPECT_EQ(Fake.boxes[2].text, InsertText(2));

  // Ignore takes whatever disk is in the drive as the wanted one; the next
  // request finds no set label again, and Retry after inserting disk 2 goes on.
  fs::remove(Disk(1) / ".windows-label");
  Fake.Reset();
  Fake.Answer({IDIGNORE, IDRETRY});
  InsertOnRequest();
  EXPECT_EQ(RunSet(), 0) << LastBox();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{LabelText(1), LabelText(2)}));
  EXPECT_EQ(Out("c.txt"), "last");

  // Abort ends the run and leaves the ArchiveFile closed.
  Insert(1);
  Fake.Reset();
  Fake.Answer({IDABORT});
  EXPECT_EQ(RunSet(), ABORT_FAILED);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{LabelText(1)});
  EXPECT_EQ(Container.ArchiveFile, kNoFile);
}

TEST_F(Spanned, MissingVolumeFileIsHeaderCorrupt) {
  SetArchive s;
  MakeDisks({s.Part(0, s.b.start), s.Part(s.b.start, s.z.bytes.size())}, false);
  fs::remove(Disk(2) / "SETUP.ZIP");
  InsertOnRequest();
  EXPECT_EQ(RunSet(), ABORT_FAILED);
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{InsertText(2), kHeaderCorrupt}));
  EXPECT_EQ(Fake.boxes[1].style, (u32)(MB_OK | MB_ICONHAND));
  // The file of the first volume was written, but the run did not land.
  EXPECT_FALSE(fs::exists(outHost / "a.bin"));
}

// The volume name replaces the extension of the file name only; a name
// without one gets the extension appended.
TEST_F(Spanned, VolumeFileNames) {
  struct Case {
    const char* archivePath;
    bool exeNames;
    const char* volume;   // relative to the disk's folder
  };
  const Case cases[] = {
      {"A:\\SETUP.EXE", false, "SETUP.ZIP"},
      {"A:\\setup.exe", true, "setup.EXE"},
      {"A:\\SETUP", false, "SETUP.ZIP"},
      {"A:\\v1.0\\SETUP", false, "v1.0/SETUP.ZIP"},
      {"A:\\two.dots.exe", false, "two.dots.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archivePath);
    fs::remove_all(Disk(1));
    Label(1, "PKBACK# 001");
    WriteHostFile(Disk(1) / c.volume, "volume");
    Insert(1);
    Fake.Reset();
    StrCopy(Container.ArchivePath, kPathSize, c.archivePath);
    EXPECT_EQ(RunGuarded([&] { RequestDisk(1, c.exeNames); }), 0) << LastBox();
    char read[8] = {};
    EXPECT_EQ(PlatRead(Container.ArchiveFile, read, 6), 6);
    EXPECT_STREQ(read, "volume");
    EXPECT_TRUE(Fake.boxes.empty());
  }
}

// Sets written by mksfx around a minimal stub, with both volume names: every
// disk is asked for in turn and the files come out whole.
TEST_F(Spanned, SetsBuiltByMksfx) {
  const std::string mksfx = AMBREL_MKSFX;
  if (!fs::exists(mksfx)) GTEST_SKIP() << "mksfx is not built";
  SetArchive s;
  fs::path src = root / "src";
  WriteHostFile(src / "a.bin", s.aData);
  WriteHostFile(src / "sub" / "b.txt", s.bData);
  WriteHostFile(src / "c.txt", "last");
  WriteHostFile(root / "stub.exe", minimal_pe::Build());
  for (const char* names : {"", " --exe-volumes"}) {
    SCOPED_TRACE(names);
    fs::remove_all(root / "disks");
    fs::create_directories(root / "disks");
    Fake.Reset();
    ASSERT_EQ(std::system(("'" + mksfx + "' --stub '" + (root / "stub.exe").string() + "' --languages none --folder '" +
                           src.string() + "' --level 0 --span 3000" + names + " -o '" +
                           (root / "disks" / "SETUP.exe").string() + "' > /dev/null")
                              .c_str()),
              0);
    std::string first = ReadHostFile(Disk(1) / "SETUP.EXE");
    StubSettingsRecord patched;
    ASSERT_GE(first.size(), minimal_pe::kSettingsOffset + sizeof patched);
    memcpy(&patched, first.data() + minimal_pe::kSettingsOffset, sizeof patched);
    StubSettings.ArchiveStart = patched.ArchiveStart;
    StubSettings.Flags = patched.Flags;
    ASSERT_TRUE(StubSettings.Flags & SFXF_SPANNED);
    int disks = 0;
    while (fs::exists(Disk(disks + 1))) disks++;
    ASSERT_GE(disks, 3);
    Insert(1);
    InsertOnRequest();
    EXPECT_EQ(RunSet(), 0) << LastBox();
    EXPECT_TRUE(Out("a.bin") == s.aData);
    EXPECT_TRUE(Out("sub/b.txt") == s.bData);
    EXPECT_EQ(Out("c.txt"), "last");
    EXPECT_EQ(Fake.boxes.size(), (size_t)disks - 1) << "one prompt for each further disk";
  }
}

}  // namespace
