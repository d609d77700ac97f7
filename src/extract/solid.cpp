// The tar reader of solid payloads.
//
// The decoded stream arrives in pieces of any size through WriteEntryChunk
// and is taken apart as it comes: 512-byte header blocks are gathered in
// Solid.Header, a pax extended header's data (at most kPaxDataMax bytes) in
// Solid.Pax, and a file's data goes to its output file as it arrives, so
// nothing is held beyond one block.  The members:
//
//   'x'        pax data for the next member: "path", "size", "mtime" (with
//              a fraction) and "comment" = "crc32 XXXXXXXX", the CRC-32 of
//              the file's data, which this reader needs to judge each file
//              (tar itself has none, and readers ignore comments)
//   '0', NUL   a file: name (ustar prefix and name, or the pax path), the
//              rules, folders and overwrite question of a ZIP entry, a
//              temporary file, its time, and CommitEntry against its CRC-32
//   '5'        a folder, made like a ZIP folder entry
//   others     passed over
//   zero block the end of the archive; what follows is not looked at
//
// Every header's checksum is verified.  The stream as a whole is judged by
// the ZIP entry's CRC-32 at its end, and a stream that ends without the
// end block, inside a member, or with a damaged header ends the run with
// message 39.  Names longer than an entry name may be are message 50.
#include "solid.h"

#include "../codec/crc32.h"
#include "../container/container.h"
#include "../container/errors.h"
#include "../container/messages.h"
#include "entry.h"
#include "state.h"
#include "walker.h"

SolidState Solid;

namespace {

// Offsets and sizes of the ustar header fields used here.
const u32 kTarName = 0, kTarNameSize = 100;
const u32 kTarSize = 124, kTarSizeSize = 12;
const u32 kTarMtime = 136, kTarMtimeSize = 12;
const u32 kTarChecksum = 148, kTarChecksumSize = 8;
const u32 kTarType = 156;
const u32 kTarPrefix = 345, kTarPrefixSize = 155;
static_assert(kPaxDataMax >= kMaxEntryName + 16, "a pax path of the longest entry name fits");

[[noreturn]] void Damaged() { ShowErrorAndAbort(MessageText(MSG_DAMAGED)); }
[[noreturn]] void NameTooLong() { ShowErrorAndAbort(MessageText(MSG_NAME_TOO_LONG)); }

u32 DigitValue(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  c |= 0x20;
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
}

// The number in the first count bytes of p in base 8, 10 or 16, after
// leading blanks, up to the first byte that is not a digit.  *digits (when
// given) gets how many digits there were.
u64 ParseNumber(const u8* p, u32 count, u32 base, u32* digits = nullptr) {
  u32 i = 0;
  while (i < count && p[i] == ' ') i++;
  u64 value = 0;
  u32 n = 0;
  for (; i < count && DigitValue(p[i]) < base; i++, n++) value = value * base + DigitValue(p[i]);
  if (digits) *digits = n;
  return value;
}

bool KeyIs(const u8* key, u32 length, const char* name) {
  return StrLen(name) == length && memcmp(key, name, length) == 0;
}

// Appends the NUL-terminated field of at most size bytes to RawName.
void AppendField(const u8* field, u32 size, u32* length) {
  for (u32 i = 0; i < size && field[i]; i++) {
    if (*length >= kMaxEntryName) NameTooLong();
    Entry.RawName[(*length)++] = (char)field[i];
  }
  Entry.RawName[*length] = 0;
}

void ParsePax() {
  const u8* p = Solid.Pax;
  const u8* end = p + Solid.PaxFill;
  while (p < end) {
    // "LENGTH KEY=VALUE\n", LENGTH counting the whole record.
    u32 digits = 0;
    u64 length = ParseNumber(p, (u32)(end - p), 10, &digits);
    if (digits == 0 || length < digits + 4 || length > (u64)(end - p) || p[digits] != ' ' || p[length - 1] != '\n')
      Damaged();
    const u8* key = p + digits + 1;
    const u8* recordEnd = p + length - 1;
    const u8* value = key;
    while (value < recordEnd && *value != '=') value++;
    if (value == recordEnd) Damaged();
    u32 keyLength = (u32)(value - key);
    value++;
    u32 valueLength = (u32)(recordEnd - value);
    if (KeyIs(key, keyLength, "path")) {
      if (valueLength > kMaxEntryName) NameTooLong();
      memcpy(Entry.RawName, value, valueLength);
      Entry.RawName[valueLength] = 0;
      Solid.PaxPath = true;
      Solid.PathLength = valueLength;
    } else if (KeyIs(key, keyLength, "size")) {
      Solid.PaxSize = true;
      Solid.Size = ParseNumber(value, valueLength, 10);
    } else if (KeyIs(key, keyLength, "mtime")) {
      // Seconds, then up to seven digits of fraction.
      Solid.PaxTime = true;
      Solid.Seconds = ParseNumber(value, valueLength, 10, &digits);
      u32 ticks = 0, places = 0;
      if (digits < valueLength && value[digits] == '.')
        for (const u8* f = value + digits + 1; f < recordEnd && places < 7 && DigitValue(*f) < 10; f++, places++)
          ticks = ticks * 10 + DigitValue(*f);
      for (; places < 7; places++) ticks *= 10;
      Solid.Ticks = ticks;
    } else if (KeyIs(key, keyLength, "comment") && valueLength > 6 && memcmp(value, "crc32 ", 6) == 0) {
      Solid.PaxCrc = true;
      Solid.MemberCrc = (u32)ParseNumber(value + 6, valueLength - 6, 16);
    }
    p += length;
  }
}

}  // namespace

namespace {

// A file or folder member: its name through the rules, then its folders,
// and for a file the overwrite question and a temporary file.
void StartFileOrFolder(bool folder) {
  const u8* h = Solid.Header;
  u32 length = Solid.PathLength;
  if (!Solid.PaxPath) {
    length = 0;
    Entry.RawName[0] = 0;
    AppendField(h + kTarPrefix, kTarPrefixSize, &length);
    if (length) AppendField((const u8*)"/", 1, &length);
    AppendField(h + kTarName, kTarNameSize, &length);
  }
  if (folder && length && Entry.RawName[length - 1] != '/') AppendField((const u8*)"/", 1, &length);
  if (!Solid.PaxTime) {
    Solid.Seconds = ParseNumber(h + kTarMtime, kTarMtimeSize, 8);
    Solid.Ticks = 0;
  }
  // Tar names are UTF-8 (pax) or ASCII (ustar).
  ApplyNameRules(length, true);
  StrCopy(Entry.CurrentFileName, kEntryPathSize, Entry.RawName);
  // A test makes no folder and names no file (entry.cpp's sink).
  bool writes = Options.Command != COMMAND_TEST;
  if (writes) {
    BuildOutputPath();
    CreateFolders();
  }
  if (folder) return;
  if (!ConfirmOverwrite()) return;
  if (!Solid.PaxCrc) Damaged();
  Entry.LocalHeader.Crc32 = Solid.MemberCrc;
  Entry.Crc = kCrcStart;
  BeginOutputFile();
  Solid.Kind = TAR_FILE;
}

void EndMember() {
  if (Solid.Kind == TAR_PAX) {
    ParsePax();
    return;
  }
  if (Solid.Kind == TAR_FILE) {
    if (Entry.OutputFile != kNoFile) PlatSetFileTimeUtc(Entry.OutputFile, Solid.Seconds, Solid.Ticks);
    CommitEntry();
    CurrentRun.FilesUnzipped++;
  }
  Solid.PaxPath = Solid.PaxCrc = Solid.PaxTime = Solid.PaxSize = false;
}

void StartMember() {
  const u8* h = Solid.Header;
  u32 sum = 0;
  bool zero = true;
  for (u32 i = 0; i < kTarBlock; i++) {
    zero = zero && h[i] == 0;
    sum += i - kTarChecksum < kTarChecksumSize ? ' ' : h[i];
  }
  if (zero) {
    Solid.Ended = true;
    return;
  }
  if (sum != ParseNumber(h + kTarChecksum, kTarChecksumSize, 8)) Damaged();
  u8 type = h[kTarType];
  u64 size = Solid.PaxSize && type != 'x' ? Solid.Size : ParseNumber(h + kTarSize, kTarSizeSize, 8);
  Solid.DataLeft = size;
  Solid.PadLeft = (u32)(0 - size) & (kTarBlock - 1);
  Solid.Kind = TAR_SKIP;
  if (type == 'x') {
    if (size > kPaxDataMax) NameTooLong();
    Solid.Kind = TAR_PAX;
    Solid.PaxFill = 0;
  } else if (type == '0' || type == 0 || type == '5') {
    StartFileOrFolder(type == '5');
  }
  if (size == 0) EndMember();
}

}  // namespace

void TakeSolidData(const u8* data, u32 count) {
  // The stream's CRC-32 runs beside the member's (Entry.Crc).
  Solid.StreamCrc = UpdateCrc(Solid.StreamCrc, data, count);

  while (count > 0 && !Solid.Ended) {
    u32 n;
    if (Solid.DataLeft > 0) {
      n = Solid.DataLeft < count ? (u32)Solid.DataLeft : count;
      if (Solid.Kind == TAR_FILE) WriteOutputData(data, n);
      if (Solid.Kind == TAR_PAX) {
        memcpy(Solid.Pax + Solid.PaxFill, data, n);
        Solid.PaxFill += n;
      }
      Solid.DataLeft -= n;
      if (Solid.DataLeft == 0) EndMember();
    } else if (Solid.PadLeft > 0) {
      n = Solid.PadLeft < count ? Solid.PadLeft : count;
      Solid.PadLeft -= n;
    } else {
      n = kTarBlock - Solid.HeaderFill < count ? kTarBlock - Solid.HeaderFill : count;
      memcpy(Solid.Header + Solid.HeaderFill, data, n);
      Solid.HeaderFill += n;
      if (Solid.HeaderFill == kTarBlock) {
        Solid.HeaderFill = 0;
        StartMember();
      }
    }
    data += n;
    count -= n;
  }
}

void ExtractSolidEntry() {
  memset(&Solid, 0, sizeof Solid);
  Solid.StreamCrc = kCrcStart;
  u32 expected = Entry.LocalHeader.Crc32;
  Entry.EntryBytesOut = 0;
  Entry.SolidActive = 1;
  DecodeEntryData(false);
  Entry.SolidActive = 0;
  if (!Solid.Ended || ~Solid.StreamCrc != expected || Entry.StreamDamaged) Damaged();
}
