// The byte plumbing between an entry's stored data and its decoded output.
//
// The InputStream hands out the current entry's stored bytes one at a time
// from a chunk of up to kChunkSize bytes that it fills through
// ReadEntryChunk.  The OutputSink hands the Inflater's Window to
// WriteEntryChunk as it fills, and CopyStoredData hands a stored entry's
// chunks on as they are read: output is never staged or copied on its way.
// In MemoryMode the input is a memory block and the output a bounded memory
// buffer, and neither seam function is called.
//
// ReadEntryChunk and WriteEntryChunk are the codec's one seam to the outside:
// declared here, defined once by whoever owns the entry (entry extraction in
// the stub, a memory fake in the codec's own tests), chosen at link time like
// the platform seam.  The codec itself never touches a file, a CRC, the
// progress or the user.
#pragma once

#include "inflate.h"

// Largest piece read at once.  Writes are whole Windows (32 KiB) or, for
// stored entries, the pieces as read.
const u32 kChunkSize = 65536;
const u32 kStreamBufferSize = kChunkSize + 8;   // the input buffer as allocated: a chunk and 8 spare bytes

struct InputStreamState {
  u8 InputBuffer[kStreamBufferSize];
  const u8* InputPtr;
  i32 InputAvail;
};

struct OutputSinkState {
  u8* OutputPtr;         // MemoryMode: the next byte of the destination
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
// Takes the next count (at least 1) decoded bytes of the current entry.  May
// unwind.
void WriteEntryChunk(const u8* data, u32 count);

// --- The streams ---
// Stores the next byte in *cell and returns 8, or returns 0 at the end.  May
// unwind (through ReadEntryChunk).
i32 NextByte(u16* cell);
// True when the stored data is used up: nothing is left in the chunk and
// ReadEntryChunk gives nothing more.  A chunk it does give stays whole for
// NextByte.  May unwind (through ReadEntryChunk).
bool InputAtEnd();
// Hands the bytes of a stored entry to WriteEntryChunk as ReadEntryChunk
// gives them, until it gives nothing.  May unwind.
void CopyStoredData();
// Hands on the first count bytes of the Inflater's Window.  May unwind.
void FlushWindow(u32 count);
// The per-entry reset: InputAvail and file mode.
void ResetEntryStreams();

// Inflates a packed block into dest (destSize bytes) in MemoryMode.  Returns
// INFLATE_OVERFLOW when the output did not fit (nothing is written past
// dest), else INFLATE_OK: damaged data is for the caller's own checks to
// judge.  Never unwinds.
i32 InflateToMemory(const u8* packed, u32 packedLength, u8* dest, u32 destSize);
