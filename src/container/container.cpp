// The container: the self-extractor's own file and the checks start-up makes
// on it before anything is shown.
//
// A self-extractor is the stub's executable image, a text block and a ZIP
// archive, one after the other; StubSettings (patched in by the builder)
// gives every position, and the section table is never read.  OpenArchive
// runs the steps in a fixed order: record signatures, CRC-32 table, the open
// ArchiveFile, the CRC-32 self-check of the stub region, the message table,
// the first disk of a spanned set, the text block and the end record's
// position.  CheckEntryPoint compares the executable header's entry point with
// the recorded one through a second handle.
//
// All of this reads outside input.  Every length taken from the file or the
// settings is checked before it is used: a region or an offset that does not
// fit its buffer is a damaged header, never a read or write past a buffer.
// Text-block fields longer than their destinations are cut, at a character
// boundary, to the destination's capacity.
#include "container.h"

#include "../codec/crc32.h"
#include "../rt/utf8.h"
#include "errors.h"
#include "messages.h"
#include "texts.h"
#include "settings.h"
#include "spanned.h"

static void CheckEndRecord();

static void ReadTextBlock();

// Checks the CRC-32 of file bytes [start, regionLength) against expected.
static void CheckStubCrc(u32 regionLength, u32 expected, const u8* signature);

ContainerState Container;

void ResetContainerState() {
  memset(&Container, 0, sizeof Container);
  Container.ArchiveFile = kNoFile;
}

namespace {

const u32 kStubCrcFieldSize = 4;
// A read count travels as a positive 32-bit result.
const u32 kLargestRead = 0x7FFFFFFF;

// The record signatures without their leading "P", in the order of
// ZipSignatures.  AssembleSignatures puts the "P" in front at run time.
const char kSignatureTails[7][kSignatureSize] = {"K\x03\x04", "K\x07\x08", "K\x01\x02", "K\x05\x06",
                                                 "K00",         "K\x06\x06", "K\x06\x07"};
static_assert(sizeof(ZipSignatures) == sizeof(kSignatureTails), "one tail per signature");

// Seeks the ArchiveFile to an absolute offset; false unless it got there.
bool SeekArchive(u64 offset) {
  return PlatSeek(Container.ArchiveFile, (i64)offset, kSeekSet) == (i64)offset;
}

// Closes a handle that is open and marks it closed.
void CloseIfOpen(FileHandle& file) {
  if (file != kNoFile && file != kFileError) PlatClose(file);
  file = kNoFile;
}

}  // namespace

void CopyWholeCharacters(char* dst, u32 capacity, const char* text) {
  if (capacity == 0) return;
  u32 n = 0;
  for (const char* p = text; *p;) {
    const char* next = Utf8Next(p);
    u32 length = (u32)(next - p);
    if (n + length >= capacity) break;
    for (u32 i = 0; i < length; i++) dst[n++] = p[i];
    p = next;
  }
  dst[n] = 0;
}

void AssembleSignatures() {
  // The tails go through a register the compiler cannot see into, so that
  // it never folds "P" and a tail into a constant holding a whole signature.
  const char* tails = kSignatureTails[0];
  __asm__("" : "+r"(tails));
  char* out = (char*)&Container.Signatures;
  for (u32 i = 0; i < sizeof(kSignatureTails) / kSignatureSize; i++) {
    out[i * kSignatureSize] = 'P';
    for (u32 k = 1; k < kSignatureSize; k++) out[i * kSignatureSize + k] = tails[i * kSignatureSize + k - 1];
  }
}

// Opens ArchivePath into ArchiveFile, denying other writers.
static void OpenArchiveFile() {
  CloseIfOpen(Container.ArchiveFile);
  Container.ArchiveFile = PlatOpenRead(Container.ArchivePath, false);
  if (Container.ArchiveFile == kFileError) {
    Container.ArchiveFile = kNoFile;
    ReportHeaderCorrupt();
  }
}

void OpenArchive() {
  AssembleSignatures();
  BuildCrcTable();
  OpenArchiveFile();
  if (StubSettings.StubCrc != 0)
    CheckStubCrc(StubSettings.ArchiveStart, StubSettings.StubCrc, StubSettings.Signature);
  // A spanned set and the naming of its volumes are read from SfxFlags
  // wherever they matter; the stream buffers and the Window are static.
  UnpackMessageTable();
  // The texts for the user's language, which the self-check has covered.
  const u8* texts;
  u32 textsSize;
  if (PlatTextsBlock(&texts, &textsSize)) ApplyReplacedTexts(texts, textsSize, PlatUserLanguage());
  if (HasFlag(SFXF_SPANNED)) RequestDisk(1, true);
  ReadTextBlock();
  if (!HasFlag(SFXF_SPANNED) && EndRecordPosition() != 0) CheckEndRecord();
}

u32 HeadersEnd(const u8* fileStart) { return ReadLe32(fileStart + kPeOffsetField) + kPeHeaderSize; }

static void CheckStubCrc(u32 regionLength, u32 expected, const u8* signature) {
  // The region must hold at least the Signature; its length comes from the
  // file, so it is read in pieces of a fixed size, and a region longer than
  // the file ends with a short read, never with a huge allocation.
  if (regionLength < kSettingsSignatureSize || regionLength > kLargestRead) ReportHeaderCorrupt();
  const u32 carry = kSettingsSignatureSize - 1;  // bytes of a Signature cut by a piece's end
  const u32 kNotFound = 0xFFFFFFFF;
  u8* buffer = (u8*)PlatAlloc(carry + kSelfCheckPiece);
  if (!buffer) ReportHeaderCorrupt();
  u8* piece = buffer + carry;

  // The first occurrence of the Signature marks the record; its StubCrc
  // field counts as four zero bytes (those of them inside the region).  The
  // field follows the Signature, so it is always found before it is met.
  // With SFXF_CRC_SKIP_HEADERS the check starts at the section table; a
  // start at or beyond the region's end is a damaged header.  Without it,
  // the optional header's CheckSum counts as four zero bytes as well.
  u32 field = kNotFound, start = 0;
  u32 crc = kCrcStart;
  bool ok = SeekArchive(0);
  for (u32 pos = 0; ok && pos < regionLength;) {
    u32 n = regionLength - pos < kSelfCheckPiece ? regionLength - pos : kSelfCheckPiece;
    if (PlatRead(Container.ArchiveFile, piece, n) != (i32)n) {
      ok = false;
      break;
    }
    if (pos == 0) {
      // The first piece holds the whole DOS header whenever the region does.
      ok = regionLength >= kDosHeaderSize && ReadLe32(piece + kPeOffsetField) < regionLength;
      if (!ok) break;
      u32 checksum = ReadLe32(piece + kPeOffsetField) + kPeChecksumField;
      if (HasFlag(SFXF_CRC_SKIP_HEADERS)) {
        start = HeadersEnd(piece);
        ok = start < regionLength;
        if (!ok) break;
      } else if (checksum + 4 <= n) {
        // The PE checksum counts as zero too: the builder writes it once
        // the whole file, StubCrc included, is final.
        memset(piece + checksum, 0, 4);
      }
    }
    if (field == kNotFound) {
      u32 kept = pos < carry ? pos : carry;
      const u8* from = piece - kept;
      for (u32 i = 0; i + kSettingsSignatureSize <= kept + n; i++) {
        if (from[i] == signature[0] && memcmp(from + i, signature, kSettingsSignatureSize) == 0) {
          field = pos - kept + i + kSettingsSignatureSize;
          break;
        }
      }
    }
    for (u32 i = 0; field != kNotFound && i < kStubCrcFieldSize; i++)
      if (field + i >= pos && field + i - pos < n) piece[field + i - pos] = 0;
    if (pos + n > start) {
      u32 skip = start > pos ? start - pos : 0;
      crc = UpdateCrc(crc, piece + skip, n - skip);
    }
    if (n >= carry) memcpy(buffer, piece + n - carry, carry);
    pos += n;
  }
  PlatFree(buffer);
  if (!ok || field == kNotFound || ~crc != expected) ReportHeaderCorrupt();
}

// Copies a field of the text block into dst (capacity bytes) as UTF-8: as
// it is with SFXF_UTF8_TEXTS (invalid UTF-8 is a damaged block), else
// converted from the ANSI code page.  Whole characters only.
static void TakeTextField(char* dst, u32 capacity, const char* field) {
  // Three bytes of UTF-8 at most for each byte of an ANSI text.
  static char converted[kTextBlockMax * 3];
  if (HasFlag(SFXF_UTF8_TEXTS)) {
    if (!IsUtf8Text(field)) ReportHeaderCorrupt();
  } else if (PlatAnsiToUtf8(field, converted, sizeof converted)) {
    field = converted;
  }
  CopyWholeCharacters(dst, capacity, field);
}

static void ReadTextBlock() {
  u32 offset = StubSettings.TextBlockOffset;
  if (offset == 0) return;
  // The block runs from its offset to the archive; it must fit its buffer
  // (and it holds at least its five terminators).
  if (offset > StubSettings.ArchiveStart) ReportHeaderCorrupt();
  u32 length = StubSettings.ArchiveStart - offset;
  if (length < kTextBlockFields || length > kTextBlockMax) ReportHeaderCorrupt();
  if (HasFlag(SFXF_SPANNED)) RequestDisk(1, true);
  static char block[kTextBlockMax];
  if (!SeekArchive(offset) || PlatRead(Container.ArchiveFile, block, length) != (i32)length)
    ReportHeaderCorrupt();

  // Find the five fields; a block without its five terminators is refused.
  const char* fields[kTextBlockFields];
  u32 pos = 0;
  for (u32 f = 0; f < kTextBlockFields; f++) {
    fields[f] = block + pos;
    while (pos < length && block[pos] != 0) pos++;
    if (pos == length) ReportHeaderCorrupt();
    pos++;
  }

  TakeTextField(Container.UnzipToFolder, kPathSize, fields[0]);
  // Field 2 holds the program to start after unzipping; older files leave
  // it empty, and stubs that predate SFXF_RUN pass over it.
  Container.RunCommand[0] = 0;
  if (HasFlag(SFXF_RUN)) TakeTextField(Container.RunCommand, kRunCommandSize, fields[1]);
  memset(Container.StartupMessageBlock, 0, kStartupMessageSize);
  Container.StartupMessage = nullptr;
  if (fields[2][0]) {
    TakeTextField(Container.StartupMessageBlock, kStartupMessageSize, fields[2]);
    Container.StartupMessage = Container.StartupMessageBlock;
  }
  if (HasFlag(SFXF_CAPTION)) TakeTextField(Container.CaptionText, kCaptionSize, fields[3]);
  TakeTextField(Container.InfoText, kInfoTextSize, fields[4]);
}

static void CheckEndRecord() {
  u8 bytes[kSignatureSize];
  bool ok = SeekArchive(EndRecordPosition()) &&
            PlatRead(Container.ArchiveFile, bytes, kSignatureSize) == (i32)kSignatureSize &&
            memcmp(bytes, Container.Signatures.EndRecord, kSignatureSize) == 0;
  if (!ok) ShowErrorAndAbort(MessageText(MSG_DAMAGED));
}

bool CheckEntryPoint() {
  u8 header[kPeHeaderSize];
  FileHandle file = PlatOpenRead(Container.ArchivePath, true);
  if (file == kFileError) return false;
  bool result = false;
  if (PlatRead(file, header, kDosHeaderSize) == (i32)kDosHeaderSize) {
    u32 peOffset = ReadLe32(header + kPeOffsetField);
    if (PlatSeek(file, peOffset, kSeekSet) == (i64)peOffset &&
        PlatRead(file, header, kPeHeaderSize) == (i32)kPeHeaderSize)
      result = ReadLe32(header + kEntryPointField) == ReadLe32(StubSettings.EntryPointRva);
  }
  PlatClose(file);
  return result;
}

void ReleaseArchiveResources() { CloseIfOpen(Container.ArchiveFile); }
