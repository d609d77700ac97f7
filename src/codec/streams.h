// The byte plumbing between the archive and the output file.
//
// The InputStream hands out the current entry's stored bytes one at a time
// from a 2048-byte chunk, never reading past the entry's compressed size,
// decrypting in place while PasswordNeeded is set, and asking for the next
// disk of a spanned set when a volume ends inside an entry.  The OutputSink
// stages decoded bytes in 2048-byte chunks; each full chunk counts toward the
// progress, updates the entry's CRC-32, is written to the OutputFile and gives
// the user a chance to abort.  In MemoryMode the input is a memory block and
// the output a bounded memory buffer.
#pragma once

#include "../platform/platform.h"

const u32 kChunkSize = 2048;
const u32 kStreamBufferSize = 2068;   // the chunk buffers as allocated
const u32 kMeterStep = 65536;

struct InputStreamState {
  u8 InputBuffer[kStreamBufferSize];
  const u8* InputPtr;
  i32 InputAvail;
  u32 EntryBytesLeft;
};

struct OutputSinkState {
  u8 StagingBuffer[kStreamBufferSize];
  i32 StagedCount;
  u8* OutputPtr;
  u32 MemoryMode;
  u8* MemoryEnd;        // MemoryMode: one past the last writable byte
  u32 MemoryOverflow;   // MemoryMode: output was cut at MemoryEnd
  FileHandle OutputFile;
};

extern InputStreamState Input;
extern OutputSinkState Output;

// Stores the next byte in *cell and returns 8, or returns 0 at the end.
i32 NextByte(u16* cell);
i32 Refill();
// Stages one output byte (stored entries).
void AppendByte(u8 value);
i32 FlushStaging();
// Hands on the first count bytes of the Inflater's Window.
void FlushWindow(u32 count);
// The per-entry reset: CRC register, InputAvail, StagedCount, OutputPtr.
void ResetEntryStreams();
// Meter position for the bytes written so far: BytesWritten x 100 / total,
// cut to 16 bits; 0 when the total is 0.
u16 MeterPosition();
// Inflates a packed block into dest (destSize bytes) with MemoryMode.
// Returns false when the output did not fit (nothing is written past dest).
bool InflateToMemory(const u8* packed, u32 packedLength, u8* dest, u32 destSize);
