// The codec's entry seam over memory, for the codec's own tests and the
// benchmark: ReadEntryChunk hands out an input block in pieces of at most
// PieceSize bytes, and WriteEntryChunk appends to an output vector and notes
// the size of every chunk.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "codec/streams.h"

struct MemorySeamState {
  const u8* input = nullptr;
  size_t inputSize = 0;
  size_t inputPos = 0;
  u32 pieceSize = kChunkSize;   // largest piece a read hands out
  u32 reads = 0;                // ReadEntryChunk calls
  std::vector<u8> output;
  std::vector<u32> chunks;      // sizes of the chunks written, in order
};
extern MemorySeamState MemorySeam;

// Starts an entry: input block, piece size, no output yet.
void StartMemoryEntry(const u8* input, size_t size, u32 pieceSize = kChunkSize);
