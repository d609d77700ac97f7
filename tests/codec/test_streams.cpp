// The InputStream and the OutputSink over the entry seam: input in pieces of
// any size, whole chunks out and the last partial chunk marked as such.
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

// 5000 stored bytes leave as two whole chunks and, through FlushEntryOutput,
// one last chunk of 904; a second flush writes nothing.  A window behind
// staged bytes is cut only at chunk boundaries.
TEST(StreamSeam, OutputLeavesInWholeChunksAndOneLastChunk) {
  Bytes data = Pattern(5000);
  StartMemoryEntry(nullptr, 0);
  ResetEntryStreams();
  for (u8 b : data) AppendByte(b);
  EXPECT_EQ(MemorySeam.chunks, (std::vector<u32>{2048, 2048}));
  FlushEntryOutput();
  FlushEntryOutput();
  EXPECT_EQ(MemorySeam.chunks, (std::vector<u32>{2048, 2048, 904}));
  EXPECT_EQ(MemorySeam.lastChunks, 1u);
  EXPECT_TRUE(MemorySeam.output == data);

  Bytes window = Pattern(kWindowSize);
  memcpy(Window, window.data(), kWindowSize);
  StartMemoryEntry(nullptr, 0);
  ResetEntryStreams();
  for (u32 i = 0; i < 100; i++) AppendByte(data[i]);
  FlushWindow(kWindowSize);
  FlushWindow(0);
  FlushEntryOutput();
  EXPECT_EQ(MemorySeam.chunks.size(), 17u);
  EXPECT_EQ(MemorySeam.chunks.back(), 100u);
  Bytes all(data.begin(), data.begin() + 100);
  all.insert(all.end(), window.begin(), window.end());
  EXPECT_TRUE(MemorySeam.output == all);
}

}  // namespace
