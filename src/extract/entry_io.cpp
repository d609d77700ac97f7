// The current entry's data on its way from the archive to the output file:
// the extraction side of the codec's stream seam.
//
// Reading.  ReadEntryChunk never reads past EntryBytesLeft.  A short read of
// a single-file archive (or any read error) ends the run with read-error
// code 2; in a spanned set a short read means the volume ended inside the
// entry, so it asks for the next disk and, when the old volume gave nothing,
// reads the chunk again from the new one (a new volume that gives nothing
// too leaves this call without a byte; the next call tries again).  While
// the entry is Encrypted each chunk is decrypted in place, the keys running
// on from the encryption header and the previous chunk; an AES entry's
// chunks also go into its authentication code, before they are decrypted
// (the code is over the encrypted bytes).  An AES entry's stored size
// includes its salt, verification value and code: EntryBytesLeft counts the
// encrypted data alone once the header is checked, and the code behind the
// data is read on its own afterwards.
//
// Writing.  WriteEntryChunk counts the entry's output toward BytesWritten in
// whole steps of kMeterGrain bytes (what is left of the entry after its last
// whole step is not counted), and moves the Meter each time 64 KiB more have
// been counted.  The pieces written are as large as the codec hands them (a
// Window, a chunk read), but the counts, and so the Meter positions for the
// same progress, are those of output written in 2048-byte pieces.  Every
// piece updates the CRC-32, is written to the OutputFile and goes through
// CheckWrite, which judges the write and polls for an abort (which the user
// interface does at most every few tens of milliseconds).
#include "../codec/aes.h"
#include "../codec/crc32.h"
#include "../codec/streams.h"
#include "../codec/zipcrypto.h"
#include "../container/container.h"
#include "../container/errors.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../container/spanned.h"
#include "../platform/ui_seam.h"
#include "entry.h"
#include "run.h"
#include "solid.h"
#include "state.h"
#include "walker.h"

namespace {

const u32 kMeterStep = 65536;
const u64 kMeterGrain = 2048;
static_assert(kMeterStep % kMeterGrain == 0, "BytesWritten meets every Meter step exactly");

}  // namespace

// The next at most capacity stored bytes of the entry, as they are.
static u32 ReadStoredBytes(u8* buffer, u32 capacity);

u32 ReadEntryChunk(u8* buffer, u32 capacity) {
  u32 n = ReadStoredBytes(buffer, capacity);
  if (!Entry.Encrypted) return n;
  if (Entry.AesStrength)
    AesDecryptBuffer(buffer, n);
  else
    DecryptBuffer(buffer, n);
  return n;
}

static u32 ReadStoredBytes(u8* buffer, u32 capacity) {
  if (Entry.EntryBytesLeft == 0) return 0;
  // Reads of a spanned set, which may come from floppy disks, stay small, so
  // that one takes a fraction of a second and the message pump (which runs
  // between writes) answers an abort click about as soon as it always did.
  if (HasFlag(SFXF_SPANNED) && capacity > kSpannedChunkSize) capacity = kSpannedChunkSize;
  u32 want = Entry.EntryBytesLeft < capacity ? (u32)Entry.EntryBytesLeft : capacity;
  i32 n = ReadPayload(buffer, want);
  if (!HasFlag(SFXF_SPANNED) || n < 0) {
    if (n != (i32)want) ReportReadError(kReadErrorData);
  } else if ((u32)n < want) {
    // The volume ended inside the entry.  A partial chunk is used as it is;
    // an empty one is read again from the start of the next volume.
    RequestDisk((u16)(Span.CurrentDisk + 1), HasFlag(SFXF_SPANNED_EXE));
    if (n == 0) {
      n = ReadPayload(buffer, want);
      if (n < 0) ReportReadError(kReadErrorData);
    }
  }
  Entry.EntryBytesLeft -= (u32)n;
  return (u32)n;
}

u16 MeterPosition() { return MeterPositionAt(CurrentRun.BytesWritten); }

u16 MeterPositionAt(u64 written) {
  u64 total = TotalUncompressedBytes();
  // A total past 32 bits and the bytes written are scaled down alike, so
  // that the product below keeps to 40 bits.
  while (total > 0xFFFFFFFF) {
    total >>= 1;
    written >>= 1;
  }
  if (total == 0) return 0;
  // The exact 40-bit product divided bit by bit: a 64-bit division would
  // pull the compiler's runtime division routine into the stub.  Bytes
  // written past 32 bits (a damaged total) are taken as 0xFFFFFFFF.
  const u32 kProductBits = 40;
  if (written > 0xFFFFFFFF) written = 0xFFFFFFFF;
  u64 product = written * 100;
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

void WriteEntryChunk(const u8* data, u32 count) {
  u64 before = Entry.EntryBytesOut;
  Entry.EntryBytesOut = before + count;
  u64 counted = (Entry.EntryBytesOut & ~(kMeterGrain - 1)) - (before & ~(kMeterGrain - 1));
  if (counted) {
    // BytesWritten grows in steps of kMeterGrain, so counted byte by byte
    // it would pass every multiple of kMeterStep; the Meter is set for the
    // last one passed.
    CurrentRun.BytesWritten += counted;
    u64 mark = CurrentRun.BytesWritten & ~(u64)(kMeterStep - 1);
    if (mark >= CurrentRun.LastMeterBytes + kMeterStep) {
      CurrentRun.LastMeterBytes = mark;
      UiRefreshMeter(UiMeterShown(), MeterPositionAt(mark));
    }
  }
  if (Entry.SolidActive) TakeSolidData(data, count);
  else WriteOutputData(data, count);
}

void WriteOutputData(const u8* data, u32 count) {
  Entry.Crc = UpdateCrc(Entry.Crc, data, count);
  // A test's sink (no OutputFile) takes every byte without writing it.
  CheckWrite(Entry.OutputFile == kNoFile ? (i32)count : PlatWrite(Entry.OutputFile, data, count), (i32)count);
}

void CheckWrite(i32 result, i32 expected) {
  if (result == -1 || result != expected) {
    FailWithText(MSG_WRITE_ERROR, Entry.CurrentFileName);
  }
  if (PollForAbort()) UnzipAbort(ABORT_FAILED);
}

bool CheckEncryptionHeader() {
  if (!CurrentRun.Password) return false;
  u8 strength = (u8)Entry.AesStrength;
  u32 size = strength ? AesSaltSize(strength) + kAesVerifierSize : kEncryptionHeaderSize;
  u8 header[kAesMaxSaltSize + kAesVerifierSize];
  static_assert(sizeof header >= kEncryptionHeaderSize, "either header fits");
  if (ReadPayload(header, size) != (i32)size) ReportReadError(kReadErrorEncryptionHeader);
  // The header (and an AES entry's code) is part of the compressed size.  A
  // damaged size smaller than that leaves no data rather than wrapping
  // around.
  u32 overhead = strength ? size + kAesCodeSize : size;
  Entry.EntryBytesLeft = Entry.EntryBytesLeft > overhead ? Entry.EntryBytesLeft - overhead : 0;
  // AES keys come from the password's UTF-8 bytes, as 7-Zip and the
  // builder make them.
  if (strength) return AesBeginEntry(CurrentRun.Password, strength, header, header + size - kAesVerifierSize);
  // Traditional keys: from the password's bytes in the ANSI code page
  // first (earlier builds, and Info-ZIP on Windows), then from its UTF-8
  // bytes (Info-ZIP on UTF-8 systems, 7-Zip, the builder); the same bytes
  // when the password is ASCII.  The keys of the last try stay set.
  u8 check = Entry.EntryHasDescriptor ? (u8)(Entry.LocalHeader.DosTime >> 8)
                                      : (u8)(Entry.LocalHeader.Crc32 >> 24);
  char ansi[kMaxPasswordLength * 2 + 1];
  const char* tries[2] = {CurrentRun.Password, CurrentRun.Password};
  if (PlatUtf8ToAnsi(CurrentRun.Password, ansi, sizeof ansi)) tries[0] = ansi;
  u8 encrypted[kEncryptionHeaderSize];
  memcpy(encrypted, header, kEncryptionHeaderSize);
  for (const char* password : tries) {
    memcpy(header, encrypted, kEncryptionHeaderSize);
    InitKeys(password);
    DecryptBuffer(header, kEncryptionHeaderSize);
    if (header[kEncryptionHeaderSize - 1] == check) return true;
    if (tries[0] == tries[1]) break;
  }
  return false;
}

bool CheckAuthenticationCode() {
  while (ReadEntryChunk(Input.InputBuffer, kChunkSize) > 0) {
  }
  u8 code[kAesCodeSize];
  u32 got = 0, n = 1;
  Entry.EntryBytesLeft = kAesCodeSize;
  while (got < kAesCodeSize && n > 0) {
    n = ReadStoredBytes(code + got, kAesCodeSize - got);
    got += n;
  }
  return got == kAesCodeSize && AesCheckCode(code);
}

void CloseOutputFile() {
  if (Entry.OutputFile != kNoFile && Entry.OutputFile != kFileError) PlatClose(Entry.OutputFile);
  Entry.OutputFile = kNoFile;
}

void DiscardOutputFile() {
  CloseOutputFile();
  if (Entry.TempPath[0]) PlatDeleteFile(Entry.TempPath);
  Entry.TempPath[0] = 0;
}
