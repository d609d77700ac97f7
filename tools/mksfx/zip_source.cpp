// Entries from an existing zip; see zip_source.h.
#include "zip_source.h"

#include <algorithm>
#include <cstdio>

namespace mksfx {

namespace {

const u64 kMaxCommentBytes = 0xFFFF;
const u64 kZip64LocatorSize = 20;

bool HasZip64Extra(const Bytes& extra) {
  size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    u16 id = ReadLe16(&extra[pos]);
    u16 len = ReadLe16(&extra[pos + 2]);
    if (id == kZip64ExtraId) return true;
    pos += 4 + (size_t)len;
  }
  return false;
}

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

}  // namespace

ZipSource::ZipSource(const std::string& path) {
  const std::string what = "zip archive '" + path + "'";
  in_.reset(new InputFile(path, what));
  const u64 size = in_->Size();
  if (size < kEndRecordSize) Fail(what + " is not a zip archive (it has no end record)");

  // The end record is the last one whose comment fits the file; one whose
  // comment ends exactly at the end of the file is preferred.
  u64 tailStart = size - std::min<u64>(size, kEndRecordSize + kMaxCommentBytes);
  Bytes tail = in_->ReadAt(tailStart, size - tailStart);
  size_t found = SIZE_MAX, fallback = SIZE_MAX;
  for (size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
    if (ReadLe32(&tail[i]) != kEndSig) continue;
    u64 end = i + kEndRecordSize + ReadLe16(&tail[i + 20]);
    if (end == tail.size()) {
      found = i;
      break;
    }
    if (end < tail.size() && fallback == SIZE_MAX) fallback = i;
  }
  if (found == SIZE_MAX) found = fallback;
  if (found == SIZE_MAX) Fail(what + " is not a zip archive (it has no end record)");

  const u64 eocd = tailStart + found;
  u16 thisDisk = ReadLe16(&tail[found + 4]), cdDisk = ReadLe16(&tail[found + 6]);
  u16 entriesHere = ReadLe16(&tail[found + 8]), entriesTotal = ReadLe16(&tail[found + 10]);
  u32 cdSize = ReadLe32(&tail[found + 12]), cdOffset = ReadLe32(&tail[found + 16]);
  u16 commentLength = ReadLe16(&tail[found + 20]);
  comment_.assign(tail.begin() + found + kEndRecordSize, tail.begin() + found + kEndRecordSize + commentLength);

  bool locator = eocd >= kZip64LocatorSize && ReadLe32(&in_->ReadAt(eocd - kZip64LocatorSize, 4)[0]) == kZip64LocatorSig;
  if (locator || thisDisk == 0xFFFF || cdDisk == 0xFFFF || entriesHere == 0xFFFF || entriesTotal == 0xFFFF ||
      cdSize == kNoZip64Limit || cdOffset == kNoZip64Limit)
    Fail(what + " uses ZIP64, which the self-extractor cannot read");
  if (thisDisk != 0 || cdDisk != 0 || entriesHere != entriesTotal)
    Fail(what + " is one part of a multi-disk set; give a single-file archive (mksfx --span splits it again)");
  if (cdSize > eocd) Fail(what + " is damaged: its central directory would start before the file");
  u64 cdStart = eocd - cdSize;
  if (cdOffset > cdStart) Fail(what + " is damaged: its central directory is not where the end record says");
  ReadEntries(cdStart, cdSize, entriesTotal, cdStart - cdOffset);
}

void ZipSource::ReadEntries(u64 cdStart, u64 cdSize, u32 count, u64 delta) {
  const std::string cdWhat = "the central directory of " + in_->What();
  Bytes cd = in_->ReadAt(cdStart, cdSize);
  size_t p = 0;
  for (u32 n = 0; n < count; ++n) {
    if (GetLe32(cd, p, cdWhat) != kCentralSig)
      Fail(cdWhat + " is damaged at record " + std::to_string(n + 1));
    NeedBytes(cd, p, kCentralHeaderSize, cdWhat);
    const u8* r = &cd[p];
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
    NeedBytes(cd, p + kCentralHeaderSize, (u64)nameLength + extraLength + commentLength, cdWhat);
    const u8* v = r + kCentralHeaderSize;
    e.name.assign((const char*)v, nameLength);
    e.central.extra.assign(v + nameLength, v + nameLength + extraLength);
    e.comment.assign(v + nameLength + extraLength, v + nameLength + extraLength + commentLength);
    p += kCentralHeaderSize + nameLength + extraLength + commentLength;

    const std::string shown = "entry '" + Printable(e.name.substr(0, 80)) + (e.name.size() > 80 ? "..." : "") + "'";
    auto refuse = [&](const std::string& why) { Fail(shown + ": " + why); };
    CheckEntryName(e.name, true);
    if (e.central.method != kMethodStored && e.central.method != kMethodDeflated)
      refuse("compression method " + std::to_string(e.central.method) + MethodName(e.central.method) +
             " is not supported; the self-extractor unzips only stored (0) and deflated (8) entries");
    if (e.central.flags & (kFlagStrongEncryption | kFlagMaskedHeaders))
      refuse("strong encryption is not supported; only traditional ZIP encryption is");
    if (e.central.compressedSize == kNoZip64Limit || e.central.uncompressedSize == kNoZip64Limit ||
        localOffset == kNoZip64Limit || HasZip64Extra(e.central.extra))
      refuse("uses ZIP64, which the self-extractor cannot read");
    if (diskStart != 0) refuse("starts on another disk of a multi-disk set");
    if (e.IsDirectory() && e.central.uncompressedSize != 0) refuse("a folder entry cannot hold data");
    if ((e.central.flags & kFlagEncrypted) && !e.IsDirectory() && e.central.compressedSize < kEncryptionHeaderSize)
      refuse("encrypted, but shorter than its 12-byte encryption header");

    // The local header must tell the same story as the central record.
    u64 localPos = (u64)localOffset + delta;
    if (localPos + kLocalHeaderSize > cdStart) refuse("its local header lies outside the archive");
    Bytes lh = in_->ReadAt(localPos, kLocalHeaderSize);
    if (ReadLe32(&lh[0]) != kLocalSig) refuse("no local header where the central directory points");
    e.local.versionNeeded = ReadLe16(&lh[4]);
    e.local.flags = ReadLe16(&lh[6]);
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
    if (std::string(var.begin(), var.begin() + localNameLength) != e.name)
      refuse("its local header carries another name than its central directory record");
    e.local.extra.assign(var.begin() + localNameLength, var.end());
    if (HasZip64Extra(e.local.extra)) refuse("uses ZIP64, which the self-extractor cannot read");
    const u16 kCheckedFlags = kFlagEncrypted | kFlagDescriptor | kFlagStrongEncryption;
    if (e.local.method != e.central.method || (e.local.flags & kCheckedFlags) != (e.central.flags & kCheckedFlags))
      refuse("its local header and its central directory record disagree on the method or flags");

    // With a descriptor the local values are placeholders (zeros, or other
    // values some writers leave there); without one they must be the real
    // ones.
    if (!e.HasDescriptor() &&
        (e.local.crc != e.central.crc || e.local.compressedSize != e.central.compressedSize ||
         e.local.uncompressedSize != e.central.uncompressedSize))
      refuse("its local header and its central directory record disagree on the CRC-32 or sizes (local " +
             Hex(e.local.crc) + " " + std::to_string(e.local.compressedSize) + " " +
             std::to_string(e.local.uncompressedSize) + ", central " + Hex(e.central.crc) + " " +
             std::to_string(e.central.compressedSize) + " " + std::to_string(e.central.uncompressedSize) + ")");
    // The self-extractor reads sizes and CRC from the local header only, so
    // a descriptor entry gets the real values there too.
    e.local.crc = e.central.crc;
    e.local.compressedSize = e.central.compressedSize;
    e.local.uncompressedSize = e.central.uncompressedSize;

    item.dataOffset = varStart + localNameLength + localExtraLength;
    if (item.dataOffset + e.central.compressedSize > cdStart) refuse("its data runs past the end of the archive");
    entries_.push_back(item);
  }
}

bool ZipSource::AnyEncrypted() const {
  for (const Item& item : entries_)
    if (item.entry.Encrypted()) return true;
  return false;
}

Entry ZipSource::Load(size_t index) {
  Entry e = entries_[index].entry;
  e.data = in_->ReadAt(entries_[index].dataOffset, e.central.compressedSize);
  return e;
}

}  // namespace mksfx
