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

// Damaged streams and headers end with the CRC message; a dictionary that
// cannot be allocated ends the run with message 64.  Nothing of the entry
// is left either way.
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
