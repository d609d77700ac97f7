// The archive walker: the payload's ZIP records, front to back, one at a
// time.
//
// The walker never looks at the central directory to find entries.  Each
// local header it meets is handled at once (its file is written before the
// next record is read), and the walk ends at the end record of a single-file
// archive or at the first central record of a spanned set.  Record headers
// are read straight from the ArchiveFile and passed over with relative seeks;
// only entry data goes through the InputStream, which stops exactly at the
// entry's compressed size, so after the data the file is positioned on
// whatever follows it.  Relative seeks are never checked: a seek past the end
// shows up as a short read at the next record.
//
// Dispatch on the four signature bytes:
//
//   bytes read          single-file archive        spanned set
//   local header        ProcessLocalEntry          ProcessLocalEntry
//   data descriptor     message 31                 passed over
//   central record      SkipCentralRecord          the walk ends
//   end record          ReadEndRecord, ends        ReadEndRecord, ends
//   spanning marker     passed over                passed over
//   anything else       message 31                 passed over (4 bytes)
//
// In a spanned set a record signature or a local header that the current
// volume cuts short is read again, whole, from the start of the next volume;
// names, central records, the end record and the encryption header are read
// from the current volume only.
//
// Every entry name is checked by IsSafeEntryName right after it is read,
// before any folder or file of the entry exists; a refused name ends the run
// with message 40.  An empty name is refused there too, so the directory test
// always has a last character to look at, and so is a name with a NUL inside,
// so that the raw name and its text are the same.
#include "walker.h"

#include "../container/container.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../container/errors.h"
#include "../container/spanned.h"
#include "entry.h"
#include "paths.h"
#include "safety.h"
#include "state.h"

namespace {

const u32 kSignatureSize = 4;
const u32 kLocalHeaderSize = 26;
const u32 kCentralRecordSize = 42;
const u32 kEndRecordSize = 18;
const u32 kDataDescriptorSize = 16;
const u16 kFlagEncrypted = 0x1;
const u16 kFlagDescriptor = 0x8;
const u16 kFlagStrongEncryption = 0x40;
const u16 kMethodStored = 0;
const u16 kMethodDeflated = 8;
const u32 kMaxSeekStep = 0x7FFFFFFF;

static_assert(sizeof(LocalHeaderRecord) == kLocalHeaderSize, "LocalHeader matches its record");

// Read-error codes of the walker's reads.
enum : i32 {
  kReadErrorName = 1,
  kReadErrorLocalNextVolume = 3,
  kReadErrorLocal = 4,
  kReadErrorCentral = 6,
  kReadErrorEnd = 7,
  kReadErrorSignatureNextVolume = 8,
  kReadErrorSignature = 9,
};

// Offsets of the fields used in the central and end records.
const u32 kCentralNameLength = 24;
const u32 kCentralExtraLength = 26;
const u32 kCentralCommentLength = 28;
const u32 kEndCommentLength = 16;

bool Spanned() { return HasFlag(SFXF_SPANNED); }

bool ReadExactly(void* buffer, u32 count) {
  return PlatRead(Container.ArchiveFile, buffer, count) == (i32)count;
}

// Moves forward by count bytes.  Sizes are unsigned 32-bit values while a
// seek takes a signed offset, so a huge size is passed over in steps that
// each stay positive: the walk never moves backwards, and a hostile size
// cannot send it round in a loop.
void Skip(u32 count) {
  while (count > 0) {
    u32 step = count > kMaxSeekStep ? kMaxSeekStep : count;
    PlatSeek(Container.ArchiveFile, (i32)step, kSeekCurrent);
    count -= step;
  }
}

// Reads a record header; in a spanned set a short read moves to the next
// volume and reads the whole header again from its start.
void ReadHeaderAcrossVolumes(void* buffer, u32 count, i32 singleFileCode, i32 nextVolumeCode) {
  if (ReadExactly(buffer, count)) return;
  if (!Spanned()) ReportReadError(singleFileCode);
  RequestDisk((u16)(Span.CurrentDisk + 1), HasFlag(SFXF_SPANNED_EXE));
  if (!ReadExactly(buffer, count)) ReportReadError(nextVolumeCode);
}

bool Is(const u8* bytes, const char* signature) { return memcmp(bytes, signature, kSignatureSize) == 0; }

[[noreturn]] void ReportBadHeader() { ShowErrorAndAbort(MessageText(MSG_BAD_HEADER)); }

void DecodeLocalHeader(const u8* raw) {
  LocalHeaderRecord& h = Entry.LocalHeader;
  h.VersionNeeded = ReadLe16(raw + 0);
  h.Flags = ReadLe16(raw + 2);
  h.Method = ReadLe16(raw + 4);
  h.DosTime = ReadLe16(raw + 6);
  h.DosDate = ReadLe16(raw + 8);
  h.Crc32 = ReadLe32(raw + 10);
  h.CompressedSize = ReadLe32(raw + 14);
  h.UncompressedSize = ReadLe32(raw + 18);
  h.NameLength = ReadLe16(raw + 22);
  h.ExtraLength = ReadLe16(raw + 24);
}

// A NUL inside the raw name would hide the rest of it from every text
// operation while the directory test still looks at its last byte, so that a
// "directory" could reach CreateFolders as a bare relative text.  Such a name
// is refused like any other control character.
void RefuseUnsafeName(u32 nameLength) {
  if (StrLen(Entry.EntryPath) == nameLength && IsSafeEntryName(Entry.EntryPath)) return;
  FormatText(Container.MessageBuffer, kMessageBufferSize, MessageText(MSG_UNSAFE_NAME),
             Entry.EntryPath);
  ShowErrorAndAbort(Container.MessageBuffer);
}

void ProcessDirectoryEntry() {
  const LocalHeaderRecord& h = Entry.LocalHeader;
  StrCopy(Entry.CurrentFileName, kEntryPathSize, Entry.EntryPath);
  CreateFolders();
  if (h.UncompressedSize == 0 && h.CompressedSize > 0) Skip(h.CompressedSize);
}

void ProcessFileEntry() {
  // An entry that cannot be unpacked says so before anything of it exists
  // and before its password is checked: a password cannot help with a
  // method (AES is one) or an encryption this program does not know.
  const LocalHeaderRecord& h = Entry.LocalHeader;
  if ((h.Method != kMethodStored && h.Method != kMethodDeflated) || (h.Flags & kFlagStrongEncryption))
    ShowErrorAndAbort(MessageText(MSG_BAD_METHOD));
  StrCopy(Entry.CurrentFileName, kEntryPathSize, Entry.EntryPath);
  BuildOutputPath();
  CreateFolders();
  if (!ConfirmOverwrite()) {
    // Declined: the data, encryption header included, is passed over unread.
    Skip(Entry.LocalHeader.CompressedSize);
    return;
  }
  if (Sfx.PasswordNeeded && !CheckEncryptionHeader()) {
    MsgId id = Sfx.ArchivePassword ? MSG_WRONG_PASSWORD : MSG_NO_PASSWORD;
    ShowErrorAndAbort(MessageText(id));
  }
  ExtractEntry();
}

}  // namespace

void ReadEntryName(u32 count, char* buffer) {
  // The 200-byte limit (message 50) is checked before anything is read; it
  // keeps the name and its terminator inside EntryPath.
  if (count > kMaxEntryName) ShowErrorAndAbort(MessageText(MSG_NAME_TOO_LONG));
  if (!ReadExactly(buffer, count)) ReportReadError(kReadErrorName);
  buffer[count] = 0;
}

void ProcessLocalEntry() {
  u8 raw[kLocalHeaderSize];
  ReadHeaderAcrossVolumes(raw, kLocalHeaderSize, kReadErrorLocal, kReadErrorLocalNextVolume);
  DecodeLocalHeader(raw);
  const LocalHeaderRecord& h = Entry.LocalHeader;

  Sfx.PasswordNeeded = (h.Flags & kFlagEncrypted) ? 1 : 0;
  Entry.EntryHasDescriptor = (h.Flags & kFlagDescriptor) ? 1 : 0;
  Entry.EntryBytesLeft = h.CompressedSize;

  ReadEntryName(h.NameLength, Entry.EntryPath);
  RefuseUnsafeName(h.NameLength);
  Skip(h.ExtraLength);

  // The name is not empty here: IsSafeEntryName refuses an empty one.
  if (IsSeparator(Entry.EntryPath[h.NameLength - 1]))
    ProcessDirectoryEntry();
  else
    ProcessFileEntry();

  if (Entry.EntryHasDescriptor) Skip(kDataDescriptorSize);
}

void SkipCentralRecord() {
  u8 raw[kCentralRecordSize];
  if (!ReadExactly(raw, kCentralRecordSize)) ReportReadError(kReadErrorCentral);
  u16 nameLength = ReadLe16(raw + kCentralNameLength);
  ReadEntryName(nameLength, Entry.EntryPath);
  Skip(ReadLe16(raw + kCentralExtraLength));
  Skip(ReadLe16(raw + kCentralCommentLength));
}

void ReadEndRecord() {
  u8 raw[kEndRecordSize];
  if (!ReadExactly(raw, kEndRecordSize)) ReportReadError(kReadErrorEnd);
  Skip(ReadLe16(raw + kEndCommentLength));
}

void WalkArchive() {
  const ZipSignatures& sig = Container.Signatures;
  for (;;) {
    u8 bytes[kSignatureSize];
    ReadHeaderAcrossVolumes(bytes, kSignatureSize, kReadErrorSignature,
                            kReadErrorSignatureNextVolume);
    if (Is(bytes, sig.LocalHeader)) {
      ProcessLocalEntry();
    } else if (Is(bytes, sig.CentralRecord)) {
      if (Spanned()) return;
      SkipCentralRecord();
    } else if (Is(bytes, sig.EndRecord)) {
      ReadEndRecord();
      return;
    } else if (Is(bytes, sig.SpanMarker)) {
      // The spanning marker carries nothing.
    } else if (!Spanned()) {
      // A data descriptor outside an entry is as wrong as an unknown record.
      ReportBadHeader();
    }
  }
}
