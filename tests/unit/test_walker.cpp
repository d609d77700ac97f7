// The archive walker on hand-made archives: the dispatch on record
// signatures, the name-length limit, data descriptors, the directory rule,
// and an archive cut at every offset.
#include "extract_harness.h"
#include "extract/walker.h"

using zipb::Bytes;
using zipb::EntryOptions;
using zipb::RecordLayout;
using zipb::ToBytes;
using zipb::ZipBuilder;

namespace {

const char kBadHeader[] = "Invalid ZIP header.  Possible cause: file transfer error.";

class Walker : public ExtractHarness {};

// A name of exactly n bytes made of folders of 40 characters and a file.
std::string NameOfLength(size_t n) {
  std::string name;
  while (n - name.size() > 41) name += std::string(40, 'd') + "/";
  return name + std::string(n - name.size(), 'f');
}

TEST_F(Walker, DispatchOnRecordSignatures) {
  struct Case {
    const char* what;
    Bytes (*build)();
    i32 result;
    std::vector<std::string> files;   // below out, in order of the check
    const char* box;                  // the one box shown, or null
  };
  const Case cases[] = {
      {"a leading spanning marker is passed over",
       [] {
         ZipBuilder z;
         z.Raw("PK00");
         z.Local("a.txt", ToBytes("alpha"));
         z.Central("a.txt");
         z.End(1);
         return z.bytes;
       },
       0, {"a.txt"}, nullptr},
      {"a leading data descriptor signature ends the run before any file",
       [] {
         ZipBuilder z;
         z.Signature(7, 8);
         z.Local("a.txt", ToBytes("alpha"));
         z.End(1);
         return z.bytes;
       },
       ABORT_FAILED, {}, kBadHeader},
      {"unknown bytes behind a file end the run, and the file does not land",
       [] {
         ZipBuilder z;
         z.Local("a.txt", ToBytes("alpha"));
         z.Raw("JUNK");
         z.End(1);
         return z.bytes;
       },
       ABORT_FAILED, {}, kBadHeader},
      {"central records with extra and comment are passed over; bytes behind the end record are never read",
       [] {
         ZipBuilder z;
         z.Local("a.txt", ToBytes("alpha"));
         z.Local("b.txt", ToBytes("beta"));
         z.Central("a.txt", ToBytes("EXTRAEXTRA"), "a comment");
         z.Central("b.txt");
         z.End(2, "archive comment");
         z.Raw("garbage that is no record");
         return z.bytes;
       },
       0, {"a.txt", "b.txt"}, nullptr},
      {"an end record first is an empty archive",
       [] {
         ZipBuilder z;
         z.End(0);
         return z.bytes;
       },
       0, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outHost);
    Fake.Reset();
    EXPECT_EQ(Run(c.build()), c.result);
    std::set<std::string> expected;
    for (const std::string& f : c.files) expected.insert("c/out/" + f);
    EXPECT_EQ(FilesBelowRoot(), expected);
    if (c.box) {
      ASSERT_EQ(Fake.boxes.size(), 1u);
      EXPECT_EQ(Fake.boxes[0].text, c.box);
      EXPECT_EQ(Fake.boxes[0].caption, "Ambrel Self-Extractor");
      EXPECT_EQ(Fake.boxes[0].style, (u32)(MB_OK | MB_ICONHAND));
    } else {
      EXPECT_TRUE(Fake.boxes.empty()) << LastBox();
    }
    EXPECT_EQ(Entry.OutputFile, kNoFile);
  }
}

// Names are bounded only by the ZIP field (kMaxEntryName is its limit) and
// the system's paths: one far past 260 characters is written whole.
TEST_F(Walker, LongNamesAreAccepted) {
  ZipBuilder z;
  std::string name = NameOfLength(2000);
  z.Local(name, ToBytes("at the limit"));
  z.Central(name);
  z.End(1);
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(Out(name), "at the limit");
}

// Bit 3 puts 16 bytes behind the data; they are passed over whether the
// entry is written, declined or a directory, so the next entry reads right.
TEST_F(Walker, DataDescriptorIsPassedOverForEveryKindOfEntry) {
  WriteHostFile(outHost / "kept.txt", "old contents");
  EntryOptions d;
  d.flags = 8;
  ZipBuilder z;
  z.Local("written.txt", ToBytes("written data"), d);
  z.Local("kept.txt", ToBytes("declined data"), d);
  z.Local("folder/", {}, d);
  EntryOptions dirWithData = d;
  dirWithData.overrideSizes = true;
  dirWithData.compressedSize = 2;
  dirWithData.uncompressedSize = 0;
  z.Local("folder2/", ToBytes("xx"), dirWithData);
  z.Local("last.txt", ToBytes("last"));
  for (const char* name : {"written.txt", "kept.txt", "folder/", "folder2/", "last.txt"}) z.Central(name);
  z.End(5);
  Fake.Answer({IDNO});
  EXPECT_EQ(Run(z), 0) << LastBox();
  EXPECT_EQ(Out("written.txt"), "written data");
  EXPECT_EQ(Out("kept.txt"), "old contents");
  EXPECT_TRUE(fs::is_directory(outHost / "folder"));
  EXPECT_TRUE(fs::is_directory(outHost / "folder2"));
  EXPECT_EQ(Out("last.txt"), "last");
  EXPECT_EQ(CurrentRun.FilesUnzipped, 2u);
  ASSERT_EQ(Fake.boxes.size(), 1u);   // the overwrite question only
}

// Sizes and CRC only in the descriptor: a stored entry has no end of its
// own, so it is refused before anything of it exists.
TEST_F(Walker, DescriptorOnlySizesOfAStoredEntryAreRefused) {
  EntryOptions o;
  o.flags = 8;
  o.zeroHeaderSizes = true;
  ZipBuilder z;
  z.Local("streamed.txt", ToBytes("data the header does not announce"), o);
  z.End(1);
  EXPECT_EQ(Run(z), ABORT_FAILED);
  EXPECT_FALSE(fs::exists(outHost / "streamed.txt"));
  EXPECT_EQ(CurrentRun.FilesUnzipped, 0u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unsupported compression method"});
}

TEST_F(Walker, DirectoryEntries) {
  // Uncompressed 0 and compressed 2: the 2 bytes are passed over.
  {
    EntryOptions o;
    o.overrideSizes = true;
    o.compressedSize = 2;
    ZipBuilder z;
    z.Local("docs/sub/", ToBytes("zz"), o);
    z.Local("/top/", {});
    // An encrypted directory never reaches the password check.
    EntryOptions enc;
    enc.flags = 1;
    z.Local("locked/", {}, enc);
    z.Local("docs/sub/file.txt", ToBytes("inside"));
    z.End(4);
    EXPECT_EQ(Run(z), 0) << LastBox();
    EXPECT_TRUE(fs::is_directory(outHost / "docs" / "sub"));
    EXPECT_TRUE(fs::is_directory(outHost / "top"));
    EXPECT_TRUE(fs::is_directory(outHost / "locked"));
    EXPECT_EQ(Out("docs/sub/file.txt"), "inside");
    EXPECT_EQ(CurrentRun.FilesUnzipped, 1u);
    EXPECT_TRUE(Fake.boxes.empty());
  }
  // An uncompressed size above 0: nothing is passed over, the data is read
  // as the next signature.
  {
    Fake.Reset();
    ZipBuilder z;
    z.Local("dir/", ToBytes("DATA"));
    z.End(1);
    EXPECT_EQ(Run(z), ABORT_FAILED);
    // The folder the run made is removed again with the failure.
    EXPECT_FALSE(fs::exists(outHost / "dir"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kBadHeader});
  }
}

// The code each read gives when the archive ends at offset cut.
int ExpectedReadError(const std::vector<RecordLayout>& layout, size_t cut) {
  for (const RecordLayout& r : layout) {
    if (cut >= r.end) continue;
    if (cut < r.header) return 9;
    switch (r.kind) {
      case RecordLayout::kLocal: {
        if (cut < r.name) return 4;
        if (cut < r.extra) return 1;
        bool hasData = r.dataEnd > r.data;
        if (cut < r.data) return r.encrypted ? 14 : hasData ? 2 : 9;
        if (cut < r.dataEnd) return r.encrypted && cut < r.data + 12 ? 14 : 2;
        return 9;   // inside the descriptor: passed over, then the signature is short
      }
      case RecordLayout::kCentral:
        if (cut < r.name) return 6;
        if (cut < r.extra) return 1;
        return 9;
      case RecordLayout::kEnd:
        if (cut < r.name) return 7;
        return 0;   // the comment is passed over without a read
      default:
        return -1;
    }
  }
  return 0;
}

TEST_F(Walker, ArchiveCutAtEveryOffsetGivesTheRightReadError) {
  EntryOptions extra;
  extra.extra = ToBytes("XTRA");
  EntryOptions deflatedEncrypted;
  deflatedEncrypted.method = 8;
  deflatedEncrypted.encrypt = true;
  deflatedEncrypted.password = "secret";
  EntryOptions withDescriptor;
  withDescriptor.flags = 8;
  ZipBuilder z;
  z.Local("a.txt", ToBytes("stored text"), extra);
  z.Local("b/c.txt", ToBytes(std::string(300, 'q') + "deflated"), deflatedEncrypted);
  z.Local("empty.txt", {});
  z.Local("d.txt", ToBytes("descriptor follows"), withDescriptor);
  z.Central("a.txt", ToBytes("CX"), "comment");
  z.Central("b/c.txt");
  z.Central("empty.txt");
  z.Central("d.txt");
  z.End(4, "end comment");
  password = "secret";
  ASSERT_EQ(Run(z), 0) << LastBox();

  for (size_t cut = 0; cut < z.bytes.size(); cut++) {
    SCOPED_TRACE(cut);
    fs::remove_all(outHost);
    Fake.Reset();
    password = "secret";
    int code = ExpectedReadError(z.layout, cut);
    i32 result = Run(Bytes(z.bytes.begin(), z.bytes.begin() + cut));
    EXPECT_EQ(Entry.OutputFile, kNoFile);
    if (code == 0) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(Fake.boxes.empty()) << LastBox();
      continue;
    }
    EXPECT_EQ(result, ABORT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{ReadErrorText(archiveHost.string(), code)});
  }
}

}  // namespace

// ZIP64 read front to back: sizes marked 0xFFFFFFFF come from the ZIP64
// extra field in every form a writer may use, a ZIP64 entry's descriptor is
// 24 bytes long, and the ZIP64 end record and locator before the end record
// are passed over.
TEST_F(Walker, Zip64SizesDescriptorsAndEndRecords) {
  auto le64 = [](Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; i++) b.push_back((uint8_t)(v >> (8 * i)));
  };
  auto block = [](uint16_t id, const Bytes& data) {
    Bytes b{(uint8_t)id, (uint8_t)(id >> 8), (uint8_t)data.size(), (uint8_t)(data.size() >> 8)};
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  struct Case {
    const char* name;
    bool markCompressed, markUncompressed;
    bool bothInField;     // the field holds both sizes whatever is marked
    bool otherBlockFirst; // another extra block comes before the ZIP64 one
    uint16_t method;
  };
  const Case cases[] = {
      {"both.txt", true, true, true, false, 0},
      {"compressed-only.txt", true, false, false, false, 8},
      {"uncompressed-only.txt", false, true, false, true, 0},
      {"compressed-of-pair.txt", true, false, true, true, 8},
  };
  const Bytes content = ToBytes("ZIP64 entry data, ZIP64 entry data, ZIP64 entry data");
  ZipBuilder z;
  std::vector<Bytes> centralFields;   // each entry's central ZIP64 field: the marked sizes alone
  for (const Case& c : cases) {
    Bytes stored = c.method == 8 ? zipb::RawDeflate(content) : content;
    Bytes sizes;
    if (c.markUncompressed || c.bothInField) le64(sizes, content.size());
    if (c.markCompressed || c.bothInField) le64(sizes, stored.size());
    EntryOptions o;
    o.method = c.method;
    o.overrideSizes = true;
    o.compressedSize = c.markCompressed ? 0xFFFFFFFFu : (uint32_t)stored.size();
    o.uncompressedSize = c.markUncompressed ? 0xFFFFFFFFu : (uint32_t)content.size();
    if (c.otherBlockFirst) o.extra = block(0x5455, Bytes(5, 1));
    Bytes zip64 = block(0x0001, sizes);
    o.extra.insert(o.extra.end(), zip64.begin(), zip64.end());
    z.Local(c.name, content, o);
    Bytes marked;
    if (c.markUncompressed) le64(marked, content.size());
    if (c.markCompressed) le64(marked, stored.size());
    centralFields.push_back(block(0x0001, marked));
  }
  // A descriptor entry with a ZIP64 field: the builder writes 16 bytes of
  // descriptor, eight more make the 24 of 8-byte sizes.
  EntryOptions d;
  d.flags = 8;
  Bytes sizes;
  le64(sizes, content.size());
  le64(sizes, content.size());
  d.extra = block(0x0001, sizes);
  z.Local("descriptor.txt", content, d);
  z.Raw(Bytes(8, 0));
  z.Local("after.txt", ToBytes("after"));
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) z.Central(cases[i].name, centralFields[i]);
  z.Central("descriptor.txt");
  z.Central("after.txt");
  z.Signature(6, 6);  // ZIP64 end record of 44 bytes behind its length
  le64(z.bytes, 44);
  z.Raw(Bytes(44, 0));
  z.Signature(6, 7);  // locator
  z.Raw(Bytes(16, 0));
  z.End(6);

  EXPECT_EQ(Run(z), 0) << LastBox();
  for (const Case& c : cases) EXPECT_EQ(Out(c.name), std::string(content.begin(), content.end())) << c.name;
  EXPECT_EQ(Out("descriptor.txt"), std::string(content.begin(), content.end()));
  EXPECT_EQ(Out("after.txt"), "after");
  EXPECT_EQ(CurrentRun.FilesUnzipped, 6u);
}

// Hostile ZIP64 fields end the run with a read error, never with a read
// past a buffer, a backwards move or a walk without end: a field cut short
// by the extra length, a field too short for the marked size, sizes near
// 2^64, and an extra field too short for a block header.
TEST_F(Walker, HostileZip64FieldsEndWithAReadError) {
  auto u16le = [](Bytes& b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
  };
  auto le64 = [](Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; i++) b.push_back((uint8_t)(v >> (8 * i)));
  };
  struct Case {
    const char* what;
    const char* name;
    Bytes extra;
    int code;  // the read-error code
  };
  Bytes claimsTooMuch, tooShort, huge, hugeFolder;
  u16le(claimsTooMuch, 1), u16le(claimsTooMuch, 40), le64(claimsTooMuch, 5);
  u16le(tooShort, 1), u16le(tooShort, 4);
  tooShort.insert(tooShort.end(), {1, 2, 3, 4});
  u16le(huge, 1), u16le(huge, 16), le64(huge, ~0ull), le64(huge, ~0ull - 5);
  u16le(hugeFolder, 1), u16le(hugeFolder, 16), le64(hugeFolder, 0), le64(hugeFolder, 1ull << 40);
  const Case cases[] = {
      {"field cut by the extra length", "a.txt", claimsTooMuch, 2},
      {"field too short for the sizes", "a.txt", tooShort, 2},
      {"sizes near 2^64", "a.txt", huge, 2},
      {"folder with a 1 TiB compressed size", "dir/", hugeFolder, 9},
      {"extra shorter than a block header", "a.txt", Bytes{1, 0, 16}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outHost);
    Fake.Reset();
    EntryOptions o;
    o.overrideSizes = true;
    o.compressedSize = o.uncompressedSize = 0xFFFFFFFFu;
    o.extra = c.extra;
    ZipBuilder z;
    z.Local(c.name, ToBytes("data"), o);
    z.End(1);
    EXPECT_EQ(Run(z), ABORT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{ReadErrorText(archiveHost.string(), c.code)});
  }
}
