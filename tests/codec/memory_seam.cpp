// The C library first: it declares what the stub's headers declare again.
#include <cstring>

#include "memory_seam.h"

// The one state shared by every seam call. StartMemoryEntry resets it, ReadEntryChunk advances
// through its input, and WriteEntryChunk appends to its output.
MemorySeamState MemorySeam;

void StartMemoryEntry(const u8* input, size_t size, u32 pieceSize) {
  // A fresh state clears the position, read count, output and chunk sizes left by the previous
  // entry, so a run sees only its own writes.
  MemorySeam = MemorySeamState();
  MemorySeam.input = input;
  MemorySeam.inputSize = size;
  MemorySeam.pieceSize = pieceSize;
}

u32 ReadEntryChunk(u8* buffer, u32 capacity) {
  MemorySeam.reads++;
  size_t left = MemorySeam.inputSize - MemorySeam.inputPos;
  // The piece is the smallest of capacity, pieceSize and what is left. For example, capacity 4096,
  // pieceSize 3 and 2 bytes left give 2. Once the input is used up every read returns 0.
  size_t n = capacity < MemorySeam.pieceSize ? capacity : MemorySeam.pieceSize;
  if (n > left) n = left;
  if (n) std::memcpy(buffer, MemorySeam.input + MemorySeam.inputPos, n);
  MemorySeam.inputPos += n;
  return (u32)n;
}

void WriteEntryChunk(const u8* data, u32 count) {
  MemorySeam.output.insert(MemorySeam.output.end(), data, data + count);
  MemorySeam.chunks.push_back(count);
}
