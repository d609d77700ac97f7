// The InputStream and the OutputSink: module state plus free functions, one
// of each for the process.
//
// Input.  NextByte hands out the byte at InputPtr while InputAvail says one
// is left, and otherwise asks Refill for the next chunk of at most 2048 bytes
// of the current entry.  Refill never reads past EntryBytesLeft.  A short read
// of a single-file archive (or any read error) ends the run with read-error
// code 2; in a spanned set a short read means the volume ended inside the
// entry, so Refill asks for the next disk and, when the old volume gave
// nothing, reads the chunk again from the new one.  While PasswordNeeded is
// set each chunk is decrypted in place, the keys running on from the
// encryption header and the previous chunk.  In MemoryMode the memory block
// set up by the caller is the whole input and Refill reads nothing.
//
// Output.  Stored bytes (AppendByte) and the Inflater's windows (FlushWindow)
// are staged in 2048-byte chunks.  FlushStaging counts each full chunk toward
// BytesWritten, moves the Meter every 64 KiB, updates the CRC-32, writes the
// chunk and lets CheckWrite judge the write and poll for an abort.  The
// entry's last, partial chunk is written by entry extraction itself.
//
// MemoryMode writes straight to the caller's buffer and never past
// Output.MemoryEnd: bytes beyond it are dropped and MemoryOverflow is set, so
// a damaged or oversized packed block cannot overrun its destination.
#include "streams.h"

#include "../container/container.h"
#include "../container/settings.h"
#include "../extract/abort.h"
#include "../extract/spanned.h"
#include "../extract/state.h"
#include "../platform/ui_seam.h"
#include "crc32.h"
#include "inflate.h"
#include "zipcrypto.h"

InputStreamState Input;
OutputSinkState Output;

static_assert(kStreamBufferSize >= kChunkSize, "a chunk fits its buffer");
static_assert(kWindowSize % kChunkSize == 0, "a full window is a whole number of chunks");

namespace {

const i32 kReadErrorData = 2;

// Room left in the memory destination (0 when none was set).
u32 MemoryRoom() {
  return Output.MemoryEnd > Output.OutputPtr ? (u32)(Output.MemoryEnd - Output.OutputPtr) : 0;
}

}  // namespace

i32 NextByte(u16* cell) {
  i32 avail = Input.InputAvail--;
  if (avail == 0 && Refill() == 0) return 0;
  *cell = *Input.InputPtr++;
  return 8;
}

i32 Refill() {
  if (Output.MemoryMode || Input.EntryBytesLeft == 0) {
    Input.InputAvail = 0;
    return 0;
  }
  u32 want = Input.EntryBytesLeft < kChunkSize ? Input.EntryBytesLeft : kChunkSize;
  i32 n = PlatRead(Container.ArchiveFile, Input.InputBuffer, want);
  if (!HasFlag(SFXF_SPANNED) || n < 0) {
    if (n != (i32)want) ReportReadError(kReadErrorData);
  } else if ((u32)n < want) {
    // The volume ended inside the entry.  A partial chunk is used as it is;
    // an empty one is read again from the start of the next volume.
    RequestDisk((u16)(Span.CurrentDisk + 1), HasFlag(SFXF_SPANNED_EXE));
    if (n == 0) {
      n = PlatRead(Container.ArchiveFile, Input.InputBuffer, want);
      if (n < 0) ReportReadError(kReadErrorData);
    }
  }
  Input.EntryBytesLeft -= (u32)n;
  Input.InputPtr = Input.InputBuffer;
  if (Sfx.PasswordNeeded) DecryptBuffer(Input.InputBuffer, (u32)n);
  // NextByte hands out the first byte at once.
  Input.InputAvail = n > 0 ? n - 1 : 0;
  return n;
}

void AppendByte(u8 value) {
  if (Output.MemoryMode && MemoryRoom() == 0) {
    Output.MemoryOverflow = 1;
  } else {
    *Output.OutputPtr++ = value;
  }
  if (++Output.StagedCount == (i32)kChunkSize) FlushStaging();
}

u16 MeterPosition() {
  u32 total = StubSettings.TotalUncompressed;
  if (total == 0) return 0;
  // The exact 40-bit product divided bit by bit: a 64-bit division would
  // pull the compiler's runtime division routine into the stub.
  const u32 kProductBits = 40;
  u64 product = (u64)Sfx.BytesWritten * 100;
  static_assert(((u64)0xFFFFFFFF * 100) >> kProductBits == 0, "the product fits 40 bits");
  u64 remainder = 0;
  u32 quotient = 0;  // only its low 16 bits are kept
  for (u32 bit = kProductBits; bit-- > 0;) {
    remainder = remainder << 1 | ((product >> bit) & 1);
    quotient <<= 1;
    if (remainder >= total) {
      remainder -= total;
      quotient |= 1;
    }
  }
  return (u16)quotient;
}

i32 FlushStaging() {
  if (!Output.MemoryMode) {
    Sfx.BytesWritten += (u32)Output.StagedCount;
    if (Sfx.BytesWritten >= Sfx.LastMeterBytes + kMeterStep) {
      Sfx.LastMeterBytes = Sfx.BytesWritten;
      UiRefreshMeter(Sfx.MeterShown != 0, MeterPosition());
    }
    UpdateCrc(Output.StagingBuffer, (u32)Output.StagedCount);
    i32 written = PlatWrite(Output.OutputFile, Output.StagingBuffer, (u32)Output.StagedCount);
    CheckWrite(written, Output.StagedCount);
    Output.OutputPtr = Output.StagingBuffer;
  }
  Output.StagedCount = 0;
  return 0;
}

void FlushWindow(u32 count) {
  const u8* source = Window;
  while (count > 0) {
    u32 piece = kChunkSize - (u32)Output.StagedCount;
    if (piece > count) piece = count;
    u32 copied = piece;
    if (Output.MemoryMode && copied > MemoryRoom()) {
      copied = MemoryRoom();
      Output.MemoryOverflow = 1;
    }
    memcpy(Output.OutputPtr, source, copied);
    Output.OutputPtr += copied;
    Output.StagedCount += (i32)piece;
    if (Output.StagedCount == (i32)kChunkSize) FlushStaging();
    count -= piece;
    source += piece;
  }
}

void ResetEntryStreams() {
  // An in-memory unpack that was left through an abort cannot leave the
  // sink in MemoryMode for the entries that follow.
  Output.MemoryMode = 0;
  CrcRegister = 0xFFFFFFFF;
  Input.InputAvail = 0;
  Output.StagedCount = 0;
  Output.OutputPtr = Output.StagingBuffer;
}

bool InflateToMemory(const u8* packed, u32 packedLength, u8* dest, u32 destSize) {
  Input.InputPtr = packed;
  Input.InputAvail = (i32)packedLength;
  Output.OutputPtr = dest;
  Output.MemoryEnd = dest + destSize;
  Output.MemoryOverflow = 0;
  Output.StagedCount = 0;
  Output.MemoryMode = 1;
  Inflate();
  Output.MemoryMode = 0;
  Output.MemoryEnd = nullptr;
  Input.InputPtr = nullptr;
  Input.InputAvail = 0;
  // Leave the sink as an entry expects to find it.
  Output.OutputPtr = Output.StagingBuffer;
  Output.StagedCount = 0;
  return Output.MemoryOverflow == 0;
}
