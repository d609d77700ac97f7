// Entries from an existing zip; see zip_source.h.
#include "zip_source.h"

#include "name_encoding.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "progress.h"
#include "zip_aes.h"

namespace mksfx {

namespace {

const u64 kMaxCommentBytes = 0xFFFF;
const size_t kCopyPiece = 1u << 20;
const u16 kNoZip64Disk = 0xFFFF;

u64 Le64(const u8* p) { return ReadLe32(p) | ((u64)ReadLe32(p + 4) << 32); }

std::string Hex(u32 v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

const char* MethodName(u16 method) {
  switch (method) {
    case 1: return " (shrunk)";
    case 6: return " (imploded)";
    case 9: return " (deflate64)";
    case 12: return " (bzip2)";
    case 14: return " (LZMA)";
    case 93: return " (zstd)";
    case 99: return " (AES encryption)";
    default: return "";
  }
}

void Warn(const std::string& text) { std::fprintf(stderr, "mksfx: warning: %s\n", text.c_str()); }

// The field with this id in an extra block, if there is one: its data
// (without the 4-byte field header).
bool FindExtra(const Bytes& extra, u16 wanted, Bytes* data) {
  size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    u16 id = ReadLe16(&extra[pos]);
    size_t len = ReadLe16(&extra[pos + 2]);
    if (pos + 4 + len > extra.size()) return false;  // a cut-off last field is not read
    if (id == wanted) {
      if (data) data->assign(extra.begin() + pos + 4, extra.begin() + pos + 4 + len);
      return true;
    }
    pos += 4 + len;
  }
  return false;
}

// An AES field (without its header) that the self-extractor reads: version
// 1 or 2, vendor "AE", strength 1 to 3.
bool IsValidAesField(const Bytes& f) {
  if (f.size() < kAesExtraSize - 4) return false;
  u16 version = ReadLe16(&f[0]);
  return (version == kAesVersionCrc || version == kAesVersionNoCrc) && f[2] == 'A' && f[3] == 'E' && f[4] >= 1 &&
         f[4] <= kAesStrength256;
}

bool FindZip64Extra(const Bytes& extra, Bytes* data) { return FindExtra(extra, kZip64ExtraId, data); }

// The extra block without its fields of this id.
Bytes WithoutExtra(const Bytes& extra, u16 unwanted) {
  Bytes out;
  size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    u16 id = ReadLe16(&extra[pos]);
    size_t len = ReadLe16(&extra[pos + 2]);
    if (pos + 4 + len > extra.size()) break;
    if (id != unwanted) out.insert(out.end(), extra.begin() + pos, extra.begin() + pos + 4 + len);
    pos += 4 + len;
  }
  out.insert(out.end(), extra.begin() + std::min(pos, extra.size()), extra.end());
  return out;
}

// The ZIP64 field goes when every 32-bit value holds the real one, so that
// the field carries nothing the record does not: its stale offsets must not
// reach a reader that trusts them.
Bytes WithoutZip64Extra(const Bytes& extra) { return WithoutExtra(extra, kZip64ExtraId); }

// The UTF-8 name of a Unicode Path field that stands for rawName (version
// 1, the raw name's CRC-32); false when there is none.
bool UnicodePathName(const Bytes& extra, const std::string& rawName, std::string* name) {
  Bytes field;
  if (!FindExtra(extra, kUnicodePathId, &field) || field.size() <= kUnicodePathHeader ||
      field[0] != kUnicodePathVersion)
    return false;
  u32 crc = (u32)crc32(0L, reinterpret_cast<const Bytef*>(rawName.data()), (uInt)rawName.size());
  if (ReadLe32(&field[1]) != crc) return false;
  name->assign(field.begin() + kUnicodePathHeader, field.end());
  return true;
}

}  // namespace

ZipSource::ZipSource(const std::string& path, int nameCodePage) : nameCodePage_(nameCodePage) {
  const std::string what = "zip archive '" + path + "'";
  in_.reset(new InputFile(path, what));
  const u64 size = in_->Size();

  // The end record is the last signature that leaves room for a whole
  // record; one whose comment ends exactly at the end of the file is taken
  // before it, since a comment may itself hold the signature bytes.  An
  // earlier signature inside the data is never used instead of the last
  // record: that would wrap a different archive.
  u64 tailStart = size - std::min<u64>(size, kEndRecordSize + kMaxCommentBytes);
  Bytes tail = in_->ReadAt(tailStart, size - tailStart);
  size_t last = SIZE_MAX, exact = SIZE_MAX;
  if (tail.size() >= kEndRecordSize) {
    for (size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
      if (ReadLe32(&tail[i]) != kEndRecordSig) continue;
      if (last == SIZE_MAX) last = i;
      if (i + kEndRecordSize + ReadLe16(&tail[i + 20]) == tail.size()) {
        exact = i;
        break;
      }
    }
  }
  if (last == SIZE_MAX) Fail(what + " is not a zip archive (it has no end record)");
  const size_t found = exact != SIZE_MAX ? exact : last;

  const u64 eocd = tailStart + found;
  u16 thisDisk = ReadLe16(&tail[found + 4]), cdDisk = ReadLe16(&tail[found + 6]);
  u16 entriesHere = ReadLe16(&tail[found + 8]), entriesTotal = ReadLe16(&tail[found + 10]);
  u32 cdSize = ReadLe32(&tail[found + 12]), cdOffset = ReadLe32(&tail[found + 16]);
  u16 commentLength = ReadLe16(&tail[found + 20]);
  const size_t commentStart = found + kEndRecordSize;
  const size_t commentKept = std::min<size_t>(commentLength, tail.size() - commentStart);
  comment_.assign(tail.begin() + commentStart, tail.begin() + commentStart + commentKept);
  if (commentKept < commentLength)
    Warn(what + ": its comment is said to be " + std::to_string(commentLength) + " bytes long but the file ends after " +
         std::to_string(commentKept) + "; the comment is cut there");
  else if (exact == SIZE_MAX)
    Warn(what + ": the " + std::to_string(tail.size() - commentStart - commentKept) +
         " bytes behind its end record are not part of the archive and are not copied");

  // A ZIP64 end record holds the real values; the central directory then
  // ends where that record begins.
  u64 zip64At = 0;
  u64 dirEnd = eocd, entriesTotal64 = entriesTotal, cdSize64 = cdSize, cdOffset64 = cdOffset;
  u32 thisDisk32 = thisDisk, cdDisk32 = cdDisk;
  u64 entriesHere64 = entriesHere;
  if (FindZip64EndRecord(eocd, &zip64At)) {
    Bytes z = in_->ReadAt(zip64At, kZip64EndRecordMinSize);
    thisDisk32 = ReadLe32(&z[16]);
    cdDisk32 = ReadLe32(&z[20]);
    entriesHere64 = Le64(&z[24]);
    entriesTotal64 = Le64(&z[32]);
    cdSize64 = Le64(&z[40]);
    cdOffset64 = Le64(&z[48]);
    dirEnd = zip64At;
  }
  if (thisDisk32 != 0 || cdDisk32 != 0 || entriesHere64 != entriesTotal64)
    Fail(what + " is one part of a multi-disk set; give a single-file archive (mksfx --span splits it again)");
  if (cdSize64 > dirEnd) Fail(what + " is damaged: its central directory would start before the file");
  u64 cdStart = dirEnd - cdSize64;
  if (cdOffset64 > cdStart) Fail(what + " is damaged: its central directory is not where the end record says");
  ReadEntries(cdStart, cdSize64, cdStart - cdOffset64);
  if (entries_.empty()) Fail(what + ": nothing to pack (the archive holds no entries)");
  const char* names = recodedNames_ == 1 ? "entry name" : "entry names";
  if (recodedNames_ > 0 && nameCodePage_)
    std::fprintf(stderr,
                 "mksfx: %zu %s without the UTF-8 mark read as code page %d and written as UTF-8 with general "
                 "purpose bit 11\n",
                 recodedNames_, names, nameCodePage_);
  else if (recodedNames_ > 0)
    std::fprintf(stderr,
                 "mksfx: %zu %s without the UTF-8 mark read as CP437 (made on DOS, OS/2 or Windows, or not "
                 "valid UTF-8) or UTF-8 and written as UTF-8 with general purpose bit 11 (give "
                 "--name-codepage N when the archive was made with another code page)\n",
                 recodedNames_, names);
  if (entries_.size() != entriesTotal64)
    Warn(what + ": its end record counts " + std::to_string(entriesTotal64) + " entries, but its central directory holds " +
         std::to_string(entries_.size()) + " records; all " + std::to_string(entries_.size()) + " are taken");
}

// A ZIP64 archive has a locator right before the end record that points at
// a ZIP64 end record.  Only a locator whose target is really there counts:
// the four signature bytes alone may be the end of an entry's name or data.
bool ZipSource::FindZip64EndRecord(u64 eocd, u64* at) const {
  if (eocd < kZip64LocatorSize + kZip64EndRecordMinSize) return false;
  const u64 locatorPos = eocd - kZip64LocatorSize;
  Bytes loc = in_->ReadAt(locatorPos, kZip64LocatorSize);
  if (ReadLe32(&loc[0]) != kZip64LocatorSig) return false;
  // The record as the locator gives it (offsets count from the start of the
  // zip, which may lie behind a prefix), or right before the locator.
  u64 target = ReadLe32(&loc[8]) | ((u64)ReadLe32(&loc[12]) << 32);
  auto isRecordAt = [&](u64 pos) {
    if (pos > locatorPos - kZip64EndRecordMinSize) return false;
    Bytes head = in_->ReadAt(pos, 12);
    u64 recordSize = ReadLe32(&head[4]) | ((u64)ReadLe32(&head[8]) << 32);
    return ReadLe32(&head[0]) == kZip64EndRecordSig && recordSize >= kZip64EndRecordMinSize - 12 &&
           recordSize <= locatorPos - pos - 12;
  };
  if (isRecordAt(target)) *at = target;
  else if (isRecordAt(locatorPos - kZip64EndRecordMinSize)) *at = locatorPos - kZip64EndRecordMinSize;
  else return false;
  return true;
}

// Walks every central record between the central directory's start and the
// end record; the end record's count is only compared afterwards.
void ZipSource::ReadEntries(u64 cdStart, u64 cdSize, u64 delta) {
  const std::string cdWhat = "the central directory of " + in_->What();
  Bytes cd = in_->ReadAt(cdStart, cdSize);
  size_t p = 0;
  while (p < cd.size()) {
    const size_t n = entries_.size() + 1;
    const std::string after =
        n == 1 ? "at its start" : "behind record " + std::to_string(n - 1) + " (entry '" + Printable(entries_.back().entry.name.substr(0, 80)) + "')";
    if (cd.size() - p >= 6 && ReadLe32(&cd[p]) == kDigitalSignatureSig &&
        p + 6 + ReadLe16(&cd[p + 4]) == cd.size()) {
      Warn(cdWhat + " ends with a digital signature, which is not copied");
      break;
    }
    if (cd.size() - p < 4 || ReadLe32(&cd[p]) != kCentralRecordSig)
      Fail(cdWhat + " is damaged: " + after + " lie " + std::to_string(cd.size() - p) +
           " bytes that are not a central directory record");
    if (cd.size() - p < kCentralRecordSize) Fail(cdWhat + " is damaged: record " + std::to_string(n) + " is truncated");
    const u8* r = &cd[p];
    u64 varLength = (u64)ReadLe16(r + 28) + ReadLe16(r + 30) + ReadLe16(r + 32);
    if (cd.size() - p - kCentralRecordSize < varLength)
      Fail(cdWhat + " is damaged: record " + std::to_string(n) + " is truncated");
    ReadEntry(r, cdStart, delta);
    p += kCentralRecordSize + varLength;
  }
}

void ZipSource::ReadEntry(const u8* r, u64 cdStart, u64 delta) {
  Item item;
  Entry& e = item.entry;
  e.versionMadeBy = ReadLe16(r + 4);
  e.central.versionNeeded = ReadLe16(r + 6);
  e.central.flags = ReadLe16(r + 8);
  e.central.method = ReadLe16(r + 10);
  e.central.time = ReadLe16(r + 12);
  e.central.date = ReadLe16(r + 14);
  e.central.crc = ReadLe32(r + 16);
  e.central.compressedSize = ReadLe32(r + 20);
  e.central.uncompressedSize = ReadLe32(r + 24);
  u16 nameLength = ReadLe16(r + 28), extraLength = ReadLe16(r + 30), commentLength = ReadLe16(r + 32);
  u16 diskStart = ReadLe16(r + 34);
  e.internalAttr = ReadLe16(r + 36);
  e.externalAttr = ReadLe32(r + 38);
  u32 localOffset = ReadLe32(r + 42);
  const u8* v = r + kCentralRecordSize;
  e.name.assign((const char*)v, nameLength);
  e.central.extra.assign(v + nameLength, v + nameLength + extraLength);
  e.comment.assign(v + nameLength + extraLength, v + nameLength + extraLength + commentLength);

  const std::string shown = "entry '" + Printable(e.name.substr(0, 80)) + (e.name.size() > 80 ? "..." : "") + "'";
  auto refuse = [&](const std::string& why) { Fail(shown + ": " + why); };
  // The name as the self-extractor will read it: marked UTF-8 names must be
  // valid, unmarked non-ASCII ones are decoded by the host that made them
  // and marked.  The rules below see the decoded name.
  const std::string rawName = e.name;
  // A Unicode Path field in the central record names the entry in UTF-8.
  // It becomes the name, marked with bit 11, and such fields go from both
  // headers, so that the name checked here is the one unpacked.
  std::string unicodeName;
  bool hasUnicodeName = UnicodePathName(e.central.extra, rawName, &unicodeName);
  e.central.extra = WithoutExtra(e.central.extra, kUnicodePathId);
  if (hasUnicodeName) {
    if (!IsValidUtf8(unicodeName)) refuse("its Unicode Path extra field does not hold valid UTF-8");
    e.name = unicodeName;
    e.central.flags |= kFlagUtf8Name;
  } else if (e.central.flags & kFlagUtf8Name) {
    if (!IsValidUtf8(e.name)) refuse("its name is marked as UTF-8 (general purpose bit 11) but is not valid UTF-8");
  } else if (nameCodePage_ && !IsAsciiName(e.name)) {
    if (!CodePageToUtf8(nameCodePage_, rawName, &e.name))
      refuse("its name is not a valid text in code page " + std::to_string(nameCodePage_) + " (--name-codepage)");
    e.central.flags |= kFlagUtf8Name;
    ++recodedNames_;
  } else {
    NameDecoding decoding = DecodingFor(e.versionMadeBy, e.name);
    if (decoding != NameDecoding::kAsIs) {
      if (decoding == NameDecoding::kCp437) e.name = Cp437ToUtf8(e.name);
      e.central.flags |= kFlagUtf8Name;
      ++recodedNames_;
    }
  }
  CheckEntryName(e.name, true);
  if (e.central.flags & (kFlagStrongEncryption | kFlagMaskedHeaders))
    refuse("strong encryption is not supported; only traditional ZIP encryption and AES are");
  // An AES entry is kept as it is, encrypted; what the self-extractor
  // needs is a well-formed AES field naming a method it unzips.
  u16 method = e.central.method;
  if (method == kMethodAes) {
    Bytes aes;
    if (!FindExtra(e.central.extra, kAesExtraId, &aes) || !IsValidAesField(aes))
      refuse("AES-encrypted (method 99) without a valid AES extra field");
    method = ReadLe16(&aes[5]);
    if (!(e.central.flags & kFlagEncrypted)) refuse("AES-encrypted (method 99) without the encryption flag");
    if (!e.IsDirectory() && e.central.compressedSize < AesOverhead(aes[4]))
      refuse("AES-encrypted, but shorter than its salt, verification value and authentication code");
  }
  if (!IsSupportedMethod(method))
    refuse("compression method " + std::to_string(e.central.method) + MethodName(e.central.method) +
           " is not supported; the self-extractor unzips only stored (0), deflated (8) and LZMA (14) entries");
  // A 32-bit field at its maximum means that the value lives in the ZIP64
  // field, which holds just those values in the order uncompressed size,
  // compressed size, local header offset, disk.  The field itself goes: the
  // writer adds a fresh one where the new archive needs it, and a stale
  // field beside valid 32-bit values must not reach a reader that trusts it.
  u64 localOffset64 = localOffset;
  u32 diskStart32 = diskStart;
  if (e.central.compressedSize == kZip64Marker || e.central.uncompressedSize == kZip64Marker ||
      localOffset == kZip64Marker || diskStart == kNoZip64Disk) {
    Bytes wide;
    FindZip64Extra(e.central.extra, &wide);
    size_t at = 0;
    auto take64 = [&](u64* value) {
      if (wide.size() < at + 8) refuse("a size or offset of 0xFFFFFFFF has no value in a ZIP64 field");
      *value = Le64(&wide[at]);
      at += 8;
    };
    if (e.central.uncompressedSize == kZip64Marker) take64(&e.central.uncompressedSize);
    if (e.central.compressedSize == kZip64Marker) take64(&e.central.compressedSize);
    if (localOffset == kZip64Marker) take64(&localOffset64);
    if (diskStart == kNoZip64Disk) {
      if (wide.size() < at + 4) refuse("a disk number of 0xFFFF has no value in a ZIP64 field");
      diskStart32 = ReadLe32(&wide[at]);
    }
  }
  e.central.extra = WithoutZip64Extra(e.central.extra);
  if (diskStart32 != 0) refuse("starts on another disk of a multi-disk set");
  if (e.IsDirectory() && e.central.uncompressedSize != 0) refuse("a folder entry cannot hold data");
  if ((e.central.flags & kFlagEncrypted) && e.central.method != kMethodAes && !e.IsDirectory() &&
      e.central.compressedSize < kEncryptionHeaderSize)
    refuse("encrypted, but shorter than its 12-byte encryption header");

  // The local header must tell the same story as the central record.
  u64 localPos = localOffset64 + delta;
  if (localPos + kLocalHeaderSize > cdStart) refuse("its local header lies outside the archive");
  Bytes lh = in_->ReadAt(localPos, kLocalHeaderSize);
  if (ReadLe32(&lh[0]) != kLocalHeaderSig) refuse("no local header where the central directory points");
  e.local.versionNeeded = ReadLe16(&lh[4]);
  e.local.flags = (u16)((ReadLe16(&lh[6]) & ~kFlagUtf8Name) | (e.central.flags & kFlagUtf8Name));
  e.local.method = ReadLe16(&lh[8]);
  e.local.time = ReadLe16(&lh[10]);
  e.local.date = ReadLe16(&lh[12]);
  e.local.crc = ReadLe32(&lh[14]);
  e.local.compressedSize = ReadLe32(&lh[18]);
  e.local.uncompressedSize = ReadLe32(&lh[22]);
  u16 localNameLength = ReadLe16(&lh[26]), localExtraLength = ReadLe16(&lh[28]);
  u64 varStart = localPos + kLocalHeaderSize;
  if (varStart + localNameLength + localExtraLength > cdStart) refuse("its local header is truncated");
  Bytes var = in_->ReadAt(varStart, (u64)localNameLength + localExtraLength);
  if (std::string(var.begin(), var.begin() + localNameLength) != rawName)
    refuse("its local header carries another name than its central directory record");
  e.local.extra = WithoutExtra(Bytes(var.begin() + localNameLength, var.end()), kUnicodePathId);
  if (e.local.method != e.central.method)
    refuse("its local header says method " + std::to_string(e.local.method) + ", its central directory record " +
           std::to_string(e.central.method));
  if (e.local.method == kMethodAes) {
    Bytes aes;
    if (!FindExtra(e.local.extra, kAesExtraId, &aes) || !IsValidAesField(aes))
      refuse("its local header has no valid AES extra field");
  }
  const u16 kCheckedFlags = kFlagEncrypted | kFlagStrongEncryption;
  if ((e.local.flags & kCheckedFlags) != (e.central.flags & kCheckedFlags))
    refuse("its local header and its central directory record disagree on encryption");

  // A local size at its maximum with a ZIP64 field holds the real sizes
  // there (uncompressed first); small ones are as good as 32-bit values.
  Bytes local64;
  if (FindZip64Extra(e.local.extra, &local64) &&
      (e.local.compressedSize == kZip64Marker || e.local.uncompressedSize == kZip64Marker)) {
    if (local64.size() < 16) refuse("its local ZIP64 field is too short for the two sizes");
    e.local.uncompressedSize = Le64(&local64[0]);
    e.local.compressedSize = Le64(&local64[8]);
  }
  e.local.extra = WithoutZip64Extra(e.local.extra);

  // With a descriptor the local values are placeholders (zeros, or other
  // values some writers leave there); without one they must be the real
  // ones.  The descriptor bit may be set in the central record alone when
  // the local header holds the real values; the two then agree on the local
  // header's choice, which is what the self-extractor reads.
  const bool localValuesReal = e.local.crc == e.central.crc && e.local.compressedSize == e.central.compressedSize &&
                               e.local.uncompressedSize == e.central.uncompressedSize;
  if (!e.HasDescriptor() && !localValuesReal)
    refuse("its local header and its central directory record disagree on the CRC-32 or sizes (local " +
           Hex(e.local.crc) + " " + std::to_string(e.local.compressedSize) + " " +
           std::to_string(e.local.uncompressedSize) + ", central " + Hex(e.central.crc) + " " +
           std::to_string(e.central.compressedSize) + " " + std::to_string(e.central.uncompressedSize) + ")");
  e.central.flags = (u16)((e.central.flags & ~kFlagDescriptor) | (e.local.flags & kFlagDescriptor));
  // The self-extractor reads sizes and CRC from the local header only, so
  // a descriptor entry gets the real values there too.
  e.local.crc = e.central.crc;
  e.local.compressedSize = e.central.compressedSize;
  e.local.uncompressedSize = e.central.uncompressedSize;

  // Sizes of 4 GiB or more need ZIP64 in the new local header too.
  e.zip64Local = e.central.compressedSize >= kZip64Marker || e.central.uncompressedSize >= kZip64Marker;

  item.dataOffset = varStart + localNameLength + localExtraLength;
  if (item.dataOffset + e.central.compressedSize > cdStart) refuse("its data runs past the end of the archive");
  entries_.push_back(item);
}

bool ZipSource::AnyEncrypted() const {
  for (const Item& item : entries_)
    if (item.entry.Encrypted()) return true;
  return false;
}

void ZipSource::Stream(size_t index, Entry& e, DataOut& out) {
  const Item& item = entries_[index];
  const u64 size = item.entry.central.compressedSize;
  progress::StartEntry(item.entry.name, size);
  for (u64 done = 0; done < size;) {
    u64 n = std::min<u64>(kCopyPiece, size - done);
    Bytes piece = in_->ReadAt(item.dataOffset + done, n);
    out.Put(piece.data(), piece.size());
    progress::Advance(n);
    done += n;
  }
  e = item.entry;
}

}  // namespace mksfx
