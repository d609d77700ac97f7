// The Inflater against zlib on real files, and on hand-built edge streams,
// through both the entry path (InputStream and OutputSink over the memory
// seam, in pieces of any size) and the memory path.
#include <cstring>
#include <functional>

#include "codec_corpus.h"
#include "codec_support.h"

namespace {

class InflateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEntryStreams();
  }
};

// What a stream gave in MemoryMode.
struct MemoryRun {
  i32 result = -1;
  Bytes output;
  bool overflow = false;
};

// The memory set-up of InflateToMemory, keeping the Inflater's result.
MemoryRun InflateInMemory(const Bytes& packed, size_t capacity) {
  MemoryRun run;
  Bytes dest(capacity + 1);
  Input.InputPtr = packed.data();
  Input.InputAvail = (i32)packed.size();
  Output.OutputPtr = dest.data();
  Output.MemoryEnd = dest.data() + capacity;
  Output.MemoryOverflow = 0;
  Output.MemoryMode = 1;
  run.result = Inflate();
  Output.MemoryMode = 0;
  run.overflow = Output.MemoryOverflow != 0;
  run.output.assign(dest.data(), Output.OutputPtr);
  ResetEntryStreams();
  return run;
}

u32 ZlibCrc(const Bytes& data) { return (u32)crc32(0, data.data(), (uInt)data.size()); }

// ---------------------------------------------------------------------------
// Reference comparison on real files.

struct CorpusItem {
  const char* name;
  Bytes data;
};

const std::vector<CorpusItem>& Corpus() {
  static const std::vector<CorpusItem> items = {
      {"text", corpus::Text(3u << 20)},
      {"binaries", corpus::Binaries(3u << 20)},
  };
  return items;
}

TEST_F(InflateTest, MatchesZlibOnRealFilesAtEveryLevel) {
  struct Setting {
    int level, strategy;
  };
  std::vector<Setting> settings;
  for (int level = 0; level <= 9; level++) settings.push_back({level, Z_DEFAULT_STRATEGY});
  // Fixed-code blocks only, runs only, and literals only.
  settings.push_back({6, Z_FIXED});
  settings.push_back({6, Z_RLE});
  settings.push_back({6, Z_HUFFMAN_ONLY});

  for (const CorpusItem& item : Corpus()) {
    ASSERT_GT(item.data.size(), 1u << 20) << item.name << ": too little data on this machine";
    const u32 expectedCrc = ZlibCrc(item.data);
    for (const Setting& s : settings) {
      SCOPED_TRACE(std::string(item.name) + " level " + std::to_string(s.level) + " strategy " +
                   std::to_string(s.strategy));
      Bytes packed = corpus::Deflate(item.data, s.level, s.strategy);

      SeamRun file = InflateThroughSeam(packed);
      EXPECT_EQ(file.result, INFLATE_OK);
      EXPECT_TRUE(file.output == item.data) << "entry path output differs";
      EXPECT_EQ(file.crc, expectedCrc);
      EXPECT_EQ(file.chunks, WindowChunks(item.data.size()));
      EXPECT_EQ(MemorySeam.inputPos, packed.size());

      Bytes dest(item.data.size() + 2, 0xEE);
      EXPECT_EQ(InflateToMemory(packed.data(), (u32)packed.size(), dest.data(), (u32)item.data.size()),
                INFLATE_OK);
      EXPECT_TRUE(std::equal(item.data.begin(), item.data.end(), dest.begin())) << "memory output differs";
      EXPECT_EQ(dest[item.data.size()], 0xEE);
    }
  }
}

TEST_F(InflateTest, MemoryModeStopsAtTheEndOfTheDestination) {
  const Bytes& data = Corpus()[0].data;
  Bytes part(data.begin(), data.begin() + 100000);
  Bytes packed = corpus::Deflate(part, 6);
  for (u32 size : {0u, 1u, 2047u, 2048u, 32768u, 99999u}) {
    Bytes dest(size + 64, 0xEE);
    EXPECT_EQ(InflateToMemory(packed.data(), (u32)packed.size(), dest.data(), size), INFLATE_OVERFLOW) << size;
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + size, part.begin())) << size;
    for (u32 i = size; i < dest.size(); i++) ASSERT_EQ(dest[i], 0xEE) << size << " at " << i;
  }
  // The sink is back in file mode, ready for an entry.
  EXPECT_FALSE(Output.MemoryMode);
}

// A damaged stream stops: cut anywhere, it ends with bounded output (it may
// run at most a few fill bytes past the end of its data).
TEST_F(InflateTest, TruncatedStreamsTerminateWithBoundedOutput) {
  const Bytes& data = Corpus()[1].data;
  Bytes part(data.begin(), data.begin() + 300000);
  Bytes packed = corpus::Deflate(part, 6);
  for (size_t cut : {(size_t)0, (size_t)1, (size_t)2, (size_t)17, (size_t)4096, packed.size() / 2,
                     packed.size() - 3, packed.size() - 1}) {
    SCOPED_TRACE(cut);
    Bytes head(packed.begin(), packed.begin() + cut);
    MemoryRun memory = InflateInMemory(head, part.size() * 2);
    EXPECT_FALSE(memory.result == INFLATE_OK && memory.output == part);
    EXPECT_FALSE(memory.overflow);
    EXPECT_LE(Inflater.FillBytes, kMaxFillBytes + 1);

    SeamRun file = InflateThroughSeam(head);
    EXPECT_LE(file.output.size(), part.size() + 65536);
  }
}

// Two bytes whose bit pattern decodes as fixed-code literals for ever when
// the last byte is repeated: only the fill-byte limit stops it.
TEST_F(InflateTest, EndlessFillPatternStopsAfterTheFillLimit) {
  // The 8-bit fixed literal codes are 0x30 to 0xBF.
  auto literalAt = [](u32 bits) { return bits >= 0x30 && bits <= 0xBF; };
  auto codeOf = [](u32 stream, u32 offset) {  // 8 bits MSB-first from offset
    u32 c = 0;
    for (u32 i = 0; i < 8; i++) c = c << 1 | ((stream >> (offset + i)) & 1);
    return c;
  };
  Bytes packed;
  for (u32 header = 2; header < 256 && packed.empty(); header += 8) {  // non-final, fixed
    for (u32 y = 0; y < 256 && packed.empty(); y++) {
      u32 stream = header | y << 8 | y << 16 | y << 24;
      if (literalAt(codeOf(stream, 3)) && literalAt(codeOf(stream, 11)))
        packed = {(u8)header, (u8)y};
    }
  }
  ASSERT_EQ(packed.size(), 2u);
  MemoryRun memory = InflateInMemory(packed, 1 << 20);
  EXPECT_EQ(memory.result, INFLATE_BAD_DATA);
  EXPECT_TRUE(memory.output.empty());
  SeamRun file = InflateThroughSeam(packed);
  EXPECT_EQ(file.result, INFLATE_BAD_DATA);
  EXPECT_TRUE(file.output.empty());
}

// ---------------------------------------------------------------------------
// Hand-built edge streams.

// Length and distance codes (RFC 1951, 3.2.5) for the writer.
const u16 kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const u8 kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const u16 kDistanceBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                             33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const u8 kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void FixedMatch(BitWriter& w, u32 length, u32 distance) {
  u32 l = 28;
  while (kLengthBase[l] > length) l--;
  w.FixedSymbol(257 + l).Bits(length - kLengthBase[l], kLengthExtra[l]);
  u32 d = 29;
  while (kDistanceBase[d] > distance) d--;
  w.FixedDistance(d).Bits(distance - kDistanceBase[d], kDistanceExtra[d]);
}

// Appends the bytes a match of length at distance copies.
void CopyMatch(Bytes& out, u32 length, u32 distance) {
  for (u32 i = 0; i < length; i++) out.push_back(out[out.size() - distance]);
}

Bytes Pattern(size_t n, u32 seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = (u8)((i * 7 + seed + (i >> 8)) % 251);
  return b;
}

Bytes Text(const char* s) { return Bytes(s, s + strlen(s)); }

// One edge stream.  pre is the number of bytes that a stored block in front
// of it has already put into the Window (0 when it stands alone); position
// dependent streams use it to keep their positions.
struct EdgeStream {
  Bytes bits;
  i32 result;
  Bytes output;        // what the stream adds after the pre bytes
  Bytes setup = {};    // a stream to run before (it fills the Window)
};

struct EdgeCase {
  const char* name;
  bool bigStream;  // run across a few alignments only
  std::function<EdgeStream(u32 pre)> make;
};

// A literal/length set of three codes: 'A' (1 bit), 256 and 257 (2 bits).
std::vector<u8> SmallLiterals(u8 lengthA = 1, u8 length256 = 2, u8 length257 = 2) {
  std::vector<u8> l(258, 0);
  l['A'] = lengthA;
  l[256] = length256;
  l[257] = length257;
  return l;
}

// The code-length sequence of SmallLiterals() with one distance length,
// using runs of zeros.
std::vector<CodeLengthItem> SmallItems(u32 distanceLength) {
  return {{18, 65 - 11}, {1, 0}, {18, 127}, {18, 190 - 138 - 11}, {2, 0}, {2, 0}, {distanceLength, 0}};
}

// 'A', then 257 (length 3) at distance code 0, then the end of block:
// "AAAA" with the SmallLiterals code.  distanceBit picks the distance code.
void SmallData(BitWriter& w, u32 distanceBit = 0) {
  w.Code(0, 1).Code(3, 2).Code(distanceBit, 1).Code(2, 2);
}

EdgeStream HeaderOnly(u32 hlit, u32 hdist, i32 result) {
  BitWriter w;
  w.Bits(1, 1).Bits(2, 2).Bits(hlit, 5).Bits(hdist, 5).Bits(15, 4).Bits(0, 32);
  return {w.bytes, result, {}};
}

std::vector<EdgeCase> EdgeCases() {
  std::vector<EdgeCase> cases;
  auto add = [&](const char* name, std::function<EdgeStream(u32)> make, bool big = false) {
    cases.push_back({name, big, make});
  };

  add("fixed block holding only the end of block", [](u32) {
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2).FixedSymbol(256);
    return EdgeStream{w.bytes, INFLATE_OK, {}};
  });
  add("stored LEN 0 NLEN FFFF", [](u32) {
    BitWriter w;
    w.Stored(true, {});
    return EdgeStream{w.bytes, INFLATE_OK, {}};
  });
  add("stored LEN 5 NLEN 5", [](u32) {
    BitWriter w;
    w.Bits(1, 1).Bits(0, 2).Align().Bits(5, 16).Bits(5, 16).Raw(Text("hello"));
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  add("block type 3", [](u32) {
    BitWriter w;
    w.Bits(1, 1).Bits(3, 2).Bits(0, 13);
    return EdgeStream{w.bytes, INFLATE_BAD_CODES, {}};
  });
  add("HLIT 287", [](u32) { return HeaderOnly(30, 0, INFLATE_BAD_DATA); });
  add("HLIT 288", [](u32) { return HeaderOnly(31, 0, INFLATE_BAD_DATA); });
  add("HDIST 31", [](u32) { return HeaderOnly(0, 30, INFLATE_BAD_DATA); });
  add("HDIST 32", [](u32) { return HeaderOnly(0, 31, INFLATE_BAD_DATA); });
  add("dynamic block with runs of zeros, single one-bit distance code", [](u32) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(), {1}, FullCodeLengthCode(), SmallItems(1));
    SmallData(w);
    return EdgeStream{w.bytes, INFLATE_OK, Text("AAAA")};
  });
  add("the unused pattern of a single one-bit distance code", [](u32) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(), {1}, FullCodeLengthCode(), SmallItems(1));
    SmallData(w, 1);
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  add("repeat code 16 first repeats the length 0", [](u32) {
    BitWriter w;
    std::vector<CodeLengthItem> items = {{16, 0}, {18, 62 - 11}, {1, 0},  {18, 127},
                                         {18, 41}, {2, 0},      {2, 0}, {1, 0}};
    WriteDynamicHeader(w, true, SmallLiterals(), {1}, FullCodeLengthCode(), items);
    SmallData(w);
    return EdgeStream{w.bytes, INFLATE_OK, Text("AAAA")};
  });
  // Both overshoot by two: cut to fit, the lengths would give a valid
  // block of literals.
  add("zero run past the code count", [](u32) {
    BitWriter w;
    std::vector<CodeLengthItem> items = SmallItems(1);
    items.back() = {17, 0};  // 3 zeros where one length is left
    WriteDynamicHeader(w, true, SmallLiterals(), {0}, FullCodeLengthCode(), items);
    w.Code(0, 1).Code(0, 1).Code(2, 2);
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  add("repeat of the previous length past the code count", [](u32) {
    BitWriter w;
    std::vector<u8> literals = SmallLiterals();
    literals.push_back(0);  // symbol 258
    std::vector<CodeLengthItem> items = SmallItems(0);
    items.back() = {0, 0};
    items.push_back({16, 0});  // 3 copies of 0 where two lengths are left
    WriteDynamicHeader(w, true, literals, {0}, FullCodeLengthCode(), items);
    w.Code(0, 1).Code(0, 1).Code(2, 2);
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  add("incomplete literal/length set", [](u32) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(2, 2, 2), {1}, FullCodeLengthCode());
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  add("over-subscribed literal/length set", [](u32) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(1, 1, 1), {1}, FullCodeLengthCode());
    return EdgeStream{w.bytes, INFLATE_BAD_CODES, {}};
  });
  add("incomplete distance set", [](u32) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(), {2, 2}, FullCodeLengthCode());
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  add("over-subscribed distance set", [](u32) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(), {1, 1, 1}, FullCodeLengthCode());
    return EdgeStream{w.bytes, INFLATE_BAD_CODES, {}};
  });
  add("over-subscribed code-length code", [](u32) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(), {1}, std::vector<u8>(19, 1), {{0, 0}});
    w.Bits(0, 16);
    return EdgeStream{w.bytes, INFLATE_BAD_CODES, {}};
  });
  add("incomplete code-length code", [](u32) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(), {1}, std::vector<u8>(19, 5), {{0, 0}});
    w.Bits(0, 16);
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  // A single one-bit code-length code for the length 0: every length is 0,
  // so the literal/length set has no table, and asking it for a symbol stops.
  add("literal/length set without codes", [](u32) {
    BitWriter w;
    std::vector<u8> cl(19, 0);
    cl[0] = 1;
    WriteDynamicHeader(w, true, std::vector<u8>(257, 0), {0}, cl);
    w.Bits(0, 16);
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  add("unused pattern of a single one-bit code-length code", [](u32) {
    BitWriter w;
    std::vector<u8> cl(19, 0);
    cl[0] = 1;
    WriteDynamicHeader(w, true, std::vector<u8>(257, 0), {0}, cl, {{0, 0}});
    w.Bits(1, 1).Bits(0, 16);
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  add("distance set without codes, literals only", [](u32) {
    BitWriter w;
    std::vector<CodeLengthItem> items = SmallItems(0);
    WriteDynamicHeader(w, true, SmallLiterals(), {0}, FullCodeLengthCode(), items);
    w.Code(0, 1).Code(0, 1).Code(2, 2);
    return EdgeStream{w.bytes, INFLATE_OK, Text("AA")};
  });
  add("distance set without codes, asked for a distance", [](u32) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(), {0}, FullCodeLengthCode(), SmallItems(0));
    w.Code(0, 1).Code(3, 2).Bits(0, 16);
    return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
  });
  for (u32 symbol : {286u, 287u}) {
    add(symbol == 286 ? "fixed symbol 286" : "fixed symbol 287", [symbol](u32) {
      BitWriter w;
      w.Bits(1, 1).Bits(1, 2).FixedSymbol('a').FixedSymbol(symbol).Bits(0, 16);
      return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
    });
  }
  for (u32 code : {30u, 31u}) {
    add(code == 30 ? "fixed distance code 30" : "fixed distance code 31", [code](u32) {
      BitWriter w;
      w.Bits(1, 1).Bits(1, 2).FixedSymbol('a').FixedSymbol(257).FixedDistance(code).Bits(0, 16);
      return EdgeStream{w.bytes, INFLATE_BAD_DATA, {}};
    });
  }
  add("length 258 at distance 1", [](u32) {
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2).FixedSymbol('x');
    FixedMatch(w, 258, 1);
    w.FixedSymbol(256);
    return EdgeStream{w.bytes, INFLATE_OK, Bytes(259, 'x')};
  });
  add("stored block then fixed block then dynamic block", [](u32) {
    BitWriter w;
    w.Stored(false, Text("abc"));
    w.Bits(0, 1).Bits(1, 2).FixedSymbol('d');
    FixedMatch(w, 5, 4);
    w.FixedSymbol(256);
    WriteDynamicHeader(w, true, SmallLiterals(), {1}, FullCodeLengthCode(), SmallItems(1));
    SmallData(w);
    return EdgeStream{w.bytes, INFLATE_OK, Text("abcdabcdaAAAA")};
  });
  // Window position 32758 (counting the pre bytes), then a match whose
  // destination crosses 32768, then one whose source does.
  add("matches crossing the end of the Window", [](u32 pre) {
    Bytes out = Pattern(32768 - 10 - pre, 3);
    BitWriter w;
    w.Stored(false, out);
    w.Bits(1, 1).Bits(1, 2);
    FixedMatch(w, 258, 300);
    CopyMatch(out, 258, 300);
    FixedMatch(w, 258, 500);
    CopyMatch(out, 258, 500);
    w.FixedSymbol(256);
    return EdgeStream{w.bytes, INFLATE_OK, out};
  }, true);
  add("output of exactly 32768 bytes", [](u32 pre) {
    Bytes out = Pattern(32768 - pre, 5);
    BitWriter w;
    w.Stored(true, out);
    return EdgeStream{w.bytes, INFLATE_OK, out};
  }, true);
  // The first stream leaves a known Window; the second reaches back past
  // its own start (and its pre bytes) into it.
  add("distance into the previous stream's Window", [](u32 pre) {
    Bytes first = Pattern(32768 + 50, 9);
    BitWriter s;
    s.Stored(true, first);
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2).FixedSymbol('Q');
    FixedMatch(w, 10, pre + 1 + 199);
    w.FixedSymbol(256);
    Bytes out = Text("Q");
    out.insert(out.end(), first.begin() + 32569, first.begin() + 32579);
    return EdgeStream{w.bytes, INFLATE_OK, out, s.bytes};
  }, true);
  return cases;
}

// The stream behind a non-final stored block of pre filler bytes.
Bytes Prefixed(u32 pre, const Bytes& stream) {
  BitWriter w;
  w.Stored(false, Bytes(pre, 'p'));
  Bytes b = w.bytes;
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

const u32 kStoredBlockOverhead = 5;  // header byte, LEN and NLEN
const u32 kPiece = 2048;             // piece size of the seam where chunk edges are tried

TEST_F(InflateTest, EdgeStreamsInMemoryAndAcrossChunkBoundaries) {
  for (const EdgeCase& c : EdgeCases()) {
    SCOPED_TRACE(c.name);
    EdgeStream plain = c.make(0);
    if (!plain.setup.empty()) InflateInMemory(plain.setup, 1 << 17);
    MemoryRun memory = InflateInMemory(plain.bits, 1 << 17);
    EXPECT_EQ(memory.result, plain.result);
    EXPECT_TRUE(memory.output == plain.output) << "memory output: " << memory.output.size() << " bytes";

    // Through the entry seam in small pieces: every byte boundary of the
    // stream is also a piece boundary.
    for (u32 piece : {1u, 3u}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      if (!plain.setup.empty()) InflateThroughSeam(plain.setup, piece);
      SeamRun pieces = InflateThroughSeam(plain.bits, piece);
      EXPECT_EQ(pieces.result, plain.result);
      if (plain.result == INFLATE_OK) EXPECT_TRUE(pieces.output == plain.output);
    }

    // In file mode, with the stream placed so that each of its bytes in
    // turn is the first of a new 2048-byte chunk (or, for long streams, at
    // a few alignments).
    std::vector<u32> pres = {0, 1, 7};
    if (c.bigStream) {
      pres.push_back(kPiece - kStoredBlockOverhead - 1);
    } else {
      for (u32 j = 0; j <= plain.bits.size(); j++) pres.push_back(kPiece - kStoredBlockOverhead - j);
    }
    for (u32 pre : pres) {
      SCOPED_TRACE("behind " + std::to_string(pre) + " stored bytes");
      EdgeStream s = c.make(pre);
      if (!s.setup.empty()) InflateThroughSeam(s.setup);
      SeamRun file = InflateThroughSeam(Prefixed(pre, s.bits), kPiece);
      EXPECT_EQ(file.result, s.result);
      Bytes expected;
      if (s.result == INFLATE_OK) {
        expected.assign(pre, 'p');
        expected.insert(expected.end(), s.output.begin(), s.output.end());
        EXPECT_EQ(file.crc, ZlibCrc(expected));
      }
      EXPECT_TRUE(file.output == expected) << "file output: " << file.output.size() << " bytes";
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Past the end of the data Need ORs in the last byte delivered again.  A
// stream cut so that its last codes are read from such fill bytes decodes
// as zlib decodes it with those bytes written out, but it needed bits the
// data does not have: INFLATE_BAD_DATA, unless its end-of-block code ends
// inside the last byte.  The cut byte is one of data codes (taken by the
// inner loop's own byte fetch); the literal/length code of SmallLiterals
// makes many fill patterns end.
TEST_F(InflateTest, FillBytesRepeatTheLastByteDelivered) {
  u32 endings = 0, exact = 0;
  for (u32 v = 0; v < 256; v++) {
    BitWriter w;
    WriteDynamicHeader(w, true, SmallLiterals(), {1}, FullCodeLengthCode(), SmallItems(1));
    while (w.bitCount % 8) w.Code(0, 1);  // 'A'
    w.Bits(v, 8);
    Bytes cut = w.bytes;
    Bytes spelled = cut;
    for (u32 i = 0; i < kMaxFillBytes; i++) spelled.push_back(cut.back());
    z_stream z = {};
    inflateInit2(&z, -15);
    Bytes reference(1 << 16);
    z.next_in = spelled.data();
    z.avail_in = (uInt)spelled.size();
    z.next_out = reference.data();
    z.avail_out = (uInt)reference.size();
    int status = inflate(&z, Z_FINISH);
    reference.resize(z.total_out);
    uLong used = z.total_in;
    inflateEnd(&z);
    if (status != Z_STREAM_END) continue;
    endings++;
    i32 expected = used <= cut.size() ? INFLATE_OK : INFLATE_BAD_DATA;
    exact += expected == INFLATE_OK;
    SCOPED_TRACE("last byte " + std::to_string(v));
    MemoryRun memory = InflateInMemory(cut, 1 << 16);
    EXPECT_EQ(memory.result, expected);
    EXPECT_TRUE(memory.output == reference);
    SeamRun file = InflateThroughSeam(cut);
    EXPECT_EQ(file.result, expected);
    EXPECT_TRUE(file.output == reference);
  }
  EXPECT_GT(endings, 16u);
  EXPECT_GT(exact, 0u);
  EXPECT_LT(exact, endings);
}

// The final block must end in the data's last byte: a byte more behind a
// whole stream (even a zero, which a lenient decoder never reads) or a
// stream cut by its last byte is INFLATE_BAD_DATA, in memory and in pieces
// of any size; the whole stream alone is INFLATE_OK.
TEST_F(InflateTest, TheFinalBlockEndsInTheLastByte) {
  Bytes data = Pattern(70000, 3);
  for (int level : {0, 1, 9}) {
    Bytes whole = zipb::RawDeflate(data, level);
    Bytes longer = whole, cut = whole;
    longer.push_back(0);
    cut.pop_back();
    const struct {
      const char* name;
      const Bytes& stream;
      i32 result;
    } cases[] = {{"whole", whole, INFLATE_OK}, {"a byte more", longer, INFLATE_BAD_DATA}, {"cut", cut, INFLATE_BAD_DATA}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", " << c.name);
      EXPECT_EQ(InflateInMemory(c.stream, data.size() + 1).result, c.result);
      for (u32 piece : {1u, 7u, 2048u, kChunkSize}) {
        SeamRun run = InflateThroughSeam(c.stream, piece);
        EXPECT_EQ(run.result, c.result) << "pieces of " << piece;
        if (c.result == INFLATE_OK) EXPECT_TRUE(run.output == data);
      }
    }
  }
}

// On an invalid code decoding stops at once: no further input is read.
TEST_F(InflateTest, StopsReadingAtTheFirstInvalidCode) {
  struct Case {
    const char* name;
    BitWriter stream;
    i32 result;
  };
  std::vector<Case> cases;
  {
    BitWriter w;
    w.Bits(1, 1).Bits(3, 2);
    cases.push_back({"block type 3", w, INFLATE_BAD_CODES});
  }
  {
    BitWriter w;
    w.Bits(1, 1).Bits(0, 2).Align().Bits(5, 16).Bits(5, 16);
    cases.push_back({"stored LEN and NLEN that do not match", w, INFLATE_BAD_DATA});
  }
  {
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2).FixedSymbol(287);
    cases.push_back({"fixed symbol 287", w, INFLATE_BAD_DATA});
  }
  {
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2).FixedSymbol('a').FixedSymbol(257).FixedDistance(31);
    cases.push_back({"fixed distance code 31", w, INFLATE_BAD_DATA});
  }
  {
    // Taken as the length 0 the pattern would let the lengths run on.
    BitWriter w;
    std::vector<u8> cl(19, 0);
    cl[0] = 1;
    WriteDynamicHeader(w, true, std::vector<u8>(257, 0), {0}, cl, {{0, 0}});
    w.Bits(1, 1);
    cases.push_back({"unused pattern of a single one-bit code-length code", w, INFLATE_BAD_DATA});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 used = (u32)c.stream.Align().bytes.size();
    Bytes packed = c.stream.bytes;
    packed.resize(used + 100, 0);
    Input.InputPtr = packed.data();
    Input.InputAvail = (i32)packed.size();
    Bytes dest(1024);
    Output.OutputPtr = dest.data();
    Output.MemoryEnd = dest.data() + dest.size();
    Output.MemoryMode = 1;
    EXPECT_EQ(Inflate(), c.result);
    Output.MemoryMode = 0;
    // The look-ahead of the failing lookup may take one byte more.
    EXPECT_GE(Input.InputAvail, (i32)(packed.size() - used - 1));
    ResetEntryStreams();
  }
}

// A full window is handed on during decoding, the rest once at the end:
// exactly 32768 bytes leave as one chunk, and nothing after it.
TEST_F(InflateTest, ExactWindowIsFlushedAsOneChunk) {
  Bytes out = Pattern(kWindowSize, 1);
  BitWriter w;
  w.Stored(true, out);
  SeamRun file = InflateThroughSeam(w.bytes);
  EXPECT_EQ(file.result, INFLATE_OK);
  EXPECT_EQ(file.chunks, std::vector<u32>{kWindowSize});
  EXPECT_TRUE(file.output == out);
}

// Table widths and results of BuildHuffTable, and a deep table walked by
// hand the way InflateCodes walks it.
TEST_F(InflateTest, BuildHuffTableWidthsAndResults) {
  struct Case {
    std::vector<u16> lengths;
    i32 wanted, width, result;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, 7, 0, INFLATE_OK},          // no codes: one invalid entry
      {{1}, 7, 1, INFLATE_OK},                // a single one-bit code counts as complete
      {{2}, 7, 2, INFLATE_BAD_DATA},          // a single longer code does not
      {{1, 1}, 9, 1, INFLATE_OK},             // width clamped to the longest code
      {{3, 3, 2, 2, 2}, 1, 2, INFLATE_OK},    // and to the shortest
      {{1, 1, 1}, 7, 1, INFLATE_BAD_CODES},   // over-subscribed
      {{1, 2, 3, 3}, 1, 1, INFLATE_BAD_CODES},  // complete, but more entries than the room (2)
  };
  for (const Case& c : cases) {
    HuffEntry table[8] = {};
    i32 m = c.wanted;
    i32 result = BuildHuffTable(c.lengths.data(), (u32)c.lengths.size(), 19, nullptr, nullptr, table,
                                c.lengths.size() == 4 ? 2 : 8, &m);
    EXPECT_EQ(result, c.result);
    if (result == INFLATE_OK) EXPECT_EQ(m, c.width);
    if (c.width == 0) EXPECT_EQ(table[0].op, HUFF_INVALID);
    if (c.lengths == std::vector<u16>{1}) EXPECT_EQ(table[1].op, HUFF_INVALID);
  }

  // Codes of 1 to 15 bits under a 6-bit first level: a link from the first
  // level and a third level, every slot decoding to its symbol.
  std::vector<u16> lengths;
  for (u16 l = 1; l <= 15; l++) lengths.push_back(l);
  lengths.push_back(15);
  std::vector<HuffEntry> table(kDistanceTableEntries);
  i32 m = 6;
  ASSERT_EQ(BuildHuffTable(lengths.data(), (u32)lengths.size(), 19, nullptr, nullptr, table.data(),
                           kDistanceTableEntries, &m),
            INFLATE_OK);
  std::vector<u8> l8(lengths.begin(), lengths.end());
  std::vector<u32> codes = CanonicalCodes(l8);
  for (u32 symbol = 0; symbol < lengths.size(); symbol++) {
    u32 reversed = 0;
    for (u32 i = 0; i < lengths[symbol]; i++) reversed |= ((codes[symbol] >> (lengths[symbol] - 1 - i)) & 1) << i;
    const HuffEntry* t = table.data() + (reversed & 63);
    u32 used = 0, levels = 1;
    while (t->op > HUFF_LINK_BASE) {
      ASSERT_NE(t->op, HUFF_INVALID);
      used += t->bits;
      u32 width = t->op - HUFF_LINK_BASE;
      t = t->next + ((reversed >> used) & ((1u << width) - 1));
      levels++;
    }
    EXPECT_EQ(t->op, HUFF_LITERAL) << symbol;
    EXPECT_EQ(t->value, symbol);
    EXPECT_EQ(used + t->bits, lengths[symbol]) << symbol;
    if (symbol >= 13) EXPECT_EQ(levels, 3u) << symbol;
  }
}

}  // namespace
