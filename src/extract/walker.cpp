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
// The central directory, which a single-file archive holds between its last
// entry and its end record, is read on the way to the end record, record by
// record, with no seek back: each central record's facts are counted
// against those of the local headers (CountFacts), and the run checks the
// sum before anything lands (CheckPayload).  Reading it at the end costs
// nothing that the walk does not read anyway and no memory per entry; a
// difference is found only after the data has been written to temporary
// files, which the run then removes.
//
// Dispatch on the four signature bytes:
//
//   bytes read          single-file archive        spanned set
//   local header        ProcessLocalEntry          ProcessLocalEntry
//   data descriptor     message 31                 passed over
//   central record      ReadCentralRecord          the walk ends
//   end record          ReadEndRecord, ends        ReadEndRecord, ends
//   spanning marker     passed over                passed over
//   ZIP64 end record    passed over                passed over
//   ZIP64 locator       passed over                passed over
//   anything else       message 31                 passed over (4 bytes)
//
// ZIP64: a local header whose compressed or uncompressed size is 0xFFFFFFFF
// takes the real 64-bit value from its ZIP64 extra field (id 0x0001), which
// holds the uncompressed size and then the compressed size, each only when
// its 32-bit field is 0xFFFFFFFF (both when the field has 16 bytes or more).
// Such an entry's data descriptor has 8-byte sizes (24 bytes in all).  The
// ZIP64 end record and its locator, which come before the end record, are
// passed over by their own lengths.  A marker without a ZIP64 field keeps
// its 32-bit value.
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

#include "../codec/aes.h"
#include "../codec/crc32.h"
#include "../codec/streams.h"
#include "../container/container.h"
#include "../container/messages.h"
#include "../container/settings.h"
#include "../container/errors.h"
#include "../container/spanned.h"
#include "../codec/zip_format.h"
#include "entry.h"
#include "listing.h"
#include "paths.h"
#include "safety.h"
#include "solid.h"
#include "state.h"
#include "../rt/utf8.h"

namespace {

// Relative moves stay far from the sign bit of a 64-bit position.
const u64 kMaxSeekStep = 0x4000000000000000ull;
const u32 kShortSkip = 256;  // skipped by reading

static_assert(sizeof(LocalHeaderRecord) == kLocalHeaderRest, "LocalHeader matches its record");

// Offsets of the fields used in the central and end records.  Behind its
// first field ("version made by"), a central record starts as a local
// header does.
const u32 kCentralAsLocal = 2;
const u32 kCentralCommentLength = 28;
const u32 kEndCommentLength = 16;

bool Spanned() { return HasFlag(SFXF_SPANNED); }

bool ReadExactly(void* buffer, u32 count) { return ReadPayload(buffer, count) == (i32)count; }

// Moves forward by count bytes.  Sizes are unsigned values while a seek
// takes a signed offset, so a huge size is passed over in steps that each
// stay positive: the walk never moves backwards, and a hostile size cannot
// send it round in a loop.
void SkipForward(u64 count) {
  // A short step (the rest of an extra field) is read and dropped instead:
  // the platform's read-ahead holds it already, where a move would send
  // the next read to the system.
  if (count <= kShortSkip) {
    u8 dropped[kShortSkip];
    ReadPayload(dropped, (u32)count);
    return;
  }
  // Every byte goes into the archive's CRC-32, so it is read; the input
  // chunk, which holds nothing between entries, takes the pieces.
  while (CurrentRun.Check.Hashing && count > 0) {
    u32 step = count < kChunkSize ? (u32)count : kChunkSize;
    if (ReadPayload(Input.InputBuffer, step) <= 0) return;
    count -= step;
  }
  while (count > 0) {
    u64 step = count > kMaxSeekStep ? kMaxSeekStep : count;
    PlatSeek(Container.ArchiveFile, (i64)step, kSeekCurrent);
    count -= step;
  }
}

u64 ReadLe64(const u8* p) { return (u64)ReadLe32(p + 4) << 32 | ReadLe32(p); }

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
  if (StrLen(Entry.RawName) == nameLength && IsSafeEntryName(Entry.RawName)) return;
  FailWithText(MSG_UNSAFE_NAME, Entry.RawName);
}

// Every name is UTF-8 from here on.  A name marked as UTF-8 is decoded
// strictly: invalid UTF-8 is an unsafe name.  An unmarked name is bytes of
// the ANSI code page, as earlier builders and other tools wrote it, and is
// converted; the rules then apply again to the name as converted.
void PrepareName(bool utf8) {
  if (IsAsciiText(Entry.RawName)) return;
  if (utf8) {
    if (!IsUtf8Text(Entry.RawName)) FailWithText(MSG_UNSAFE_NAME, Entry.RawName);
    return;
  }
  char* converted = Entry.PathWork;
  if (!PlatAnsiToUtf8(Entry.RawName, converted, kEntryPathSize)) ShowErrorAndAbort(MessageText(MSG_NAME_TOO_LONG));
  StrCopy(Entry.RawName, kEntryPathSize, converted);
  RefuseUnsafeName(StrLen(converted));
}

// Adds one record's facts to the run's PayloadCheck (a local header) or
// takes them away (a central record): a CRC-32 over the name as the extra
// field left it, the CRC-32 field, the sizes (ZIP64 ones where marked),
// the flags, the method (the real one of an AES entry) and the AES
// strength and version.
void CountFacts(u32 nameLength, bool central) {
  static_assert(offsetof(EntryState, UncompressedSize) == offsetof(EntryState, CompressedSize) + 8, "sizes");
  static_assert(offsetof(LocalHeaderRecord, Method) == offsetof(LocalHeaderRecord, Flags) + 2, "flags, method");
  static_assert(offsetof(EntryState, AesVersion) == offsetof(EntryState, AesStrength) + 4, "AES fields");
  u32 facts = UpdateCrc(kCrcStart, (const u8*)Entry.RawName, nameLength);
  facts = UpdateCrc(facts, (const u8*)&Entry.LocalHeader.Crc32, 4);
  facts = UpdateCrc(facts, (const u8*)&Entry.CompressedSize, 16);
  facts = UpdateCrc(facts, (const u8*)&Entry.LocalHeader.Flags, 4);
  facts = UpdateCrc(facts, (const u8*)&Entry.AesStrength, 8);
  PayloadCheck& check = CurrentRun.Check;
  if (central) {
    check.HeaderSum -= facts;
    check.CentralRecords++;
  } else {
    check.HeaderSum += facts;
    check.LocalRecords++;
  }
}

void ProcessDirectoryEntry() {
  StrCopy(Entry.CurrentFileName, kEntryPathSize, Entry.RawName);
  if (Options.Command != COMMAND_TEST) {
    BuildOutputPath();
    CreateFolders();
  }
  if (Entry.UncompressedSize == 0 && Entry.CompressedSize > 0) SkipForward(Entry.CompressedSize);
}

// Takes the sizes that the LocalHeader marks with 0xFFFFFFFF from the ZIP64
// field of count bytes of data.
void TakeZip64Sizes(const u8* data, u32 count) {
  const LocalHeaderRecord& h = Entry.LocalHeader;
  bool wantUncompressed = h.UncompressedSize == kZip64Marker;
  bool wantCompressed = h.CompressedSize == kZip64Marker;
  u32 at = 0;
  if (wantUncompressed && count >= at + 8) Entry.UncompressedSize = ReadLe64(data + at);
  if (wantUncompressed || count >= kZip64SizesLength) at += 8;
  if (wantCompressed && count >= at + 8) Entry.CompressedSize = ReadLe64(data + at);
  Entry.EntryIsZip64 = 1;
}

// Reads the extra field of length bytes one block header at a time, so that
// no buffer is bigger than the largest block looked into; a block that
// claims more than is left is cut to what is left.  Two blocks are looked
// into:
// - the ZIP64 field, when lookForZip64 (a size marked 0xFFFFFFFF, or a
//   descriptor whose width depends on it); a cut field is then a read error;
// - a Unicode Path field whose CRC-32 matches the raw name (still in
//   RawName): its UTF-8 name replaces the raw one and *nameLength becomes
//   its length.  A stale field (another CRC) or another version is left
//   alone; a name longer than any entry name may be ends the run (message
//   50), as a raw name of that length does.
// - the AES field of a method-99 entry: a well-formed one (vendor "AE",
//   version 1 or 2, strength 1 to 3) sets AesStrength and AesVersion and
//   puts the real method into the LocalHeader; anything else leaves the
//   method at 99, which the entry is then refused for.
// Otherwise a cut extra field leaves the read error to the entry's data, as
// when the field was passed over unread.  Returns true when the name was
// replaced.
bool ReadExtraField(u32 length, bool lookForZip64, u32* nameLength) {
  bool found = false, replaced = false;
  while (length >= kExtraHeaderSize) {
    u8 head[kExtraHeaderSize];
    if (!ReadExactly(head, kExtraHeaderSize)) {
      if (lookForZip64) ReportReadError(kReadErrorLocal);
      return replaced;
    }
    length -= kExtraHeaderSize;
    u32 size = ReadLe16(head + 2);
    if (size > length) size = length;
    u32 used = 0;
    u16 id = ReadLe16(head);
    if (lookForZip64 && !found && id == kZip64ExtraId) {
      u8 data[kZip64SizesLength];
      used = size < kZip64SizesLength ? size : kZip64SizesLength;
      if (!ReadExactly(data, used)) ReportReadError(kReadErrorLocal);
      TakeZip64Sizes(data, used);
      found = true;
    } else if (id == kAesExtraId && size >= kAesExtraRest && Entry.LocalHeader.Method == kMethodAes) {
      u8 field[kAesExtraRest];
      used = kAesExtraRest;
      if (!ReadExactly(field, used)) ReportReadError(kReadErrorLocal);
      u16 version = ReadLe16(field);
      u8 strength = field[4];
      if (field[2] == 'A' && field[3] == 'E' && version >= 1 && version <= kAesVersionNoCrc &&
          strength >= kAesMinStrength && strength <= kAesMaxStrength) {
        Entry.AesStrength = strength;
        Entry.AesVersion = version;
        Entry.LocalHeader.Method = ReadLe16(field + 5);
      }
    } else if (!replaced && id == kUnicodePathId && size > kUnicodePathHeader) {
      if (size - kUnicodePathHeader > kMaxEntryName) ShowErrorAndAbort(MessageText(MSG_NAME_TOO_LONG));
      // The field goes where the converted name would; it is read whole.
      static_assert(kUnicodePathHeader + kMaxEntryName <= kEntryPathSize, "a Unicode Path field fits PathWork");
      u8* field = (u8*)Entry.PathWork;
      used = size;
      if (!ReadExactly(field, size)) {
        if (lookForZip64) ReportReadError(kReadErrorLocal);
        return replaced;
      }
      u32 nameCrc = ~UpdateCrc(kCrcStart, (const u8*)Entry.RawName, *nameLength);
      if (field[0] == kUnicodePathVersion && nameCrc == ReadLe32(field + 1)) {
        *nameLength = size - kUnicodePathHeader;
        memcpy(Entry.RawName, field + kUnicodePathHeader, *nameLength);
        Entry.RawName[*nameLength] = 0;
        replaced = true;
      }
    }
    SkipForward(size - used);
    length -= size;
  }
  SkipForward(length);
  return replaced;
}

void ProcessFileEntry() {
  // An entry that cannot be unpacked says so before anything of it exists
  // and before its password is checked: a password cannot help with a
  // method or an encryption this program does not know (an AES entry
  // without a valid AES field keeps method 99 here).
  const LocalHeaderRecord& h = Entry.LocalHeader;
  if (!IsSupportedMethod(h.Method) || (h.Flags & kFlagStrongEncryption))
    ShowErrorAndAbort(MessageText(MSG_BAD_METHOD));
  // A solid entry is a tar stream whose members are the files.
  bool solid = HasFlag(SFXF_SOLID);
  StrCopy(Entry.CurrentFileName, kEntryPathSize, Entry.RawName);
  if (!solid) {
    // A test goes through the same path as an unzip, into a sink that
    // writes nothing (entry.cpp): it needs no output path and no folder.
    if (Options.Command != COMMAND_TEST) {
      BuildOutputPath();
      CreateFolders();
    }
    if (!ConfirmOverwrite()) {
      // Declined: the data, encryption header included, is passed over unread.
      SkipForward(Entry.CompressedSize);
      return;
    }
  }
  if (Entry.Encrypted && !CheckEncryptionHeader()) {
    MsgId id = CurrentRun.Password ? MSG_WRONG_PASSWORD : MSG_NO_PASSWORD;
    ShowErrorAndAbort(MessageText(id));
  }
  if (solid) ExtractSolidEntry();
  else ExtractEntry();
}

}  // namespace

void ApplyNameRules(u32 nameLength, bool utf8) {
  RefuseUnsafeName(nameLength);
  PrepareName(utf8);
}

// Reads a name of count bytes and terminates it; buffer holds at least
// kMaxEntryName + 1 bytes.  A count above kMaxEntryName is message 50.
static void ReadEntryName(u32 count, char* buffer) {
  // The 200-byte limit (message 50) is checked before anything is read; it
  // keeps the name and its terminator inside RawName.
  if (count > kMaxEntryName) ShowErrorAndAbort(MessageText(MSG_NAME_TOO_LONG));
  if (!ReadExactly(buffer, count)) ReportReadError(kReadErrorName);
  buffer[count] = 0;
}

// Takes a record's fields from raw (a local header behind its signature, or
// a central record behind its first field), reads the name and the extra
// field behind them and counts the record's facts.  *nameLength is the
// length of the name used.  Returns true when the extra field gave the
// name.  May unwind (read errors, messages 40 and 50).
static bool ReadRecordHead(const u8* raw, bool central, u32* nameLength) {
  DecodeLocalHeader(raw);
  const LocalHeaderRecord& h = Entry.LocalHeader;
  Entry.EntryHasDescriptor = (h.Flags & kFlagDescriptor) ? 1 : 0;
  Entry.CompressedSize = h.CompressedSize;
  Entry.UncompressedSize = h.UncompressedSize;
  Entry.EntryIsZip64 = 0;
  Entry.AesStrength = 0;
  Entry.AesVersion = 0;

  // Names are raw bytes in the ANSI code page unless general purpose bit 11
  // or a matching Unicode Path field marks them as UTF-8.  The rules apply
  // to the name that is used.
  ReadEntryName(h.NameLength, Entry.RawName);
  *nameLength = h.NameLength;
  if (StrLen(Entry.RawName) != *nameLength) RefuseUnsafeName(*nameLength);
  // A marked size or a descriptor (whose width depends on it) needs a look
  // for the ZIP64 field.
  bool lookForZip64 =
      h.CompressedSize == kZip64Marker || h.UncompressedSize == kZip64Marker || Entry.EntryHasDescriptor;
  bool replaced = ReadExtraField(h.ExtraLength, lookForZip64, nameLength);
  CountFacts(*nameLength, central);
  return replaced;
}

static void ProcessLocalEntry() {
  u8 raw[kLocalHeaderRest];
  ReadHeaderAcrossVolumes(raw, kLocalHeaderRest, kReadErrorLocal, kReadErrorLocalNextVolume);
  // Names are raw bytes in the ANSI code page unless general purpose bit 11
  // or a matching Unicode Path field marks them as UTF-8.  The rules apply
  // to the name that is used.
  u32 nameLength;
  bool utf8 = ReadRecordHead(raw, false, &nameLength);
  const LocalHeaderRecord& h = Entry.LocalHeader;
  utf8 = utf8 || (h.Flags & kFlagUtf8Name);
  Entry.Encrypted = (h.Flags & kFlagEncrypted) != 0;
  RefuseUnsafeName(nameLength);
  // An AES entry is encrypted whatever its flag says.
  if (Entry.AesStrength) Entry.Encrypted = true;
  PrepareName(utf8);
  nameLength = StrLen(Entry.RawName);
  Entry.EntryBytesLeft = Entry.CompressedSize;

  // The name is not empty here: IsSafeEntryName refuses an empty one.
  bool directory = IsSeparator(Entry.RawName[nameLength - 1]);
  // A stored file whose size is left to its descriptor cannot be read front
  // to back: its data has no end of its own.  It is refused like an unknown
  // method, before anything of it exists (a listing would lose its way in
  // the data just as well).
  if (!directory && h.Method == kMethodStored && Entry.EntryHasDescriptor && Entry.CompressedSize == 0)
    ShowErrorAndAbort(MessageText(MSG_BAD_METHOD));
  if (Options.Command == COMMAND_LIST) {
    ListEntry();
    SkipForward(Entry.CompressedSize);
  } else if (directory)
    ProcessDirectoryEntry();
  else
    ProcessFileEntry();

  if (Entry.EntryHasDescriptor)
    SkipForward(Entry.EntryIsZip64 ? kZip64DescriptorSize : kDescriptorSize);
}

// The ZIP64 end record: its 8-byte length counts what follows that field.
void SkipZip64EndRecord() {
  u8 raw[kZip64EndLengthSize];
  if (!ReadExactly(raw, kZip64EndLengthSize)) ReportReadError(kReadErrorEnd);
  SkipForward(ReadLe64(raw));
}

// A central record: its facts are counted against its local header's.
static void ReadCentralRecord() {
  u8 raw[kCentralRecordRest];
  if (!ReadExactly(raw, kCentralRecordRest)) ReportReadError(kReadErrorCentral);
  u32 nameLength;
  ReadRecordHead(raw + kCentralAsLocal, true, &nameLength);
  SkipForward(ReadLe16(raw + kCentralCommentLength));
}

static void ReadEndRecord() {
  u8 raw[kEndRecordRest];
  if (!ReadExactly(raw, kEndRecordRest)) ReportReadError(kReadErrorEnd);
  SkipForward(ReadLe16(raw + kEndCommentLength));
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
      ReadCentralRecord();
    } else if (Is(bytes, sig.EndRecord)) {
      ReadEndRecord();
      return;
    } else if (Is(bytes, sig.SpanMarker)) {
      // The spanning marker carries nothing.
    } else if (Is(bytes, sig.Zip64EndRecord)) {
      SkipZip64EndRecord();
    } else if (Is(bytes, sig.Zip64Locator)) {
      SkipForward(kZip64LocatorRest);
    } else if (!Spanned()) {
      // A data descriptor outside an entry is as wrong as an unknown record.
      ReportBadHeader();
    }
  }
}

i32 ReadPayload(void* buffer, u32 count) {
  i32 n = PlatRead(Container.ArchiveFile, buffer, count);
  PayloadCheck& check = CurrentRun.Check;
  if (check.Hashing && n > 0) check.Crc = UpdateCrc(check.Crc, (const u8*)buffer, (u32)n);
  return n;
}

void CheckPayload() {
  const PayloadCheck& check = CurrentRun.Check;
  if ((check.CentralRecords && (check.HeaderSum || check.LocalRecords != check.CentralRecords)) ||
      (check.Hashing && ~check.Crc != StubSettings.PayloadCrc))
    ShowErrorAndAbort(MessageText(MSG_DAMAGED));
}
