// Entry records and split plans; see zip_entry.h.
#include "zip_entry.h"

#include <algorithm>

namespace mksfx {

bool Entry::IsDirectory() const {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

SplitPlan PlanEntry(const Entry& e) {
  SplitPlan plan;
  plan.lead = kLocalHeaderSize + e.name.size() + e.local.extra.size();
  u64 data = e.local.compressedSize;
  size_t descriptor = e.HasDescriptor() ? kDescriptorSize : 0;
  if (e.IsDirectory()) {
    // The reader moves over a folder's data without a volume change.
    plan.lead += data + descriptor;
    return plan;
  }
  if (e.Encrypted()) {
    // Counted even before a folder entry's data exists (its size is still 0).
    plan.lead += kEncryptionHeaderSize;
    data -= std::min<u64>(data, kEncryptionHeaderSize);
  }
  if (data == 0) {
    plan.lead += descriptor;
  } else {
    plan.splittable = data;
    plan.trailer = descriptor;
  }
  return plan;
}

Bytes BuildLocalHeader(const Entry& e) {
  Bytes b;
  PutLe32(b, kLocalSig);
  PutLe16(b, e.local.versionNeeded);
  PutLe16(b, e.local.flags);
  PutLe16(b, e.local.method);
  PutLe16(b, e.local.time);
  PutLe16(b, e.local.date);
  PutLe32(b, e.local.crc);
  PutLe32(b, e.local.compressedSize);
  PutLe32(b, e.local.uncompressedSize);
  PutLe16(b, (u16)e.name.size());
  PutLe16(b, (u16)e.local.extra.size());
  PutBytes(b, e.name.data(), e.name.size());
  PutBytes(b, e.local.extra.data(), e.local.extra.size());
  return b;
}

Bytes BuildDescriptor(const Entry& e) {
  Bytes b;
  PutLe32(b, kDescriptorSig);
  PutLe32(b, e.central.crc);
  PutLe32(b, e.central.compressedSize);
  PutLe32(b, e.central.uncompressedSize);
  return b;
}

size_t CentralRecordSize(const Entry& e) {
  return kCentralHeaderSize + e.name.size() + e.central.extra.size() + e.comment.size();
}

Bytes BuildCentralRecord(const Entry& e, u16 disk, u32 localOffset) {
  Bytes b;
  PutLe32(b, kCentralSig);
  PutLe16(b, e.versionMadeBy);
  PutLe16(b, e.central.versionNeeded);
  PutLe16(b, e.central.flags);
  PutLe16(b, e.central.method);
  PutLe16(b, e.central.time);
  PutLe16(b, e.central.date);
  PutLe32(b, e.central.crc);
  PutLe32(b, e.central.compressedSize);
  PutLe32(b, e.central.uncompressedSize);
  PutLe16(b, (u16)e.name.size());
  PutLe16(b, (u16)e.central.extra.size());
  PutLe16(b, (u16)e.comment.size());
  PutLe16(b, disk);
  PutLe16(b, e.internalAttr);
  PutLe32(b, e.externalAttr);
  PutLe32(b, localOffset);
  PutBytes(b, e.name.data(), e.name.size());
  PutBytes(b, e.central.extra.data(), e.central.extra.size());
  PutBytes(b, e.comment.data(), e.comment.size());
  return b;
}

void CheckEntryName(const std::string& name, bool allowBackslash) {
  const std::string shown = "'" + Printable(name.size() > 80 ? name.substr(0, 80) + "..." : name) + "'";
  if (name.empty()) Fail("an entry has an empty name");
  if (name.size() > kMaxNameBytes)
    Fail("entry " + shown + ": its name is " + std::to_string(name.size()) +
         " bytes long; the self-extractor accepts at most " + std::to_string(kMaxNameBytes));
  for (unsigned char c : name) {
    if (c < 0x20) Fail("entry " + shown + ": its name holds a control character");
    if (c == ':') Fail("entry " + shown + ": its name holds a colon, which Windows does not allow in names");
    if (c == '\\' && !allowBackslash)
      Fail("entry " + shown + ": its name holds a backslash, which Windows takes as a folder separator");
  }
  if (name[0] == '/' || name[0] == '\\') Fail("entry " + shown + ": its name is an absolute path");
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2)
      Fail("entry " + shown + ": its name climbs out of the target folder with '..'");
    // Windows strips trailing dots and blanks, so "..." or ". ." would act
    // like ".."; the self-extractor refuses every such component but ".".
    bool dotsAndBlanks = end > start;
    for (size_t i = start; i < end; ++i) dotsAndBlanks = dotsAndBlanks && (name[i] == '.' || name[i] == ' ');
    if (dotsAndBlanks && !(end - start == 1 && name[start] == '.'))
      Fail("entry " + shown + ": its name has a part made only of dots and blanks, which Windows would shorten");
    start = end + 1;
  }
}

}  // namespace mksfx
