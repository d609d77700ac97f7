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
// Output.  Stored bytes (AppendByte) and the Inflater's windows (FlushWindow)
// are staged in 2048-byte chunks.  Each full chunk goes to WriteEntryChunk;
// the entry's last, partial chunk goes there through FlushEntryOutput, marked
// as the last one.
//
// MemoryMode writes straight to the caller's buffer and never past
// Output.MemoryEnd: bytes beyond it are dropped and MemoryOverflow is set, so
// a damaged or oversized packed block cannot overrun its destination.
#include "streams.h"

InputStreamState Input;
OutputSinkState Output;

static_assert(kStreamBufferSize >= kChunkSize, "a chunk fits its buffer");
static_assert(kWindowSize % kChunkSize == 0, "a full window is a whole number of chunks");

namespace {

// Room left in the memory destination (0 when none was set).
u32 MemoryRoom() {
  return Output.MemoryEnd > Output.OutputPtr ? (u32)(Output.MemoryEnd - Output.OutputPtr) : 0;
}

// Fills the input chunk; returns its size, 0 at the end of the data.
i32 Refill() {
  u32 n = Output.MemoryMode ? 0 : ReadEntryChunk(Input.InputBuffer, kChunkSize);
  if (n > kChunkSize) n = kChunkSize;   // a seam that overstates cannot move InputPtr past the buffer
  Input.InputPtr = Input.InputBuffer;
  // NextByte hands out the first byte at once.
  Input.InputAvail = n > 0 ? (i32)n - 1 : 0;
  return (i32)n;
}

// Hands a full staging chunk on (file mode) and starts the next one.
void FlushStaging() {
  if (!Output.MemoryMode) {
    WriteEntryChunk(Output.StagingBuffer, (u32)Output.StagedCount, false);
    Output.OutputPtr = Output.StagingBuffer;
  }
  Output.StagedCount = 0;
}

}  // namespace

i32 NextByte(u16* cell) {
  i32 avail = Input.InputAvail--;
  if (avail == 0 && Refill() == 0) return 0;
  *cell = *Input.InputPtr++;
  return 8;
}

void AppendByte(u8 value) {
  if (Output.MemoryMode && MemoryRoom() == 0) {
    Output.MemoryOverflow = true;
  } else {
    *Output.OutputPtr++ = value;
  }
  if (++Output.StagedCount == (i32)kChunkSize) FlushStaging();
}

void FlushWindow(u32 count) {
  const u8* source = Window;
  while (count > 0) {
    u32 piece = kChunkSize - (u32)Output.StagedCount;
    if (piece > count) piece = count;
    u32 copied = piece;
    if (Output.MemoryMode && copied > MemoryRoom()) {
      copied = MemoryRoom();
      Output.MemoryOverflow = true;
    }
    memcpy(Output.OutputPtr, source, copied);
    Output.OutputPtr += copied;
    Output.StagedCount += (i32)piece;
    if (Output.StagedCount == (i32)kChunkSize) FlushStaging();
    count -= piece;
    source += piece;
  }
}

void FlushEntryOutput() {
  if (Output.MemoryMode || Output.StagedCount <= 0) return;
  u32 count = (u32)Output.StagedCount;
  Output.StagedCount = 0;
  Output.OutputPtr = Output.StagingBuffer;
  WriteEntryChunk(Output.StagingBuffer, count, true);
}

void ResetEntryStreams() {
  Output.MemoryMode = false;
  Input.InputAvail = 0;
  Output.StagedCount = 0;
  Output.OutputPtr = Output.StagingBuffer;
}

i32 InflateToMemory(const u8* packed, u32 packedLength, u8* dest, u32 destSize) {
  Input.InputPtr = packed;
  Input.InputAvail = (i32)packedLength;
  Output.OutputPtr = dest;
  Output.MemoryEnd = dest + destSize;
  Output.MemoryOverflow = false;
  Output.StagedCount = 0;
  Output.MemoryMode = true;
  i32 result = Inflate();
  Output.MemoryMode = false;
  Output.MemoryEnd = nullptr;
  Input.InputPtr = nullptr;
  Input.InputAvail = 0;
  // Leave the sink as an entry expects to find it.
  Output.OutputPtr = Output.StagingBuffer;
  Output.StagedCount = 0;
  if (result == INFLATE_NO_MEMORY) return INFLATE_NO_MEMORY;
  return Output.MemoryOverflow ? INFLATE_OVERFLOW : INFLATE_OK;
}
