// The byte plumbing between an entry's stored data and its decoded output.
//
// The InputStream hands out the current entry's stored bytes one at a time
// from a 2048-byte chunk that it fills through ReadEntryChunk.  The
// OutputSink stages decoded bytes in 2048-byte chunks and hands each full one
// to WriteEntryChunk; FlushEntryOutput hands on the last, partial one.  In
// MemoryMode the input is a memory block and the output a bounded memory
// buffer, and neither seam function is called.
//
// ReadEntryChunk and WriteEntryChunk are the codec's one seam to the outside:
// declared here, defined once by whoever owns the entry (entry extraction in
// the stub, a memory fake in the codec's own tests), chosen at link time like
// the platform seam.  The codec itself never touches a file, a CRC, the
// progress or the user.
#pragma once

#include "inflate.h"

const u32 kChunkSize = 2048;
const u32 kStreamBufferSize = 2068;   // the chunk buffers as allocated: a chunk and 20 spare bytes

struct InputStreamState {
  u8 InputBuffer[kStreamBufferSize];
  const u8* InputPtr;
  i32 InputAvail;
};

struct OutputSinkState {
  u8 StagingBuffer[kStreamBufferSize];
  i32 StagedCount;
  u8* OutputPtr;
  bool MemoryMode;
  u8* MemoryEnd;         // MemoryMode: one past the last writable byte
  bool MemoryOverflow;   // MemoryMode: output was cut at MemoryEnd
};

extern InputStreamState Input;
extern OutputSinkState Output;

// --- The seam, implemented by the owner of the entry ---
// Stores the next at most capacity plain (decrypted) bytes of the current
// entry's stored data in buffer and returns their count; 0 when there is
// nothing (more) to give now.  May unwind.
u32 ReadEntryChunk(u8* buffer, u32 capacity);
// Takes count decoded bytes of the current entry: a whole chunk, or with
// last set the entry's final partial chunk.  May unwind.
void WriteEntryChunk(const u8* data, u32 count, bool last);

// --- The streams ---
// Stores the next byte in *cell and returns 8, or returns 0 at the end.  May
// unwind (through ReadEntryChunk).
i32 NextByte(u16* cell);
// Stages one output byte (stored entries).  May unwind (through WriteEntryChunk).
void AppendByte(u8 value);
// Hands on the first count bytes of the Inflater's Window.  May unwind.
void FlushWindow(u32 count);
// Hands the staged remainder (fewer than kChunkSize bytes) to
// WriteEntryChunk as the last chunk, when there is one.  May unwind.
void FlushEntryOutput();
// The per-entry reset: InputAvail, StagedCount and OutputPtr, file mode.
void ResetEntryStreams();

// Inflates a packed block into dest (destSize bytes) in MemoryMode.  Returns
// INFLATE_NO_MEMORY when the Inflater could not build its tables,
// INFLATE_OVERFLOW when the output did not fit (nothing is written past
// dest), else INFLATE_OK: damaged data is for the caller's own checks to
// judge.  Never unwinds.
i32 InflateToMemory(const u8* packed, u32 packedLength, u8* dest, u32 destSize);
