// The InputStream and the OutputSink: module state plus free functions, one
// of each for the process.
//
// Input.  NextByte hands out the byte at InputPtr while InputAvail says one
// is left, and otherwise asks Refill for the next chunk, which comes from
// ReadEntryChunk (at most kChunkSize bytes, already plain).  The owner of the
// entry decides where the bytes come from: it bounds them by the entry's
// size, switches volumes and decrypts.  A chunk of 0 bytes is the end of the
// data for this call; a later call asks again.  In MemoryMode the memory
// block set up by the caller is the whole input and Refill asks for nothing.
//
// Output.  The Inflater's windows (FlushWindow) and a stored entry's chunks
// (CopyStoredData) go to WriteEntryChunk as they are, without a copy.
//
// MemoryMode writes straight to the caller's buffer and never past
// Output.MemoryEnd: bytes beyond it are dropped and MemoryOverflow is set, so
// a damaged or oversized packed block cannot overrun its destination.
#include "streams.h"

InputStreamState Input;
OutputSinkState Output;

static_assert(kStreamBufferSize >= kChunkSize, "a chunk fits its buffer");

namespace {

// Fills the input chunk; returns its size, 0 at the end of the data.
i32 Refill() {
  u32 n = Output.MemoryMode ? 0 : ReadEntryChunk(Input.InputBuffer, kChunkSize);
  if (n > kChunkSize) n = kChunkSize;   // a seam that overstates cannot move InputPtr past the buffer
  Input.InputPtr = Input.InputBuffer;
  // NextByte hands out the first byte at once.
  Input.InputAvail = n > 0 ? (i32)n - 1 : 0;
  return (i32)n;
}

}  // namespace

i32 NextByte(u16* cell) {
  i32 avail = Input.InputAvail--;
  if (avail == 0 && Refill() == 0) return 0;
  *cell = *Input.InputPtr++;
  return 8;
}

bool InputAtEnd() {
  if (Input.InputAvail > 0) return false;
  if (Refill() == 0) return true;
  Input.InputAvail++;   // Refill handed out nothing yet
  return false;
}

void CopyStoredData() {
  for (;;) {
    u32 n = ReadEntryChunk(Input.InputBuffer, kChunkSize);
    if (n == 0) break;
    if (n > kChunkSize) n = kChunkSize;
    WriteEntryChunk(Input.InputBuffer, n);
  }
  Input.InputAvail = 0;
}

void FlushWindow(u32 count) {
  if (count == 0) return;
  if (!Output.MemoryMode) {
    WriteEntryChunk(Window, count);
    return;
  }
  u32 room = Output.MemoryEnd > Output.OutputPtr ? (u32)(Output.MemoryEnd - Output.OutputPtr) : 0;
  if (count > room) {
    count = room;
    Output.MemoryOverflow = true;
  }
  memcpy(Output.OutputPtr, Window, count);
  Output.OutputPtr += count;
}

void ResetEntryStreams() {
  Output.MemoryMode = false;
  Input.InputAvail = 0;
}

i32 InflateToMemory(const u8* packed, u32 packedLength, u8* dest, u32 destSize) {
  Input.InputPtr = packed;
  Input.InputAvail = (i32)packedLength;
  Output.OutputPtr = dest;
  Output.MemoryEnd = dest + destSize;
  Output.MemoryOverflow = false;
  Output.MemoryMode = true;
  Inflate();  // damaged data is for the caller's own checks
  Output.MemoryMode = false;
  Output.MemoryEnd = nullptr;
  Output.OutputPtr = nullptr;
  Input.InputPtr = nullptr;
  Input.InputAvail = 0;
  return Output.MemoryOverflow ? INFLATE_OVERFLOW : INFLATE_OK;
}
