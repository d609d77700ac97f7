// The InputStream and the OutputSink over the entry seam: input in pieces of
// any size, output as read or as whole windows.
#include "codec_support.h"

namespace {

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = (u8)(i * 7 + (i >> 8));
  return b;
}

// Every byte arrives once, whatever the piece size; at the end NextByte
// reports 0 and asks the seam again on the next call.
TEST(StreamSeam, InputArrivesWholeInAnyPieceSize) {
  Bytes data = Pattern(5000);
  for (u32 piece : {1u, 5u, 2047u, 2048u, 4096u}) {
    SCOPED_TRACE(piece);
    StartMemoryEntry(data.data(), data.size(), piece);
    ResetEntryStreams();
    Bytes got;
    u16 cell = 0;
    while (NextByte(&cell)) got.push_back((u8)cell);
    EXPECT_TRUE(got == data);
    u32 pieces = (u32)((data.size() + (piece < kChunkSize ? piece : kChunkSize) - 1) /
                       (piece < kChunkSize ? piece : kChunkSize));
    EXPECT_EQ(MemorySeam.reads, pieces + 1);
    EXPECT_EQ(NextByte(&cell), 0);
    EXPECT_EQ(MemorySeam.reads, pieces + 2);
  }
}

// A stored entry's data leaves in the pieces it is read in, straight from
// the input buffer, until a read gives nothing; a window leaves whole, and a
// flush of nothing writes nothing.
TEST(StreamSeam, OutputLeavesAsReadOrAsWholeWindows) {
  Bytes data = Pattern(150000);
  struct Case {
    u32 piece;
    std::vector<u32> chunks;
  };
  for (const Case& c : {Case{2048, {}}, Case{kChunkSize, {kChunkSize, kChunkSize, 150000 - 2 * kChunkSize}},
                        Case{1000000, {kChunkSize, kChunkSize, 150000 - 2 * kChunkSize}}}) {
    SCOPED_TRACE(c.piece);
    StartMemoryEntry(data.data(), data.size(), c.piece);
    ResetEntryStreams();
    CopyStoredData();
    std::vector<u32> expected = c.chunks;
    if (expected.empty()) {
      expected.assign(150000 / 2048, 2048);
      expected.push_back(150000 % 2048);
    }
    EXPECT_EQ(MemorySeam.chunks, expected);
    EXPECT_TRUE(MemorySeam.output == data);
    EXPECT_EQ(MemorySeam.reads, expected.size() + 1);
    u16 cell = 0;
    EXPECT_EQ(NextByte(&cell), 0);
  }

  Bytes window = Pattern(kWindowSize);
  memcpy(Window, window.data(), kWindowSize);
  StartMemoryEntry(nullptr, 0);
  ResetEntryStreams();
  FlushWindow(kWindowSize);
  FlushWindow(0);
  FlushWindow(100);
  EXPECT_EQ(MemorySeam.chunks, (std::vector<u32>{kWindowSize, 100}));
  Bytes all = window;
  all.insert(all.end(), window.begin(), window.begin() + 100);
  EXPECT_TRUE(MemorySeam.output == all);
}

}  // namespace
