// The LZMA decoder against streams from liblzma: every lc/lp/pb and
// dictionary in the table, with and without end marker, in any piece size;
// cut and damaged streams stop cleanly within the expected size.
#include <gtest/gtest.h>

#include <random>

#include "lzma_support.h"

namespace {

typedef std::vector<u8> Bytes;

// Text-like runs, random bytes, copies from near and far back (beyond a
// small dictionary) and long repeats: every kind of symbol and distance slot.
Bytes Sample(size_t size, u32 seed) {
  std::mt19937 rng(seed);
  const char* words[] = {"alpha ", "beta ", "gamma\n", "delta, ", "epsilon ", "zeta; ", "eta "};
  Bytes b;
  while (b.size() < size) {
    switch (rng() % 5) {
      case 0:
        for (int i = rng() % 40; i > 0; i--) {
          const char* w = words[rng() % 7];
          b.insert(b.end(), w, w + strlen(w));
        }
        break;
      case 1:
        for (int i = rng() % 300; i > 0; i--) b.push_back((u8)rng());
        break;
      case 2:
      case 3:
        if (b.size() > 16) {
          size_t from = rng() % b.size(), len = 2 + rng() % 300;
          for (size_t i = 0; i < len; i++) b.push_back(b[from + i]);
        }
        break;
      default:
        b.insert(b.end(), rng() % 2000, (u8)rng());
    }
  }
  b.resize(size);
  return b;
}

struct StreamCase {
  u32 lc, lp, pb, dictionary;
  bool endMarker;
};

const StreamCase kStreams[] = {
    {3, 0, 2, 1u << 20, false}, {3, 0, 2, 1u << 20, true}, {0, 0, 0, 4096, false}, {4, 0, 4, 65536, true},
    {0, 4, 0, 8192, false},     {1, 3, 1, 1u << 16, true}, {2, 2, 3, 4096, true},  {0, 2, 2, 1u << 24, false},
};

// The decoder gives liblzma's input back exactly, for every stream, piece
// size and with the size known or (with an end marker) unknown; the
// window is never larger than the output, and chunks are never larger than
// the flush size.
TEST(Lzma, DecodesLiblzmaStreams) {
  Bytes data = Sample(300000, 1);
  for (const StreamCase& c : kStreams) {
    LzmaStreamOptions o;
    o.lc = c.lc, o.lp = c.lp, o.pb = c.pb, o.dictionary = c.dictionary, o.endMarker = c.endMarker;
    Bytes packed = LzmaEntryData(data, o);
    for (u32 piece : {1u, 7u, 4096u, kChunkSize}) {
      for (bool sizeKnown : {true, false}) {
        if (!sizeKnown && !c.endMarker) continue;
        SCOPED_TRACE(testing::Message() << "lc " << c.lc << " lp " << c.lp << " pb " << c.pb << " dict "
                                        << c.dictionary << " marker " << c.endMarker << " piece " << piece
                                        << " size known " << sizeKnown);
        LzmaRun run = LzmaDecodeThroughSeam(packed.data(), packed.size(),
                                            sizeKnown ? data.size() : kLzmaSizeUnknown, piece);
        ASSERT_TRUE(run.header);
        EXPECT_EQ(run.result, LZMADEC_OK);
        EXPECT_TRUE(run.output == data);
        EXPECT_LE(run.windowSize, std::max<u32>(c.dictionary, kLzmaMinDictionary));
        if (sizeKnown) EXPECT_LE(run.windowSize, data.size());
        for (u32 chunk : run.chunks) EXPECT_LE(chunk, kLzmaFlushSize + kLzmaMaxMatch);
      }
    }
  }
}

// Short outputs: nothing, one byte, a window of exactly the output.
TEST(Lzma, DecodesTinyOutputs) {
  for (size_t size : {0, 1, 2, 5000}) {
    SCOPED_TRACE(size);
    Bytes data = Sample(size, 2);
    for (bool marker : {false, true}) {
      LzmaStreamOptions o;
      o.endMarker = marker;
      Bytes packed = LzmaEntryData(data, o);
      LzmaRun run = LzmaDecodeThroughSeam(packed.data(), packed.size(), data.size(), 3);
      EXPECT_EQ(run.result, LZMADEC_OK);
      EXPECT_TRUE(run.output == data);
      EXPECT_EQ(run.windowSize, std::max<u32>((u32)size, 1));
    }
  }
}

// A stream cut anywhere stops with LZMADEC_BAD_DATA and gives a true prefix of
// the data; so does a stream whose end marker comes before the size the
// entry claims, or that has no marker where the size is unknown.
TEST(Lzma, CutStreamsStopWithAPrefix) {
  Bytes data = Sample(100000, 3);
  LzmaStreamOptions o;
  o.dictionary = 65536;
  Bytes unmarked = LzmaEntryData(data, o);
  for (size_t cut : {(size_t)kLzmaHeaderSize + 3, unmarked.size() / 3, unmarked.size() * 2 / 3}) {
    SCOPED_TRACE(cut);
    LzmaRun run = LzmaDecodeThroughSeam(unmarked.data(), cut, data.size(), 1000);
    EXPECT_EQ(run.result, LZMADEC_BAD_DATA);
    ASSERT_LT(run.output.size(), data.size());
    EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), data.begin()));
  }

  o.endMarker = true;
  Bytes marked = LzmaEntryData(data, o);
  LzmaRun longer = LzmaDecodeThroughSeam(marked.data(), marked.size(), data.size() + 10);
  EXPECT_EQ(longer.result, LZMADEC_BAD_DATA);
  EXPECT_TRUE(longer.output == data);

  LzmaRun unknown = LzmaDecodeThroughSeam(unmarked.data(), unmarked.size(), kLzmaSizeUnknown);
  EXPECT_EQ(unknown.result, LZMADEC_BAD_DATA);
  EXPECT_GE(unknown.output.size(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), unknown.output.begin()));
}

// Damaged bytes anywhere in the stream: decoding ends (within the entry's
// size), and where liblzma accepts the damaged stream, the output is
// liblzma's.
TEST(Lzma, DamagedStreamsStayBoundedAndAgreeWithLiblzma) {
  Bytes data = Sample(60000, 4);
  LzmaStreamOptions o;
  o.dictionary = 4096;
  Bytes packed = LzmaEntryData(data, o);
  std::mt19937 rng(5);
  for (int round = 0; round < 200; round++) {
    Bytes damaged = packed;
    for (int k = 0; k < 1 + round % 3; k++) damaged[kLzmaHeaderSize + rng() % (damaged.size() - kLzmaHeaderSize)] ^= (u8)(1 + rng() % 255);
    LzmaRun run = LzmaDecodeThroughSeam(damaged.data(), damaged.size(), data.size(), 1 + round * 37 % 5000);
    ASSERT_LE(run.output.size(), data.size());
    Bytes reference;
    if (LiblzmaDecodeEntry(damaged.data(), damaged.size(), data.size(), &reference)) {
      EXPECT_EQ(run.result, LZMADEC_OK) << round;
      EXPECT_TRUE(run.output == reference) << round;
    }
  }
}

// Headers: the properties size must be 5, the properties byte below 225,
// and all nine bytes present.
TEST(Lzma, RefusesBadHeaders) {
  struct Case {
    Bytes header;
    bool ok;
    u32 lc, lp, pb, dictionary;
  };
  const Case cases[] = {
      {{9, 20, 5, 0, 93, 0, 0, 16, 0}, true, 3, 0, 2, 1u << 20},
      {{9, 20, 5, 0, 224, 0xFF, 0xFF, 0xFF, 0xFF}, true, 8, 4, 4, 0xFFFFFFFF},
      {{9, 20, 5, 0, 225, 0, 0, 16, 0}, false, 0, 0, 0, 0},
      {{9, 20, 6, 0, 93, 0, 0, 16, 0}, false, 0, 0, 0, 0},
      {{9, 20, 5, 1, 93, 0, 0, 16, 0}, false, 0, 0, 0, 0},
      {{9, 20, 5, 0, 93, 0, 0, 16}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    StartMemoryEntry(c.header.data(), c.header.size(), 2);
    ResetEntryStreams();
    LzmaProperties p = {};
    EXPECT_EQ(ReadLzmaHeader(&p), c.ok) << (int)c.header[4];
    if (!c.ok) continue;
    EXPECT_EQ(p.Lc, c.lc);
    EXPECT_EQ(p.Lp, c.lp);
    EXPECT_EQ(p.Pb, c.pb);
    EXPECT_EQ(p.DictionarySize, c.dictionary);
  }
  LzmaProperties widest = {8, 4, 4, 1};
  EXPECT_EQ(LzmaModelBytes(widest), (1846u + (0x300u << 12)) * 2);
  EXPECT_EQ(LzmaWindowSize(widest, kLzmaSizeUnknown), kLzmaMinDictionary);
}

// The stream ends where the entry's data ends: at the size given, with the
// range coder's code at zero and no byte left, or with an end marker right
// behind that size (or in place of an unknown one).  A size one short or
// one long, and a byte more behind the stream, are LZMADEC_BAD_DATA, with
// and without a marker.
TEST(Lzma, TheStreamEndsExactlyWithItsData) {
  Bytes data = Sample(20000, 7);
  for (bool marker : {false, true}) {
    LzmaStreamOptions o;
    o.endMarker = marker;
    Bytes packed = LzmaEntryData(data, o);
    Bytes longer = packed;
    longer.push_back(0);
    const struct {
      const char* name;
      const Bytes& stream;
      u64 size;
      i32 result;
    } cases[] = {
        {"as written", packed, data.size(), LZMADEC_OK},
        {"size one short", packed, data.size() - 1, LZMADEC_BAD_DATA},
        {"size one long", packed, data.size() + 1, LZMADEC_BAD_DATA},
        {"a byte more", longer, data.size(), LZMADEC_BAD_DATA},
        {"size unknown", packed, kLzmaSizeUnknown, marker ? LZMADEC_OK : LZMADEC_BAD_DATA},
        {"size unknown, a byte more", longer, kLzmaSizeUnknown, LZMADEC_BAD_DATA},
    };
    for (const auto& c : cases) {
      for (u32 piece : {1u, 4096u, kChunkSize}) {
        SCOPED_TRACE(testing::Message() << "marker " << marker << ", " << c.name << ", pieces of " << piece);
        LzmaRun run = LzmaDecodeThroughSeam(c.stream.data(), c.stream.size(), c.size, piece);
        EXPECT_EQ(run.result, c.result);
      }
    }
  }
}

// A first range-coder byte other than zero is damage.
TEST(Lzma, RefusesANonZeroFirstByte) {
  Bytes data = Sample(1000, 6);
  Bytes packed = LzmaEntryData(data, LzmaStreamOptions());
  packed[kLzmaHeaderSize] = 1;
  LzmaRun run = LzmaDecodeThroughSeam(packed.data(), packed.size(), data.size());
  EXPECT_EQ(run.result, LZMADEC_BAD_DATA);
  EXPECT_TRUE(run.output.empty());
}

}  // namespace
