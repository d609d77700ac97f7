// LZMA entries (ZIP method 14) in whole extraction runs: streams with and
// without end marker, sizes only in a descriptor, the stream's end before
// the entry's, damaged data, and a dictionary that memory cannot hold.
#include "extract_harness.h"
#include "lzma_reference.h"

using zipb::Bytes;
using zipb::EntryOptions;
using zipb::ToBytes;
using zipb::ZipBuilder;

namespace {

class ExtractLzma : public ExtractHarness {};

Bytes Text(size_t size) {
  std::string s;
  while (s.size() < size) s += "line " + std::to_string(s.size() % 977) + " of some text\n";
  s.resize(size);
  return ToBytes(s);
}

// An entry whose data is the method 14 data of content.
EntryOptions LzmaEntry(const Bytes& content, const Bytes& packed) {
  EntryOptions o;
  o.method = 14;
  o.overrideCrc = true;
  o.crc = zipb::Crc32(content);
  o.overrideSizes = true;
  o.compressedSize = (uint32_t)packed.size();
  o.uncompressedSize = (uint32_t)content.size();
  return o;
}

// Every entry comes out byte-exact, and the stored entry behind each LZMA
// entry is found where it lies: the walk goes on after a stream that ended
// before its data did (an end marker the size made unnecessary), and after
// a descriptor.
TEST_F(ExtractLzma, EntriesComeOutExact) {
  Bytes big = Text(300000), small = Text(1000);
  LzmaStreamOptions plain, marked;
  plain.dictionary = 65536;
  marked.endMarker = true;
  Bytes bigPacked = LzmaEntryData(big, plain), smallMarked = LzmaEntryData(small, marked);
  // The uncompressed size only in the descriptor: the end marker ends the
  // stream.
  EntryOptions descriptor = LzmaEntry(small, smallMarked);
  descriptor.flags = 8 | 2;
  descriptor.uncompressedSize = 0;
  EntryOptions markedFlag = LzmaEntry(small, smallMarked);
  markedFlag.flags = 2;

  ZipBuilder z;
  z.Local("big.txt", bigPacked, LzmaEntry(big, bigPacked));
  z.Local("a.txt", ToBytes("after big"));
  z.Local("marked.txt", smallMarked, markedFlag);
  z.Local("b.txt", ToBytes("after marked"));
  z.Local("descriptor.txt", smallMarked, descriptor);
  z.Local("c.txt", ToBytes("after descriptor"));
  z.End(6);
  StubSettings.TotalUncompressed = (u32)(big.size() + 2 * small.size());
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_TRUE(Fake.boxes.empty());
  EXPECT_TRUE(ToBytes(Out("big.txt")) == big);
  EXPECT_TRUE(ToBytes(Out("marked.txt")) == small);
  EXPECT_TRUE(ToBytes(Out("descriptor.txt")) == small);
  EXPECT_EQ(Out("a.txt"), "after big");
  EXPECT_EQ(Out("b.txt"), "after marked");
  EXPECT_EQ(Out("c.txt"), "after descriptor");
  EXPECT_EQ(CurrentRun.FilesUnzipped, 6u);
  EXPECT_EQ(Entry.CodecMemory, nullptr);
}

// Damaged streams and headers end with the CRC message; a whole stream
// that does not end with the entry's data (a byte behind it, which the
// compressed size counts) with the damage message, though its CRC-32 is
// right;
// a dictionary that cannot be allocated ends the run with message 64.
// Nothing of the entry is left either way.
TEST_F(ExtractLzma, DamageAndMemoryRefusal) {
  Bytes content = Text(20000);
  LzmaStreamOptions o;
  Bytes packed = LzmaEntryData(content, o);
  Bytes damaged = packed;
  damaged[damaged.size() / 2] ^= 0x55;
  Bytes badHeader = packed;
  badHeader[2] = 6;   // properties size
  // lc 8, lp 4 and a 4 GiB dictionary for a 4 GiB entry: more than any
  // 32-bit allocation.
  Bytes huge = packed;
  huge[4] = (u8)((0 * 5 + 4) * 9 + 8);
  for (int i = 5; i < 9; i++) huge[i] = 0xFF;
  EntryOptions hugeEntry = LzmaEntry(content, huge);
  hugeEntry.uncompressedSize = 0xFFFFFFF0;

  Bytes longer = packed;
  longer.push_back(0);

  char crc[16];
  snprintf(crc, sizeof crc, "%08x", zipb::Crc32(content));
  struct Case {
    const char* what;
    Bytes data;
    EntryOptions options;
    std::string boxStart;
  };
  const Case cases[] = {
      {"damaged stream", damaged, LzmaEntry(content, damaged), "ZIP damaged: file C:\\out\\file.txt: Bad CRC "},
      {"bad header", badHeader, LzmaEntry(content, badHeader),
       "ZIP damaged: file C:\\out\\file.txt: Bad CRC 00000000 (should be " + std::string(crc) + ")"},
      {"a byte behind the stream", longer, LzmaEntry(content, longer), "Zip file is damaged, truncated, or has been changed"},
      {"huge dictionary", huge, hugeEntry,
       "There is not enough memory to unzip C:\\out\\file.txt: it needs " + std::to_string((0xFFFFFFFFull + 1846 * 2 + (0x300ull << 12) * 2 + 1023) >> 10) + " KB."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    fs::remove_all(outHost);
    ZipBuilder z;
    z.Local("file.txt", c.data, c.options);
    z.Local("after.txt", ToBytes("never"));
    z.End(2);
    EXPECT_EQ(Run(z), ABORT_FAILED);
    ASSERT_EQ(Fake.boxes.size(), 1u);
    EXPECT_EQ(LastBox().substr(0, c.boxStart.size()), c.boxStart);
    EXPECT_TRUE(FilesBelowRoot().empty());
    EXPECT_EQ(Entry.CodecMemory, nullptr);
  }
}

}  // namespace

namespace {

// A tar stream as earlier mksfx builds wrote it, which the reader keeps
// taking: per file a pax header (mtime, CRC-32 comment, path when given)
// and a ustar header, then the data.  Today's layout (ustar prefix, no
// mtime record for whole seconds) is checked end to end under Wine.
class TarWriter {
 public:
  Bytes bytes;
  void File(const std::string& name, const std::string& data, bool paxPath = false, const char* crc = nullptr,
            const std::string& mtime = "1700000000.5") {
    char crcText[32];
    snprintf(crcText, sizeof crcText, "crc32 %08x", zipb::Crc32(ToBytes(data)));
    std::string records = Record("mtime", mtime) + Record("comment", crc ? crc : crcText);
    if (paxPath) records += Record("path", name);
    Member(paxPath ? "placeholder" : name, 'x', records);
    Member(paxPath ? "placeholder" : name, '0', data);
  }
  void Folder(const std::string& name) { Member(name, '5', ""); }
  void End() { bytes.resize(bytes.size() + 1024, 0); }
  void Member(const std::string& name, char type, const std::string& data) {
    Bytes h(512, 0);
    memcpy(&h[0], name.data(), std::min<size_t>(name.size(), 100));
    snprintf((char*)&h[124], 12, "%011o", (unsigned)data.size());
    snprintf((char*)&h[136], 12, "%011o", 1700000000u);
    h[156] = (u8)type;
    memcpy(&h[257], "ustar\0" "00", 8);
    memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (u8 b : h) sum += b;
    snprintf((char*)&h[148], 8, "%06o", sum);
    bytes.insert(bytes.end(), h.begin(), h.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.resize((bytes.size() + 511) / 512 * 512, 0);
  }
  static std::string Record(const std::string& key, const std::string& value) {
    size_t body = key.size() + value.size() + 3, length = body + 1;
    while (std::to_string(length).size() + body != length) length = std::to_string(length).size() + body;
    return std::to_string(length) + " " + key + "=" + value + "\n";
  }
};

class ExtractSolid : public ExtractHarness {
 protected:
  // The tar as the one LZMA entry of a solid archive.
  i32 RunSolid(const Bytes& tar) {
    LzmaStreamOptions o;
    Bytes packed = LzmaEntryData(tar, o);
    ZipBuilder z;
    z.Local("payload.tar", packed, LzmaEntry(tar, packed));
    z.End(1);
    StubSettings.Flags = SFXF_SOLID;
    StubSettings.TotalUncompressed = (u32)tar.size();
    return Run(z);
  }
};

// Files and folders come out with their names (pax paths too), data and
// exact times; an existing file is asked about and a No leaves it alone.
TEST_F(ExtractSolid, MembersBecomeFiles) {
  TarWriter t;
  t.Folder("empty/");
  t.File("a.txt", "first file\n");
  t.File("sub/deeper/b.bin", std::string(70000, 'b'));
  t.File("zero.txt", "");
  t.File("long/" + std::string(150, 'n') + ".txt", "long name", true);
  t.File("keep.txt", "new text");
  t.End();
  WriteHostFile(outHost / "keep.txt", std::string("old text"));
  Fake.answers.push_back(IDNO);
  EXPECT_EQ(RunSolid(t.bytes), 0) << LastBox();
  EXPECT_TRUE(fs::is_directory(outHost / "empty"));
  EXPECT_EQ(Out("a.txt"), "first file\n");
  EXPECT_EQ(Out("sub/deeper/b.bin"), std::string(70000, 'b'));
  EXPECT_EQ(Out("zero.txt"), "");
  EXPECT_EQ(Out("long/" + std::string(150, 'n') + ".txt"), "long name");
  EXPECT_EQ(Out("keep.txt"), "old text");
  EXPECT_EQ(CurrentRun.FilesUnzipped, 4u);
  struct stat st {};
  stat((outHost / "a.txt").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
  ASSERT_EQ(Fake.boxes.size(), 1u);
  EXPECT_NE(Fake.boxes[0].text.find("already exists"), std::string::npos);
}

// A damaged stream, a file whose data differs from its CRC-32, a stream cut
// short, a damaged header and an unsafe name all end the run with exit 2,
// and nothing of the run is left.
TEST_F(ExtractSolid, DamageEndsTheRunCleanly) {
  auto make = [](const char* crc, const std::string& name) {
    TarWriter t;
    t.File("good.txt", "good");
    t.File(name, std::string(5000, 'd'), false, crc);
    t.End();
    return t.bytes;
  };
  Bytes badCrc = make("crc32 12345678", "bad.txt");
  Bytes cut = make(nullptr, "bad.txt");
  cut.resize(cut.size() - 1024 - 2000);
  Bytes badHeader = make(nullptr, "bad.txt");
  badHeader[2048 + 5] ^= 1;   // the second file's ustar header (behind its pax header)
  Bytes unsafe = make(nullptr, "../escape.txt");
  const std::string damaged = "Zip file is damaged";
  struct Case {
    const char* what;
    Bytes tar;
    std::string box;
  };
  const Case cases[] = {
      {"CRC-32", badCrc, "Bad CRC"},
      {"cut", cut, damaged},
      {"header", badHeader, damaged},
      {"unsafe name", unsafe, "Unsafe file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake.Reset();
    fs::remove_all(outHost);
    EXPECT_EQ(RunSolid(c.tar), ABORT_FAILED);
    EXPECT_NE(LastBox().find(c.box), std::string::npos) << LastBox();
    // The run lands whole or not at all: the good file before the damage
    // does not stay either.
    EXPECT_EQ(FilesBelowRoot(), std::set<std::string>{});
  }
}

}  // namespace
