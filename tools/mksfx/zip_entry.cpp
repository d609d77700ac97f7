// Entry records and split plans; see zip_entry.h.
#include "zip_entry.h"

#include "extract/safety.h"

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

void CheckEntryName(const std::string& name, bool allowBackslash, const std::string& hostPath) {
  const std::string shown = hostPath.empty()
                                ? "entry '" + Printable(name.size() > 80 ? name.substr(0, 80) + "..." : name) + "'"
                                : "'" + Printable(hostPath) + "'";
  if (name.empty()) Fail("an entry has an empty name");
  if (name.size() > kMaxNameBytes)
    Fail(shown + ": its name is " + std::to_string(name.size()) + " bytes long; the self-extractor accepts at most " +
         std::to_string(kMaxNameBytes));
  // A NUL would hide the rest of the name from the rules below.
  if (name.find('\0') != std::string::npos) Fail(shown + ": its name holds a control character");
  if (!allowBackslash && name.find('\\') != std::string::npos)
    Fail(shown + ": its name holds a backslash, which Windows takes as a folder separator");
  if (name[0] == '/' || name[0] == '\\') Fail(shown + ": its name is an absolute path");

  // The self-extractor's own rule, from the same source.
  const char* at = nullptr;
  EntryNameFault fault = CheckNameRules(name.c_str(), &at);
  if (fault == kNameOk) return;
  std::string part = name.substr((size_t)(at - name.c_str()));
  part = "'" + Printable(part.substr(0, part.find_first_of("/\\"))) + "'";
  std::string why;
  switch (fault) {
    case kNameControlCharacter: why = "its name holds a control character"; break;
    case kNameColon: why = "its name holds a colon, which Windows does not allow in names"; break;
    case kNameReservedCharacter:
      why = "its name holds one of < > \" | ? *, which Windows does not allow in names";
      break;
    case kNameDotsAndBlanks:
      why = "its name has the component " + part + ", made only of dots and blanks, which Windows would "
            "shorten so that it climbs out of the target folder";
      break;
    case kNameTrailingDotOrBlank:
      why = "its name has the component " + part + " ending in a dot or blank, which Windows drops";
      break;
    case kNameDeviceName: why = "its name has the component " + part + ", a Windows device name"; break;
    default: why = "its name is not a relative path"; break;
  }
  Fail(shown + ": " + why + "; the self-extractor would refuse it as unsafe");
}

}  // namespace mksfx
